#pragma once
// TempProgramDir: a temporary program directory with a fresh database and the shared data services.

#include "services/data_module.h"
#include "support/scripted_prompts.h"
#include "support/test_server.h"

#include <QTemporaryDir>
#include <memory>

class TempProgramDir {
public:
    // Opens (and so creates) data/ZAzudo.mdb unless openDatabase is false. With QINGHE_TEST_ON_SERVER=1
    // (and a test server) the database is a fresh one on the server instead, named in Default.ini's
    // [server] section, with the tables and seed rows of a new database.
    explicit TempProgramDir(bool openDatabase = true);
    ~TempProgramDir();
    // The database is on the test server (see above).
    bool onServer() const { return server_ != nullptr; }
    // True in the run that puts program directories on the server.
    static bool serverRun();
    // Where the database is: the file's path or the server's URI.
    QString databaseLocation() const;
    const QString& path() const { return path_; }
    QString file(const QString& relative) const;
    void writeFile(const QString& relative, const QByteArray& bytes) const;

    TDataModule2& dm() { return *dm_; }
    Database& db() { return dm_->db(); }
    ScriptedPrompts prompts;
    MemoryCredentialStore credentials;

private:
    std::unique_ptr<TestServer> server_;
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<TDataModule2> dm_;
};

// Skips a test about the database file itself (its bytes, its password, its folder) in the run that
// puts program directories on the server.
#define QINGHE_FILE_DATABASE_ONLY() \
    do { if (TempProgramDir::serverRun()) GTEST_SKIP() << "about the database file"; } while (0)
