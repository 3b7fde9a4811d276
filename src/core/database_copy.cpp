/*
 * Makes copies of a SQLite database file that appear under their final name only when complete.
 * write() fills a ".part" file beside the target, by page backup when the key stays the same and
 * by SQLCipher's export when it changes. It then opens that file afresh through check(), flushes
 * it to disk and renames it over the target. check() also serves by itself to judge a file before
 * it is used.
 */
#include "core/database_copy.h"

#include "core/system_reason.h"
#include "db/schema.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <sqlcipher/sqlite3.h>

namespace {

// Same key: the online backup interface, page by page, restarting by itself when the source changes.
void backupPages(Database& source, const QString& partial, const QString& password,
                 const DatabaseCopy::Progress& progress)
{
    Database target;
    target.open(partial, password, true);
    // A partial file needs no journal: it is checked, synced and renamed only when complete.
    target.exec(QStringLiteral("PRAGMA journal_mode = OFF"));
    // Syncing during the copy would only slow it down: write() flushes the finished file once
    // before the rename.
    target.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    // SQLite records a failure of this call on the destination connection, so the error is raised
    // from target.
    sqlite3_backup* b = sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
    if (!b) target.raise(QStringLiteral("无法备份数据库："));
    int rc = SQLITE_OK;
    int waits = 0;
    do {
        // Copies up to 256 pages a step. For 600 pages the progress reads 256, 512 and 600, and
        // the last step returns SQLITE_DONE.
        rc = sqlite3_backup_step(b, 256);
        if (progress) {
            const int total = sqlite3_backup_pagecount(b);
            progress(total - sqlite3_backup_remaining(b), total);
        }
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // The waits are counted over the whole copy and not reset after a good step. On giving
            // up, rc still holds the busy code and is reported below.
            if (++waits > 200) break;  // about ten seconds of a writer committing
            sqlite3_sleep(50);
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // Has to run on success and failure alike: it releases the backup before the target connection
    // closes.
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        const QString text = QString::fromUtf8(sqlite3_errstr(rc));
        throw DbError(QStringLiteral("无法备份数据库：%1").arg(text), rc);
    }
}

// Another key (or none): SQLCipher's export into an attached new file.
void exportRows(Database& source, const QString& partial, const QString& password)
{
    // sqlcipher_export() does not carry user_version over, so it is read here and set on the copy
    // afterwards.
    const Value version = source.scalar(QStringLiteral("PRAGMA user_version"));
    // An attached file opens with the flags of the connection, which never creates files.
    QFile empty(partial);
    if (!empty.open(QIODevice::WriteOnly))
        throw DbError(QStringLiteral("无法写入文件：%1（%2）").arg(partial, SystemReason::whyWriteFailed(partial)));
    empty.close();
    source.exec(QStringLiteral("ATTACH DATABASE ? AS qinghe_copy KEY ?"), {partial, password});
    try {
        // Has to come before the export writes the first page. An empty key makes a plain file, to
        // which cipher settings don't apply.
        if (!password.isEmpty()) source.exec(QStringLiteral("PRAGMA qinghe_copy.cipher_page_size = 4096"));
        source.exec(QStringLiteral("PRAGMA qinghe_copy.journal_mode = OFF"));
        source.exec(QStringLiteral("PRAGMA qinghe_copy.synchronous = OFF"));
        source.scalar(QStringLiteral("SELECT sqlcipher_export('qinghe_copy')"));
        source.exec(QStringLiteral("PRAGMA qinghe_copy.user_version = %1").arg(version.toInteger()));
    } catch (...) {
        // The attached name must not linger on the caller's connection. A failing DETACH is
        // swallowed so that the first error is the one passed on.
        try { source.exec(QStringLiteral("DETACH DATABASE qinghe_copy")); } catch (...) {}
        throw;
    }
    source.exec(QStringLiteral("DETACH DATABASE qinghe_copy"));
}

// Flushes a file (or a folder's entries) to the disk.
bool syncToDisk(const QString& path)
{
    // Read-only access is enough for fsync() and is the only way to open a folder, so one function
    // serves both.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

// sourcePassword must be the key the source was really opened with: it isn't tried here, only
// compared with targetPassword to choose the kind of copy.
void DatabaseCopy::write(Database& source, const QString& sourcePassword, const QString& target,
                         const QString& targetPassword, const Progress& progress)
{
    if (!source.isOpen()) throw DbError(QStringLiteral("数据库未连接"));
    // Pages of a file only; a server's rows are copied by DatabaseTransfer.
    if (source.engine() != Database::Engine::Sqlite) throw DbError(QStringLiteral("服务器上的数据库不能按文件复制"));
    const QString partial = target + QStringLiteral(".part");
    // Clears what an interrupted run may have left under this name.
    QFile::remove(partial);
    QFile::remove(partial + QStringLiteral("-journal"));
    try {
        if (sourcePassword == targetPassword) backupPages(source, partial, targetPassword, progress);
        else exportRows(source, partial, targetPassword);
        QString detail;
        if (check(partial, targetPassword, &detail) != Check::Ok)
            throw DbError(QStringLiteral("备份文件校验失败：%1").arg(detail));
        // The flush comes before the rename; otherwise a crash could leave the target's name on a
        // file whose content never reached the disk.
        if (!syncToDisk(partial))
            throw DbError(QStringLiteral("无法写入文件：%1（%2）").arg(partial, SystemReason::whyWriteFailed(partial, errno)));
        if (!replace(partial, target))
            throw DbError(QStringLiteral("无法写入文件：%1（%2）").arg(target, SystemReason::whyWriteFailed(target, errno)));
        // Makes the rename itself durable. The result is ignored because the complete copy is
        // already in place.
        syncToDisk(QFileInfo(target).absolutePath());
    } catch (...) {
        QFile::remove(partial);
        QFile::remove(partial + QStringLiteral("-journal"));
        throw;
    }
}

DatabaseCopy::Check DatabaseCopy::check(const QString& path, const QString& password, QString* detail, bool thorough)
{
    auto say = [&](Check c, const QString& text) {
        // Written on each return, so a caller's earlier text is emptied when the check succeeds.
        if (detail) *detail = text;
        return c;
    };
    Database db;
    try {
        db.open(path, password);
    } catch (const DbError& e) {
        // Kept apart from the other failures because a wrong password ends here, and restore()
        // then asks for another one.
        return say(Check::CannotOpen, e.message());
    }
    try {
        Schema::checkLayoutVersion(db);
        QStringList missing;
        if (!Schema::looksLikeStudioDatabase(db, &missing))
            return say(Check::NotStudio, QStringLiteral("缺少数据表 %1").arg(missing.join(QStringLiteral("、"))));
        if (!thorough) return say(Check::Ok, {});
        Query q = db.query(QStringLiteral("PRAGMA quick_check"));
        const QString first = q.next() ? q.text(0) : QString();
        // A sound file gives the single row "ok"; otherwise the first row describes the first
        // problem found.
        if (first != QLatin1String("ok")) return say(Check::Damaged, first);
    } catch (const DbError& e) {
        // A zero low byte means that no SQLite error lay behind the exception, so the file is
        // refused for its content and not as damaged.
        return say((e.code() & 0xff) == 0 ? Check::NotStudio : Check::Damaged, e.message());
    }
    return say(Check::Ok, {});
}

bool DatabaseCopy::isPlainSqliteFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    // The header is 15 characters and a zero byte, so the length is given explicitly to include
    // the zero. A missing, unreadable or shorter file gives false, which therefore doesn't prove
    // encryption.
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

bool DatabaseCopy::replace(const QString& source, const QString& target)
{
    // rename() replaces an existing target atomically.
    return std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0;
}
