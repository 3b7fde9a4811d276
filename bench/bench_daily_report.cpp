// bench_daily_report: the profit view's daily report "日报" over a month (and a year) of the ten-year
// studio database: every day's row of the prepared report checked against the sqlcipher shell's sums,
// and the time to gather the days and prepare the pages.
//   bench_daily_report --db <studio database> [--month yyyy-MM] [--runs N]
// Only reads the file (run it on a copy when others use the file).
#include "db/database.h"
#include "db/row_set.h"
#include "report/report_object_kinds.h"
#include "report/report_preparer.h"
#include "report/row_set_data_set.h"
#include "report/template_file.h"
#include "vouchers_reports/daily_takings.h"
#include "vouchers_reports/order_query.h"
#include "vouchers_reports/query_criteria.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

namespace {

// Runs one statement through the sqlcipher command-line shell, so the expected sums come from
// outside the program's own database classes. Columns come back split by "|" and rows by newlines;
// a NULL prints as nothing.
QString shell(const QString& file, const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), {file});
    if (!p.waitForStarted()) qFatal("sqlcipher shell not found (Debian package sqlcipher)");
    p.write(sql.toUtf8() + ";\n");
    // End of input is what makes the shell exit; without it the wait below, which has no time
    // limit, would not return.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Brings a shell number to the report's two decimals so both sides compare as text: "1234.5"
// becomes "1234.50", and an empty field (a NULL sum) "0.00".
QString money(const QString& s) { return Decimal::parse(s.isEmpty() ? QStringLiteral("0") : s).value_or(Decimal()).toString(2); }

// Day rows as the report prints them: the eight texts after each date.
QStringList printedDays(const PreparedReport& r)
{
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$"));
    QStringList out;
    for (int p = 0; p < r.pageCount(); ++p) {
        const QStringList t = r.texts(p);
        // The date is itself the first of the eight texts. The bound keeps each group whole: a
        // date with fewer than seven texts after it on its page is passed over.
        for (int i = 0; i + 7 < t.size(); ++i)
            if (date.match(t[i]).hasMatch()) out << t.mid(i, 8).join(' ');
    }
    return out;
}

// Orders and vouchers are each summed per day before the join; joined raw, a day with 3 orders and
// 2 vouchers would give 6 rows and inflate both sums. The UNION of their dates keeps days that
// have only one of the two, and the final ORDER BY matters because the lists are compared position
// by position.
QStringList sqlDays(const QString& file, QDate a, QDate b)
{
    const QString range = QStringLiteral("RQ BETWEEN '%1' AND '%2'").arg(a.toString(Qt::ISODate), b.toString(Qt::ISODate));
    const QString sql =
        "WITH o AS (SELECT RQ, count(*) AS n, sum(ZJE) AS a, sum(SS) AS b, sum(WF) AS c, sum(ML) AS m FROM xsd_zb WHERE SH = 'T' AND " +
        range + " GROUP BY RQ), v AS (SELECT RQ, sum(JE) AS s FROM zcd_zb WHERE " + range +
        " GROUP BY RQ), d AS (SELECT RQ FROM o UNION SELECT RQ FROM v) SELECT d.RQ, coalesce(o.n, 0), o.a, o.b, o.c, o.m, v.s "
        "FROM d LEFT JOIN o ON o.RQ = d.RQ LEFT JOIN v ON v.RQ = d.RQ ORDER BY d.RQ";
    QStringList out;
    for (const QString& row : shell(file, sql).split('\n', Qt::SkipEmptyParts)) {
        // Empty fields must survive this split: "2024-12-03|2|300|200|100|120|" still gives seven,
        // the last one empty, so f[6] exists on a day without vouchers.
        const QStringList f = row.split('|');
        const Decimal margin = Decimal::parse(money(f[5])).value_or(Decimal()), vouchers = Decimal::parse(money(f[6])).value_or(Decimal());
        out << QStringList{f[0], f[1], money(f[2]), money(f[3]), money(f[4]), money(f[5]), money(f[6]), (margin + vouchers).toString(2)}.join(' ');
    }
    return out;
}

// Takes its list by value, so sorting leaves the caller's order alone. An even count yields the
// upper middle value: 1, 2, 3, 4 gives 3.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

bool run(Database& db, const ReportTemplate& t, const QString& file, QDate a, QDate b, int runs, const char* what)
{
    QList<double> gather, prepared;
    PreparedReport report;
    int orders = 0, days = 0;
    for (int i = 0; i <= runs; ++i) {
        RowSet rows(db);
        // Opened before the clock starts, so the gather time leaves out running this query.
        rows.openQuery(OrderQuery::statement(QStringLiteral("已审核"), QStringLiteral("全部")), {a, b});
        QElapsedTimer e;
        e.start();
        const MemoryDataSet set = DailyTakings::of(rows, db, a, b);
        const double g = double(e.nsecsElapsed()) / 1e6;
        QueryCriteria c{QStringLiteral("销售单查询"), QStringLiteral("开单日期"), true, a, b, {}, {}};
        const MemoryDataSet query = c.dataSet();
        const RowSetDataSet rowSet(QStringLiteral("rows"), rows);
        MemoryDataSet company(QStringLiteral("company"), {{"GSMC", "公司名称", FieldType::Text}});
        company.addRow({QStringLiteral("青禾影楼")});
        // Restarted only once the small data sets exist, so the second figure covers prepare()
        // alone.
        e.restart();
        report = prepare(t, {&set, &query, &rowSet, &company});
        const double p = double(e.nsecsElapsed()) / 1e6;
        if (i > 0) {  // the first is a warm-up
            gather << g;
            prepared << p;
        }
        orders = rows.rowCount();
        days = set.rowCount();
    }
    // Compares the report of the last pass only; the shell's run is in neither timing.
    const QStringList got = printedDays(report), want = sqlDays(file, a, b);
    const bool same = got == want;
    std::printf("%s %s..%s: %d paid orders, %d days, %d pages; days gathered %.1f ms, pages prepared %.1f ms (median of %d); "
                "every day equals the shell's sums: %s\n",
                what, qPrintable(a.toString(Qt::ISODate)), qPrintable(b.toString(Qt::ISODate)), orders, days, report.pageCount(),
                median(gather), median(prepared), runs, same ? "yes" : "NO");
    // Shows at most three differing days. value(i) gives an empty text past the end of the shorter
    // list, so a missing day appears as a blank line.
    for (int i = 0, shown = 0; !same && i < std::max(got.size(), want.size()) && shown < 3; ++i)
        if (got.value(i) != want.value(i) && ++shown)
            std::printf("  printed: %s\n  shell:   %s\n", qPrintable(got.value(i)), qPrintable(want.value(i)));
    return same;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString file, month = QStringLiteral("2024-12");
    int runs = 5;
    // Arguments are read in pairs, so an unknown option is skipped together with its value.
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--db") file = args[i + 1];
        else if (args[i] == "--month") month = args[i + 1];
        else if (args[i] == "--runs") runs = std::max(1, args[i + 1].toInt());
    }
    const QDate first = QDate::fromString(month + "-01", Qt::ISODate);
    if (file.isEmpty() || !first.isValid()) {
        std::fprintf(stderr, "usage: bench_daily_report --db <studio database> [--month yyyy-MM] [--runs N]\n");
        return 2;
    }
    ReportObjectKinds::registerStandardKinds();
    QString error;
    const auto t = TemplateFile::load(QStringLiteral(QINGHE_SOURCE_DIR "/resources/program/PrintFormat/bb_rb.frf"), &error);
    if (!t) qFatal("%s", qPrintable(error));
    Database db;
    db.open(file, QString());
    // Stepping to the next month and back one day finds the month's end whatever its length:
    // 2024-12-01, 2025-01-01, 2024-12-31.
    const bool month1 = run(db, *t, file, first, first.addMonths(1).addDays(-1), runs, "one month");
    // Both results are taken before they are combined, so the year is still run and printed when
    // the month differs.
    const bool year = run(db, *t, file, QDate(first.year(), 1, 1), QDate(first.year(), 12, 31), runs, "one year");
    return month1 && year ? 0 : 1;
}
