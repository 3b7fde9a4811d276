#pragma once
// DatabaseCopy: complete, checked copies of a database file (online backup, or SQLCipher's export on a new key).

#include "db/database.h"

#include <functional>

class DatabaseCopy {
public:
    // Pages copied so far and in all; called between steps of the copy.
    using Progress = std::function<void(int done, int total)>;

    enum class Check { Ok, CannotOpen, NotStudio, Damaged };

    // Copies the open database `source` (opened with sourcePassword) to `target`, keyed with targetPassword.
    // The copy is written beside the target, checked, and renamed into place; an older target file
    // stays until then. Throws DbError; no partial file remains.
    static void write(Database& source, const QString& sourcePassword, const QString& target,
                      const QString& targetPassword, const Progress& progress = {});

    // Opens `path` with `password`: layout version, the studio's tables and (when `thorough`)
    // PRAGMA quick_check. `detail` gets the reason.
    static Check check(const QString& path, const QString& password, QString* detail = nullptr, bool thorough = true);

    // True when the file starts with the header of an unencrypted SQLite database.
    static bool isPlainSqliteFile(const QString& path);

    // Replaces `target` by `source` in one rename. False when the rename failed.
    static bool replace(const QString& source, const QString& target);
};
