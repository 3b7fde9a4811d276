#include "support/temp_program_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TempProgramDir::TempProgramDir(bool openDatabase) : credentials(true)
{
    path_ = dir_.path();
    QDir root(path_);
    root.mkpath("data");
    root.mkpath("backup");
    root.mkpath("PrintFormat");
    dm_ = std::make_unique<TDataModule2>(ProgramDir(path_), prompts, credentials);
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
