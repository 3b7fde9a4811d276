#pragma once
// ProgramDir: paths inside the program directory (chosen by ProgramDirLocation).

#include <QDir>
#include <QString>

class ProgramDir {
public:
    explicit ProgramDir(const QString& root) : root_(QDir(root).absolutePath()) {}

    const QString& root() const { return root_; }
    QString file(const QString& relative) const { return QDir(root_).filePath(relative); }
    QString settingsFile() const { return file("Default.ini"); }
    QString defaultDatabase() const { return file("data/ZAzudo.mdb"); }
    QString backupDir() const { return file("backup"); }
    QString printFormatDir() const { return file("PrintFormat"); }
    QString receiptFormatFile() const { return file("PrintFormat/xpjqh.piv"); }
    // A stored name (with `\` or `/`) as a path below `base`; empty for an absolute path, a drive, or a
    // name that leaves `base` ("..").
    static QString below(const QString& base, const QString& name);

private:
    QString root_;
};
