#pragma once
// DatabaseBackup: backup and restore of the database in use — file names, copies, checks.

#include "services/database_copy.h"

#include <QDate>
#include <functional>

class TDataModule2;

class DatabaseBackup {
public:
    explicit DatabaseBackup(TDataModule2& dm) : dm_(dm) {}

    // "yyyymmdd.bak".
    static QString datedName(const QDate& day);
    // The chosen name with ".bak" appended, also when it already ends in ".bak".
    static QString handTarget(const QString& chosen) { return chosen + QStringLiteral(".bak"); }
    // BF followed by the dated name when BF names an existing folder (no separator added); otherwise
    // the dated name in backup/, with `fallback` set unless BF is empty. A relative BF is taken from
    // the program directory.
    QString exitTarget(const QString& bf, const QDate& day, bool* fallback) const;
    // backup/ and the weekday name followed by ".bak".
    QString weekdayTarget(const QDate& day) const;
    // bm_gsxx.BF of the first row; null reads as empty.
    QString backupFolderSetting() const;

    // Copies the database in use to `target` (checked, renamed into place). Throws DbError.
    // On a server, `sameAs` may name a backup just made: its pages are copied instead of the rows
    // read again (the exit's weekday copy after the dated one).
    void backupTo(const QString& target, const DatabaseCopy::Progress& progress = {}, const QString& sameAs = {});

    struct RestoreResult {
        bool ok = false;
        QString keptAs;  // the replaced database, under backup/
        QString reason;  // why it failed
        bool stopped = false;  // beforeSwap said no
    };
    // Asked for the password of a chosen file that does not open with the current one; empty gives up.
    using AskPassword = std::function<QString()>;
    // A chosen file that is a backup of this system, and the key that opens it.
    struct RestoreSource {
        QString file;
        QString password;
        bool ok = false;
        bool cancelled = false;  // the password question was cancelled
        QString reason;  // why it is no backup to restore from
    };
    // Looks at `chosen` before anything happens, quickly (its pages are checked by the restore):
    // a file that is no database of this system is refused without a question; a file of another
    // password asks for it once. Every question of a restore is asked here.
    RestoreSource examine(const QString& chosen, const AskPassword& askPassword) const;
    // Checks `chosen`, keeps the working file as backup/恢复前yyyyMMddHHmmss.bak, puts a copy of the
    // chosen file (keyed with the current password) in place in one rename and reopens the connection.
    // On a server the rows before are kept in that file and the server's rows replaced in one transaction.
    // `beforeSwap` runs once the chosen file passed its checks, just before the connection is closed
    // (the screens close there); false stops the restore with nothing changed.
    // On any failure before the rename the working database stays open and unchanged.
    RestoreResult restore(const QString& chosen, const AskPassword& askPassword,
                          const std::function<bool()>& beforeSwap = {},
                          const DatabaseCopy::Progress& progress = {});
    // The same from a file examine() accepted; asks nothing.
    RestoreResult restore(const RestoreSource& source, const std::function<bool()>& beforeSwap = {},
                          const DatabaseCopy::Progress& progress = {});

    // Why a backup to `target` failed, for the line under "备份失败，请重试！": 磁盘已满, 没有访问权限,
    // a missing folder, the database in use …
    static QString backupFailureReason(const DbError& e, const QString& target);

    // backup/<prefix>yyyyMMddHHmmss.bak of now.
    QString stampedTarget(const QString& prefix) const;

private:
    // The database is on a server: backups are studio database files written row by row.
    bool onServer() const;
    // The key of the backup files: the connection's on a file installation, the installation's
    // database password on a server.
    QString currentPassword() const;
    // Why the copy of a chosen file failed: its damaged pages, else the copy's own cause.
    QString restoreFailureReason(const DbError& e, const RestoreSource& source, const QString& staged) const;
    RestoreResult restoreOnServer(const QString& chosen, const QString& sourcePassword,
                                  const std::function<bool()>& beforeSwap, const DatabaseCopy::Progress& progress);
    // After a restored file failed to open: the kept file back in its place.
    void putBack(const QString& kept, const QString& password);

    TDataModule2& dm_;
};
