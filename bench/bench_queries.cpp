// bench_queries: the query windows on a database of ten busy years, each figure beside the same SQL
// run by the sqlcipher command-line shell on the same file in the same run (psql on the same database
// when --db is a server URI).
//   bench_queries --db <studio database> [--password P] [--one-year <database>] [--runs N] [--only <name part>]
// Without --one-year a database of one year at the same density is generated into a temporary folder
// (for the month query on one year against ten). The benchmark only reads the given files.
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "studio_generator.h"

#include "db/row_set.h"
#include "orders/customer_history.h"
#include "orders/customer_history_dialog.h"
#include "services/data_module.h"
#include "vouchers_reports/birthday_range.h"
#include "vouchers_reports/birthday_reminder.h"
#include "vouchers_reports/order_query.h"
#include "vouchers_reports/order_query_screen.h"
#include "vouchers_reports/pickup_reminder.h"
#include "vouchers_reports/pickup_reminder_screen.h"
#include "vouchers_reports/sales_report_screens.h"
#include "vouchers_reports/sales_reports.h"
#include "vouchers_reports/takings_chart.h"
#include "vouchers_reports/takings_trend.h"
#include "vouchers_reports/voucher_query_screen.h"
#include "widgets/filter_box.h"

#include "silent_prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Timed repetitions for each figure. The timing loops make one further pass first and leave it out
// of the result. main() replaces the value from --runs and keeps it at 1 or more, so the median
// has something to work on.
int runs = 5;
QString only;  // run only the figures whose name contains this text
// Case-sensitive match on a part of the name; an empty filter lets everything through. With --only
// "one month" both the order query and the profit view of a month run, and on the one-year
// database its month query too.
bool wanted(const char* what) { return only.isEmpty() || QString::fromUtf8(what).contains(only); }

// Takes a copy, so sorting leaves the caller's list alone. An even count yields the upper of the
// two middle values: 1, 2, 3, 4 gives v[2] = 3. An empty list gives 0, which report() then prints
// as a ratio of 0.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// Milliseconds of `f`, median of the runs after one warm-up.
double timeProgram(const std::function<void()>& f)
{
    f();
    QList<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer e;
        e.start();
        f();
        t << e.nsecsElapsed() / 1e6;
    }
    return median(t);
}

// The statement with its bound values written in (dates and texts quoted), for the shell.
QString literal(QString sql, const QList<Value>& params)
{
    for (const Value& v : params) {
        // The first '?' still left takes the next value, so params must stand in the order of the
        // placeholders: with 1 and 31 December 2024, "BETWEEN ? AND ?" becomes "BETWEEN
        // '2024-12-01' AND '2024-12-31'".
        const int at = sql.indexOf('?');
        // Null is tested first and written without quotes, because 'NULL' in quotes would be a
        // text of four letters. In other values a single quote is doubled, so it's turns into
        // 'it''s' and does not end the literal early.
        const QString text = v.isNull() ? QStringLiteral("NULL")
                             : v.isDate() ? QStringLiteral("'%1'").arg(v.toDate().toString(Qt::ISODate))
                                          : QStringLiteral("'%1'").arg(v.toText().replace('\'', "''"));
        sql.replace(at, 1, text);
    }
    return sql;
}

// Milliseconds the shell reports for the statements together, median of the runs after one warm-up,
// in one shell process: sqlcipher (".timer on") on a file, psql ("\\timing") on a server; rows to /dev/null.
double timeShell(const QString& file, const QString& password, const QStringList& statements)
{
    const bool server = Database::isServerUri(file);
    QString script;
    if (server) {
        script = QStringLiteral("\\o /dev/null\n\\timing on\n");
    } else {
        // The key has to be set before the first read of an encrypted file. The count that follows
        // makes the shell open the file and read its schema while the timer is still off, so that
        // one-off cost produces no "Run Time" line and stays out of the figures.
        if (!password.isEmpty())
            script += QStringLiteral("PRAGMA key = '%1';\nPRAGMA cipher_page_size = 4096;\n").arg(password);
        script += QStringLiteral("SELECT count(*) FROM sqlite_master;\n.output /dev/null\n.timer on\n");
    }
    // Round 0 is the warm-up, hence <=. With 5 runs and 3 statements the script holds 18
    // statements, and 18 times are expected back in the same order.
    for (int i = 0; i <= runs; ++i)
        for (const QString& st : statements) script += st + QStringLiteral(";\n");
    QProcess p;
    if (server && !password.isEmpty()) {
        // psql takes the password from PGPASSWORD, which keeps it off the command line. The
        // variable is added to a copy of the current environment, since setting a bare one would
        // drop PATH and the rest.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), password);
        p.setProcessEnvironment(env);
    }
    // -X skips the user's psqlrc, whose settings could change the output parsed below.
    if (server) p.start(QStringLiteral("psql"), {file, QStringLiteral("-X"), QStringLiteral("-q")});
    else p.start(QStringLiteral("sqlcipher"), {file});
    if (!p.waitForStarted()) qFatal("%s not found", server ? "psql (Debian package postgresql-client)" : "sqlcipher shell (Debian package sqlcipher)");
    p.write(script.toUtf8());
    // End of input is what makes the shell quit after the last statement. Without it the unlimited
    // wait on the next line would not return.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (!err.trimmed().isEmpty()) std::fprintf(stderr, "shell: %s\n", qPrintable(err));
    QList<double> each;
    const QRegularExpression re(server ? QStringLiteral("Time: ([0-9.]+) ms") : QStringLiteral("Run Time: real ([0-9.]+)"));
    // psql reports milliseconds and the sqlcipher shell seconds, so a real time of 0.012 becomes
    // 12 ms.
    for (auto it = re.globalMatch(out); it.hasNext();) each << it.next().captured(1).toDouble() * (server ? 1 : 1000);
    QList<double> perRun;
    const int n = int(statements.size());
    // Round r owns the times from r * n to r * n + n - 1, and starting at 1 drops the warm-up.
    // With n = 3, round 1 adds times 3, 4 and 5, and round 5 needs all 18. A round whose times are
    // not all there is left out; if none is complete, the result is 0.
    for (int r = 1; r <= runs && (r + 1) * n <= each.size(); ++r) {
        double sum = 0;
        for (int i = 0; i < n; ++i) sum += each[r * n + i];
        perRun << sum;
    }
    return median(perRun);
}

// One open database with what its data module needs, shared by the figures measured on it. The
// order of the members matters: dm is built from dir, prompts and credentials, so they must be
// declared before it, and being destroyed in reverse order they also outlive it. file and password
// are kept because the shell opens the same database on its own.
struct Studio {
    Studio(const QString& file, const QString& password)
        : dm(ProgramDir(dir.path()), prompts, credentials), file(file), password(password)
    {
        dm.db().open(file, password);
    }
    QTemporaryDir dir;
    SilentPrompts prompts{Prompts::No};
    MemoryCredentialStore credentials;
    TDataModule2 dm;
    QString file, password;
};

// A ratio above 1 means the program took longer than the shell: 30 ms against 20 ms prints 1.50.
// Without a shell time the ratio is printed as 0 instead of dividing by zero.
void report(const char* what, double program, double shell, const QString& extra = {})
{
    std::printf("%-44s program %9.1f ms   shell %9.1f ms   ratio %5.2f  %s\n", what, program, shell,
                shell > 0 ? program / shell : 0.0, qPrintable(extra));
    // Each line goes out at once, so a long run shows its progress even when the output is piped,
    // and keeps its place among the shell's messages on stderr.
    std::fflush(stdout);
}

void setRange(QueryWindow& w, QDate from, QDate to)
{
    w.fromDate()->setDate(from);
    w.toDate()->setDate(to);
}

// The order query (and its profit panel) over the range, by the state box.
void orderQuery(Studio& s, const char* what, QDate from, QDate to, const QString& state)
{
    // Leaves before the window is built, so a figure that was not asked for costs nothing.
    if (!wanted(what)) return;
    Tbbxsd w(s.dm);
    if (state == QStringLiteral("已审核")) w.showProfitView();
    w.stateBox()->setCurrentText(state);
    setRange(w, from, to);
    const double program = timeProgram([&] { w.query(); });
    const QList<Value> range{from, to};
    // timeShell() adds up the three statements of a round, so the window's single query() is set
    // against the rows and both aggregates over zcd_zb together, whatever the state.
    const double shell = timeShell(
        s.file, s.password,
        {literal(OrderQuery::statement(state, QStringLiteral("全部")), range),
         literal(QStringLiteral("SELECT count(ID) AS c FROM zcd_zb WHERE RQ BETWEEN ? AND ?"), range),
         literal(QStringLiteral("SELECT sum(JE) AS s FROM zcd_zb WHERE RQ BETWEEN ? AND ?"), range)});
    report(what, program, shell, QStringLiteral("%1 rows, 总合计 %2").arg(w.rows().rowCount()).arg(w.grandTotalBox()->text()));
    // How much of it is reading the rows into a row set, without the window.
    RowSet bare(s.dm.db());
    // The same statement and range as the window's, read again into one reused row set. If this
    // takes 40 ms of a window's 100 ms, the line below prints 40 %, and the rest is the window's
    // own work.
    const double read = timeProgram([&] { bare.openQuery(OrderQuery::statement(state, QStringLiteral("全部")), range); });
    std::printf("%-44s row set  %9.1f ms   (%.0f %% of the window's time)\n", "  of which reading the rows", read,
                program > 0 ? 100 * read / program : 0.0);
}

// The figures use fixed dates in 2024, so the database must hold data for that year to give
// meaningful numbers. Each figure builds its window in a scope of its own, and the window is gone
// before the next figure starts.
void runAll(Studio& s, const char* label)
{
    std::printf("\n== %s: %s\n", label, qPrintable(s.file));
    const QDate monthFrom(2024, 12, 1), monthTo(2024, 12, 31), yearFrom(2024, 1, 1), yearTo(2024, 12, 31);
    const QList<Value> year{yearFrom, yearTo};
    orderQuery(s, "order query, one month", monthFrom, monthTo, QStringLiteral("全部"));
    orderQuery(s, "order query, one year", yearFrom, yearTo, QStringLiteral("全部"));
    orderQuery(s, "profit view (已审核), one month", monthFrom, monthTo, QStringLiteral("已审核"));
    orderQuery(s, "profit view (已审核), one year", yearFrom, yearTo, QStringLiteral("已审核"));
    // The name stands both here and in the printed line. Keep the two alike, or --only will not
    // find a figure by the name it prints.
    if (wanted("sales summary, one year")) {
        Tbbxsdhz w(s.dm);
        setRange(w, yearFrom, yearTo);
        const double program = timeProgram([&] { w.query(); });
        report("sales summary, one year", program, timeShell(s.file, s.password, {literal(SalesReports::summaryStatement(), year)}),
               QStringLiteral("%1 rows").arg(w.rows().rowCount()));
    }
    if (wanted("sales detail, one year")) {
        Tbbxsdmx w(s.dm);
        setRange(w, yearFrom, yearTo);
        const double program = timeProgram([&] { w.query(); });
        report("sales detail, one year", program, timeShell(s.file, s.password, {literal(SalesReports::detailStatement(), year)}),
               QStringLiteral("%1 rows").arg(w.rows().rowCount()));
    }
    if (wanted("voucher query, one year")) {
        Tbbzcd w(s.dm);
        setRange(w, yearFrom, yearTo);
        const double program = timeProgram([&] { w.query(); });
        report("voucher query, one year", program,
               timeShell(s.file, s.password, {literal(QStringLiteral("SELECT rowid, * FROM zcd_zb WHERE RQ BETWEEN ? AND ?"), year)}),
               QStringLiteral("%1 rows").arg(w.rows().rowCount()));
        RowSet bare(s.dm.db());
        const double read = timeProgram([&] { bare.openTable(QStringLiteral("zcd_zb"), QStringLiteral("RQ BETWEEN ? AND ?"), {}, year); });
        std::printf("%-44s row set  %9.1f ms   (%.0f %% of the window's time)\n", "  of which reading the rows", read,
                    program > 0 ? 100 * read / program : 0.0);
    }
    if (wanted("birthday query, 7 days")) {
        TSRTX w(s.dm);
        // A fixed day replaces the clock, so the result does not change with the date of the run.
        // The same day and the same 7 go into the range built for the shell below, which keeps
        // both sides on the same customers.
        w.today = [] { return QDate(2024, 4, 25); };
        w.daysBox()->setText(QStringLiteral("7"));
        const double program = timeProgram([&] { w.query(); });
        const BirthdayRange r = BirthdayRange::of(QDate(2024, 4, 25), 7);
        const QString cond = r.condition(s.dm.db(), QStringLiteral("SR"));
        report("birthday query, 7 days", program,
               timeShell(s.file, s.password,
                         {literal(QStringLiteral("SELECT rowid, * FROM bm_kh WHERE ") + cond, r.params()),
                          literal(QStringLiteral("SELECT count(*) AS js FROM bm_kh WHERE ") + cond, r.params())}),
               QStringLiteral("%1 customers").arg(w.rows().rowCount()));
    }
    if (wanted("takings chart, one year")) {
        // After the query of a year in the profit view: the periods summed from the rows held, the
        // chart filled and painted once.
        Tbbxsd w(s.dm);
        w.showProfitView();
        w.resize(880, 640);
        w.show();
        setRange(w, yearFrom, yearTo);
        w.query();
        // Lets the window finish its pending layout and painting before the clock starts, so that
        // only the chart's work is timed.
        QApplication::processEvents();
        const double program = timeProgram([&] {
            w.chart()->setPeriods(TakingsTrend::of(w.rows(), yearFrom, yearTo));
            (void)w.chart()->image();
        });
        // The summing is part of the figure above and is timed once more alone, to tell it from
        // filling and drawing the chart. There is no shell counterpart, so the line is printed
        // here and not by report().
        const double sums = timeProgram([&] { (void)TakingsTrend::of(w.rows(), yearFrom, yearTo); });
        std::printf("%-44s program %9.1f ms   (%d orders, %d periods; the sums alone %.1f ms; goal <= 50 ms)\n",
                    "takings chart, one year", program, w.rows().rowCount(), int(w.chart()->periods().size()), sums);
    }
    if (wanted("sales detail chart, one year")) {
        // The same after the sales detail's query of a year: its lines per week, 金额 and 数量.
        Tbbxsdmx w(s.dm);
        w.resize(880, 640);
        w.show();
        setRange(w, yearFrom, yearTo);
        w.query();
        QApplication::processEvents();
        const TakingsTrend::Columns lines = TakingsTrend::salesLines();
        const double program = timeProgram([&] {
            w.chart()->setPeriods(TakingsTrend::of(w.rows(), yearFrom, yearTo, lines));
            (void)w.chart()->image();
        });
        std::printf("%-44s program %9.1f ms   (%d lines, %d periods; goal <= 50 ms)\n", "sales detail chart, one year", program,
                    w.rows().rowCount(), int(w.chart()->periods().size()));
    }
    if (wanted("customer history, about 100 orders")) {
        // The customer whose number of orders is nearest to 100 (the walk-in customer aside).
        Query q = s.dm.db().query(QStringLiteral(
            "SELECT KHBM, count(*) AS n FROM xsd_zb WHERE KHBM <> '999' GROUP BY KHBM ORDER BY abs(count(*) - 100), KHBM LIMIT 1"));
        // Customers equally far from 100 are settled by the lower KHBM: of one with 97 orders and
        // one with 103, the smaller code wins, so repeated runs measure the same customer. If the
        // query finds nobody, the code stays empty.
        const QString code = q.next() ? q.text(0) : QString();
        TKHLS w(s.dm, code, QString());
        const double program = timeProgram([&] { w.load(); });
        report("customer history, about 100 orders", program,
               timeShell(s.file, s.password, {literal(CustomerHistory::statement(), {code})}),
               QStringLiteral("customer %1, %2 orders, goal <= 30 ms").arg(code).arg(w.orders().rowCount()));
    }
    if (wanted("pickup reminder")) {
        TQJTX w(s.dm);
        const QDate today(2024, 12, 31);
        w.today = [today] { return today; };
        const double program = timeProgram([&] { w.query(); });
        report("pickup reminder", program,
               timeShell(s.file, s.password,
                         {literal(PickupReminder::statement(s.dm.db(), false), PickupReminder::params(today))}),
               QStringLiteral("%1 orders").arg(w.rows().rowCount()));
    }
    if (wanted("filter keystroke")) {
        // One keystroke in the filter box over the orders of a year, the window shown.
        Tbbxsd w(s.dm);
        w.resize(w.initialSize());
        w.show();
        setRange(w, yearFrom, yearTo);
        w.query();
        QApplication::processEvents();
        QLineEdit* edit = w.filterBox()->edit();
        QList<double> t;
        // Pass 0 is the warm-up and is not recorded. Emptying the box and handling its events
        // happens before the clock starts, so each pass begins from the unfiltered list.
        for (int i = 0; i <= runs; ++i) {
            edit->clear();
            QApplication::processEvents();
            QElapsedTimer e;
            e.start();
            edit->setText(QStringLiteral("7"));
            // Inside the timing on purpose: the repaint that the new text asks for is handled
            // here, and it belongs to what the user waits for after a key.
            QApplication::processEvents();
            if (i > 0) t << e.nsecsElapsed() / 1e6;
        }
        // Counted after the box is cleared, not while "7" stands in it.
        const int listed = [&] {
            edit->clear();
            return w.rows().rowCount();
        }();
        std::printf("%-44s program %9.1f ms   (%d rows listed, goal < 50 ms)\n", "filter keystroke", median(t), listed);
        // The row set's part of it: the filter alone, without the grid.
        QList<double> f;
        for (int i = 0; i <= runs; ++i) {
            // Takes the filter off outside the clock, so each timed call starts without one.
            w.rows().setFilter({}, {"ID", "KHMC", "BZ"});
            QElapsedTimer e;
            e.start();
            w.rows().setFilter(QStringLiteral("7"), {"ID", "KHMC", "BZ"});
            if (i > 0) f << e.nsecsElapsed() / 1e6;
        }
        std::printf("%-44s row set  %9.1f ms\n", "  of which the row set's filter", median(f));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, whose constructor picks the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString db, password, oneYear;
    // Options are read in pairs of name and value. A last name without a value is ignored, an
    // unknown name is skipped along with its value, and a --runs value that is not a number reads
    // as 0 and is raised to 1.
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--db") db = args[i + 1];
        else if (args[i] == "--password") password = args[i + 1];
        else if (args[i] == "--one-year") oneYear = args[i + 1];
        else if (args[i] == "--runs") runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--only") only = args[i + 1];
    }
    if (db.isEmpty()) {
        std::fprintf(stderr, "usage: bench_queries --db <studio database> [--password P] [--one-year <database>] [--runs N]\n");
        return 2;
    }
    // Declared out here so that a generated database outlives the block that opens it; the folder
    // is removed when main() returns.
    QTemporaryDir tmp;
    if (oneYear.isEmpty()) {
        StudioOptions o;
        o.years = 1;
        // A tenth of the scale goes with a tenth of the years, which keeps the density equal to
        // the large database.
        o.scale = 0.1;
        // Both databases are opened with the one password from the command line, so the generated
        // file has to get it too.
        o.password = password;
        oneYear = tmp.filePath(QStringLiteral("one-year.db"));
        const StudioSummary sum = makeStudioDatabase(oneYear, o);
        std::printf("one-year database: %lld orders, %lld vouchers (%.1f s)\n", (long long)sum.orders, (long long)sum.vouchers,
                    sum.seconds);
    }
    {
        // The block closes the large database before the small one is opened.
        Studio ten(db, password);
        runAll(ten, "ten years");
    }
    {
        Studio one(oneYear, password);
        std::printf("\n== one year: %s\n", qPrintable(oneYear));
        // Only this figure runs on the small database. Set against the first figure above, it
        // shows what ten years of data add to a query for the same month.
        orderQuery(one, "order query, one month (one-year database)", QDate(2024, 12, 1), QDate(2024, 12, 31),
                   QStringLiteral("全部"));
    }
    return 0;
}
