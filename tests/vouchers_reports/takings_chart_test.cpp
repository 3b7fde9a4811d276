// The takings chart of 利润查询 and of 销售单明细: its series equal the grid's footers period by period,
// a click on a bar (or Left/Right, Esc) narrows the grid, 导出图片 writes a PNG.
#include "vouchers_reports/order_query_screen.h"
#include "vouchers_reports/query_test_support.h"
#include "vouchers_reports/sales_report_screens.h"
#include "vouchers_reports/takings_chart.h"
#include "vouchers_reports/takings_trend.h"

#include <QBarSet>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QImageReader>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QRandomGenerator>

namespace {

// Two decimals, the form in which the grid writes its money footers, so both can be compared as
// text.
QString money(const Decimal& d) { return d.toString(2); }

// Orders spread over the range by a fixed seed: amounts with cents, several a day, days without any.
void fillOrders(Database& db, QDate from, QDate to, int count, quint32 seed)
{
    // A fixed seed gives the same orders on every run, so a failure can be repeated.
    QRandomGenerator random(seed);
    // One transaction for all rows, because SQLite otherwise commits each insert separately, which
    // is slow for hundreds of orders.
    Transaction tx(db);
    // Both end days count: 1 to 10 January gives 9 + 1 = 10, and bounded(10) then yields offsets 0
    // to 9.
    const qint64 span = from.daysTo(to) + 1;
    for (int i = 0; i < count; ++i) {
        const QDate day = from.addDays(random.bounded(span));
        // The upper bounds are excluded, so amounts run from 1.10 to 1999.98. Starting the cents
        // at 10 keeps them at two digits without padding. The text is well formed by construction,
        // which is why the parse result is used unchecked.
        const Decimal due = *Decimal::parse(QStringLiteral("%1.%2").arg(random.bounded(1, 2000)).arg(random.bounded(10, 99)));
        // Drawn independently of the amount due, so it can exceed it and the open amount can be
        // negative.
        const Decimal received = *Decimal::parse(QString::number(random.bounded(0, 2000)));
        // Runs from -200.5 to 799.5, so the margin line also has to deal with values below zero.
        const Decimal margin = *Decimal::parse(QStringLiteral("%1.5").arg(random.bounded(-200, 800)));
        // The number is the day followed by the loop counter in five digits, for example
        // 2026010100007. The counter alone makes it unique, however many orders share a day.
        db.exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, YG, RQ, SJ, QXRQ, SL, ZCB, ZJE, SS, WF, ML, SH, QX, BZ) "
                "VALUES (?, '999', ?, '管理员', ?, '10:00:00', ?, 1, 0, ?, ?, ?, ?, 'T', 'F', '')",
                {QStringLiteral("%1%2").arg(day.toString("yyyyMMdd")).arg(i, 5, 10, QChar('0')), QStringLiteral("客人%1").arg(i),
                 day, day, due, received, due - received, margin});
    }
    tx.commit();
}

// Writes the orders, starts the window and leaves the profit view open with its query already run.
// A test has to check w before using it, since a failed opening leaves it null.
struct ChartRun : MainRun {
    ChartRun(QDate from, QDate to, int orders, quint32 seed)
    {
        fillOrders(p.db(), from, to, orders, seed);
        EXPECT_TRUE(start());
        // The menu entry and the screen have different names: 利润查询 opens the screen that is found
        // under 销售单查找.
        window.trigger(QStringLiteral("利润查询"));
        w = qobject_cast<Tbbxsd*>(window.openedScreen(QStringLiteral("销售单查找")));
        EXPECT_NE(w, nullptr);
        // A fatal assertion cannot be used in a constructor, so the failure is recorded above and
        // the rest is skipped.
        if (!w) return;
        // A fixed size gives the chart room for its bars, whose positions the mouse tests compute.
        w->parentWidget()->resize(900, 640);
        w->fromDate()->setDate(from);
        w->toDate()->setDate(to);
        press(w, "queryButton");
        // Lets the resize and the drawing finish before a test asks for bar positions.
        QApplication::processEvents();
    }
    Tbbxsd* w = nullptr;
};

// For every period: chosen, the grid shows its orders and the footers equal its bars and line.
void expectSeriesEqualFooters(Tbbxsd* w)
{
    TakingsChart* chart = w->chart();
    const auto& periods = chart->periods();
    ASSERT_FALSE(periods.isEmpty());
    // Collects the sums of all periods, to be compared with the unfiltered footers at the end.
    Decimal due, received, margin;
    for (int i = 0; i < periods.size(); ++i) {
        const TakingsTrend::Period& p = periods[i];
        SCOPED_TRACE(p.label.toStdString());
        // Choosing a period narrows the grid, so the footers read below are those of this period
        // alone.
        chart->choose(i);
        EXPECT_EQ(w->rows().rowCount(), p.orders);
        EXPECT_EQ(w->grid()->footerText("ZJE"), money(p.due));
        EXPECT_EQ(w->grid()->footerText("SS"), money(p.received));
        EXPECT_EQ(w->grid()->footerText("ML"), money(p.margin));
        // The chart stores doubles while the period holds decimals, so these are compared with the
        // tolerance for doubles. The footers above are compared exactly, as text.
        EXPECT_DOUBLE_EQ(chart->dueSet()->at(i), p.due.toDouble());
        EXPECT_DOUBLE_EQ(chart->receivedSet()->at(i), p.received.toDouble());
        EXPECT_DOUBLE_EQ(chart->marginLine()->at(i).y(), p.margin.toDouble());
        EXPECT_EQ(chart->ordersLine()->at(i).y(), p.orders);
        for (int r = 0; r < w->rows().rowCount(); ++r) {
            const QDate d = w->rows().value(r, "RQ").toDate();
            // Equal sums could come from the wrong rows by chance, so the date of each row is
            // checked against the period as well.
            EXPECT_TRUE(d >= p.first && d <= p.last) << d.toString(Qt::ISODate).toStdString();
        }
        due += p.due;
        received += p.received;
        margin += p.margin;
    }
    // -1 means no period is chosen. The footers must then equal the sum over all periods, which
    // would fail if an order were missing from the periods or counted in two of them.
    chart->choose(-1);
    EXPECT_EQ(w->grid()->footerText("ZJE"), money(due));
    EXPECT_EQ(w->grid()->footerText("SS"), money(received));
    EXPECT_EQ(w->grid()->footerText("ML"), money(margin));
}

TEST(TakingsChart, TwoMonthsByDayTheSeriesEqualTheFootersOfEachDay)
{
    ChartRun run(QDate(2026, 1, 1), QDate(2026, 2, 28), 150, 7);
    ASSERT_NE(run.w, nullptr);
    EXPECT_TRUE(run.w->chart()->isVisible());
    // 31 days of January and 28 of February, including the days without an order.
    EXPECT_EQ(run.w->chart()->periods().size(), 59);
    EXPECT_EQ(run.w->chart()->periods().first().label, QStringLiteral("01-01"));
    // Checked before any period is chosen: every order written lies in the range, so all 150 are
    // shown.
    EXPECT_EQ(run.w->rows().rowCount(), 150);
    expectSeriesEqualFooters(run.w);
}

TEST(TakingsChart, TwoYearsByMonthTheSeriesEqualTheFootersOfEachMonth)
{
    ChartRun run(QDate(2024, 1, 1), QDate(2025, 12, 31), 600, 11);
    ASSERT_NE(run.w, nullptr);
    // Two full years make 24 months, and index 1 is the second of them.
    EXPECT_EQ(run.w->chart()->periods().size(), 24);
    EXPECT_EQ(run.w->chart()->periods()[1].label, QStringLiteral("2024-02"));
    expectSeriesEqualFooters(run.w);
}

TEST(TakingsChart, PeriodsAreDaysUpTo62DaysWeeksUpToAYearMonthsBeyond)
{
    using TakingsTrend::Step;
    // The first range has 31 + 28 + 3 = 62 days and stays with days; one more day turns it into
    // weeks. The second has a short week from 1 to 4 January and nine weeks starting on 5 January
    // to 2 March, which makes 10. The leap year 2024 has 366 days from a Monday on, 52 weeks and
    // two days, so 53. One day beyond that gives months, the thirteenth holding only 1 January
    // 2025.
    const struct { QDate from, to; Step step; int periods; } cases[] = {
        {QDate(2026, 1, 1), QDate(2026, 3, 3), Step::Day, 62},
        {QDate(2026, 1, 1), QDate(2026, 3, 4), Step::Week, 10},  // Thursday 1 January to Wednesday 4 March
        {QDate(2024, 1, 1), QDate(2024, 12, 31), Step::Week, 53},
        {QDate(2024, 1, 1), QDate(2025, 1, 1), Step::Month, 13},
    };
    TempProgramDir p;
    // A query without orders is enough, because the periods come from the date range and not from
    // the rows. No window is needed either.
    RowSet empty(p.db());
    empty.openQuery("SELECT RQ, ZJE, SS, ML FROM xsd_zb");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(TakingsTrend::stepFor(c.from, c.to), c.step);
        const auto periods = TakingsTrend::of(empty, c.from, c.to);
        // Fatal, because first() and last() below must not be called on an empty list.
        ASSERT_EQ(periods.size(), c.periods);
        EXPECT_EQ(periods.first().first, c.from);
        EXPECT_EQ(periods.last().last, c.to);
        // Each period starts on the day after the previous one ends. Together with the two checks
        // above this proves that the range is covered without a gap or an overlap.
        for (int i = 1; i < periods.size(); ++i) EXPECT_EQ(periods[i].first, periods[i - 1].last.addDays(1));
    }
    const auto weeks = TakingsTrend::of(empty, QDate(2026, 1, 1), QDate(2026, 3, 4));
    EXPECT_EQ(weeks[0].last, QDate(2026, 1, 4));  // the first week cut at the range's start
    // 5 January is the first Monday in the range. The label of a week gives its first day followed
    // by 起.
    EXPECT_EQ(weeks[1].label, QStringLiteral("01-05起"));
}

TEST(TakingsChart, AClickOnABarNarrowsTheGridHoverTellsTheFiguresKeysMoveAndEscShowsAll)
{
    ChartRun run(QDate(2026, 1, 1), QDate(2026, 1, 10), 40, 3);
    ASSERT_NE(run.w, nullptr);
    TakingsChart* chart = run.w->chart();
    QWidget* viewport = chart->view()->viewport();
    // Looks for the period with the largest amount due, the first one if several are equal. Its
    // bar is the tallest, which makes it a dependable target for the mouse.
    int busiest = 0;
    for (int i = 0; i < chart->periods().size(); ++i)
        if (chart->periods()[i].due > chart->periods()[busiest].due) busiest = i;
    // A copy, so the expected figures stay as they are now even if the chart rebuilds its periods.
    const TakingsTrend::Period p = chart->periods()[busiest];

    // Hovering only changes the text beside the chart; nothing is chosen by it.
    QTest::mouseMove(viewport, chart->barCentre(0, busiest));
    QApplication::processEvents();
    EXPECT_EQ(chart->factsLabel()->text(), chart->describe(busiest));
    EXPECT_TRUE(chart->describe(busiest).startsWith(p.first.toString(Qt::ISODate) + QStringLiteral("  应收 ") + money(p.due)));

    // The click goes to the other bar set than the hover did, since every bar of a period has to
    // choose that period.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, chart->barCentre(1, busiest));
    EXPECT_EQ(chart->chosen(), busiest);
    EXPECT_EQ(run.w->rows().rowCount(), p.orders);
    EXPECT_EQ(run.w->grid()->footerText("ZJE"), money(p.due));
    // The same bar again: every period.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, chart->barCentre(1, busiest));
    EXPECT_EQ(chart->chosen(), -1);
    // All 40 orders are back, so the second click removed the narrowing and did not just clear the
    // mark in the chart.
    EXPECT_EQ(run.w->rows().rowCount(), 40);

    // The arrow keys and Esc are sent to the chart view, which has to hold the focus for them.
    chart->view()->setFocus();
    QTest::keyClick(chart->view(), Qt::Key_Right);
    // From no choice, -1, the first Right goes to period 0 and the next one to period 1.
    EXPECT_EQ(chart->chosen(), 0);
    QTest::keyClick(chart->view(), Qt::Key_Right);
    EXPECT_EQ(chart->chosen(), 1);
    EXPECT_EQ(run.w->rows().rowCount(), chart->periods()[1].orders);
    // A choice made by key updates the figures text just as hovering does.
    EXPECT_EQ(chart->factsLabel()->text(), chart->describe(1));
    QTest::keyClick(chart->view(), Qt::Key_Escape);
    EXPECT_EQ(chart->chosen(), -1);
    EXPECT_EQ(run.w->rows().rowCount(), 40);

    // A period chosen, then text typed: the text narrows all periods and the chart follows it.
    chart->choose(2);
    // Customers are numbered from 0 to 39, so this text also occurs in 客人10 to 客人19 and matches
    // more than one order.
    typeText(run.w->filterBox()->edit(), QStringLiteral("客人1"));
    // Typing drops the chosen period. If period 2 stayed in force, the grid would show fewer rows
    // than the periods of the chart add up to.
    EXPECT_EQ(chart->chosen(), -1);
    int orders = 0;
    for (const auto& q : chart->periods()) orders += q.orders;
    // The periods are counted again from the filtered rows, so their orders add up to the rows in
    // the grid.
    EXPECT_EQ(orders, run.w->rows().rowCount());
    EXPECT_GT(orders, 0);
    EXPECT_TRUE(run.p.prompts.texts().isEmpty());
}

TEST(TakingsChart, ExportPictureWritesThePngOfTheChartAsShown)
{
    ChartRun run(QDate(2026, 1, 1), QDate(2026, 2, 28), 80, 5);
    ASSERT_NE(run.w, nullptr);
    EXPECT_EQ(buttonText(run.w, "chartButton"), QStringLiteral("导出图片"));
    const QString file = run.p.file("chart.png");
    // The answer to the file question has to be ready before the button is pressed.
    run.p.prompts.answerFile(file);
    press(run.w, "chartButton");
    EXPECT_EQ(QFileInfo(run.p.prompts.lastProposed).fileName(), QStringLiteral("销售单查询.png"));
    QImageReader reader(file);
    EXPECT_EQ(QString::fromLatin1(reader.format()), QStringLiteral("png"));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull());
    // The view size is in logical pixels and the picture in device pixels: at a ratio of 2, a view
    // of 600 by 300 gives 1200 by 600.
    EXPECT_EQ(image.size(), run.w->chart()->view()->size() * run.w->devicePixelRatio());
    // Every fourth pixel in both directions is enough to tell a drawn chart from a blank area and
    // saves reading the whole picture.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 3);  // bars, lines and text, not an empty picture
    EXPECT_TRUE(run.p.prompts.texts().isEmpty());

    // The order query without the profit view shows no chart.
    run.w->close();
    QApplication::processEvents();
    run.window.trigger(QStringLiteral("销售单查找"));
    auto* plain = qobject_cast<Tbbxsd*>(run.window.openedScreen(QStringLiteral("销售单查找")));
    ASSERT_NE(plain, nullptr);
    // The chart and its button exist in the plain query too and are merely hidden, so code that
    // finds them must not take that as a sign of the profit view.
    EXPECT_FALSE(plain->chart()->isVisible());
    EXPECT_FALSE(plain->findChild<QPushButton*>("chartButton")->isVisible());
}

// Paid and unpaid orders over the range, each with one to three lines of amounts with cents.
void fillLines(Database& db, QDate from, QDate to, int orders, quint32 seed)
{
    QRandomGenerator random(seed);
    Transaction tx(db);
    const qint64 span = from.daysTo(to) + 1;
    for (int i = 0; i < orders; ++i) {
        const QDate day = from.addDays(random.bounded(span));
        const QString id = QStringLiteral("%1%2").arg(day.toString("yyyyMMdd")).arg(i, 5, 10, QChar('0'));
        // Zero comes up once in five draws on average, so about four orders in five are paid. The
        // unpaid ones are there for the detail to leave out.
        const bool paid = random.bounded(5) != 0;
        // The amounts of the order itself are all zero. Figures in the detail chart can therefore
        // come only from the lines written below.
        db.exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, YG, RQ, SJ, QXRQ, SL, ZCB, ZJE, SS, WF, ML, SH, QX, BZ) "
                "VALUES (?, '999', ?, '管理员', ?, '10:00:00', ?, 1, 0, 0, 0, 0, 0, ?, 'F', '')",
                {id, QStringLiteral("客人%1").arg(i), day, day, paid ? "T" : "F"});
        // Gives one to three lines, as the upper bound is excluded. Counting down to 1 means every
        // order has a 产品1, while 产品2 needs at least two lines; the filter test depends on this.
        for (int n = random.bounded(1, 4); n > 0; --n) {
            const Decimal price = *Decimal::parse(QStringLiteral("%1.%2").arg(random.bounded(1, 300)).arg(random.bounded(10, 99)));
            const Decimal qty = *Decimal::parse(QString::number(random.bounded(1, 6)));
            // The line amount is the exact product, for example 12.34 times 5 is 61.70, so footers
            // and bars can be compared without rounding.
            db.exec("INSERT INTO xsd_mx (ID, BM, MC, JJ, DJ, SL, JE, CBE, ML, BZ) VALUES (?, ?, ?, 0, ?, ?, ?, 0, 0, '')",
                    {id, QStringLiteral("A%1").arg(n), QStringLiteral("产品%1").arg(n), price, qty, price * qty});
        }
    }
    tx.commit();
}

// Does for the sales detail what ChartRun does for the profit view: rows first, then the window,
// the dates and one run of the query. Here too w stays null when the screen does not open.
struct DetailRun : MainRun {
    DetailRun(QDate from, QDate to, int orders, quint32 seed)
    {
        fillLines(p.db(), from, to, orders, seed);
        EXPECT_TRUE(start());
        window.trigger(QStringLiteral("销售明细表"));
        w = qobject_cast<Tbbxsdmx*>(window.openedScreen(QStringLiteral("销售明细表")));
        EXPECT_NE(w, nullptr);
        if (!w) return;
        w->parentWidget()->resize(900, 640);
        w->fromDate()->setDate(from);
        w->toDate()->setDate(to);
        press(w, "queryButton");
        QApplication::processEvents();
    }
    Tbbxsdmx* w = nullptr;
};

// Reads the footer back as a number, so the number of decimals shown does not matter. Text that is
// no number becomes the largest decimal, which makes the comparison fail instead of reading an
// empty result.
Decimal footer(const DataGrid* grid, const char* field) { return Decimal::parse(grid->footerText(field)).value_or(Decimal::max()); }

// The detail's chart: per period 金额 bars and 数量 on the right axis equal the footers of its lines.
void expectLinesEqualFooters(Tbbxsdmx* w)
{
    TakingsChart* chart = w->chart();
    const auto& periods = chart->periods();
    ASSERT_FALSE(periods.isEmpty());
    // The detail has one bar set and one line. The other two pointers are null here and must not
    // be used.
    EXPECT_EQ(chart->receivedSet(), nullptr);
    EXPECT_EQ(chart->marginLine(), nullptr);
    Decimal amount, quantity;
    int lines = 0;
    for (int i = 0; i < periods.size(); ++i) {
        const TakingsTrend::Period& p = periods[i];
        SCOPED_TRACE(p.label.toStdString());
        chart->choose(i);
        // In this chart orders counts the lines of the period, not the orders they belong to.
        EXPECT_EQ(w->rows().rowCount(), p.orders);
        EXPECT_EQ(footer(w->grid(), "JE"), p.due);
        // count is the summed quantity, so one line with a quantity of 5 adds 1 to orders and 5 to
        // count.
        EXPECT_EQ(footer(w->grid(), "SL"), p.count);
        EXPECT_DOUBLE_EQ(chart->dueSet()->at(i), p.due.toDouble());
        // The same line object carries the quantity here, while in the profit view it carries the
        // number of orders.
        EXPECT_DOUBLE_EQ(chart->ordersLine()->at(i).y(), p.count.toDouble());
        for (int r = 0; r < w->rows().rowCount(); ++r) {
            const QDate d = w->rows().value(r, "RQ").toDate();
            EXPECT_TRUE(d >= p.first && d <= p.last) << d.toString(Qt::ISODate).toStdString();
        }
        amount += p.due;
        quantity += p.count;
        lines += p.orders;
    }
    chart->choose(-1);
    // With the choice removed, the lines of all periods must add up to the rows in the grid.
    EXPECT_EQ(w->rows().rowCount(), lines);
    EXPECT_EQ(footer(w->grid(), "JE"), amount);
    EXPECT_EQ(footer(w->grid(), "SL"), quantity);
}

TEST(TakingsChart, SalesDetailTwoMonthsByDayTheSeriesEqualTheFootersOfEachDay)
{
    DetailRun run(QDate(2026, 1, 1), QDate(2026, 2, 28), 120, 13);
    ASSERT_NE(run.w, nullptr);
    TakingsChart* chart = run.w->chart();
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(chart->periods().size(), 59);
    EXPECT_EQ(chart->dueSet()->label(), QStringLiteral("金额"));
    EXPECT_EQ(chart->ordersLine()->name(), QStringLiteral("数量"));
    // The order date the chart goes by is no column of the grid.
    EXPECT_EQ(titles(run.w->grid()), QStringList({"单号", "客户姓名", "编码", "名称", "单价", "数量", "金额", "备注"}));
    // Runs after the column titles are checked: the helper still reads RQ from the rows although
    // the grid does not show it.
    expectLinesEqualFooters(run.w);
    EXPECT_TRUE(run.p.prompts.texts().isEmpty());
}

TEST(TakingsChart, SalesDetailTwoYearsByMonthTheSeriesEqualTheFootersOfEachMonth)
{
    DetailRun run(QDate(2024, 1, 1), QDate(2025, 12, 31), 500, 17);
    ASSERT_NE(run.w, nullptr);
    EXPECT_EQ(run.w->chart()->periods().size(), 24);
    // Index 11 is the last month of the first year, so the label shows that the year is part of
    // it.
    EXPECT_EQ(run.w->chart()->periods()[11].label, QStringLiteral("2024-12"));
    expectLinesEqualFooters(run.w);
}

TEST(TakingsChart, SalesDetailAClickNarrowsTheGridTheFilterRedrawsAndThePngIsWritten)
{
    DetailRun run(QDate(2026, 3, 1), QDate(2026, 3, 12), 50, 19);
    ASSERT_NE(run.w, nullptr);
    TakingsChart* chart = run.w->chart();
    QWidget* viewport = chart->view()->viewport();
    // Taken from the grid, because the number of lines and the share of paid orders are drawn at
    // random.
    const int all = run.w->rows().rowCount();
    int busiest = 0;
    for (int i = 0; i < chart->periods().size(); ++i)
        if (chart->periods()[i].due > chart->periods()[busiest].due) busiest = i;
    // Copied before anything is chosen or typed, as the later steps redraw the chart.
    const TakingsTrend::Period p = chart->periods()[busiest];

    QTest::mouseMove(viewport, chart->barCentre(0, busiest));
    QApplication::processEvents();
    // A period is one day here, so a single date stands in front. The amount has two decimals, the
    // quantity its short form.
    EXPECT_EQ(chart->factsLabel()->text(), QStringLiteral("%1  金额 %2  数量 %3")
                                               .arg(p.first.toString(Qt::ISODate), money(p.due), p.count.toShortString()));
    // This chart has bar set 0 only, so the click uses the same bar as the hover.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, chart->barCentre(0, busiest));
    EXPECT_EQ(chart->chosen(), busiest);
    EXPECT_EQ(run.w->rows().rowCount(), p.orders);
    EXPECT_EQ(run.w->grid()->footerText("JE"), money(p.due));
    chart->view()->setFocus();
    QTest::keyClick(chart->view(), Qt::Key_Escape);
    EXPECT_EQ(chart->chosen(), -1);
    EXPECT_EQ(run.w->rows().rowCount(), all);

    // Typed text narrows the lines of every period; the chart follows the grid.
    typeText(run.w->filterBox()->edit(), QStringLiteral("产品2"));
    Decimal amount;
    int lines = 0;
    for (const auto& q : chart->periods()) {
        amount += q.due;
        lines += q.orders;
    }
    EXPECT_GT(lines, 0);
    // Strictly fewer, because each order also has a 产品1 line that this text does not match.
    EXPECT_LT(lines, all);
    EXPECT_EQ(lines, run.w->rows().rowCount());
    // The amounts of the redrawn periods must equal the footer of the filtered grid, not the one
    // from before typing.
    EXPECT_EQ(footer(run.w->grid(), "JE"), amount);

    EXPECT_EQ(buttonText(run.w, "chartButton"), QStringLiteral("导出图片"));
    const QString file = run.p.file("lines.png");
    run.p.prompts.answerFile(file);
    press(run.w, "chartButton");
    // The proposed name follows the screen, 销售单明细 here and 销售单查询 in the order query.
    EXPECT_EQ(QFileInfo(run.p.prompts.lastProposed).fileName(), QStringLiteral("销售单明细.png"));
    const QImage image(file);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), chart->view()->size() * run.w->devicePixelRatio());
    EXPECT_TRUE(run.p.prompts.texts().isEmpty());
}

}  // namespace
