// 历史记录: a customer's orders over all years, from 客户信息 and from the customer picker of the
// order form, by button and by Ctrl+H; a double click opens the order.
#include "masterdata/customers_screen.h"
#include "orders/customer_history.h"
#include "orders/customer_history_dialog.h"
#include "orders/customer_picker.h"
#include "orders/order_test_support.h"
#include "orders/order_windows.h"
#include "orders/sales_order_form.h"
#include "vouchers_reports/query_test_support.h"

#include <QPushButton>
#include <QToolButton>

namespace {

// One order header as text. The unpaid amount has no field because fillHistory derives it as due
// minus received; paid and pickedUp are the T/F flags stored in SH and QX.
struct HistoryOrder {
    const char* id;
    const char* customer;
    const char* date;
    const char* due;
    const char* received;
    const char* paid;
    const char* pickedUp;
};

// 张三: four orders over ten years, two of them on one day; 李四 none; walk-in orders beside them.
void fillHistory(Database& db)
{
    db.exec("INSERT INTO bm_kh (BM, MC, JG) VALUES ('0001', '张三', '原价'), ('0002', '李四', '原价')");
    // The two orders of 2021-07-10 are listed with the higher number first, so the ascending order
    // that expectZhangSan() sees cannot come from the order of insertion.
    const HistoryOrder orders[] = {
        {"2016030100001", "0001", "2016-03-01", "120", "120", "T", "T"},
        {"2021071000002", "0001", "2021-07-10", "300.5", "300.5", "T", "T"},
        {"2021071000001", "0001", "2021-07-10", "80", "50", "T", "F"},
        {"2026010500001", "0001", "2026-01-05", "200", "0", "F", "F"},
        {"2026010500002", "999", "2026-01-05", "99", "99", "T", "T"},
    };
    for (const HistoryOrder& o : orders) {
        const Decimal due = Decimal::of(o.due), received = Decimal::of(o.received);
        // KHMC is 张三 on the walk-in order too. Only KHBM tells it apart, so a history selected by
        // name would show a fifth row and add 99 to the totals.
        db.exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, YG, RQ, SJ, QXRQ, SL, ZCB, ZJE, SS, WF, ML, SH, QX, BZ) "
                "VALUES (?, ?, '张三', '管理员', ?, '10:00:00', ?, 1, 0, ?, ?, ?, ?, ?, ?, '')",
                {o.id, o.customer, QDate::fromString(o.date, Qt::ISODate), QDate::fromString(o.date, Qt::ISODate),
                 due, received, due - received, due, o.paid, o.pickedUp});
        addLine(db, o.id, "A01", "8寸", o.due, "1");
    }
}

struct HistoryRun : MainRun {
    // The orders are stored before start(), so the main window comes up on a database that already
    // has them.
    HistoryRun()
    {
        fillHistory(p.db());
        EXPECT_TRUE(start());
    }
    // Null while no order form is open, which the tests use as proof that closing the history
    // opened nothing.
    TXSD* orderForm() const { return qobject_cast<TXSD*>(window.openedScreen(OrderWindows::salesOrderEntry())); }
};

// Reads the text the grid displays, not the stored value, so amounts carry two decimals and the
// T/F flags appear as words.
QStringList column(TKHLS* d, const char* field)
{
    QStringList out;
    for (int r = 0; r < d->grid()->model()->rowCount(); ++r) out << cellText(d->grid(), r, field);
    return out;
}

// Shared by both ways into the dialog, so the customers screen and the picker must show the same
// list, totals and visit figures.
void expectZhangSan(TKHLS* d)
{
    EXPECT_EQ(d->windowTitle(), QStringLiteral("客户历史记录"));
    EXPECT_EQ(d->findChild<QLabel*>("customerLabel")->text(), QStringLiteral("客户：0001  张三"));
    EXPECT_EQ(titles(d->grid()), QStringList({"单号", "开单日期", "应收", "实收", "未付", "收款", "取相"}));
    EXPECT_EQ(column(d, "ID"), QStringList({"2016030100001", "2021071000001", "2021071000002", "2026010500001"}));
    EXPECT_EQ(column(d, "ZJE"), QStringList({"120.00", "80.00", "300.50", "200.00"}));
    EXPECT_EQ(column(d, "SH"), QStringList({"已收款", "已收款", "已收款", "未收款"}));
    EXPECT_EQ(column(d, "QX"), QStringList({"已取相", "未取相", "已取相", "未取相"}));
    // Due is 120 + 80 + 300.50 + 200 = 700.50 and received is 120 + 50 + 300.50 + 0 = 470.50,
    // which leaves 30 + 200 = 230.00 unpaid.
    EXPECT_EQ(d->grid()->footerText("ZJE"), QStringLiteral("700.50"));
    EXPECT_EQ(d->grid()->footerText("SS"), QStringLiteral("470.50"));
    EXPECT_EQ(d->grid()->footerText("WF"), QStringLiteral("230.00"));
    EXPECT_EQ(d->firstVisitBox()->text(), QStringLiteral("2016-03-01"));
    EXPECT_EQ(d->lastVisitBox()->text(), QStringLiteral("2026-01-05"));
    // Four orders but three visits, because the two orders of 2021-07-10 fall on one day.
    EXPECT_EQ(d->visitsBox()->text(), QStringLiteral("3"));
    EXPECT_EQ(d->ordersBox()->text(), QStringLiteral("4"));
    EXPECT_EQ(labelled<QLineEdit>(d, QStringLiteral("来店次数：")), d->visitsBox());
}

TEST(CustomerHistory, FromTheCustomersScreenByButtonAndCtrlHADoubleClickOpensTheOrder)
{
    HistoryRun run;
    run.window.trigger(QStringLiteral("客户资料"));
    auto* screen = qobject_cast<TBM_KH*>(run.window.openedScreen(QStringLiteral("客户资料")));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(buttonText(screen, "historyButton"), QStringLiteral("历史记录"));
    screen->grid()->setCurrentCell(0, "MC");

    // Ctrl+H in the grid; Esc leaves without opening anything.
    bool seen = false;
    // Registered before the key press because seen is checked right after it: the handler has to
    // run, and close the dialog, while the key press is still being processed.
    whenOpen<TKHLS>([&](TKHLS* d) {
        seen = true;
        expectZhangSan(d);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QTest::keyClick(screen->grid()->view(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(seen);
    EXPECT_EQ(run.orderForm(), nullptr);

    // The button; a double click on the third order opens it in the order form.
    whenOpen<TKHLS>([](TKHLS* d) { doubleClickRow(d->grid(), QStringLiteral("ID"), QStringLiteral("2021071000002")); });
    // The handler registered above picks the row by its number, so it does not depend on the row's
    // position in the list.
    press(screen, "historyButton");
    TXSD* form = run.orderForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->number(), QStringLiteral("2021071000002"));
    // fillHistory gives each order exactly one line, so a single row shows that the lines were
    // loaded along with the header.
    EXPECT_EQ(form->lines().rowCount(), 1);

    // A customer without orders: an empty list and no visits; Enter on no row does nothing.
    run.window.trigger(QStringLiteral("客户资料"));
    // Row 1 is 0002, 李四, who is stored without any order.
    screen->grid()->setCurrentCell(1, "MC");
    // With no rows the footer still shows a sum of 0.00 and the visits box 0, while the first
    // visit stays blank because there is no date to show.
    whenOpen<TKHLS>([](TKHLS* d) {
        EXPECT_EQ(d->findChild<QLabel*>("customerLabel")->text(), QStringLiteral("客户：0002  李四"));
        EXPECT_EQ(d->grid()->model()->rowCount(), 0);
        EXPECT_EQ(d->visitsBox()->text(), QStringLiteral("0"));
        EXPECT_EQ(d->firstVisitBox()->text(), QString());
        EXPECT_EQ(d->grid()->footerText("ZJE"), QStringLiteral("0.00"));
        press(d, "exitButton");
    });
    press(screen, "historyButton");
    EXPECT_TRUE(run.p.prompts.texts().isEmpty());
}

TEST(CustomerHistory, FromTheCustomerPickerTheChosenOrderIsOpenedAfterThePickerClosed)
{
    HistoryRun run;
    press(&run.window, "btnXsd");
    TXSD* form = run.orderForm();
    ASSERT_NE(form, nullptr);
    // The picker is opened from a new order, so the number checked at the end can only come from
    // the order chosen in the history.
    form->findChild<QPushButton*>("btnNew")->click();
    bool seen = false;
    // The handlers are nested because the history opens on top of the picker: the inner one is
    // registered while the picker is up, just before Ctrl+H is sent.
    whenOpen<Txzkh>([&](Txzkh* picker) {
        // Keyboard focus in Qt follows the active window, so typing waits until the picker has
        // become active.
        EXPECT_TRUE(QTest::qWaitFor([picker] { return QApplication::activeWindow() == picker; }));
        // The filter leaves one customer, which makes row 0 certain to be 0001.
        typeText(picker->filterBox(), QStringLiteral("0001"));
        ASSERT_EQ(picker->customers().rowCount(), 1);
        picker->grid()->setCurrentCell(0, "MC");
        whenOpen<TKHLS>([&](TKHLS* d) {
            seen = true;
            expectZhangSan(d);
            // Enter on the current row opens it, as a double click does.
            d->grid()->setCurrentCell(3, "ID");
            // The key has to reach the view that holds the current row; row 3 is the newest order,
            // 2026010500001.
            d->grid()->view()->setFocus();
            QTest::keyClick(d->grid()->view(), Qt::Key_Return);
        });
        QTest::keyClick(picker->grid()->view(), Qt::Key_H, Qt::ControlModifier);
    });
    // Both dialogs open and close within this click, so the checks below see the final state:
    // picker hidden, order loaded.
    QTest::mouseClick(form->findChild<QToolButton*>("btnCustomer"), Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(OrderWindows::customerPicker(run.window)->isVisible());
    EXPECT_EQ(form->number(), QStringLiteral("2026010500001"));
    EXPECT_EQ(form->header().customerCode, QStringLiteral("0001"));
}

TEST(CustomerHistory, TheWalkInCustomerHasNoHistory)
{
    HistoryRun run;
    press(&run.window, "btnXsd");
    TXSD* form = run.orderForm();
    ASSERT_NE(form, nullptr);
    form->findChild<QPushButton*>("btnNew")->click();
    bool seen = false;
    whenOpen<Txzkh>([&](Txzkh* picker) {
        seen = true;
        typeText(picker->filterBox(), QStringLiteral("999"));
        ASSERT_EQ(picker->customers().rowCount(), 1);
        picker->grid()->setCurrentCell(0, "MC");
        // 999 does have an order in the test data, yet the button answers with a message and opens
        // no history.
        press(picker, "historyButton");
        EXPECT_EQ(run.p.prompts.texts(), QStringList{"散客“999”的单据不按客户记录，没有历史记录"});
        EXPECT_TRUE(picker->isVisible());
        // The picker stays open after the message, so the handler closes it itself; otherwise the
        // click that opened it would not return.
        picker->reject();
    });
    QTest::mouseClick(form->findChild<QToolButton*>("btnCustomer"), Qt::LeftButton);
    EXPECT_TRUE(seen);
}

TEST(CustomerHistory, TheSummaryCountsDaysWithAnOrderAsVisits)
{
    TempProgramDir p;
    fillHistory(p.db());
    // No window is involved here: the summary is computed from the rows of the opened query alone,
    // with the customer code as its only parameter.
    RowSet rows(p.db());
    rows.openQuery(CustomerHistory::statement(), {QStringLiteral("0001")});
    const CustomerHistory::Summary s = CustomerHistory::summarize(rows);
    EXPECT_EQ(s.orders, 4);
    EXPECT_EQ(s.visits, 3);
    EXPECT_EQ(s.first, QDate(2016, 3, 1));
    EXPECT_EQ(s.last, QDate(2026, 1, 5));
    // Both the walk-in code and a null code are refused, the first although an order is stored
    // under it.
    EXPECT_FALSE(CustomerHistory::hasHistory(QStringLiteral("999")));
    EXPECT_FALSE(CustomerHistory::hasHistory(QString()));
    EXPECT_TRUE(CustomerHistory::hasHistory(QStringLiteral("0001")));
}

}  // namespace
