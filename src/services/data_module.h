#pragma once
// TDataModule2: the shared data services of one run — connection, settings, operator, prompts, stores.

#include "db/database.h"
#include "db/schema.h"
#include "report/print_hooks.h"
#include "services/credential_store.h"
#include "services/ini_file.h"
#include "services/program_dir.h"

class Prompts;

struct CurrentOperator {
    QString code;       // bm_yg.BM
    QString name;       // bm_yg.MC
    QString loginName;  // as typed at the login
    bool isEmpty() const { return code.isEmpty() && loginName.isEmpty(); }
};

class TDataModule2 {
public:
    // Name of the credential-store entry that holds the database password.
    static QString databasePasswordKey() { return QStringLiteral("database-password"); }
    // Name of the credential-store entry that holds the password of the database server.
    static QString serverPasswordKey() { return QStringLiteral("server-password"); }
    // Initial password of the logins of a new database; the login hint shows it.
    static QString initialPassword() { return QStringLiteral("123"); }
    // Seed rows of a new database: the initial password hashed for each login with its own salt.
    static Schema::SeedOptions newDatabaseSeed();

    TDataModule2(const ProgramDir& dir, Prompts& prompts, CredentialStore& credentials);

    Database& db() { return db_; }
    IniFile& settings() { return settings_; }
    const ProgramDir& dir() const { return dir_; }
    Prompts& prompts() { return prompts_; }
    CredentialStore& credentials() { return credentials_; }
    // Set by the report module at start-up; empty hooks make the print calls say "尚未提供".
    PrintHooks& printHooks() { return printHooks_; }

    CurrentOperator& currentOperator() { return operator_; }
    const CurrentOperator& currentOperator() const { return operator_; }
    // The login name is exactly "001": the one just used, or before a login dl.user.
    bool restrictedRole() const;

    // The database file the settings point at: the default location, or dbdz.Tdbdz when dbdz.sfdz is "T".
    QString databasePath() const;
    bool usesDefaultLocation() const;
    // Default.ini has a [server] section (Host, Port, Database, User): the database is on a
    // PostgreSQL server shared by several counters, not in the file.
    bool isServer() const;
    // The server's libpq URI from [server] ("postgresql://qinghe@127.0.0.1:5432/studio"; never a password).
    QString serverUri() const;
    // This counter set up the server database it uses ([server] Created holds its URI).
    bool createdServerDatabase() const;
    // Where the database is: the server's URI or the file's path.
    QString databaseLocation() const { return isServer() ? serverUri() : databasePath(); }
    // Closes and opens the connection. A missing file at the default location becomes a new database
    // with its seed rows; a missing configured file is an error. On a server, a database without the
    // studio's tables gets them when the clerk confirms. Throws DbError.
    void openDatabase();
    // The database password the connection was opened with (empty: not encrypted, or a server).
    const QString& connectionPassword() const { return connectionPassword_; }
    // Empty when the open database takes writes; otherwise why not (数据库只读, 数据库被其他程序锁定 ...).
    QString databaseWriteProblem() const { return writeProblem_; }
    // The clerk declined to set up the studio's tables on the server: the start-up ends.
    bool serverSetupDeclined() const { return setupDeclined_; }

    // Placeholder delimiters of the receipt format file.
    QString placeholderOpen() const { return QStringLiteral("["); }
    QString placeholderClose() const { return QStringLiteral("]"); }

private:
    void refuseNewDatabaseWhereOneBelongs(const QString& path);
    void createDatabase(const QString& path, const QString& password);
    void openServer();
    // After opening: tells why the database takes no writes, else brings its layout up to date.
    void upgradeWhenWritable();

    ProgramDir dir_;
    Prompts& prompts_;
    CredentialStore& credentials_;
    IniFile settings_;
    Database db_;
    QString connectionPassword_;
    CurrentOperator operator_;
    PrintHooks printHooks_;
    QString writeProblem_;
    bool setupDeclined_ = false;
};
