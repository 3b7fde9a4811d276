/*
 * Drives the staff sign-in screen and its report through the main window and checks buttons,
 * messages, stored rows, export and print. AttendanceRun adds two employees and a fixed clock;
 * ReportRun builds on it with a known set of records and the report opened on March 2026. The
 * tests press the real buttons, then compare what is shown with what the database holds. Errors
 * are provoked by renaming the table under an open screen.
 */
#include "masterdata/attendance_report.h"
#include "masterdata/attendance_screen.h"
#include "query_test_support.h"
#include "spreadsheet/xls_reader.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>

namespace {

// A fixed time makes stored values predictable: the date picks today's records and 08:59:30 is the
// arrival time expected below.
const QDateTime kNow(QDate(2026, 3, 9), QTime(8, 59, 30));

struct AttendanceRun : MainRun {
    AttendanceRun()
    {
        // Inserted before start(), so the two names are there when the screen fills its employee
        // list.
        p.db().exec("INSERT INTO bm_yg (BM, MC) VALUES ('03', '小王'), ('04', '小李')");
        EXPECT_TRUE(start());
    }
    TYGQD* signIn()
    {
        window.trigger(QStringLiteral("员工签到"));
        auto* w = qobject_cast<TYGQD*>(window.openedScreen(QStringLiteral("员工签到")));
        // The lambda reads the member at each call, so assigning to now later moves the screen's
        // clock as well.
        if (w) w->now = [this] { return now; };
        return w;
    }
    QDateTime now = kNow;
};

// Enabled state of the six buttons, as "110011".
QString states(TYGQD* w)
{
    QString s;
    // Position i stands for button event<i>: "001111" means that buttons 0 and 1 are disabled and
    // the other four enabled.
    for (int i = 0; i < 6; ++i) s += w->eventButton(i)->isEnabled() ? '1' : '0';
    return s;
}

void choose(TYGQD* w, const QString& name)
{
    // findText gives -1 for a name not in the list, which leaves no employee selected.
    w->employeeBox()->setCurrentIndex(w->employeeBox()->findText(name));
}

TEST(StaffSignIn, ButtonsFollowTodaysArrivalAndDeparturePerEmployee)
{
    AttendanceRun run;
    TYGQD* w = run.signIn();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("员工签到"));
    EXPECT_EQ(w->size(), QSize(285, 210));
    EXPECT_EQ(buttonText(w, "exitButton"), QStringLiteral(" 退 出"));
    EXPECT_EQ(w->employeeBox()->currentIndex(), -1);
    EXPECT_EQ(labelled<QComboBox>(w, QStringLiteral("员工选择：")), w->employeeBox());
    QStringList names;
    for (int i = 0; i < w->employeeBox()->count(); ++i) names << w->employeeBox()->itemText(i);
    EXPECT_EQ(names, QStringList({"管理员", "前台", "小王", "小李"}));

    // No employee is selected yet, so the press must end in the prompt and write no row, as the
    // count of 0 shows.
    press(w, "event0");
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"请选择员工！"});
    EXPECT_EQ(run.p.db().scalar("SELECT count(*) FROM yg_qd").toInteger(), 0);

    // Yesterday's departure does not count today.
    run.p.db().exec("INSERT INTO yg_qd (YG, RQ, Z_XB, Z_XBSJ) VALUES (?, ?, 1, '18:00:00')", {QStringLiteral("小王"), kNow.date().addDays(-1)});
    choose(w, QStringLiteral("小王"));
    EXPECT_EQ(states(w), "111111");
    struct Step { int button; const char* after; };
    // Button 1 disables the pair 0 and 1, and button 3 the pair 2 and 3. Buttons 4 and 5 change
    // nothing and stay enabled, so 4 can be pressed a second time, even after 3.
    const Step steps[] = {{1, "001111"}, {4, "001111"}, {5, "001111"}, {3, "000011"}, {4, "000011"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button);
        // Cleared for each step, so the texts compared below hold this press's message alone.
        run.p.prompts.clear();
        press(w, qPrintable(QStringLiteral("event%1").arg(s.button)));
        EXPECT_EQ(run.p.prompts.texts(), QStringList{"签到成功！"});
        EXPECT_EQ(states(w), QString::fromLatin1(s.after));
    }
    // Another employee starts with all six buttons enabled, whatever was pressed for the first.
    choose(w, QStringLiteral("小李"));
    EXPECT_EQ(states(w), "111111");
    press(w, "event0");
    EXPECT_EQ(states(w), "001111");
    // Going back must bring up this employee's own state again, not the one left by the other.
    choose(w, QStringLiteral("小王"));
    EXPECT_EQ(states(w), "000011");

    EXPECT_EQ(tableRows(run.p.db(), "SELECT C_SBSJ FROM yg_qd WHERE YG = ? AND C_SB = 1", {QStringLiteral("小王")}),
              QStringList{"08:59:30"});
    // Five presses make five rows, one per event; yesterday's row is kept out by the date.
    EXPECT_EQ(tableRows(run.p.db(), "SELECT count(*) FROM yg_qd WHERE YG = ? AND RQ = ?", {QStringLiteral("小王"), kNow.date()}),
              QStringList{"5"});
}

TEST(StaffSignIn, AFailingRecordShowsTheErrorAndNoSuccess)
{
    AttendanceRun run;
    TYGQD* w = run.signIn();
    ASSERT_NE(w, nullptr);
    choose(w, QStringLiteral("小王"));
    // With the table gone under its name, the screen's write fails in the database while the
    // screen itself is still open.
    run.p.db().exec("ALTER TABLE yg_qd RENAME TO yg_qd_old");
    press(w, "event0");
    ASSERT_EQ(run.p.prompts.records.size(), 1);
    EXPECT_EQ(run.p.prompts.last()->icon, Prompts::Critical);
    EXPECT_FALSE(run.p.prompts.texts().contains(QStringLiteral("签到成功！")));
}

// Adds ten records for one employee, nine of them in March, and one for a name that is not in the
// employee table. The report is opened after the inserts, and w stays null if it did not open,
// which the tests assert first.
struct ReportRun : AttendanceRun {
    ReportRun()
    {
        // March: 小王 late once, on time once, out three times and back twice; one record on each end of the month.
        const char* rows[][3] = {{"2026-03-01", "Z_SB", "Z_SBSJ"}, {"2026-03-02", "C_SB", "C_SBSJ"}, {"2026-03-02", "WC", "WCSJ"},
                                 {"2026-03-02", "WC", "WCSJ"},   {"2026-03-02", "WC", "WCSJ"},   {"2026-03-02", "FH", "FHSJ"},
                                 {"2026-03-02", "FH", "FHSJ"},   {"2026-03-02", "C_XB", "C_XBSJ"}, {"2026-03-31", "Z_XB", "Z_XBSJ"},
                                 {"2026-04-01", "Z_SB", "Z_SBSJ"}};
        for (const auto& r : rows)
            p.db().exec(QStringLiteral("INSERT INTO yg_qd (YG, RQ, %1, %2) VALUES (?, ?, 1, '09:00:00')").arg(r[1], r[2]),
                        {QStringLiteral("小王"), QDate::fromString(r[0], Qt::ISODate)});
        // Written under an old name, and one entered with the shell.
        p.db().exec("INSERT INTO yg_qd (YG, RQ, Z_SB, Z_SBSJ) VALUES (?, ?, 1, '09:00:00')", {QStringLiteral("王小"), QDate(2026, 3, 5)});
        window.trigger(QStringLiteral("签到报表"));
        w = qobject_cast<Tygqd_mx*>(window.openedScreen(QStringLiteral("签到报表")));
        if (w) {
            w->fromDate()->setDate(QDate(2026, 3, 1));
            w->toDate()->setDate(QDate(2026, 3, 31));
        }
    }
    Tygqd_mx* w = nullptr;
};

TEST(StaffSignInReport, CountersSumTheListedRecordsOfTheEmployeeAndRange)
{
    ReportRun run;
    ASSERT_NE(run.w, nullptr);
    EXPECT_EQ(run.w->windowTitle(), QStringLiteral("员工签到明细表"));
    EXPECT_EQ(run.w->employeeBox()->currentText(), QStringLiteral("管理员"));  // the logged-in employee
    EXPECT_EQ(titles(run.w->grid()), QStringList({"员工", "日期", "正常上班", "上班时间", "迟到上班", "上班时间", "正常下班", "下班时间",
                                                  "提前下班", "下班时间", "外出", "外出时间", "返回", "返回时间"}));
    EXPECT_EQ(labelled<QLineEdit>(run.w, QStringLiteral("外出次数：")), run.w->counter("WC"));

    run.w->employeeBox()->setCurrentText(QStringLiteral("小王"));
    press(run.w, "queryButton");
    // One record on 1 March, seven on 2 March and one on 31 March make nine.
    EXPECT_EQ(run.w->rows().rowCount(), 9);  // 1 and 31 March included, April not
    struct Counter { const char* column; const char* value; };
    // Each record sets a single event column, so the six counters add up to the nine rows: 1 + 1 +
    // 1 + 1 + 3 + 2.
    const Counter counters[] = {{"Z_SB", "1"}, {"C_SB", "1"}, {"Z_XB", "1"}, {"C_XB", "1"}, {"WC", "3"}, {"FH", "2"}};
    for (const Counter& c : counters) EXPECT_EQ(run.w->counter(c.column)->text(), QString::fromLatin1(c.value)) << c.column;
    // Row 0 is the record of 1 March, which has Z_SB set and C_SB empty: an empty flag reads as no
    // here, unlike the empty WC cell below.
    EXPECT_EQ(cellText(run.w->grid(), 0, "Z_SB"), QStringLiteral("是"));
    EXPECT_EQ(cellText(run.w->grid(), 0, "C_SB"), QStringLiteral("否"));
    EXPECT_EQ(cellText(run.w->grid(), 1, "WC"), QString());  // a number column shows its number (none here)
    EXPECT_EQ(shown(run.w->rows(), "RQ").first(), QStringLiteral("2026-03-01"));

    // An old name is found only by typing it; a name without records gives an empty grid, the counters stay.
    run.w->employeeBox()->setCurrentText(QStringLiteral("王小"));
    press(run.w, "queryButton");
    // Only the record of 5 March carries this name, so Z_SB is 1 and WC falls from 3 to 0.
    EXPECT_EQ(run.w->rows().rowCount(), 1);
    EXPECT_EQ(run.w->counter("Z_SB")->text(), "1");
    EXPECT_EQ(run.w->counter("WC")->text(), "0");
    // The row is written by a separate process, so the next query has to fetch from the database
    // again to raise WC from 0 to 1.
    EXPECT_EQ(shell(run.p.db().path(), "INSERT INTO yg_qd (YG, RQ, WC, WCSJ) VALUES ('王小', '2026-03-06', 1, '10:00:00');"),
              QStringList{});
    press(run.w, "queryButton");
    EXPECT_EQ(run.w->counter("WC")->text(), "1");
    EXPECT_TRUE(run.p.prompts.texts().isEmpty());
}

TEST(StaffSignInReport, ExportWritesTheStoredNumbersAndPrintIsATableOnA3)
{
    ReportRun run;
    ASSERT_NE(run.w, nullptr);
    PrintRecorder rec;
    // Installed before the print button is pressed, so that the call lands in rec.calls.
    rec.install(run.p.dm(), QStringLiteral("YG"));
    run.w->employeeBox()->setCurrentText(QStringLiteral("小王"));
    press(run.w, "queryButton");
    const QString file = run.p.file("qd.xls");
    // The path has to be queued before the press, because the save dialog takes its answer during
    // the click.
    run.p.prompts.answerFile(file);
    press(run.w, "exportButton");
    EXPECT_EQ(proposedName(run.p.prompts), QStringLiteral("员工签到明细表"));
    const QJsonObject sheet = XlsReader::read(file).value("sheets").toArray().at(0).toObject();
    // Two rows stand above the nine records, so the first record is at row index 2.
    EXPECT_EQ(sheet.value("nrows").toInt(), 2 + 9);
    EXPECT_EQ(XlsReader::cell(sheet, 2, 2).value("value").toDouble(), 1.0);  // stored 1, shown "是"
    // Column 3 is the time that belongs to the flag in column 2.
    EXPECT_EQ(XlsReader::cell(sheet, 2, 3).value("value").toString(), QStringLiteral("09:00:00"));

    press(run.w, "printButton");
    ASSERT_EQ(rec.calls.size(), 1);
    EXPECT_EQ(rec.calls[0].options.title, QStringLiteral("员工签到明细表"));
    EXPECT_EQ(rec.calls[0].options.paperCode, 8);
    EXPECT_TRUE(rec.calls[0].options.portrait);
    // One entry for each of the nine rows listed by the query.
    EXPECT_EQ(rec.calls[0].firstColumn.size(), 9);
}

TEST(StaffSignInReport, AFailingQueryShowsTheErrorAndKeepsTheCounters)
{
    ReportRun run;
    ASSERT_NE(run.w, nullptr);
    run.w->employeeBox()->setCurrentText(QStringLiteral("小王"));
    // This first query succeeds and fills the counters, which gives the failing one something to
    // keep.
    press(run.w, "queryButton");
    run.p.db().exec("ALTER TABLE yg_qd RENAME TO yg_qd_old");
    press(run.w, "queryButton");
    // Exactly one record also shows that the successful query raised no message.
    ASSERT_EQ(run.p.prompts.records.size(), 1);
    EXPECT_EQ(run.p.prompts.last()->icon, Prompts::Critical);
    // Still the 3 from the first query, not 0 or an empty text.
    EXPECT_EQ(run.w->counter("WC")->text(), "3");
}

}  // namespace
