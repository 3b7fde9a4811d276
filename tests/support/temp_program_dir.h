#pragma once
// TempProgramDir: a temporary program directory with a fresh database and the shared data services.

#include "core/data_module.h"
#include "support/scripted_prompts.h"

#include <QTemporaryDir>
#include <memory>

class TempProgramDir {
public:
    // Opens (and so creates) data/ZAzudo.mdb unless openDatabase is false. With
    // QINGHE_TEST_PROGRAM_DIRS_ON_SERVER set (and a test server) the database is a fresh one on the server.
    explicit TempProgramDir(bool openDatabase = true);
    const QString& path() const { return path_; }
    QString file(const QString& relative) const;
    void writeFile(const QString& relative, const QByteArray& bytes) const;

    TDataModule2& dm() { return *dm_; }
    Database& db() { return dm_->db(); }
    ScriptedPrompts prompts;
    MemoryCredentialStore credentials;

private:
    std::shared_ptr<void> server_;  // the TestServer database, dropped after the data services
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<TDataModule2> dm_;
};
