// The data set "query" of the query windows' prints, the delivered order list with its period and
// panel, and the daily report "日报" of the profit view against SQL.
#include "report_windows/report_windows_support.h"
#include "support/sqlcipher_shell.h"
#include "vouchers_reports/order_query_screen.h"
#include "vouchers_reports/query_criteria.h"
#include "vouchers_reports/voucher_query_screen.h"
#include "widgets/filter_box.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

using namespace ReportWindowsTest;

namespace {

// A hidden button fails here, so a click on dailyButton also proves that the profit view is
// showing it.
void click(QWidget* screen, const char* name)
{
    auto* b = screen->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    ASSERT_TRUE(b->isVisible()) << name;
    QTest::mouseClick(b, Qt::LeftButton);
}

// Copies a template from the source tree into the program folder of the run, so the print uses the
// delivered layout and not one written by the test. It has to happen before the print.
void deliver(MainRun& run, const char* file)
{
    QFile f(QStringLiteral(QINGHE_SOURCE_DIR "/resources/program/PrintFormat/") + QString::fromLatin1(file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    run.p.writeFile(QStringLiteral("PrintFormat/") + QString::fromLatin1(file), f.readAll());
}

// Cost and unpaid rest are derived, so an order cannot contradict itself: due 300, paid 100 and
// margin 120 give a cost of 180 and a rest of 200.
void addOrder(Database& db, const QString& id, QDate day, const QString& customer, const char* due, const char* paid,
              const char* margin, const char* sh, const char* qx)
{
    const Decimal z = Decimal::of(due), s = Decimal::of(paid);
    db.exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, RQ, SL, ZCB, ZJE, SS, WF, ML, SH, QX) VALUES (?, '999', ?, ?, 1, ?, ?, ?, ?, ?, ?, ?)",
            {id, customer, day, z - Decimal::of(margin), z, s, z - s, Decimal::of(margin), sh, qx});
}

// The amount carries its sign: a negative one is an expense and lowers the grand total.
void addVoucher(Database& db, const QString& id, QDate day, const Decimal& amount)
{
    db.exec("INSERT INTO zcd_zb (ID, XM, RQ, JE) VALUES (?, '杂项', ?, ?)", {id, day, amount});
}

// A whole window's print through the registry, written to a PDF file; its text as pdftotext lays it out.
QString printed(MainRun& run, QWidget* w, const char* button, const char* pdfName)
{
    const QString pdf = run.p.file(QString::fromLatin1(pdfName));
    PdfPrinter printer(pdf);
    // Set up before the click, because the click opens the preview. The handler prints from inside
    // that preview, and shown proves that exactly one was opened.
    PreviewCloser closer([](ReportPreview& preview) {
        printWithoutDialog(preview);
        EXPECT_TRUE(preview.printReport());
    });
    // Drops messages of earlier steps, so the success message must come from this print.
    run.p.prompts.clear();
    click(w, button);
    EXPECT_EQ(closer.shown, 1);
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"打印成功"});
    return readable(ReportTest::pdfText(pdf));
}

// Lines of the text with runs of blanks made one.
QStringList simpleLines(const QString& text)
{
    QStringList out;
    // Trims the ends as well, so a table row becomes its cells joined by single blanks and can be
    // compared with an SQL row.
    for (const QString& line : text.split('\n')) out << line.simplified();
    return out;
}

TEST(QueryCriteria, TheTextNamesTheRangeTheConditionsAndTheFilter)
{
    struct Case {
        const char* what;
        QueryCriteria c;
        QString range, text;
    };
    // ran is false here, so the period reads 全部 although both dates are empty.
    QueryCriteria before{QStringLiteral("销售单查询"), QStringLiteral("开单日期"), false, {}, {},
                         {{"QXZT", "取相状态", QStringLiteral("全部")}}, {}};
    QueryCriteria ran = before;
    ran.ran = true;
    ran.from = QDate(2026, 1, 1);
    ran.to = QDate(2026, 1, 31);
    // Two values must stay out of the text: SKZT because it is empty, ML because of its closing
    // false. Both still become fields of the data set.
    ran.values = {{"QXZT", "取相状态", QStringLiteral("已审核")}, {"SKZT", "收款状态", QString()},
                  {"ML", "销售总毛利", Decimal::of("12.5"), false}};
    ran.filter = QStringLiteral("王");
    // Without a date label there is no period at all, not even 全部, although ran is true.
    QueryCriteria undated{QStringLiteral("取件提醒"), {}, true, {}, {}, {}, QStringLiteral("138")};
    const Case cases[] = {
        {"before the first run", before, QStringLiteral("全部"), QStringLiteral("开单日期：全部  取相状态：全部")},
        {"after a run, with a filter", ran, QStringLiteral("2026-01-01 至 2026-01-31"),
         QStringLiteral("开单日期：2026-01-01 至 2026-01-31  取相状态：已审核  过滤：王")},
        {"no date range", undated, QString(), QStringLiteral("过滤：138")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.c.rangeText(), c.range) << c.what;
        EXPECT_EQ(c.c.text(), c.text) << c.what;
    }
    const MemoryDataSet set = ran.dataSet();
    EXPECT_EQ(set.name(), "query");
    ASSERT_EQ(set.rowCount(), 1);
    QStringList fields;
    for (int i = 0; i < set.fieldCount(); ++i) fields << set.field(i).name + '=' + set.displayText(0, i);
    EXPECT_EQ(fields, (QStringList{"BT=销售单查询", "KSRQ=2026-01-01", "JSRQ=2026-01-31", "RQFW=2026-01-01 至 2026-01-31",
                                   "QXZT=已审核", "SKZT=", "ML=12.5", "GL=王",
                                   "TJ=开单日期：2026-01-01 至 2026-01-31  取相状态：已审核  过滤：王"}));
    // The fields keep their types and are not turned into text; the template in the next test puts
    // a date format on JSRQ and a number format on ML.
    EXPECT_EQ(set.field(set.fieldIndex("ML")).type, FieldType::Decimal);
    EXPECT_EQ(set.field(set.fieldIndex("KSRQ")).type, FieldType::Date);
}

// The order query's template print reads the criteria of the run shown, not the boxes changed since.
TEST(QueryPrinting, TheOrderQuerysPrintSeesTheCriteriaOfItsRunInQuery)
{
    MainRun run;
    addOrder(run.p.db(), "2026010500001", QDate(2026, 1, 5), QStringLiteral("王一"), "300", "100", "120", "T", "F");
    addOrder(run.p.db(), "2026010600001", QDate(2026, 1, 6), QStringLiteral("李二"), "80", "80", "30", "T", "F");
    addVoucher(run.p.db(), "2026011000001", QDate(2026, 1, 10), Decimal(-50));
    // The bars keep empty values visible: ten fields always give nine bars, so a value in the
    // wrong place shows up in the comparison.
    writeTemplate(run.p.file("PrintFormat/bb_xsd.frf"),
                  "[query.BT]|[query.KSRQ]|[query.JSRQ:yyyy年M月d日]|[query.QXZT]|[query.SKZT]|[query.GL]|"
                  "[query.ML:0.00]|[query.ZCJE:0.00]|[query.ZHJ:0.00]|[query.LR]",
                  "rows", "[rows.ID]");
    run.window.trigger(QStringLiteral("销售单查找"));
    auto* w = qobject_cast<Tbbxsd*>(run.window.openedScreen(QStringLiteral("销售单查找")));
    ASSERT_NE(w, nullptr);

    // Before the first run: every order, every date.
    printed(run, w, "printButton", "before.pdf");
    QString text = pdfWords(run.p.file("before.pdf"));
    // No query has run, so dates, filter and panel figures are empty, while the two conditions
    // read 全部.
    EXPECT_EQ(text.section('\n', 0, 0), QStringLiteral("销售单查询|||全部|全部|||||")) << text.toStdString();

    w->fromDate()->setDate(QDate(2026, 1, 1));
    w->toDate()->setDate(QDate(2026, 1, 31));
    w->paymentBox()->setCurrentText(QStringLiteral("欠款单据"));
    click(w, "queryButton");
    // Unlike the boxes, the filter acts on the rows already shown, so it counts without another
    // query and appears as 王.
    typeText(w->filterBox()->edit(), QStringLiteral("王"));
    // Changed after the run: not what the rows are about.
    w->paymentBox()->setCurrentText(QStringLiteral("全部"));
    w->toDate()->setDate(QDate(2026, 2, 28));
    printed(run, w, "printButton", "ran.pdf");
    text = pdfWords(run.p.file("ran.pdf"));
    // The second order is paid in full and does not belong to 欠款单据. That leaves a margin of 120,
    // and with the voucher of -50 the total is 70.
    EXPECT_EQ(text.section('\n', 0, 0), QStringLiteral("销售单查询|2026-01-01|2026年1月31日|全部|欠款单据|王|120.00|-50.00|70.00|"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2026010500001"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("2026010600001"))) << text.toStdString();

    // The designer offers it too.
    EXPECT_TRUE(w->criteria().dataSet().fieldIndex("TJ") >= 0);
}

TEST(QueryPrinting, TheVoucherQueryKnowsItsKindAndRange)
{
    MainRun run;
    run.window.trigger(QStringLiteral("收支单查找"));
    auto* w = qobject_cast<Tbbzcd*>(run.window.openedScreen(QStringLiteral("收支单查找")));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->criteria().text(), QStringLiteral("开单日期：全部  收支状态：全部"));
    w->fromDate()->setDate(QDate(2026, 3, 1));
    w->toDate()->setDate(QDate(2026, 3, 31));
    w->kindBox()->setCurrentText(QStringLiteral("支出"));
    click(w, "queryButton");
    // Changed without a new query, so the text must still name 支出.
    w->kindBox()->setCurrentText(QStringLiteral("收入"));
    EXPECT_EQ(w->criteria().text(), QStringLiteral("开单日期：2026-03-01 至 2026-03-31  收支状态：支出"));
}

// The delivered order list prints the period and conditions, and in the profit view the panel.
TEST(QueryPrinting, TheDeliveredOrderListPrintsItsPeriodAndInTheProfitViewThePanel)
{
    MainRun run;
    deliver(run, "bb_xsd.frf");
    // One order has SH = T and the other F. The plain list counts both, the profit view only the
    // first, which is why 李二 must vanish later.
    addOrder(run.p.db(), "2026010500001", QDate(2026, 1, 5), QStringLiteral("王一"), "300", "100", "120.5", "T", "F");
    addOrder(run.p.db(), "2026010700001", QDate(2026, 1, 7), QStringLiteral("李二"), "80", "80", "30", "F", "F");
    addVoucher(run.p.db(), "2026011000001", QDate(2026, 1, 10), Decimal(-200));
    run.window.trigger(QStringLiteral("销售单查找"));
    auto* w = qobject_cast<Tbbxsd*>(run.window.openedScreen(QStringLiteral("销售单查找")));
    ASSERT_NE(w, nullptr);
    w->fromDate()->setDate(QDate(2026, 1, 1));
    w->toDate()->setDate(QDate(2026, 1, 31));
    click(w, "queryButton");
    // The text of the criteria separates its parts with two blanks; simpleLines makes them one,
    // hence the single blanks expected below.
    QStringList lines = simpleLines(printed(run, w, "printButton", "list.pdf"));
    EXPECT_TRUE(lines.contains(QStringLiteral("开单日期：2026-01-01 至 2026-01-31 取相状态：全部 收款状态：全部 共2单 打印日期：")
                                   + QDate::currentDate().toString("yyyy-MM-dd")))
        << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("总合计")));
    auto* daily = w->findChild<QPushButton*>("dailyButton");
    ASSERT_NE(daily, nullptr);
    EXPECT_FALSE(daily->isVisible());

    // Switches the window already held in w to the profit view. The dates set above stay in force,
    // as the period printed afterwards shows.
    run.window.trigger(QStringLiteral("利润查询"));
    ASSERT_TRUE(w->profitViewShown());
    EXPECT_TRUE(daily->isVisible());
    EXPECT_EQ(daily->text(), QStringLiteral("日报[&R]"));
    click(w, "queryButton");
    // Margin 120.50 of the one approved order plus the voucher of -200.00.
    ASSERT_EQ(w->grandTotalBox()->text(), "-79.50");
    lines = simpleLines(printed(run, w, "printButton", "profit.pdf"));
    const QString all = lines.join('\n');
    EXPECT_TRUE(all.contains(QStringLiteral("开单日期：2026-01-01 至 2026-01-31 取相状态：已审核 收款状态：全部 共1单")))
        << all.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("销售总毛利：120.50 收入、支出金额合计：-200.00 总合计：-79.50"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("李二")));
}

// A month of orders and vouchers; "日报" of the profit view per day, per month and in all, as SQL sums them.
TEST(QueryPrinting, TheDailyReportOfTheProfitViewEqualsSqlPerDay)
{
    MainRun run;
    deliver(run, "bb_rb.frf");
    Database& db = run.p.db();
    // A fixed seed makes the same month on each run, so a failure can be repeated.
    quint32 seed = 1023;
    // A linear congruential generator that relies on unsigned wrap-around. The lowest eight bits
    // are shifted out because they repeat after short periods. The result lies between 0 and n -
    // 1.
    const auto next = [&seed](int n) { seed = seed * 1664525u + 1013904223u; return int((seed >> 8) % quint32(n)); };
    for (QDate d(2026, 1, 1); d <= QDate(2026, 1, 31); d = d.addDays(1)) {
        const int orders = d.day() == 11 ? 0 : next(6);  // the 11th has only a voucher
        for (int i = 1; i <= orders; ++i) {
            const Decimal due = Decimal::fromUnits(qint64(next(60000) + 500) * 100);
            // One order in four, on average, pays just a third, rounded down to a multiple of 100
            // units: 50000 / 300 is 166, which gives 16600. The others are paid in full.
            const Decimal paid = next(4) == 0 ? Decimal::fromUnits(due.units() / 300 * 100) : due;
            const Decimal margin = Decimal::fromUnits(due.units() / 3 / 100 * 100);
            // About one order in five is not approved and must be missing from the report, as the
            // SQL below leaves it out too.
            db.exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, RQ, ZJE, SS, WF, ML, SH, QX) VALUES (?, '999', '散客', ?, ?, ?, ?, ?, ?, 'F')",
                    {d.toString("yyyyMMdd") + QStringLiteral("%1").arg(i, 5, 10, QChar('0')), d, due, paid, due - paid, margin,
                     next(5) == 0 ? "F" : "T"});
        }
        // next(3) is drawn first on each day, the 11th included. The amounts run from -30000 to
        // 9999 times 100 units, so income and expenses both occur.
        if (next(3) == 0 || d.day() == 11)
            addVoucher(db, d.toString("yyyyMMdd") + "00001", d, Decimal::fromUnits(qint64(next(40000) - 30000) * 100));
    }
    // Outside the month: neither counts.
    addOrder(db, "2026020100001", QDate(2026, 2, 1), QStringLiteral("王一"), "999", "999", "9", "T", "F");
    addVoucher(db, "2025123100001", QDate(2025, 12, 31), Decimal(77));

    run.window.trigger(QStringLiteral("利润查询"));
    auto* w = qobject_cast<Tbbxsd*>(run.window.openedScreen(QStringLiteral("销售单查找")));
    ASSERT_NE(w, nullptr);
    w->fromDate()->setDate(QDate(2026, 1, 1));
    w->toDate()->setDate(QDate(2026, 1, 31));
    click(w, "queryButton");
    const QStringList lines = simpleLines(printed(run, w, "dailyButton", "daily.pdf"));
    const QString all = lines.join('\n');

    QStringList days;
    // The date at the start of the line followed by a blank picks out the day rows; the period
    // line begins with its label and is passed over.
    for (const QString& l : lines)
        if (QRegularExpression("^2026-01-\\d\\d ").match(l).hasMatch()) days << l;
    // The expected figures are computed by a separate SQL shell on the same database file,
    // independently of the report's own summing.
    const QString file = db.path();
    const QString range = "RQ BETWEEN '2026-01-01' AND '2026-01-31'";
    const QString orders = "SELECT RQ, count(*) AS n, sum(ZJE) AS a, sum(SS) AS b, sum(WF) AS c, sum(ML) AS m FROM xsd_zb "
                           "WHERE SH = 'T' AND " + range + " GROUP BY RQ";
    const QString vouchers = "SELECT RQ, sum(JE) AS s FROM zcd_zb WHERE " + range + " GROUP BY RQ";
    // Amounts as the shell gives them (a REAL sum, a server NUMERIC) to two places.
    const auto line = [](const QString& row) {
        QStringList f = row.split('|');
        for (int i = 2; i < f.size(); ++i) f[i] = Decimal::parse(f[i].isEmpty() ? "0" : f[i]).value_or(Decimal()).toString(2);
        return f.join(' ');
    };
    QStringList expected;
    // The days are the union of both tables. Starting from the orders alone would lose a day that
    // has just a voucher, such as the 11th; the missing side is filled with zeros.
    for (const QString& row : SqlcipherShell::run(file,
             "WITH o AS (" + orders + "), v AS (" + vouchers + "), d AS (SELECT RQ FROM o UNION SELECT RQ FROM v) "
             "SELECT d.RQ, coalesce(o.n, 0), coalesce(o.a, 0), coalesce(o.b, 0), coalesce(o.c, 0), coalesce(o.m, 0), "
             "coalesce(v.s, 0), coalesce(o.m, 0) + coalesce(v.s, 0) FROM d LEFT JOIN o ON o.RQ = d.RQ LEFT JOIN v ON v.RQ = d.RQ "
             "ORDER BY d.RQ;").trimmed().split('\n'))
        expected << line(row);
    // Compares whole lists, so a missing day, an extra day or a wrong order fails as well as a
    // wrong amount.
    EXPECT_EQ(days, expected);
    EXPECT_TRUE(days.join('\n').contains(QStringLiteral("2026-01-11 0 0.00 0.00 0.00 0.00 "))) << days.join('\n').toStdString();

    // The month's subtotal and the total are the sums over the month.
    const QStringList sums = SqlcipherShell::run(file, "SELECT 'x', count(*), sum(ZJE), sum(SS), sum(WF), sum(ML) FROM xsd_zb "
                                                       "WHERE SH = 'T' AND " + range + ";").trimmed().split('|');
    const QString voucherSum = SqlcipherShell::run(file, "SELECT sum(JE) FROM zcd_zb WHERE " + range + ";").trimmed();
    ASSERT_EQ(sums.size(), 6);
    // Margin plus vouchers, the same rule as for the last column of a day.
    const Decimal grand = *Decimal::parse(sums[5]) + *Decimal::parse(voucherSum);
    const QString totals = line(sums.join('|') + '|' + voucherSum + '|' + grand.toString(4)).section(' ', 1);
    // The range is a single month, so its subtotal and the total must show the same figures.
    EXPECT_TRUE(lines.contains(QStringLiteral("1月小计 ") + totals)) << all.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("合计 ") + totals)) << all.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("2026年1月"))) << all.toStdString();
    // The grand total is the panel's.
    EXPECT_TRUE(totals.endsWith(' ' + w->grandTotalBox()->text())) << totals.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("开单日期：2026-01-01 至 2026-01-31 取相状态：已审核 收款状态：全部"))) << all.toStdString();
    // By keyboard too.
    {
        // Alt+R goes to the active window, so the main window is activated first. The focus is put
        // in a date field to show that the key works away from the button.
        PreviewCloser closer;
        run.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&run.window));
        w->fromDate()->setFocus();
        QTest::keyClick(w->fromDate(), Qt::Key_R, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return closer.shown == 1; }, 2000));
        EXPECT_EQ(closer.titles, QStringList{QStringLiteral("预览 - 日报")});
    }
    // One page: its subtotal is the month's.
    const QStringList t = totals.split(' ');
    // t[0] is the number of orders, t[1] the amount due and t[2] the amount paid. With a single
    // page the page sum equals the running sum, so both markers are used twice.
    EXPECT_TRUE(all.contains(QStringLiteral("本页小计：应收 %1 实收 %2 累计：应收 %1 实收 %2").arg(t[1], t[2]))) << all.toStdString();
}

}  // namespace
