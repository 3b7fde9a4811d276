#include "services/database_copy.h"

#include "db/schema.h"
#include "db/system_reason.h"
#include "services/partial_file.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sqlcipher/sqlite3.h>

namespace {

// Writes the whole buffer; a failure names the system's reason (a short write counts as a full disk).
void writeAll(int fd, const char* data, qint64 size)
{
    for (qint64 written = 0; written < size;) {
        const ssize_t w = ::write(fd, data + written, size_t(size - written));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            const int error = w < 0 ? errno : ENOSPC;
            throw DbError(QStringLiteral("无法写入备份文件：%1").arg(SystemReason::of(error)),
                          error == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE);
        }
        written += w;
    }
}

// Same key: the file's bytes as they are under one read lock. Writers of other counters wait for it
// (at most as long as the copy of the bytes takes, not the check) and never restart it.
void copyPages(Database& source, int fd, const DatabaseCopy::Progress& progress)
{
    sqlite3* h = source.handle();
    // Pages of the connection's own unfinished transaction may be in the file already.
    if (!sqlite3_get_autocommit(h)) throw DbError(QStringLiteral("已有一个事务正在进行"));
    source.exec(QStringLiteral("BEGIN"));
    try {
        // The first read takes the shared lock (and rolls a crashed writer's journal back).
        source.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(h, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
            throw DbError(QStringLiteral("无法备份数据库：无法读取数据库文件"));
        sqlite3_int64 size = 0;
        if (file->pMethods->xFileSize(file, &size) != SQLITE_OK) throw DbError(QStringLiteral("无法备份数据库：无法读取数据库文件"));
        constexpr sqlite3_int64 chunk = 1 << 20;
        QByteArray buffer(int(chunk), Qt::Uninitialized);
        const int total = int((size + chunk - 1) / chunk);
        for (sqlite3_int64 at = 0; at < size; at += chunk) {
            const int n = int(std::min(chunk, size - at));
            if (file->pMethods->xRead(file, buffer.data(), n, at) != SQLITE_OK)
                throw DbError(QStringLiteral("无法备份数据库：无法读取数据库文件"));
            writeAll(fd, buffer.constData(), n);
            if (progress) progress(int(at / chunk) + 1, total);
        }
    } catch (...) {
        try { source.exec(QStringLiteral("ROLLBACK")); } catch (...) {}
        throw;
    }
    source.exec(QStringLiteral("COMMIT"));
}

// The same file system (a rename moves a file there without copying it).
bool sameDevice(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev;
}

// A file's bytes from one descriptor to another, from the start.
void copyBytes(int from, int to, const QString& target)
{
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(from, buffer.data(), size_t(buffer.size()), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw DbError(QStringLiteral("无法读取文件：%1（%2）").arg(target, SystemReason::of(errno)));
        if (n == 0) return;
        writeAll(to, buffer.constData(), n);
        at += n;
    }
}

// Another key (or none): SQLCipher's export into an attached new file.
void exportRows(Database& source, const QString& partial, const QString& password)
{
    const Value version = source.scalar(QStringLiteral("PRAGMA user_version"));
    // An attached file opens with the flags of the connection, which never creates files: the partial file exists.
    source.exec(QStringLiteral("ATTACH DATABASE ? AS qinghe_copy KEY ?"), {partial, password});
    try {
        if (!password.isEmpty()) source.exec(QStringLiteral("PRAGMA qinghe_copy.cipher_page_size = 4096"));
        source.exec(QStringLiteral("PRAGMA qinghe_copy.journal_mode = OFF"));
        source.exec(QStringLiteral("PRAGMA qinghe_copy.synchronous = OFF"));
        source.scalar(QStringLiteral("SELECT sqlcipher_export('qinghe_copy')"));
        source.exec(QStringLiteral("PRAGMA qinghe_copy.user_version = %1").arg(version.toInteger()));
    } catch (...) {
        try { source.exec(QStringLiteral("DETACH DATABASE qinghe_copy")); } catch (...) {}
        throw;
    }
    source.exec(QStringLiteral("DETACH DATABASE qinghe_copy"));
}

}  // namespace

void DatabaseCopy::write(Database& source, const QString& sourcePassword, const QString& target,
                         const QString& targetPassword, const Progress& progress)
{
    // The database in use is replaced only by a restore or a password change, which take it for themselves.
    if (QFileInfo(target).exists() && QFileInfo(target).canonicalFilePath() == QFileInfo(source.path()).canonicalFilePath())
        throw DbError(QStringLiteral("不能把数据库复制到它自己：%1").arg(target));
    // A target on another disk (a USB stick, a network folder) may take its time: the bytes are first
    // copied beside the database, so other counters wait only for its own disk, then to the target.
    const QString sourcePath = source.path();
    std::optional<PartialFile> local;
    if (sourcePassword == targetPassword && source.engine() == Database::Engine::Sqlite &&
        !sameDevice(QFileInfo(sourcePath).absolutePath(), QFileInfo(target).absolutePath())) {
        try {
            PartialFile::removeLeftovers(sourcePath + QStringLiteral(".copy"));
            local.emplace(sourcePath + QStringLiteral(".copy"));
        } catch (const DbError&) {
            // The database's folder takes no file: straight to the target.
        }
    }
    PartialFile::removeLeftovers(target);
    PartialFile partial(target);
    if (local) {
        writeInto(source, sourcePassword, *local, targetPassword, progress);
        copyBytes(local->descriptor(), partial.descriptor(), target);
        QString detail;
        if (check(partial.path(), targetPassword, &detail, false) != Check::Ok)
            throw DbError(QStringLiteral("备份文件校验失败：%1").arg(detail));
        if (::fsync(partial.descriptor()) != 0)
            throw DbError(QStringLiteral("无法写入文件：%1（%2）").arg(partial.path(), SystemReason::whyWriteFailed(partial.path(), errno)));
    } else {
        writeInto(source, sourcePassword, partial, targetPassword, progress);
    }
    if (!replace(partial.path(), target)) throw DbError(QStringLiteral("无法写入文件：%1（%2）").arg(target, SystemReason::whyWriteFailed(target, errno)));
    partial.keep();
}

void DatabaseCopy::writeInto(Database& source, const QString& sourcePassword, PartialFile& partial,
                             const QString& targetPassword, const Progress& progress)
{
    if (!source.isOpen()) throw DbError(QStringLiteral("数据库未连接"));
    // Pages of a file only; a server's rows are copied by DatabaseTransfer.
    if (source.engine() != Database::Engine::Sqlite) throw DbError(QStringLiteral("服务器上的数据库不能按文件复制"));
    if (sourcePassword == targetPassword) copyPages(source, partial.descriptor(), progress);
    else exportRows(source, partial.path(), targetPassword);
    QString detail;
    if (check(partial.path(), targetPassword, &detail) != Check::Ok)
        throw DbError(QStringLiteral("备份文件校验失败：%1").arg(detail));
    if (::fsync(partial.descriptor()) != 0)
        throw DbError(QStringLiteral("无法写入文件：%1（%2）").arg(partial.path(), SystemReason::whyWriteFailed(partial.path(), errno)));
}

DatabaseCopy::Check DatabaseCopy::check(const QString& path, const QString& password, QString* detail, bool thorough)
{
    auto say = [&](Check c, const QString& text) {
        if (detail) *detail = text;
        return c;
    };
    Database db;
    try {
        db.open(path, password);
    } catch (const DbError& e) {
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
        if (first != QLatin1String("ok")) return say(Check::Damaged, first);
    } catch (const DbError& e) {
        return say((e.code() & 0xff) == 0 ? Check::NotStudio : Check::Damaged, e.message());
    }
    return say(Check::Ok, {});
}

bool DatabaseCopy::isPlainSqliteFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

bool DatabaseCopy::syncToDisk(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool DatabaseCopy::secondName(const QString& file, const QString& name)
{
    if (::link(QFile::encodeName(file).constData(), QFile::encodeName(name).constData()) != 0) return false;
    syncToDisk(QFileInfo(name).absolutePath());
    return true;
}

bool DatabaseCopy::replace(const QString& source, const QString& target)
{
    // rename() replaces an existing target atomically.
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) return false;
    syncToDisk(QFileInfo(target).absolutePath());
    return true;
}

DatabaseCopy::ExclusiveUse::ExclusiveUse(Database& db) : db_(db)
{
    if (!db.handle()) throw DbError(QStringLiteral("数据库未连接"));
    if (db.inTransaction() || !sqlite3_get_autocommit(db.handle())) throw DbError(QStringLiteral("已有一个事务正在进行"));
    // Taken in the normal mode, so that a try that finds another counter's transaction gives its share
    // up while it waits; in exclusive locking mode the lock then stays after the transaction.
    try {
        db.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    } catch (const DbError& e) {
        const int code = e.code() & 0xff;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) throw DbError(otherCountersText(), SQLITE_BUSY, e.detail());
        throw;
    }
    try {
        db.exec(QStringLiteral("PRAGMA main.locking_mode = EXCLUSIVE"));
        db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try { db.exec(QStringLiteral("ROLLBACK")); } catch (const DbError&) {}
        throw;
    }
}

DatabaseCopy::ExclusiveUse::~ExclusiveUse()
{
    if (!db_.handle()) return;  // closed: the lock went with the file
    try {
        db_.exec(QStringLiteral("PRAGMA main.locking_mode = NORMAL"));
        // The lock is given up at the next access of the file.
        db_.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (const DbError&) {}
}
