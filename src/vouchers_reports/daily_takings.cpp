/*
 * Adds up order rows and vouchers by date and returns one row per date. Orders come from the rows
 * already loaded, vouchers from a query on zcd_zb; both feed one map keyed by date, which also
 * puts the result in date order.
 */
#include "vouchers_reports/daily_takings.h"

#include "db/database.h"
#include "db/row_set.h"

#include <map>

namespace DailyTakings {

namespace {

// Totals of one date; an entry made by vouchers alone keeps zero orders.
struct Day {
    qint64 orders = 0;
    Decimal due, received, unpaid, margin, vouchers;
};

}  // namespace

MemoryDataSet of(const RowSet& rows, Database& db, QDate from, QDate to)
{
    std::map<QDate, Day> days;
    const int rq = rows.fieldIndex(QStringLiteral("RQ")), zje = rows.fieldIndex(QStringLiteral("ZJE")),
              ss = rows.fieldIndex(QStringLiteral("SS")), wf = rows.fieldIndex(QStringLiteral("WF")),
              ml = rows.fieldIndex(QStringLiteral("ML"));
    if (rq >= 0) {
        for (int r = 0; r < rows.rowCount(); ++r) {
            const QDate d = rows.value(r, rq).toDate();
            // Both ends count, as with BETWEEN in the voucher query; if `from` is after `to`, the
            // result has no rows.
            if (!d.isValid() || d < from || d > to) continue;
            Day& day = days[d];
            ++day.orders;
            day.due += rows.value(r, zje).toDecimal();
            day.received += rows.value(r, ss).toDecimal();
            day.unpaid += rows.value(r, wf).toDecimal();
            day.margin += rows.value(r, ml).toDecimal();
        }
    }
    Query q = db.query(QStringLiteral("SELECT RQ, sum(JE) FROM zcd_zb WHERE RQ BETWEEN ? AND ? GROUP BY RQ"), {from, to});
    while (q.next()) {
        const QDate d = q.value(0).toDate();
        // Creates the day if no order did. Adding, not assigning, keeps groups whose RQ values
        // read as the same date.
        if (d.isValid()) days[d].vouchers += q.decimal(1);
    }

    MemoryDataSet set(QStringLiteral("days"));
    const auto money = [&set](const char* name, const char* label) {
        set.addField({QString::fromLatin1(name), QString::fromUtf8(label), FieldType::Decimal, Qt::AlignRight | Qt::AlignVCenter});
    };
    set.addField({QStringLiteral("RQ"), QStringLiteral("日期"), FieldType::Date});
    set.addField({QStringLiteral("DS"), QStringLiteral("单数"), FieldType::Integer, Qt::AlignRight | Qt::AlignVCenter});
    money("ZJE", "应收");
    money("SS", "实收");
    money("WF", "未付");
    money("ML", "毛利");
    money("SZ", "收支");
    money("HJ", "合计");
    for (const auto& [d, day] : days)
        set.addRow({d, day.orders, day.due, day.received, day.unpaid, day.margin, day.vouchers, day.margin + day.vouchers});
    return set;
}

}  // namespace DailyTakings
