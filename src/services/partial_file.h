#pragma once
// PartialFile: a file being written under a temporary name ("<target>.XXXXXX.part"), claimed by this
// program while it is written, and the clean-up of such files that interrupted runs left behind.

#include <QString>
#include <QStringList>

class PartialFile {
public:
    // Creates "<target>.XXXXXX.part" (the permissions of a new file) and claims it (flock) until the
    // object goes. Throws DbError with the system's reason when it cannot be created.
    explicit PartialFile(const QString& target);
    // Removes the file unless it was kept (it was renamed into place).
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const QString& path() const { return path_; }
    int descriptor() const { return fd_; }
    // Renames the file to `path` (the claim goes along) and flushes the folder. False when the rename
    // failed (errno tells why); the file then keeps its name.
    bool moveTo(const QString& path);
    // The file took its place: not removed; the claim ends now. Call it before SQLite opens the
    // file under its new name (closing a descriptor of a file drops the process's locks on it).
    void keep();

    // Removes the leftovers of earlier interrupted writes of `target` ("<target>.XXXXXX.part" and
    // "<target>.part") that no program claims. Returns how many.
    static int removeLeftovers(const QString& target);
    // Removes from `folder` the files matching `patterns` (wildcards) last written more than
    // `olderThanSeconds` ago that no program claims.
    static int sweep(const QString& folder, const QStringList& patterns, qint64 olderThanSeconds);
    // True when another open file description holds a claim (flock) on the file.
    static bool claimed(const QString& path);
    // At the start: the leftovers of every interrupted copy, restore and password change, and of the
    // conversion of an Access file (".importing"), last written more than a day ago, in the database's
    // folder and the backup folder. A complete ".rekey" is not one of them: the opening decides
    // (DatabasePassword::completeInterrupted), since it may be the file the stored password opens.
    // A backup that is a second name of the database file itself (a restore killed before its rename) goes.
    static void sweepAtStart(const QString& databasePath, const QString& backupFolder);

private:
    QString path_;
    int fd_ = -1;
    bool kept_ = false;
};
