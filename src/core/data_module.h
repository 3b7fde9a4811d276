#pragma once
// TDataModule2: the shared data services of one run — connection, settings, operator, prompts, stores.

#include "core/credential_store.h"
#include "core/ini_file.h"
#include "core/print_hooks.h"
#include "core/program_dir.h"
#include "db/database.h"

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
    // Initial password of the logins of a new database; the login hint shows it.
    static QString initialPassword() { return QStringLiteral("123"); }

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
    // Closes and opens the connection. A missing file at the default location becomes a new database
    // with its seed rows; a missing configured file is an error. Throws DbError.
    void openDatabase();
    // The database password the connection was opened with (empty: not encrypted).
    const QString& connectionPassword() const { return connectionPassword_; }

    // Placeholder delimiters of the receipt format file.
    QString placeholderOpen() const { return QStringLiteral("["); }
    QString placeholderClose() const { return QStringLiteral("]"); }

private:
    ProgramDir dir_;
    Prompts& prompts_;
    CredentialStore& credentials_;
    IniFile settings_;
    Database db_;
    QString connectionPassword_;
    CurrentOperator operator_;
    PrintHooks printHooks_;
};
