/*
 * Builds the SQL text of the order list and sums the voucher amounts. The texts of the two
 * criteria boxes become optional conditions, which statement() appends to a fixed date range. The
 * dates stay as placeholders, so the caller binds them, start date first.
 */
#include "vouchers_reports/order_query.h"

#include "db/schema.h"

#include <QStringList>

namespace OrderQuery {

QStringList columns()
{
    return {"ID", "KHMC", "YG", "RQ", "SJ", "QXRQ", "QXSJ", "SL", "ZCB", "ZJE", "SS", "WF", "ML", "SH", "QX", "BZ"};
}

QString stateCondition(const QString& text)
{
    if (text == QStringLiteral("未审核")) return QStringLiteral("SH = 'F'");
    if (text == QStringLiteral("已审核")) return QStringLiteral("SH = 'T'");
    if (text == QStringLiteral("未取相")) return QStringLiteral("QX = 'F'");
    if (text == QStringLiteral("已取相")) return QStringLiteral("QX = 'T'");
    return {};
}

QString paymentCondition(const QString& text)
{
    if (text == QStringLiteral("欠款单据")) return QStringLiteral("WF > 0");
    if (text == QStringLiteral("未欠款单据")) return QStringLiteral("WF <= 0");
    return {};
}

QString statement(const QString& state, const QString& payment)
{
    // For "已审核" and "欠款单据" the text becomes "... WHERE RQ BETWEEN ? AND ? AND SH = 'T' AND WF > 0
    // ORDER BY RQ, ID"; "全部" matches no known text and adds nothing.
    QString sql = QStringLiteral("SELECT %1 FROM xsd_zb WHERE RQ BETWEEN ? AND ?").arg(columns().join(", "));
    for (const QString& c : {stateCondition(state), paymentCondition(payment)})
        if (!c.isEmpty()) sql += QStringLiteral(" AND ") + c;
    return sql + QStringLiteral(" ORDER BY RQ, ID");
}

QString initialStatement() { return QStringLiteral("SELECT %1 FROM xsd_zb ORDER BY rowid").arg(Schema::columnList("xsd_zb")); }

Decimal voucherTotal(Database& db, QDate from, QDate to)
{
    // Every voucher of the range counts, whatever its number.
    Query q = db.query(QStringLiteral("SELECT coalesce(sum(JE), 0) AS s FROM zcd_zb WHERE RQ BETWEEN ? AND ?"), {from, to});
    // A sum over no rows is null in SQL, which the coalesce turns into 0.
    return q.next() ? q.decimal(0) : Decimal();
}

}  // namespace OrderQuery
