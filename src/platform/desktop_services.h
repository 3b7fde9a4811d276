#pragma once
// DesktopServices: what the program asks of the desktop — shortcut, screen saver, programs, folders.

#include <QString>

class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    // Puts a launcher named `name` on the user's desktop, replacing one of that name; false on failure.
    virtual bool createShortcut(const QString& name, const QString& executable, const QString& workingDir) = 0;
    // Asks the desktop to start its screen saver now; nothing happens when it has none.
    virtual void startScreenSaver() = 0;
    // Whether the desktop has a screen saver that startScreenSaver can reach.
    virtual bool hasScreenSaver() { return true; }
    // Starts a program by path, in its own folder; false (and no message) when it cannot be started.
    virtual bool startProgram(const QString& path) = 0;
    // Whether a program that startProgram can start is at the path.
    virtual bool programExists(const QString& path) { Q_UNUSED(path); return true; }
    // Shows a folder in the file manager.
    virtual void openFolder(const QString& path) = 0;
};
