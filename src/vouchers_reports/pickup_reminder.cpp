#include "vouchers_reports/pickup_reminder.h"

#include "db/sql_dialect.h"

#include <QStringList>

namespace PickupReminder {

namespace {

// Not picked up: anything but exactly "T" (the condition of the index xsd_zb_wq, word for word).
const QString kNotPickedUp = QStringLiteral("coalesce(z.QX, '') <> 'T'");

}  // namespace

QStringList columns() { return {"ID", "KHMC", "DH", "RQ", "QXRQ", "YQTS", "ZJE", "SS", "WF", "SH", "BZ"}; }

QString statement(const Database& db, bool paidOnly)
{
    const QString proper = SqlDialect::properDate(db, QStringLiteral("z.QXRQ"));
    QString sql = QStringLiteral(
                      "SELECT z.ID AS \"ID\", z.KHMC AS \"KHMC\", k.DH AS \"DH\", z.RQ AS \"RQ\", z.QXRQ AS \"QXRQ\", "
                      "CASE WHEN %1 THEN %2 END AS \"YQTS\", z.ZJE AS \"ZJE\", z.SS AS \"SS\", z.WF AS \"WF\", "
                      "z.SH AS \"SH\", z.BZ AS \"BZ\" "
                      "FROM xsd_zb z LEFT JOIN bm_kh k ON k.BM = z.KHBM "
                      "WHERE %3 AND (NOT %1 OR z.QXRQ <= ?)")
                      .arg(proper, SqlDialect::daysBetween(db, QStringLiteral("z.QXRQ"), QStringLiteral("?")), kNotPickedUp);
    if (paidOnly) sql += QStringLiteral(" AND z.SH = 'T'");
    // The orders apart by number: an empty date sorts first on one engine and last on the other.
    return sql + QStringLiteral(" ORDER BY CASE WHEN %1 THEN 0 ELSE 1 END, CASE WHEN %1 THEN z.QXRQ END, z.ID").arg(proper);
}

QList<Value> params(QDate today) { return {today, today}; }

qint64 overdueCount(Database& db, QDate today)
{
    const QString sql = QStringLiteral("SELECT count(*) AS n FROM xsd_zb z WHERE %1 AND %2 AND z.QXRQ <= ?")
                            .arg(kNotPickedUp, SqlDialect::properDate(db, QStringLiteral("z.QXRQ")));
    return db.scalar(sql, {today}).toInteger();
}

QString noticeText(qint64 count) { return QStringLiteral("有 %1 单超过取件日期未取").arg(count); }

QString undatedText() { return QStringLiteral("取件日期未填"); }

}  // namespace PickupReminder
