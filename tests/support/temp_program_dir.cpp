#include "support/temp_program_dir.h"

#include "db/schema.h"
#include "services/password_hash.h"

#include <QDir>
#include <QUrl>
#include <QFile>
#include <QFileInfo>

TempProgramDir::TempProgramDir(bool openDatabase) : credentials(true)
{
    path_ = dir_.path();
    QDir root(path_);
    root.mkpath("data");
    root.mkpath("backup");
    root.mkpath("PrintFormat");
    if (openDatabase && serverRun()) {
        server_ = std::make_unique<TestServer>();
        {
            Database db;
            db.open(server_->uri(), QString());
            Schema::create(db, {PasswordHash::make(TDataModule2::initialPassword())});
        }
        const QUrl url(server_->uri());
        // Backups on the server unencrypted by choice, as answered once (the question has tests of its own).
        writeFile("Default.ini", QStringLiteral("[server]\nHost=%1\nPort=%2\nDatabase=%3\nUser=%4\nUnencryptedBackups=T\n")
                                     .arg(url.host()).arg(url.port()).arg(server_->name(), url.userName())
                                     .toUtf8());
    }
    dm_ = std::make_unique<TDataModule2>(ProgramDir(path_), prompts, credentials);
    // The fresh server database is this counter's own, as if it had set it up.
    if (server_) dm_->settings().writeString("server", "Created", dm_->serverUri());
    if (openDatabase) dm_->openDatabase();
}

TempProgramDir::~TempProgramDir()
{
    dm_.reset();  // the connection closes before the server database is dropped
}

bool TempProgramDir::serverRun()
{
    return TestServer::serverRun();
}

QString TempProgramDir::databaseLocation() const
{
    return onServer() ? server_->uri() : dm_->databasePath();
}

QString TempProgramDir::file(const QString& relative) const { return QDir(path_).filePath(relative); }

void TempProgramDir::writeFile(const QString& relative, const QByteArray& bytes) const
{
    const QString p = file(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}
