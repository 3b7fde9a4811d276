/*
 * Supplies the query for one customer's orders and condenses its rows into first and last day,
 * distinct days and order count.
 */
#include "orders/customer_history.h"

#include "db/row_set.h"

#include <QSet>

namespace CustomerHistory {

QString statement()
{
    return QStringLiteral("SELECT ID, RQ, ZJE, SS, WF, SH, QX FROM xsd_zb WHERE KHBM = ? ORDER BY RQ, ID");
}

Summary summarize(const RowSet& rows)
{
    Summary s;
    const int rq = rows.fieldIndex(QStringLiteral("RQ"));
    QSet<qint64> days;
    for (int r = 0; r < rows.rowCount(); ++r) {
        // Counted before the date test: two orders on one day plus one undated give 3 orders but 1
        // visit.
        ++s.orders;
        const QDate d = rows.value(r, rq).toDate();
        if (!d.isValid()) continue;
        days.insert(d.toJulianDay());
        if (!s.first.isValid() || d < s.first) s.first = d;
        if (!s.last.isValid() || d > s.last) s.last = d;
    }
    s.visits = int(days.size());
    return s;
}

bool hasHistory(const QString& customerCode) { return !customerCode.isEmpty() && customerCode != QLatin1String("999"); }

}  // namespace CustomerHistory
