/*
 * Runs the birthday reminder inside a started main window and checks which customers it lists. A
 * run fills the customers' table, starts the program and finds the reminder window; a query then
 * sets the day taken as today, types the number of days, picks birthday or noted date and presses
 * the button, after which rows, count and prompts are compared. Two tests write customers with the
 * database shell, so dates that never passed through the program are covered too.
 */
#include "query_test_support.h"
#include "masterdata/customers_screen.h"
#include "vouchers_reports/birthday_range.h"
#include "vouchers_reports/birthday_reminder.h"
#include "widgets/data_grid.h"

#include <QRadioButton>
#include <algorithm>

namespace {

// Customers with birthdays around the year; "备注" dates on some.
void fillCustomers(Database& db)
{
    // sr is the birthday and srbz the noted date, both as ISO text; a null pointer is stored as an
    // empty Value, so 0011 must not turn up in a birthday query.
    struct C { const char* code; const char* name; const char* sr; const char* srbz; };
    const C customers[] = {
        {"0001", "四月末", "1990-04-25", nullptr},  {"0002", "五一", "1985-05-01", "2001-12-30"},
        {"0003", "五二", "1985-05-02", nullptr},    {"0004", "闰日", "1996-02-29", "2000-04-26"},
        {"0005", "二月末", "1991-02-28", nullptr},  {"0006", "年末", "1980-12-28", nullptr},
        {"0007", "除夕", "1982-12-31", nullptr},    {"0008", "元旦", "1979-01-01", "1999-01-03"},
        {"0009", "一月六", "1988-01-06", nullptr},  {"0010", "一月七", "1988-01-07", nullptr},
        {"0011", "无生日", nullptr, nullptr},
    };
    for (const C& c : customers)
        db.exec("INSERT INTO bm_kh (BM, MC, SR, SRBZ, JG) VALUES (?, ?, ?, ?, ?)",
                {c.code, QString::fromUtf8(c.name), c.sr ? Value(QDate::fromString(c.sr, Qt::ISODate)) : Value(),
                 c.srbz ? Value(QDate::fromString(c.srbz, Qt::ISODate)) : Value(), QStringLiteral("原价")});
}

QStringList sortedCodes(const RowSet& rows)
{
    QStringList out = shown(rows, "BM");
    std::sort(out.begin(), out.end());
    return out;
}

// The customers go in before start(), so the program starts over a filled table. ASSERT cannot
// stand in a constructor, so a missing window merely leaves w null here, and each test asserts w
// before using it.
struct BirthdayRun : MainRun {
    explicit BirthdayRun(bool reminder = false) : MainRun(reminder)
    {
        fillCustomers(p.db());
        EXPECT_TRUE(start());
        w = window.findChild<TSRTX*>();
        EXPECT_NE(w, nullptr);
    }
    // Replaces the window's clock first, then types over the old text; without selectAll a second
    // call would mix its digits with those of the first.
    void ask(QDate today, const char* days, bool byNote = false)
    {
        w->today = [today] { return today; };
        w->daysBox()->selectAll();
        typeText(w->daysBox(), QString::fromUtf8(days));
        (byNote ? w->byNotedDate() : w->byBirthday())->setChecked(true);
        press(w, "queryButton");
    }
    TSRTX* w = nullptr;
};

TEST(BirthdayReminder, RangesOfDaysCountingTodayAlsoAcrossTheYearEnd)
{
    BirthdayRun run;
    ASSERT_NE(run.w, nullptr);
    run.w->show();
    struct Case { QDate today; const char* days; bool byNote; QStringList codes; };
    // Today counts as the first day: 25 April with 7 days ends on 1 May, so 0002 is in, while 0003
    // on 2 May needs the 9 days from 24 April. Ten days from 28 December leave out 0010 on 7
    // January. With byNote the noted date decides: 30 December with 5 days reaches 3 January and
    // finds 0002 and 0008.
    const Case cases[] = {
        {QDate(2026, 4, 25), "1", false, {"0001"}},
        {QDate(2026, 4, 25), "7", false, {"0001", "0002"}},
        {QDate(2026, 4, 24), "9", false, {"0001", "0002", "0003"}},
        {QDate(2026, 4, 24), "９", false, {"0001", "0002", "0003"}},  // typed full-width
        {QDate(2027, 2, 28), "2", false, {"0004", "0005"}},  // 02-29 lies between 02-28 and 03-01
        {QDate(2028, 2, 29), "1", false, {"0004"}},
        {QDate(2027, 2, 28), "1", false, {"0004", "0005"}},  // no 29th this year: listed on the 28th
        {QDate(2028, 2, 28), "1", false, {"0005"}},
        {QDate(2027, 3, 1), "1", false, {}},
        {QDate(2026, 12, 28), "10", false, {"0006", "0007", "0008", "0009"}},  // 28 December – 6 January
        {QDate(2026, 12, 31), "1", false, {"0007"}},
        {QDate(2026, 12, 30), "5", true, {"0002", "0008"}},
        {QDate(2026, 4, 26), "1", true, {"0004"}},
        {QDate(2026, 6, 1), "30", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString() + " " + c.days);
        run.ask(c.today, c.days, c.byNote);
        EXPECT_EQ(sortedCodes(run.w->rows()), c.codes);
        EXPECT_EQ(run.w->countBox()->text(), QString::number(c.codes.size()));
    }
    EXPECT_TRUE(run.p.prompts.texts().isEmpty());
    EXPECT_EQ(titles(run.w->grid()),
              QStringList({"编码", "姓名", "电话", "单位", "地址", "生日", "生日备注", "售用价格", "备注"}));
}

TEST(BirthdayReminder, TheDaysBoxRefusesWhatIsNotOneToAHundred)
{
    BirthdayRun run;
    ASSERT_NE(run.w, nullptr);
    run.w->show();
    struct Case { const char* typed; QStringList messages; const char* after; };
    // "after" is what the box holds once typing is done: a refused entry becomes 1, an accepted
    // one stays as typed, full-width digits included. A number out of range gets two lines of
    // message, a letter just the second of them.
    const Case cases[] = {
        {"0", {"输入天数有误！\n请输入1至100之间的整数！"}, "1"},
        {"101", {"输入天数有误！\n请输入1至100之间的整数！"}, "1"},
        {"x", {"请输入1至100之间的整数！"}, "1"},
        {"100", {}, "100"},
        {"15", {}, "15"},
        {"１５", {}, "１５"},  // full-width digits of a Chinese input method
        {"１０１", {"输入天数有误！\n请输入1至100之间的整数！"}, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        run.p.prompts.clear();
        run.w->daysBox()->setFocus();
        run.w->daysBox()->selectAll();
        typeText(run.w->daysBox(), QString::fromUtf8(c.typed));
        EXPECT_EQ(run.p.prompts.texts(), c.messages);
        EXPECT_EQ(run.w->daysBox()->text(), QString::fromUtf8(c.after));
    }
    for (const PromptRecord& r : run.p.prompts.records) EXPECT_EQ(r.icon, Prompts::NoIcon);
    // Deleting the "1" to type another number first puts the "1" back.
    run.w->daysBox()->setText("1");
    run.p.prompts.clear();
    // end(false) puts the cursor behind the 1 without selecting it, so Backspace removes that
    // digit and leaves no number in the box.
    run.w->daysBox()->end(false);
    QTest::keyClick(run.w->daysBox(), Qt::Key_Backspace);
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"请输入1至100之间的整数！"});
    EXPECT_EQ(run.w->daysBox()->text(), QStringLiteral("1"));
}

TEST(BirthdayReminder, ShownAfterTheLoginWhenAskedClosingHidesItAndItsRowsAreEditable)
{
    {
        BirthdayRun off(false);
        ASSERT_NE(off.w, nullptr);
        EXPECT_FALSE(off.w->isVisible());
    }
    BirthdayRun run(true);
    ASSERT_NE(run.w, nullptr);
    EXPECT_TRUE(run.w->isVisible());
    EXPECT_EQ(run.w->windowTitle(), QStringLiteral("生日提醒"));
    EXPECT_EQ(run.w->size(), QSize(794, 512));
    EXPECT_TRUE(run.w->isWindow());
    EXPECT_FALSE(run.w->countBox()->isEnabled());

    run.ask(QDate(2026, 1, 1), "1");
    ASSERT_EQ(shown(run.w->rows(), "BM"), QStringList{"0008"});
    // The number is typed and the window closed with no save step between; the table must hold it
    // afterwards, although closing empties the reminder's own rows.
    typeInto(run.w->grid(), 0, "DH", "13900000000");
    press(run.w, "exitButton");
    EXPECT_FALSE(run.w->isVisible());
    EXPECT_EQ(tableRows(run.p.db(), "SELECT DH FROM bm_kh WHERE BM = '0008'"), QStringList{"13900000000"});
    EXPECT_EQ(run.w->rows().rowCount(), 0);

    // The menu shows it again with an empty list until the query runs; the option keeps its choice.
    run.w->byNotedDate()->setChecked(true);
    run.window.trigger(QStringLiteral("生日提醒"));
    EXPECT_TRUE(run.w->isVisible());
    EXPECT_EQ(run.w->rows().rowCount(), 0);
    EXPECT_EQ(run.w->daysBox()->text(), QStringLiteral("1"));
    EXPECT_TRUE(run.w->byNotedDate()->isChecked());
    // The menu brings back the hidden window instead of making another, which is why the days and
    // the option are still there.
    EXPECT_EQ(run.window.findChildren<TSRTX*>().size(), 1);
}

TEST(BirthdayReminder, BirthdaysEnteredWithTheShellAreFound)
{
    BirthdayRun run;
    ASSERT_NE(run.w, nullptr);
    run.w->show();
    EXPECT_EQ(shell(run.p.db().path(), "INSERT INTO bm_kh (BM, MC, SR) VALUES ('0100', 'shell', '1970-07-04');"), QStringList{});
    run.ask(QDate(2026, 7, 3), "2");
    EXPECT_EQ(shown(run.w->rows(), "MC"), QStringList{"shell"});
    EXPECT_EQ(run.w->countBox()->text(), "1");

    // Ctrl+Del deletes the customer after the grid's question; the count follows.
    run.w->grid()->setCurrentCell(0, "MC");
    // The answer is set before the key press, because the question comes up while the key is being
    // handled.
    run.p.prompts.answer(Prompts::Yes);
    QTest::keyClick(run.w->grid()->view(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(run.w->rows().rowCount(), 0);
    EXPECT_EQ(run.w->countBox()->text(), "0");
    EXPECT_EQ(shell(run.p.db().path(), "SELECT count(*) FROM bm_kh WHERE BM = '0100';"), QStringList{"0"});
}

// Dates in every form the sqlcipher shell can store, written, changed and miswritten there: the reminder
// lists exactly the customers the month and day of SR give at the time of asking (also 'now', whose
// day is the moment the shell reads it), reads them through the month-day index, and the customers'
// screen does not show that column.
TEST(BirthdayReminder, EveryFormOfDateTheShellStoresIsListedByItsMonthAndDay)
{
    QINGHE_FILE_DATABASE_ONLY();
    BirthdayRun run;
    ASSERT_NE(run.w, nullptr);
    run.w->show();
    // SQLite turns these into UTC: 23:30 at -02:00 on 4 July is 01:30 on the 5th, and 01:00 at
    // +08:00 on the 5th is 17:00 on the 4th. A bare number is a Julian day, 2440772.5 being the
    // midnight that begins 5 July 1970, and a time alone belongs to 1 January 2000. '1970-7-4' is
    // no date to it and gives NULL.
    const char* const forms[] = {
        "'1970-07-04'", "'1970-07-04 10:20:30'", "'1970-07-04T10:20'", "'1970-07-04 23:30:00-02:00'",
        "'1970-07-05 01:00:00+08:00'", "'1970-07-04Z'", "2440772.5", "'2440771.5'", "2440773", "'10:20'",
        "'1970-06-31'", "'1970-7-4'", "' 1970-07-04'", "''", "'abc'", "x'313937302d30372d3034'", "'-0044-07-03'",
        "'1970-12-31 23:00:00-05:00'", "'1980-12-31'", "'1981-01-01'", "'now'", "'NOW'", "NULL", "'1992-02-29'",
    };
    // Padding to two digits gives f01 to f24, the names the updates below use. f13 holds text that
    // is no date, so the 07-04 written into its SRYR must not bring it into a list.
    QString script;
    int n = 0;
    for (const char* form : forms)
        script += QStringLiteral("INSERT INTO bm_kh (BM, MC, SR) VALUES ('f%1', 'f%1', %2);\n").arg(++n, 2, 10, QChar('0')).arg(form);
    // Changed afterwards, and the kept month and day written wrong by hand.
    script += "UPDATE bm_kh SET SR = '1970-07-05' WHERE BM = 'f12';\n"
              "UPDATE bm_kh SET SRYR = '07-04' WHERE BM IN ('f13', 'f14', 'f01');\n";
    ASSERT_EQ(shell(run.p.db().path(), script), QStringList{});

    // SQLite reads 'now' in UTC, so the local date would miss it in the hours when the two differ.
    const QDate utcToday = QDateTime::currentDateTimeUtc().date();
    const struct { QDate today; int days; } cases[] = {
        {QDate(2026, 7, 3), 3}, {QDate(2026, 7, 4), 1}, {QDate(2026, 6, 30), 2}, {QDate(2026, 12, 30), 4},
        {QDate(2027, 2, 28), 1}, {QDate(2026, 1, 1), 100}, {utcToday, 1}, {utcToday.addDays(-1), 1}, {utcToday, 40},
    };
    for (const auto& c : cases) {
        const BirthdayRange range = BirthdayRange::of(c.today, c.days);
        const QString md = "strftime('%m-%d', SR)";
        // The expected codes come from strftime on SR, not from the kept month and day.
        // Zero-padded month-day text compares in calendar order until a range passes the year's
        // end: 30 December with 4 days gives 12-30 to 01-02, where the end is smaller than the
        // start, so two parts are joined by OR.
        const QString where = range.wrapsYearEnd()
                                  ? QString("(%1 >= '%2' OR (%1 >= '01-01' AND %1 <= '%3'))").arg(md, range.from, range.to)
                                  : QString("(%1 >= '%2' AND %1 <= '%3')").arg(md, range.from, range.to);
        QStringList expected = shell(run.p.db().path(), "SELECT BM FROM bm_kh WHERE " + where + " ORDER BY BM;");
        run.ask(c.today, QByteArray::number(c.days).constData());
        EXPECT_EQ(sortedCodes(run.w->rows()), expected) << c.today.toString(Qt::ISODate).toStdString() << " " << c.days;
        EXPECT_EQ(run.w->countBox()->text(), QString::number(expected.size()));
        // An index range, not a reading of every customer.
        Query plan = run.p.db().query("EXPLAIN QUERY PLAN SELECT count(*) FROM bm_kh WHERE " + range.condition(run.p.db(), "SR"),
                                      range.params());
        // Column 3 of EXPLAIN QUERY PLAN is the text of a step. Comparing the filtered count with
        // the whole makes a single step without the index fail the case.
        QStringList steps;
        while (plan.next()) steps << plan.text(3);
        EXPECT_EQ(steps.filter("USING INDEX bm_kh_sryr").size(), steps.size()) << steps.join('\n').toStdString();
    }
    auto* customers = run.window.openScreenAs<TBM_KH>("客户资料");
    ASSERT_TRUE(customers);
    EXPECT_LT(customers->grid()->columnOf("SRYR"), 0);
    EXPECT_GE(customers->grid()->columnOf("SR"), 0);
}

}  // namespace
