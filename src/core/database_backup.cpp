#include "core/database_backup.h"

#include "core/data_module.h"
#include "core/weekday_names.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString DatabaseBackup::datedName(const QDate& day) { return day.toString(QStringLiteral("yyyyMMdd")) + ".bak"; }

QString DatabaseBackup::exitTarget(const QString& bf, const QDate& day, bool* fallback) const
{
    QString folder = bf;
    folder.replace('\\', '/');
    if (!folder.isEmpty() && QFileInfo(QDir(dm_.dir().root()).filePath(folder)).isDir()) {
        if (fallback) *fallback = false;
        return QDir(dm_.dir().root()).filePath(folder) + datedName(day);
    }
    if (fallback) *fallback = true;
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

QString DatabaseBackup::currentPassword() const { return dm_.connectionPassword(); }

void DatabaseBackup::backupTo(const QString& target, const DatabaseCopy::Progress& progress)
{
    const QString password = currentPassword();
    DatabaseCopy::write(dm_.db(), password, target, password, progress);
}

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
    if (QFileInfo(chosen).canonicalFilePath() == QFileInfo(live).canonicalFilePath()) {
        result.reason = QStringLiteral("所选文件就是正在使用的数据库");
        return result;
    }

    // The chosen file: a plain file opens without a key; otherwise the current password, else the one typed.
    // Its pages are checked on the staged copy below.
    QString sourcePassword = DatabaseCopy::isPlainSqliteFile(chosen) ? QString() : current;
    DatabaseCopy::Check check = DatabaseCopy::check(chosen, sourcePassword, &result.reason, false);
    if (check == DatabaseCopy::Check::CannotOpen && !DatabaseCopy::isPlainSqliteFile(chosen) && askPassword) {
        const QString typed = askPassword();
        if (typed.isEmpty()) return result;
        sourcePassword = typed;
        check = DatabaseCopy::check(chosen, sourcePassword, &result.reason, false);
    }
    if (check != DatabaseCopy::Check::Ok) return result;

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

    dm_.db().close();
    if (!DatabaseCopy::replace(staged, live)) {
        QFile::remove(staged);
        result.reason = QStringLiteral("无法替换数据库文件：%1").arg(live);
        try { dm_.openDatabase(); } catch (const DbError&) {}
        return result;
    }
    try {
        dm_.openDatabase();
    } catch (const DbError& e) {
        // Put the kept file back so the program is never left without its database.
        result.reason = e.message();
        const QString back = live + QStringLiteral(".restore");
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
