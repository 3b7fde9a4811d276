#include "services/database_backup.h"

#include "db/schema.h"
#include "db/system_reason.h"
#include "jet/jet_file.h"
#include "services/data_module.h"
#include "services/database_transfer.h"
#include "services/partial_file.h"
#include "services/weekday_names.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <optional>
#include <sqlcipher/sqlite3.h>

QString DatabaseBackup::datedName(const QDate& day) { return day.toString(QStringLiteral("yyyyMMdd")) + ".bak"; }

QString DatabaseBackup::exitTarget(const QString& bf, const QDate& day, bool* fallback) const
{
    QString folder = bf;
    folder.replace('\\', '/');
    if (!folder.isEmpty() && QFileInfo(QDir(dm_.dir().root()).filePath(folder)).isDir()) {
        if (fallback) *fallback = false;
        return QDir(dm_.dir().root()).filePath(folder) + datedName(day);
    }
    // An empty place means backup/ as it is; only a place that is gone is told.
    if (fallback) *fallback = !folder.trimmed().isEmpty();
    return QDir(dm_.dir().backupDir()).filePath(datedName(day));
}

QString DatabaseBackup::weekdayTarget(const QDate& day) const
{
    return QDir(dm_.dir().backupDir()).filePath(WeekdayNames::of(day) + ".bak");
}

QString DatabaseBackup::stampedTarget(const QString& prefix) const
{
    return QDir(dm_.dir().backupDir())
        .filePath(prefix + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) + ".bak");
}

QString DatabaseBackup::backupFolderSetting() const
{
    return dm_.db().scalar(QStringLiteral("SELECT BF FROM bm_gsxx ORDER BY rowid LIMIT 1")).toText();
}

bool DatabaseBackup::onServer() const { return dm_.db().engine() == Database::Engine::Postgres; }

QString DatabaseBackup::currentPassword() const
{
    if (onServer()) return dm_.credentials().read(TDataModule2::databasePasswordKey()).value_or(QString());
    return dm_.connectionPassword();
}

namespace {

// Tables copied so far and in all, as the progress of a copy.
DatabaseTransfer::Progress tableProgress(const DatabaseCopy::Progress& progress)
{
    if (!progress) return {};
    return [progress](int index, int count, const QString&) { progress(index, count); };
}

}  // namespace

void DatabaseBackup::backupTo(const QString& target, const DatabaseCopy::Progress& progress, const QString& sameAs)
{
    const QString password = currentPassword();
    if (onServer() && !sameAs.isEmpty()) {
        Database made;
        made.open(sameAs, password);
        DatabaseCopy::write(made, password, target, password, progress);
        return;
    }
    if (onServer()) {
        DatabaseTransfer::toFile(dm_.db(), target, password, tableProgress(progress));
        return;
    }
    DatabaseCopy::write(dm_.db(), password, target, password, progress);
}

namespace {

// Text rather than pages: no byte outside printable UTF-8, tabs and line ends.
bool looksLikeText(const QByteArray& head)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(head);
    if (utf8.hasError()) {
        // A cut multi-byte character at the end does not count.
        if (head.size() < 512) return false;
        return looksLikeText(head.left(head.size() - 3));
    }
    for (const QChar c : text)
        if (c.unicode() < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    return true;
}

QString notABackupText() { return QStringLiteral("不是本系统的备份文件"); }

// The first line of quick_check's answer that names a fault.
QString damagedText(const QString& detail)
{
    QString first;
    for (const QString& line : detail.split('\n', Qt::SkipEmptyParts))
        if (!line.startsWith(QLatin1String("***"))) {
            first = line.trimmed();
            break;
        }
    return first.isEmpty() ? QStringLiteral("备份文件已损坏") : QStringLiteral("备份文件已损坏（%1）").arg(first);
}

// Empty unless the file was written by a newer release of the program.
QString newerLayoutText(const QString& path, const QString& password)
{
    try {
        Database db;
        db.open(path, password);
        const qint64 version = Schema::layoutVersion(db);
        if (version > Schema::kLayoutVersion)
            return QStringLiteral("备份文件由更新版本的程序建立（格式版本 %1，本程序只认识到版本 %2），请用新版本的程序恢复")
                .arg(version).arg(Schema::kLayoutVersion);
    } catch (const DbError&) {
    }
    return {};
}

// An encrypted database file is whole pages of bytes that look random; anything else is no
// database of this system, whatever the password.
bool couldBeEncryptedDatabase(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const qint64 size = f.size();
    if (size < 512 || size % 512 != 0) return false;
    return !looksLikeText(f.read(512));
}

}  // namespace

DatabaseBackup::RestoreSource DatabaseBackup::examine(const QString& chosen, const AskPassword& askPassword) const
{
    RestoreSource source;
    source.file = chosen;
    const QString live = dm_.databasePath();
    if (!dm_.db().isOpen()) {
        source.reason = QStringLiteral("数据库未连接");
        return source;
    }
    const QFileInfo info(chosen);
    if (!info.isFile()) {
        source.reason = info.isDir() ? SystemReason::of(EISDIR) : QStringLiteral("文件“%1”不存在").arg(chosen);
        return source;
    }
    if (const QString why = SystemReason::whyNotReadable(chosen); !why.isEmpty()) {
        source.reason = QStringLiteral("无法读取文件“%1”：%2").arg(info.fileName(), why);
        return source;
    }
    if (!onServer() && info.canonicalFilePath() == QFileInfo(live).canonicalFilePath()) {
        source.reason = QStringLiteral("所选文件就是正在使用的数据库");
        return source;
    }
    const bool plain = DatabaseCopy::isPlainSqliteFile(chosen);
    if (!plain && JetFile::detect(chosen) != JetFile::Kind::None) {
        source.reason = notABackupText() + QStringLiteral("（这是 Access 数据库文件，不是备份）");
        return source;
    }
    if (!plain && !couldBeEncryptedDatabase(chosen)) {
        source.reason = notABackupText();
        return source;
    }

    // A plain file opens without a key; otherwise the current password, else the one typed.
    source.password = plain ? QString() : currentPassword();
    QString detail;
    DatabaseCopy::Check check = DatabaseCopy::check(chosen, source.password, &detail, false);
    bool typed = false;
    if (check == DatabaseCopy::Check::CannotOpen && !plain && askPassword) {
        const QString answer = askPassword();
        if (answer.isEmpty()) {
            source.cancelled = true;
            return source;
        }
        source.password = answer;
        typed = true;
        check = DatabaseCopy::check(chosen, source.password, &detail, false);
    }
    switch (check) {
    case DatabaseCopy::Check::Ok:
        source.ok = true;
        break;
    case DatabaseCopy::Check::CannotOpen:
        source.reason = plain ? QStringLiteral("备份文件已损坏，无法打开")
                        : typed ? QStringLiteral("备份文件的密码不对（或者不是本系统的备份文件）")
                                : QStringLiteral("备份文件的密码与当前数据库密码不同");
        break;
    case DatabaseCopy::Check::NotStudio:
        source.reason = newerLayoutText(chosen, source.password);
        if (source.reason.isEmpty()) source.reason = notABackupText() + QStringLiteral("（%1）").arg(detail);
        break;
    case DatabaseCopy::Check::Damaged:
        source.reason = damagedText(detail);
        break;
    }
    return source;
}

DatabaseBackup::RestoreResult DatabaseBackup::restore(const QString& chosen, const AskPassword& askPassword,
                                                      const std::function<bool()>& beforeSwap,
                                                      const DatabaseCopy::Progress& progress)
{
    const RestoreSource source = examine(chosen, askPassword);
    if (!source.ok) {
        RestoreResult result;
        result.reason = source.reason;
        result.stopped = source.cancelled;
        return result;
    }
    return restore(source, beforeSwap, progress);
}

DatabaseBackup::RestoreResult DatabaseBackup::restore(const RestoreSource& source, const std::function<bool()>& beforeSwap,
                                                      const DatabaseCopy::Progress& progress)
{
    RestoreResult result;
    const QString& chosen = source.file;
    const QString& sourcePassword = source.password;
    const QString current = currentPassword();
    const QString live = dm_.databasePath();
    if (!source.ok || !dm_.db().isOpen()) {
        result.reason = source.ok ? QStringLiteral("数据库未连接") : source.reason;
        return result;
    }
    if (onServer()) return restoreOnServer(chosen, sourcePassword, beforeSwap, progress);

    // The copy to put in place, keyed with the current password, beside the live file.
    const QString staged = live + QStringLiteral(".restore");
    PartialFile::removeLeftovers(staged);
    if (QFile::exists(staged) && !PartialFile::claimed(staged)) QFile::remove(staged);  // an earlier release's
    std::optional<PartialFile> partial;
    try {
        partial.emplace(staged);
        Database source;
        source.open(chosen, sourcePassword);
        DatabaseCopy::writeInto(source, sourcePassword, *partial, current, progress);
    } catch (const DbError& e) {
        result.reason = restoreFailureReason(e, source, staged);
        return result;
    }
    if (beforeSwap && !beforeSwap()) {
        result.stopped = true;
        return result;
    }
    // From the kept copy to the rename no other counter commits: nothing it is told was saved is lost.
    std::optional<DatabaseCopy::ExclusiveUse> alone;
    try {
        alone.emplace(dm_.db());
    } catch (const DbError& e) {
        result.reason = e.message();
        return result;
    }
    // The working database is kept before anything is replaced (earlier interrupted restores' partial copies go).
    QDir().mkpath(dm_.dir().backupDir());
    PartialFile::sweep(dm_.dir().backupDir(), {QStringLiteral("恢复前*.bak.part"), QStringLiteral("恢复前*.bak.*.part")}, 0);
    const QString kept = stampedTarget(QStringLiteral("恢复前"));
    // The working file itself is kept: a second name in backup/ (nothing copied, its pages as they are
    // under this lock), which the rename below leaves as its only name. Else (another disk, no links
    // there) a checked copy.
    const bool linked = DatabaseCopy::secondName(live, kept);
    if (!linked) {
        try {
            DatabaseCopy::write(dm_.db(), current, kept, current);
        } catch (const DbError& e) {
            result.reason = QStringLiteral("无法保留原数据库：%1").arg(backupFailureReason(e, kept));
            return result;
        }
    }
    if (!partial->moveTo(live)) {
        const int error = errno;
        if (linked) QFile::remove(kept);
        result.reason = QStringLiteral("无法替换数据库文件：%1（%2）").arg(live, SystemReason::of(error));
        return result;
    }
    partial->keep();
    dm_.db().close();
    alone.reset();
    try {
        dm_.openDatabase();
    } catch (const DbError& e) {
        result.reason = e.message();
        putBack(kept, current);
        return result;
    }
    result.ok = true;
    result.keptAs = kept;
    return result;
}

void DatabaseBackup::putBack(const QString& kept, const QString& password)
{
    // The program is never left without its database: the kept file goes back, the file taken for
    // this counter alone as before any rename.
    const QString live = dm_.databasePath();
    try {
        Database replaced;
        replaced.open(live, password);
        DatabaseCopy::ExclusiveUse alone(replaced);
        PartialFile back(live + QStringLiteral(".restore"));
        Database source;
        source.open(kept, password);
        DatabaseCopy::writeInto(source, password, back, password);
        if (!back.moveTo(live)) return;
        back.keep();
        replaced.close();
    } catch (const DbError&) {
        return;
    }
    try { dm_.openDatabase(); } catch (const DbError&) {}
}

DatabaseBackup::RestoreResult DatabaseBackup::restoreOnServer(const QString& chosen, const QString& sourcePassword,
                                                              const std::function<bool()>& beforeSwap,
                                                              const DatabaseCopy::Progress& progress)
{
    RestoreResult result;
    // Every page of the chosen file before anything changes.
    QString detail;
    if (DatabaseCopy::check(chosen, sourcePassword, &detail, true) != DatabaseCopy::Check::Ok) {
        result.reason = damagedText(detail);
        return result;
    }
    Database source;
    try {
        source.open(chosen, sourcePassword);
    } catch (const DbError& e) {
        result.reason = e.message();
        return result;
    }
    if (beforeSwap && !beforeSwap()) {
        result.stopped = true;
        return result;
    }
    // One transaction: every studio table locked against the other counters' writes first, then the
    // rows before kept, then replaced. A counter saving meanwhile waits (or is told the database is
    // busy); what it saved before the lock is in the kept file, what it saves after is on the server.
    QDir().mkpath(dm_.dir().backupDir());
    const QString kept = stampedTarget(QStringLiteral("恢复前"));
    Database& db = dm_.db();
    try {
        Transaction tx(db);
        DatabaseTransfer::lockAgainstWriters(db);
        try {
            DatabaseTransfer::toFile(db, kept, currentPassword());
        } catch (const DbError& e) {
            result.reason = QStringLiteral("无法保留原数据库：%1").arg(backupFailureReason(e, kept));
            return result;
        }
        DatabaseTransfer::replaceRowsInTransaction(source, db, tableProgress(progress));
        tx.commit();
    } catch (const DbError& e) {
        // Nothing replaced; a kept file of the rows as they are stays as a backup.
        result.reason = e.reason();
        return result;
    }
    try {
        db.exec(QStringLiteral("ANALYZE"));
    } catch (const DbError&) {
    }
    result.ok = true;
    result.keptAs = kept;
    return result;
}

QString DatabaseBackup::backupFailureReason(const DbError& e, const QString& target)
{
    // The engine's own causes first: the disk full while writing, the database in use (a text of
    // our own about it stays as it is).
    const int code = e.code() & 0xff;
    if (!e.sqlState().isEmpty() || code == SQLITE_FULL) return e.reason();
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return e.message().contains(QLatin1String(sqlite3_errstr(code))) ? e.reason() : e.message();
    // Otherwise the target: a folder that is missing or takes no files, a folder in its place.
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir()) return QStringLiteral("文件夹“%1”不存在").arg(QDir::toNativeSeparators(folder));
    if (info.isDir()) return QStringLiteral("“%1”是一个文件夹，不是文件").arg(info.fileName());
    if (const QString why = SystemReason::whyNotWritable(folder); !why.isEmpty())
        return QStringLiteral("文件夹“%1”%2").arg(QDir::toNativeSeparators(folder), why);
    return e.reason();
}

QString DatabaseBackup::restoreFailureReason(const DbError& e, const RestoreSource& source, const QString& staged) const
{
    // The copy failed its check: the chosen file's pages say why.
    const int code = e.code() & 0xff;
    if ((code == 0 && !e.message().startsWith(QLatin1String("无法写入"))) || code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
        QString detail;
        if (DatabaseCopy::check(source.file, source.password, &detail, true) == DatabaseCopy::Check::Damaged)
            return damagedText(detail);
        if (code != 0) return damagedText(e.message());
    }
    return backupFailureReason(e, staged);
}
