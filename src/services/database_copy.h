#pragma once
// DatabaseCopy: complete, checked copies of a database file (its pages under one read lock, or SQLCipher's
// export on a new key), and the exclusive use of a file that a maintenance command replaces.

#include "db/database.h"

#include <functional>

class PartialFile;

class DatabaseCopy {
public:
    // Bytes copied so far and in all (in MiB); called between steps of the copy.
    using Progress = std::function<void(int done, int total)>;

    enum class Check { Ok, CannotOpen, NotStudio, Damaged };

    // Copies the open database `source` (opened with sourcePassword) to `target`, keyed with targetPassword.
    // The copy is written beside the target ("<target>.XXXXXX.part", the leftovers of earlier interrupted
    // copies removed first), checked, and renamed into place; an older target file stays until then.
    // Throws DbError; no partial file remains.
    static void write(Database& source, const QString& sourcePassword, const QString& target,
                      const QString& targetPassword, const Progress& progress = {});
    // The same into `partial`, checked and on the disk, not renamed.
    static void writeInto(Database& source, const QString& sourcePassword, PartialFile& partial,
                          const QString& targetPassword, const Progress& progress = {});

    // Opens `path` with `password`: layout version, the studio's tables and (when `thorough`)
    // PRAGMA quick_check. `detail` gets the reason.
    static Check check(const QString& path, const QString& password, QString* detail = nullptr, bool thorough = true);

    // True when the file starts with the header of an unencrypted SQLite database.
    static bool isPlainSqliteFile(const QString& path);

    // Replaces `target` by `source` in one rename and flushes the folder. False when the rename failed.
    static bool replace(const QString& source, const QString& target);
    // Gives `file` the second name `name` (a hard link; no bytes copied) and flushes name's folder.
    // False when the file systems do not allow it (another disk, no links there, the name taken).
    static bool secondName(const QString& file, const QString& name);
    // Flushes a file (or a folder's entries) to the disk.
    static bool syncToDisk(const QString& path);

    // The database file for this connection alone: no other counter reads or writes it until the
    // object goes (or the connection is closed, as after a rename over the file). Taken within the
    // connection's busy timeout, else DbError(otherCountersText()).
    class ExclusiveUse {
    public:
        explicit ExclusiveUse(Database& db);
        ~ExclusiveUse();
        ExclusiveUse(const ExclusiveUse&) = delete;
        ExclusiveUse& operator=(const ExclusiveUse&) = delete;

    private:
        Database& db_;
    };
    static QString otherCountersText() { return QStringLiteral("其他收款台正在使用数据库，请先关闭其他收款台的程序再试"); }
};
