// 取件提醒: orders not picked up past their pickup date, reached from the main window; the notice
// in the status bar after the login.
#include "orders/sales_order_form.h"
#include "spreadsheet/xls_reader.h"
#include "vouchers_reports/pickup_reminder.h"
#include "vouchers_reports/pickup_reminder_screen.h"
#include "vouchers_reports/query_test_support.h"

#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>

namespace {

// The pickup day is relative to today, so the expected overdue days hold on whichever day the
// tests run. The text in pickup takes precedence over it and is the way to store a missing, empty
// or impossible date.
struct Pickup {
    const char* id;
    const char* customer;  // KHBM
    const char* name;
    int pickupInDays;      // QXRQ = today + this
    const char* pickup;    // or this text instead (nullptr: the date above; "null": no date)
    const char* paid;      // SH
    const char* pickedUp;  // QX (nullptr: null)
    const char* due;
    const char* received;
};

// Inserts an order placed 30 days ago. WF is worked out as due minus received, for example 200 -
// 50 = 150, and since the cost is 0 the margin ML equals the amount due.
void addPickup(Database& db, const Pickup& o)
{
    const QDate today = QDate::currentDate();
    Value pickup = today.addDays(o.pickupInDays);
    // The word null becomes a database null, while an empty string is stored as text. The list has
    // to treat both as having no date.
    if (o.pickup) pickup = qstrcmp(o.pickup, "null") == 0 ? Value() : Value(QString::fromLatin1(o.pickup));
    const Decimal due = Decimal::of(o.due), received = Decimal::of(o.received);
    db.exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, YG, RQ, SJ, QXRQ, SL, ZCB, ZJE, SS, WF, ML, SH, QX, BZ) "
            "VALUES (?, ?, ?, '管理员', ?, '10:00:00', ?, 1, 0, ?, ?, ?, ?, ?, ?, '')",
            {o.id, o.customer, QString::fromUtf8(o.name), today.addDays(-30), pickup, due, received, due - received, due,
             o.paid, o.pickedUp ? Value(QString::fromLatin1(o.pickedUp)) : Value()});
}

// Overdue, due today, future, picked up, without a pickup date; on a file also an empty text and
// an impossible date (a server's date column takes neither).
void fillOrders(Database& db)
{
    db.exec("INSERT INTO bm_kh (BM, MC, DH, JG) VALUES ('0001', '张三', '13800000001', '原价')");
    // A0001, A0002, A0006 and A0003 are 10, 3, 1 and 0 days past their date. A0004 lies two days
    // ahead, and A0005 is five days past but picked up, so neither is listed. The null QX of A0006
    // must count as not picked up.
    const Pickup orders[] = {
        {"A0001", "0001", "张三", -10, nullptr, "T", "F", "100", "100"},
        {"A0002", "999", "李四", -3, nullptr, "F", "F", "200", "50"},
        {"A0003", "999", "王五", 0, nullptr, "T", "F", "80", "60"},
        {"A0004", "999", "赵六", 2, nullptr, "T", "F", "90", "90"},
        {"A0005", "999", "钱七", -5, nullptr, "T", "T", "70", "70"},
        {"A0006", "999", "孙八", -1, nullptr, "F", nullptr, "30", "0"},
        {"A0007", "999", "周九", 0, "null", "T", "F", "40", "40"},
    };
    for (const Pickup& o : orders) addPickup(db, o);
    addLine(db, "A0002", "A01", "8寸", "200", "1");
    if (!TempProgramDir::serverRun()) {
        addPickup(db, {"A0008", "999", "吴十", 0, "", "F", "F", "10", "0"});
        addPickup(db, {"A0009", "999", "郑一", 0, "2026-02-30", "F", "F", "20", "5"});
    }
}

// The orders go in before start(), because the notice is read straight after it. Passing false
// leaves them out, for the case where there is nothing to announce.
struct PickupRun : MainRun {
    explicit PickupRun(bool orders = true)
    {
        if (orders) fillOrders(p.db());
        EXPECT_TRUE(start());
    }
    // Null while the window is closed, which the tests use to tell whether a click has opened it.
    TQJTX* screen() const { return qobject_cast<TQJTX*>(window.openedScreen(QStringLiteral("取件提醒"))); }
    QPushButton* notice() const { return window.statusNoticeButton(); }
};

// Reads the cells as the grid shows them, so the result follows the filter, the radio buttons and
// the row order.
QStringList listed(TQJTX* w, const char* field)
{
    QStringList out;
    for (int r = 0; r < w->grid()->model()->rowCount(); ++r) out << cellText(w->grid(), r, field);
    return out;
}

TEST(PickupReminder, OverdueAndDueTodayByDaysThenTheOrdersWithoutAPickupDateApart)
{
    PickupRun run;
    press(&run.window, "btnPickup");  // the left bar
    TQJTX* w = run.screen();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("取件提醒"));
    EXPECT_EQ(titles(w->grid()), QStringList({"单号", "客户姓名", "电话", "开单日期", "取件日期", "逾期天数", "总金额", "实收",
                                              "未付", "收款", "备注"}));
    const bool file = !TempProgramDir::serverRun();
    // The longest overdue comes first, so A0006 with 1 day stands before A0003 with 0 in spite of
    // its number. Orders without a usable date follow at the end, with a text in place of the
    // days.
    QStringList ids{"A0001", "A0002", "A0006", "A0003", "A0007"};
    QStringList days{"10", "3", "1", "0", "取件日期未填"};
    if (file) {
        ids << "A0008" << "A0009";
        days << "取件日期未填" << "取件日期未填";
    }
    EXPECT_EQ(listed(w, "ID"), ids);
    EXPECT_EQ(listed(w, "YQTS"), days);
    EXPECT_EQ(cellText(w->grid(), 0, "DH"), QStringLiteral("13800000001"));
    EXPECT_EQ(cellText(w->grid(), 0, "QXRQ"), QDate::currentDate().addDays(-10).toString(Qt::ISODate));
    EXPECT_EQ(listed(w, "SH").mid(0, 2), QStringList({"已付款", "未付款"}));
    // The unpaid amounts are 150 + 30 + 20 = 200; the two extra orders on a file add 10 and 20 - 5
    // = 15, which makes 225.
    EXPECT_EQ(w->grid()->footerText("WF"), file ? QStringLiteral("225.00") : QStringLiteral("200.00"));
    EXPECT_EQ(w->grid()->footerText("ID"), QStringLiteral("合计："));
    EXPECT_TRUE(run.p.prompts.texts().isEmpty());

    // 只看已付款, by mouse; 全部 again by keyboard.
    QTest::mouseClick(w->paidOnly(), Qt::LeftButton);
    // Orders with SH F drop out. A0007 stays, since a missing pickup date has no bearing on
    // payment.
    EXPECT_EQ(listed(w, "ID"), QStringList({"A0001", "A0003", "A0007"}));
    w->allOrders()->setFocus();
    QTest::keyClick(w->allOrders(), Qt::Key_Space);
    EXPECT_TRUE(w->allOrders()->isChecked());
    EXPECT_EQ(listed(w, "ID"), ids);

    // The filter narrows what was read: by name and by telephone.
    typeText(w->filterBox()->edit(), QStringLiteral("李"));
    EXPECT_EQ(listed(w, "ID"), QStringList{"A0002"});
    // The footer is summed over the rows the filter leaves, here 200 - 50.
    EXPECT_EQ(w->grid()->footerText("WF"), QStringLiteral("150.00"));
    w->filterBox()->edit()->clear();
    typeText(w->filterBox()->edit(), QStringLiteral("13800"));
    EXPECT_EQ(listed(w, "ID"), QStringList{"A0001"});

    // The menu brings the same window forward.
    run.window.trigger(QStringLiteral("取件提醒"));
    EXPECT_EQ(run.screen(), w);
}

TEST(PickupReminder, TheStatusBarCountsTheOrdersPastTheirDateAndItsClickOpensTheList)
{
    PickupRun run;
    QPushButton* notice = run.notice();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    // The four are A0001, A0002, A0003 and A0006. The order due today counts although it is 0 days
    // late, while orders without a date do not.
    EXPECT_EQ(run.window.statusNotice(), QStringLiteral("有 4 单超过取件日期未取"));
    EXPECT_EQ(run.window.statusBar(), notice->parentWidget()->window()->findChild<QStatusBar*>());
    EXPECT_EQ(run.screen(), nullptr);
    QTest::mouseClick(notice, Qt::LeftButton);
    ASSERT_NE(run.screen(), nullptr);
    run.screen()->close();
    // Lets the event loop finish what close() may leave pending, so that the lookup finds no
    // window and the key press below has to open a new one.
    QApplication::processEvents();
    EXPECT_EQ(run.screen(), nullptr);
    notice->setFocus();
    QTest::keyClick(notice, Qt::Key_Space);
    EXPECT_NE(run.screen(), nullptr);

    PickupRun none(false);
    EXPECT_FALSE(none.notice()->isVisible());
    EXPECT_EQ(none.window.statusNotice(), QString());
}

TEST(PickupReminder, DoubleClickOpensTheOrderExportAndTablePrintTakeTheRowsShown)
{
    PickupRun run;
    PrintRecorder rec;
    rec.install(run.p.dm());
    run.window.trigger(QStringLiteral("取件提醒"));
    TQJTX* w = run.screen();
    ASSERT_NE(w, nullptr);
    // A000 occurs in each of the order numbers, so the filter is in force but keeps the full list
    // for the export and the print.
    typeText(w->filterBox()->edit(), QStringLiteral("A000"));

    const QString file = run.p.file("pickup.xls");
    run.p.prompts.answerFile(file);
    press(w, "exportButton");
    EXPECT_EQ(proposedName(run.p.prompts), QStringLiteral("取件提醒"));
    const QJsonObject sheet = XlsReader::read(file).value("sheets").toArray().at(0).toObject();
    EXPECT_EQ(XlsReader::cell(sheet, 0, 0).value("value").toString(), QStringLiteral("取件提醒"));
    EXPECT_EQ(XlsReader::cell(sheet, 1, 5).value("value").toString(), QStringLiteral("逾期天数"));
    EXPECT_EQ(XlsReader::cell(sheet, 2, 0).value("value").toString(), QStringLiteral("A0001"));
    EXPECT_EQ(XlsReader::cell(sheet, 2, 5).value("value").toDouble(), 10.0);
    // Taken from the window because the number of orders differs: 5 on a server, 7 on a file.
    EXPECT_EQ(sheet.value("nrows").toInt(), 2 + w->rows().rowCount());

    press(w, "printButton");
    // A single call of kind table: this window prints its grid directly, without trying a template
    // first.
    ASSERT_EQ(rec.calls.size(), 1);
    EXPECT_EQ(rec.calls[0].kind, "table");
    EXPECT_EQ(rec.calls[0].options.title, QStringLiteral("取件提醒"));
    EXPECT_EQ(rec.calls[0].firstColumn.mid(0, 2), QStringList({"A0001", "A0002"}));

    doubleClickRow(w->grid(), 1);
    auto* form = qobject_cast<TXSD*>(run.window.openedScreen(QStringLiteral("销售单")));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->number(), QStringLiteral("A0002"));
    EXPECT_EQ(form->header().customerName, QStringLiteral("李四"));
    EXPECT_EQ(form->lines().rowCount(), 1);
}

// The statements alone: the count equals the rows listed with a real date.
TEST(PickupReminder, TheCountIsTheOrdersListedWithARealDate)
{
    TempProgramDir p;
    fillOrders(p.db());
    const QDate today = QDate::currentDate();
    RowSet r(p.db());
    // Runs the list statement without a window. With false the unpaid orders are included, and the
    // count of 4 below needs them, as A0002 and A0006 have SH F.
    r.openQuery(PickupReminder::statement(p.db(), false), PickupReminder::params(today));
    int dated = 0;
    for (int i = 0; i < r.rowCount(); ++i)
        if (!r.value(i, "YQTS").isNull()) ++dated;
    EXPECT_EQ(dated, 4);
    EXPECT_EQ(PickupReminder::overdueCount(p.db(), today), 4);
    // The day passed in is the reference, not the clock. Four days ago A0001 alone was due, since
    // A0005 is picked up; two days from now A0004 is due as well, which makes five.
    EXPECT_EQ(PickupReminder::overdueCount(p.db(), today.addDays(-4)), 1);
    EXPECT_EQ(PickupReminder::overdueCount(p.db(), today.addDays(2)), 5);
}

}  // namespace
