#pragma once
// SystemDesktopServices: the desktop operations on a freedesktop.org desktop (Linux).

#include "platform/desktop_services.h"

class SystemDesktopServices : public DesktopServices {
public:
    // desktopDir: where shortcuts go; empty means the user's desktop folder.
    explicit SystemDesktopServices(QString desktopDir = {});

    bool createShortcut(const QString& name, const QString& executable, const QString& workingDir) override;
    void startScreenSaver() override;
    bool hasScreenSaver() override;
    bool startProgram(const QString& path) override;
    bool programExists(const QString& path) override { return !resolveProgram(path).isEmpty(); }
    void openFolder(const QString& path) override;

    // The text of a launcher file for the program.
    static QByteArray launcherText(const QString& name, const QString& executable, const QString& workingDir);
    // The file a program path names here: as given, else without ".exe"; empty when neither runs.
    static QString resolveProgram(const QString& path);

private:
    QString desktopDir_;
};
