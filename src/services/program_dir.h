#pragma once
// ProgramDir: paths inside the program directory (the directory of the executable).

#include <QDir>
#include <QString>

class ProgramDir {
public:
    explicit ProgramDir(const QString& root) : root_(QDir(root).absolutePath()) {}
    // The directory of the running executable.
    static ProgramDir ofApplication();

    const QString& root() const { return root_; }
    QString file(const QString& relative) const { return QDir(root_).filePath(relative); }
    QString settingsFile() const { return file("Default.ini"); }
    QString defaultDatabase() const { return file("data/ZAzudo.mdb"); }
    QString backupDir() const { return file("backup"); }
    QString printFormatDir() const { return file("PrintFormat"); }
    QString receiptFormatFile() const { return file("PrintFormat/xpjqh.piv"); }

private:
    QString root_;
};
