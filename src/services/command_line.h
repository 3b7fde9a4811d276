#pragma once
// CommandLine: the program's options, the usage text and the version line.

#include <QString>
#include <QStringList>

class CommandLine {
public:
    enum class Action { Start, Help, Version, ImportJet, CopyDatabase, Unknown };
    struct Parsed {
        Action action = Action::Start;
        QString unknown;  // the first argument not understood (Unknown)
    };
    // The arguments after the program's name. The conversion and the copy take their own arguments.
    static Parsed parse(const QStringList& arguments);

    // In Chinese, one line per option.
    static QString usage();
    static QString versionLine();
    // "未知的选项：…" and the usage, for standard error.
    static QString unknownText(const QString& argument);
};
