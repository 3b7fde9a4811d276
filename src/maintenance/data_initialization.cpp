/*
 * Clears business tables by running a list of delete statements. The lists are built here and
 * passed back in to run(), which makes the backup, locks the tables, then deletes, and reports the
 * outcome in a Result instead of letting a DbError out.
 */
#include "maintenance/data_initialization.h"

#include "services/data_module.h"
#include "services/database_backup.h"

#include "db/sql_dialect.h"

#include <QDir>
#include <QRegularExpression>

QStringList DataInitialization::documents()
{
    return {QStringLiteral("delete from xsd_zb"), QStringLiteral("delete from xsd_mx"), QStringLiteral("delete from zcd_zb")};
}

QStringList DataInitialization::everything() { return documents() << QStringLiteral("delete from bm_cc"); }

DataInitialization::Result DataInitialization::run(TDataModule2& dm, const QStringList& statements)
{
    Result r;
    for (int i = 0; i < statements.size(); ++i) r.marks << false;
    DatabaseBackup backup(dm);
    try {
        QDir().mkpath(dm.dir().backupDir());
        r.backupFile = backup.stampedTarget(QStringLiteral("初始化前"));
        backup.backupTo(r.backupFile);
    } catch (const DbError& e) {
        // A result never names a backup that was not completed.
        r.backupFile.clear();
        r.error = QStringLiteral("初始化前的备份失败，数据未作改动：%1").arg(e.message());
        return r;
    }
    try {
        Transaction t(dm.db());
        // On a server another counter's save waits until the tables are empty (or is seen whole):
        // no order header is left without its lines.
        static const QRegularExpression deleteFrom(QStringLiteral(R"(^delete from (\w+)$)"), QRegularExpression::CaseInsensitiveOption);
        QStringList tables;
        // Only a statement that is wholly "delete from name" adds its table to the lock list:
        // "delete from xsd_zb" gives xsd_zb, while one with a where clause would run without
        // adding a lock.
        for (const QString& s : statements)
            if (const auto m = deleteFrom.match(s); m.hasMatch()) tables << m.captured(1);
        // The lock belongs inside the transaction and before the first delete. An empty text means
        // there is no lock statement to run.
        if (const QString lock = SqlDialect::lockAgainstWriters(dm.db(), tables); !lock.isEmpty()) dm.db().exec(lock);
        for (int i = 0; i < statements.size(); ++i) {
            if (!statements[i].isEmpty()) dm.db().exec(statements[i]);
            r.marks[i] = true;
        }
        t.commit();
    } catch (const DbError& e) {
        // Leaving the try block without commit undid the earlier deletes too, so their marks go
        // back to false.
        for (bool& m : r.marks) m = false;
        r.error = QStringLiteral("初始化失败，数据未作改动：%1").arg(e.reason());
        return r;
    }
    r.ok = true;
    return r;
}
