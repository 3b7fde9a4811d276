#pragma once
// TempProgramDir: a temporary program directory with a fresh database and the shared data services.

#include "core/data_module.h"
#include "support/scripted_prompts.h"

#include <QTemporaryDir>
#include <memory>

class TempProgramDir {
public:
    // Opens (and so creates) data/ZAzudo.mdb unless openDatabase is false.
    explicit TempProgramDir(bool openDatabase = true);
    const QString& path() const { return path_; }
    QString file(const QString& relative) const;
    void writeFile(const QString& relative, const QByteArray& bytes) const;

    TDataModule2& dm() { return *dm_; }
    Database& db() { return dm_->db(); }
    ScriptedPrompts prompts;
    MemoryCredentialStore credentials;

private:
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<TDataModule2> dm_;
};
