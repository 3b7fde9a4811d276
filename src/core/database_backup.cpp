/*
 * Names backup files, writes backups of the working database and puts a chosen backup back. A
 * database file is copied through DatabaseCopy, while rows on a Postgres server go through
 * DatabaseTransfer, so both backup and restore branch on onServer(). A restore checks the chosen
 * file, lets the caller stop it, keeps the present data in the backup folder and only then
 * replaces anything. Its result carries either ok with the kept file's path, the stopped flag, or
 * a reason.
 */
#include "core/database_backup.h"

#include "core/data_module.h"
#include "core/database_transfer.h"
#include "core/weekday_names.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// The name has no time in it: the 7th of March gives a name ending in 0307.bak, and a second
// backup that day gets the same one.
QString DatabaseBackup::datedName(const QDate& day) { return day.toString(QStringLiteral("yyyyMMdd")) + ".bak"; }

QString DatabaseBackup::exitTarget(const QString& bf, const QDate& day, bool* fallback) const
{
    QString folder = bf;
    folder.replace('\\', '/');
    // The test for an empty folder is needed because filePath("") yields the program folder
    // itself, which exists and would be taken as the backup place. A relative folder counts from
    // the program folder, an absolute one is used as it is.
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

// The time goes down to the second, so copies kept by separate restores don't share a name unless
// they start within the same second.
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
    // On a server the stored entry is the key of the backup files, not the login of the
    // connection. Without an entry the password is empty and the backups are not encrypted.
    if (onServer()) return dm_.credentials().read(TDataModule2::databasePasswordKey()).value_or(QString());
    return dm_.connectionPassword();
}

namespace {

// Tables copied so far and in all, as the progress of a copy.
DatabaseTransfer::Progress tableProgress(const DatabaseCopy::Progress& progress)
{
    // An empty callback must stay empty: wrapped in the lambda it would look callable and throw
    // when called.
    if (!progress) return {};
    return [progress](int index, int count, const QString&) { progress(index, count); };
}

}  // namespace

void DatabaseBackup::backupTo(const QString& target, const DatabaseCopy::Progress& progress, const QString& sameAs)
{
    const QString password = currentPassword();
    // On a server, sameAs names a backup file already made with the current password. Copying that
    // file saves a second read of the server and gives both backups the same rows. For a database
    // file sameAs is ignored.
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

// The live file stays untouched until the staged copy is complete, beforeSwap has agreed and the
// present database has been saved. An empty beforeSwap counts as agreement.
DatabaseBackup::RestoreResult DatabaseBackup::restore(const QString& chosen, const AskPassword& askPassword,
                                                      const std::function<bool()>& beforeSwap,
                                                      const DatabaseCopy::Progress& progress)
{
    RestoreResult result;
    const QString current = currentPassword();
    const QString live = dm_.databasePath();
    if (!dm_.db().isOpen() || !QFileInfo(chosen).isFile()) {
        result.reason = QStringLiteral("文件不存在或数据库未连接");
        return result;
    }
    // Canonical paths resolve symbolic links, so a link to the live file is recognised too.
    if (!onServer() && QFileInfo(chosen).canonicalFilePath() == QFileInfo(live).canonicalFilePath()) {
        result.reason = QStringLiteral("所选文件就是正在使用的数据库");
        return result;
    }

    // The chosen file: a plain file opens without a key; otherwise the current password, else the one typed.
    // Its pages are checked on the staged copy below.
    QString sourcePassword = DatabaseCopy::isPlainSqliteFile(chosen) ? QString() : current;
    DatabaseCopy::Check check = DatabaseCopy::check(chosen, sourcePassword, &result.reason, false);
    // A password is asked for only when one could help: a plain file that fails to open is not
    // encrypted. Typing nothing keeps the reason from the first check.
    if (check == DatabaseCopy::Check::CannotOpen && !DatabaseCopy::isPlainSqliteFile(chosen) && askPassword) {
        const QString typed = askPassword();
        if (typed.isEmpty()) return result;
        sourcePassword = typed;
        // A successful check also empties result.reason, which still holds the first failure.
        check = DatabaseCopy::check(chosen, sourcePassword, &result.reason, false);
    }
    if (check != DatabaseCopy::Check::Ok) return result;
    if (onServer()) return restoreOnServer(chosen, sourcePassword, beforeSwap, progress);

    // The copy to put in place, keyed with the current password, beside the live file.
    const QString staged = live + QStringLiteral(".restore");
    try {
        Database source;
        source.open(chosen, sourcePassword);
        DatabaseCopy::write(source, sourcePassword, staged, current, progress);
    } catch (const DbError& e) {
        result.reason = e.message();
        return result;
    }
    if (beforeSwap && !beforeSwap()) {
        QFile::remove(staged);
        result.stopped = true;
        return result;
    }
    // The working database is kept before anything is replaced.
    QDir().mkpath(dm_.dir().backupDir());
    const QString kept = stampedTarget(QStringLiteral("恢复前"));
    try {
        DatabaseCopy::write(dm_.db(), current, kept, current);
    } catch (const DbError& e) {
        QFile::remove(staged);
        result.reason = e.message();
        return result;
    }

    // The connection has to be closed before the rename, since an open one would go on using the
    // old file.
    dm_.db().close();
    if (!DatabaseCopy::replace(staged, live)) {
        QFile::remove(staged);
        result.reason = QStringLiteral("无法替换数据库文件：%1").arg(live);
        // The old file is still in place, so it is opened again. A failure here is swallowed
        // because the reason already names the failed replacement.
        try { dm_.openDatabase(); } catch (const DbError&) {}
        return result;
    }
    try {
        dm_.openDatabase();
    } catch (const DbError& e) {
        // Put the kept file back so the program is never left without its database.
        result.reason = e.message();
        const QString back = live + QStringLiteral(".restore");
        // QFile::copy() refuses an existing target. Copying the kept file first, instead of
        // renaming it, leaves it in the backup folder and still lets the live file be replaced in
        // one step.
        QFile::remove(back);
        if (QFile::copy(kept, back) && DatabaseCopy::replace(back, live)) {
            try { dm_.openDatabase(); } catch (const DbError&) {}
        }
        return result;
    }
    result.ok = true;
    result.keptAs = kept;
    return result;
}

// Unlike a file restore there is no staged copy that would be checked later, so the chosen file
// gets the thorough check here. The connection to the server stays open throughout.
DatabaseBackup::RestoreResult DatabaseBackup::restoreOnServer(const QString& chosen, const QString& sourcePassword,
                                                              const std::function<bool()>& beforeSwap,
                                                              const DatabaseCopy::Progress& progress)
{
    RestoreResult result;
    // Every page of the chosen file before anything changes.
    if (DatabaseCopy::check(chosen, sourcePassword, &result.reason, true) != DatabaseCopy::Check::Ok) return result;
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
    // The server's rows are kept before anything is replaced.
    QDir().mkpath(dm_.dir().backupDir());
    const QString kept = stampedTarget(QStringLiteral("恢复前"));
    try {
        // Keyed with the current password, not with the one that opened the chosen file.
        DatabaseTransfer::toFile(dm_.db(), kept, currentPassword());
    } catch (const DbError& e) {
        result.reason = e.message();
        return result;
    }
    // One transaction: a failure leaves the server's rows as they were.
    try {
        DatabaseTransfer::replaceRows(source, dm_.db(), tableProgress(progress));
    } catch (const DbError& e) {
        result.reason = e.message();
        return result;
    }
    result.ok = true;
    result.keptAs = kept;
    return result;
}
