#include "support/temp_program_dir.h"

#include "core/password_hash.h"
#include "db/schema.h"
#include "support/test_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

TempProgramDir::TempProgramDir(bool openDatabase) : credentials(true)
{
    path_ = dir_.path();
    QDir root(path_);
    root.mkpath("data");
    root.mkpath("backup");
    root.mkpath("PrintFormat");
    dm_ = std::make_unique<TDataModule2>(ProgramDir(path_), prompts, credentials);
    if (openDatabase && qEnvironmentVariableIsSet("QINGHE_TEST_PROGRAM_DIRS_ON_SERVER") && TestServer::available()) {
        // The program directory's database on the test server instead of data/ZAzudo.mdb: a [server]
        // section naming a fresh database with the studio's tables. Tests that read the file itself
        // (the sqlcipher shell, PRAGMA, SQLite triggers) do not hold there.
        auto server = std::make_shared<TestServer>();
        {
            Database setup;
            setup.open(server->uri(), QString());
            Schema::create(setup, {PasswordHash::make(TDataModule2::initialPassword())});
        }
        const QUrl uri(server->uri());
        dm_->settings().writeString("server", "Host", uri.host());
        dm_->settings().writeString("server", "Port", QString::number(uri.port()));
        dm_->settings().writeString("server", "Database", server->name());
        dm_->settings().writeString("server", "User", uri.userName());
        server_ = server;
    }
    if (openDatabase) dm_->openDatabase();
}

QString TempProgramDir::file(const QString& relative) const { return QDir(path_).filePath(relative); }

void TempProgramDir::writeFile(const QString& relative, const QByteArray& bytes) const
{
    const QString p = file(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}
