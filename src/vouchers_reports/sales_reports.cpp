/*
 * Supplies the SQL for both sales windows: the run statements bind two dates and keep orders with
 * SH = 'T', while the initial ones take no parameters and apply neither condition.
 */
#include "vouchers_reports/sales_reports.h"

namespace SalesReports {

QString summaryStatement()
{
    // Grouping by name as well as code gives a code sold under two names two rows.
    return QStringLiteral(
        "SELECT m.BM AS BM, m.MC AS MC, SUM(m.SL) AS \"SL\", SUM(m.JE) AS \"JE\" FROM xsd_zb z JOIN xsd_mx m ON m.ID = z.ID "
        "WHERE z.RQ BETWEEN ? AND ? AND z.SH = 'T' GROUP BY m.BM, m.MC ORDER BY m.BM, m.MC");
}

QString initialSummaryStatement()
{
    return QStringLiteral("SELECT BM, MC, SUM(SL) AS \"SL\", SUM(JE) AS \"JE\" FROM xsd_mx GROUP BY BM, MC ORDER BY BM, MC");
}

namespace {
// RQ, the order's date, is not shown: the chart takes the lines' periods from it.
const char* kDetailColumns =
    "m.ID AS ID, z.KHMC AS khmc, m.BM AS BM, m.MC AS MC, m.DJ AS DJ, m.SL AS SL, m.JE AS JE, m.BZ AS BZ, z.RQ AS RQ";
}

QString detailStatement()
{
    // The rowids keep orders of one day, and the lines within an order, in a fixed sequence.
    return QStringLiteral("SELECT %1 FROM xsd_zb z JOIN xsd_mx m ON m.ID = z.ID WHERE z.RQ BETWEEN ? AND ? AND z.SH = 'T' "
                          "ORDER BY z.RQ, z.rowid, m.rowid")
        .arg(QLatin1String(kDetailColumns));
}

QString initialDetailStatement()
{
    return QStringLiteral("SELECT %1 FROM xsd_mx m JOIN xsd_zb z ON z.ID = m.ID ORDER BY z.KHMC").arg(QLatin1String(kDetailColumns));
}

QHash<QString, ColumnType> summaryTypes()
{
    return {{"SL", ColumnType{FieldType::Decimal, 0, 2, true}}, {"JE", ColumnType{FieldType::Decimal, 0, 2, true}}};
}

}  // namespace SalesReports
