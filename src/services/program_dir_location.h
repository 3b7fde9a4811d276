#pragma once
// ProgramDirLocation: which folder is the program directory, and its laying out at the start.

#include <QString>
#include <functional>

class ProgramDirLocation {
public:
    // What the choice depends on: the process's environment and the executable's folder.
    struct Inputs {
        QString qingheHome;   // $QINGHE_HOME
        QString xdgDataHome;  // $XDG_DATA_HOME
        QString home;         // $HOME
        QString executableDir;
    };
    static Inputs ofProcess();
    // Whether the program may write into a folder (access(2)).
    static bool isWritable(const QString& dir);

    // $QINGHE_HOME when set; the executable's folder when the program may write there and it is no
    // installed package; else $XDG_DATA_HOME/qinghe (~/.local/share/qinghe).
    static QString choose(const Inputs& in, const std::function<bool(const QString&)>& writable = isWritable);
    // Where the delivered templates and pictures are: <prefix>/share/qinghe beside the bin folder of
    // an installed package, else the executable's folder.
    static QString deliveredDir(const QString& executableDir);

    // Creates the folder with data/, backup/ and PrintFormat/ and copies in each delivered template
    // and picture it lacks; a file already there is never replaced. Empty when done, else why not.
    static QString layOut(const QString& dir, const QString& delivered);
};
