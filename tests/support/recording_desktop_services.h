/*
 * Stands in for the desktop during a test: requests to act are appended to a list or counted, and
 * the two queries leave no trace. Results come from the flags and the list of missing programs,
 * which a test sets before the call; by default everything succeeds.
 */
#pragma once
// RecordingDesktopServices: records what the program asked of the desktop, and does none of it.

#include "platform/desktop_services.h"

#include <QList>
#include <QStringList>

class RecordingDesktopServices : public DesktopServices {
public:
    struct Shortcut {
        QString name, executable, workingDir;
    };
    QList<Shortcut> shortcuts;
    int screenSavers = 0;
    QStringList programs;
    QStringList folders;
    bool shortcutsWork = true;
    bool programsStart = true;
    bool screenSaverThere = true;
    QStringList missingPrograms;  // paths programExists denies

    bool createShortcut(const QString& name, const QString& executable, const QString& workingDir) override
    {
        // Recorded whatever the flag says, so a refused request shows up in the list too.
        shortcuts << Shortcut{name, executable, workingDir};
        return shortcutsWork;
    }
    void startScreenSaver() override { ++screenSavers; }
    bool hasScreenSaver() override { return screenSaverThere; }
    bool programExists(const QString& path) override { return !missingPrograms.contains(path); }
    bool startProgram(const QString& path) override
    {
        programs << path;
        return programsStart;
    }
    void openFolder(const QString& path) override { folders << path; }
};
