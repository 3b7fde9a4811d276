/*
 * Drives the sales order form, the two pickers and the customer screen the way a user does, with
 * clicks, keys and typed text, and checks both what is shown and what reaches the database. The
 * picker tests build a picker on its own; the others run the whole main window, where the order
 * form borrows pickers that outlive it. A picker is modal and choose() blocks, so the steps to
 * take inside it are registered with whenOpen() before the call that opens it. Answers to prompts
 * are likewise queued before the action that asks. The last two tests use lists longer than a
 * picker loads at once.
 */
#include "app/screens.h"
#include "core/login_test_support.h"
#include "db/row_set.h"
#include "masterdata/customers_screen.h"
#include "order_test_support.h"
#include "orders/customer_picker.h"
#include "orders/order_windows.h"
#include "orders/product_picker.h"
#include "orders/sales_order_form.h"
#include "shell/main_window.h"
#include "support/key_input.h"
#include "support/recording_desktop_services.h"
#include "support/temp_program_dir.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A complete program for one test: a temporary database, desktop services that record calls, and
// the main window on top of both.
struct MainRun {
    // The window is built from `p` and `desktop`, so both have to stay declared before it; they
    // are then also destroyed after it.
    MainRun() : window(p.dm(), desktop)
    {
        // The login step is replaced so that start() logs in straight away and does not wait for a
        // dialog that nobody in a test would answer.
        window.setLoginStep([this] { return logInDirectly(p.dm(), "sa", "123"); });
        p.dm().settings().writeFlag("xsd", "gdxp", false);
        registerScreens(window);
    }
    TempProgramDir p;
    RecordingDesktopServices desktop;
    TForm1 window;
};

TEST(OrderWindows, PhotoOrderButtonOpensTheOneFormAndOtherScreensShowStoredOrders)
{
    MainRun run;
    const QString number = "2024030900003";
    // The order is written with plain SQL, with no form involved, so what the form shows later
    // must really have been loaded from the database.
    run.p.db().exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, SH, QX) VALUES (?, '999', ?, 'F', 'F')", {number, QStringLiteral("陈一")});
    run.p.db().exec("INSERT INTO bm_cc (BM, CC, DJ) VALUES ('A6', 'x', ?)", {Decimal(6)});
    run.p.db().exec("INSERT INTO xsd_mx (ID, BM, MC, DJ, SL, JE) VALUES (?, 'A6', 'x', ?, 1, ?)", {number, Decimal(6), Decimal(6)});
    ASSERT_TRUE(run.window.start());
    createLongLivedWindows(run.window);
    run.window.show();

    run.window.findChild<QPushButton*>("btnXsd")->click();
    // openedScreen() finds the window by its name. The cast fails if nothing is open or if it is
    // another kind of screen.
    auto* form = qobject_cast<TXSD*>(run.window.openedScreen(OrderWindows::salesOrderEntry()));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("销售单"));
    EXPECT_EQ(form->size(), QSize(708, 465));
    EXPECT_EQ(run.window.mdiArea()->subWindowList().size(), 1);
    EXPECT_FALSE(form->hasOrder());

    // The menu entry brings the same window forward; another screen opens a stored order in it.
    run.window.trigger(QStringLiteral("销售单"));
    EXPECT_EQ(run.window.mdiArea()->subWindowList().size(), 1);
    // Getting the same pointer back shows that the stored order was loaded into the existing form
    // and no second one was created.
    EXPECT_EQ(OpenSalesOrder(run.window, number), form);
    EXPECT_EQ(form->findChild<QLineEdit*>("editId")->text(), number);
    EXPECT_EQ(form->findChild<QLineEdit*>("editCustomerName")->text(), QStringLiteral("陈一"));
    EXPECT_EQ(form->lines().rowCount(), 1);

    // Another screen asking for another order while this one holds an edit: the question first, 取消 keeps it.
    form->findChild<QLineEdit*>("editRemark")->setText(QStringLiteral("加急"));
    // The answer is queued first because the question appears, and is answered, inside the call
    // that follows.
    run.p.prompts.answer(Prompts::Cancel);
    // No order with this number was inserted. Cancel stops the change before the number matters,
    // and the caller still receives the form, with the old order in it.
    EXPECT_EQ(OpenSalesOrder(run.window, "2024030900009"), form);
    EXPECT_EQ(run.p.prompts.texts(), QStringList{QStringLiteral("当前还没有保存，是否现在保存？")});
    EXPECT_EQ(form->findChild<QLineEdit*>("editId")->text(), number);
    EXPECT_EQ(form->findChild<QLineEdit*>("editRemark")->text(), QStringLiteral("加急"));
    // Takes the edit back, since the stored order has no remark, before the form is closed further
    // down.
    form->findChild<QLineEdit*>("editRemark")->clear();

    // The form uses the main window's pickers, which live on after it closes.
    EXPECT_EQ(form->customerPicker(), OrderWindows::customerPicker(run.window));
    EXPECT_EQ(form->productPicker(), OrderWindows::productPicker(run.window));
    EXPECT_FALSE(OrderWindows::customerPicker(run.window)->isVisible());
    // A QPointer becomes null when its object is destroyed, so the check after closing the form
    // tells whether the picker survived; a plain pointer would just dangle.
    QPointer<Tsp> products = OrderWindows::productPicker(run.window);
    run.p.prompts.answer(Prompts::No);  // a loaded order asks before closing
    form->findChild<QPushButton*>("btnExit")->click();
    // Deferred deletes wait for an event loop, which the test does not run at this point.
    // Delivering them by hand makes the closed form really go away before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(run.window.openedScreen(OrderWindows::salesOrderEntry()));
    EXPECT_TRUE(products);

    // Ctrl + keypad 0 in the product picker starts the screen saver.
    QTest::keyClick(products.data(), Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier);
    // The recording services count the request, so the test can check it without a screen saver
    // starting.
    EXPECT_EQ(run.desktop.screenSavers, 1);
}

// Database for the tests that build a picker without the main window: two products and two
// customers. A customer with the code 999 is already there, which is why the tests count three.
class PickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString add = "INSERT INTO bm_cc (BM, CC, JJ, DJ, SJ1, SJ2, SJ3, SJ4, SJ5, BZ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
        // SJ3 has three decimals so that the picker's display can be checked for rounding: 3.456
        // must appear as 3.46.
        p.db().exec(add, {"A6", QStringLiteral("6寸相片"), Decimal(1), Decimal(6), Decimal(5), Decimal(4), Decimal::of("3.456"),
                          Decimal(3), Decimal(2), QStringLiteral("常用")});
        p.db().exec(add, {"B8", QStringLiteral("8寸相框"), Decimal(9), Decimal(48), Decimal(40), Decimal(38), Decimal(36),
                          Decimal(34), Decimal(30), Value()});
        p.db().exec("INSERT INTO bm_kh (BM, MC, JG) VALUES ('0041', ?, ?), ('0007', ?, '')",
                    {QStringLiteral("张三"), QStringLiteral("售价二"), QStringLiteral("李四")});
    }
    TempProgramDir p;
};

TEST_F(PickerTest, ProductPickerShowsThePriceOfTheOrdersLevelOnly)
{
    Tsp picker(p.dm());
    // The third column, where there is one, is the price column of the level asked for. Level 7
    // does not exist: all price columns stay hidden, and the null price skips the checks on that
    // column.
    struct { const char* level; QStringList columns; const char* price; } cases[] = {
        {"3", {"BM", "CC", "SJ3", "BZ"}, "3.46"},
        {"0", {"BM", "CC", "DJ", "BZ"}, "6.00"},
        {"7", {"BM", "CC", "BZ"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // Has to come before choose(), which returns once the dialog is closed. The step runs from
        // a timer inside the dialog's own event loop, so capturing local variables by reference is
        // fine: they are still alive then.
        whenOpen<Tsp>([&](Tsp* shown) {
            DataGrid* g = shown->grid();
            QStringList columns;
            for (int i = 0; i < g->model()->columnCount(); ++i)
                if (!g->isColumnHidden(g->fieldAt(i))) columns << g->fieldAt(i);
            EXPECT_EQ(columns, c.columns);
            if (c.price) {
                const int col = g->columnOf(c.columns[2]);
                EXPECT_EQ(g->model()->headerData(col, Qt::Horizontal).toString(),
                          c.columns[2] == "DJ" ? QStringLiteral("原价") : QStringLiteral("售价三"));
                EXPECT_EQ(g->model()->data(g->model()->index(0, col)).toString(), c.price);
            }
            EXPECT_EQ(g->model()->headerData(g->columnOf("CC"), Qt::Horizontal).toString(), QStringLiteral("名称、尺寸"));
            shown->reject();
        });
        // A rejected dialog gives an empty result, which callers can tell apart from a chosen
        // code.
        EXPECT_FALSE(picker.choose(QString::fromLatin1(c.level)));
    }

    // The filter stays from the last use; a double-click chooses.
    picker.filterBox()->setText(QStringLiteral("相框"));
    // The filter was set before the dialog opened and must still apply, leaving B8 as the one row.
    whenOpen<Tsp>([](Tsp* shown) {
        EXPECT_EQ(shown->products().rowCount(), 1);
        doubleClickRow(shown->grid(), "BM", "B8");
    });
    // With value_or a failed choice shows up as a failed comparison; reading an empty optional
    // directly would be undefined behaviour.
    EXPECT_EQ(picker.choose("1").value_or(QString()), "B8");
    EXPECT_EQ(picker.filterBox()->text(), QStringLiteral("相框"));
}

TEST_F(PickerTest, CustomerPickerColumnsButtonsAndFilter)
{
    Txzkh picker(p.dm());
    EXPECT_EQ(picker.size(), QSize(708, 465));
    whenOpen<Txzkh>([](Txzkh* shown) {
        DataGrid* g = shown->grid();
        EXPECT_EQ(shownColumns(g), QStringList({QStringLiteral("BM:编码"), QStringLiteral("MC:名称"), QStringLiteral("DW:单位名称"),
                                                QStringLiteral("JG:适用价格"), QStringLiteral("BZ:备注")}));
        // These fields are loaded but hidden. columnOf() must find them, otherwise the hidden
        // check would say nothing about a column that is missing altogether.
        for (const char* hidden : {"DH", "DZ", "SR", "SRBZ"}) {
            EXPECT_GE(g->columnOf(hidden), 0) << hidden;  // present, not shown
            EXPECT_TRUE(g->isColumnHidden(hidden)) << hidden;
        }
        EXPECT_EQ(g->pickList("JG"), QStringList({QStringLiteral("原价"), QStringLiteral("售价一"), QStringLiteral("售价二"),
                                                 QStringLiteral("售价三"), QStringLiteral("售价四"), QStringLiteral("售价五")}));
        EXPECT_EQ(shown->findChild<QPushButton*>("saveButton")->text(), QStringLiteral("保存[&S]"));
        EXPECT_EQ(shown->findChild<QPushButton*>("exitButton")->text(), QStringLiteral("退出[&E]"));
        for (const char* nav : {"navFirst", "navPrior", "navNext", "navLast", "navInsert", "navDelete"})
            EXPECT_TRUE(shown->findChild<QWidget*>(nav)->isVisible()) << nav;
        // The filter matches code or name, literally.
        shown->filterBox()->setText(QStringLiteral("张"));
        // The text may match either the name or the code: 张 finds 张三 by name, and 04 finds 0041 by
        // code.
        EXPECT_EQ(shown->customers().rowCount(), 1);
        shown->filterBox()->setText("04");
        EXPECT_EQ(shown->customers().rowCount(), 1);
        shown->filterBox()->setText("0_");
        // In an SQL LIKE pattern the underscore stands for any character, and 0_ would then match
        // 0007 and 0041. No rows means it was taken as an ordinary character.
        EXPECT_EQ(shown->customers().rowCount(), 0);
        shown->filterBox()->clear();
        EXPECT_EQ(shown->customers().rowCount(), 3);
        shown->reject();
    });
    EXPECT_FALSE(picker.choose());
}

// Walks through one session in the picker: two customers are added and saved, a third fails on its
// code, and a stored customer is chosen all the same.
TEST_F(PickerTest, CustomerPickerProposesCodesAndSavesHeldChanges)
{
    Txzkh picker(p.dm());
    whenOpen<Txzkh>([this](Txzkh* shown) {
        RowSet& rows = shown->customers();
        EXPECT_EQ(rows.rowCount(), 3);
        EXPECT_EQ(rows.value(0, "BM").toText(), "0007");  // sorted by code, the walk-in customer included
        EXPECT_FALSE(shown->changed());
        shown->appendCustomer();
        // The walk-in customer 999 does not count here, although it is greater as a number and
        // sorts last as text: the proposal follows 0041.
        EXPECT_EQ(rows.fieldValue("BM").toText(), "0042");  // after the greatest stored code
        rows.setValue("MC", QStringLiteral("王五"));
        shown->appendCustomer();
        EXPECT_EQ(rows.fieldValue("BM").toText(), "0043");  // and after the one added here
        rows.setValue("MC", QStringLiteral("赵六"));
        EXPECT_TRUE(shown->changed());
        EXPECT_TRUE(shown->save());
        EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("保存成功！")});
        EXPECT_EQ(p.prompts.last()->title, Prompts::applicationTitle());
        EXPECT_EQ(p.prompts.last()->icon, Prompts::NoIcon);

        // A duplicate code: rolled back, a warning, the change kept for correcting.
        p.prompts.clear();
        shown->appendCustomer();
        // Overwrites the proposed code with one that is already taken, to make the save fail.
        rows.setValue("BM", "0041");
        rows.setValue("MC", QStringLiteral("重复"));
        EXPECT_FALSE(shown->save());
        EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("编码存在重复无法保存，请删除重复后重试")});
        EXPECT_TRUE(rows.hasPendingChanges());
        // Two rows now hold 0041. The helper clicks the first, which is the stored one, so the
        // result below must be 张三 and not the unsaved 重复.
        doubleClickRow(shown->grid(), "BM", "0041");
    });
    const auto chosen = picker.choose();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->code, "0041");
    EXPECT_EQ(chosen->name, QStringLiteral("张三"));
    EXPECT_EQ(chosen->priceName, QStringLiteral("售价二"));
    // Three customers at the start plus the two saved ones; the duplicate left nothing behind.
    EXPECT_EQ(p.db().scalar("SELECT count(*) FROM bm_kh").toInteger(), 5);

    // Shown again: the unsaved row is gone, the filter empty.
    picker.filterBox()->setText("00");
    whenOpen<Txzkh>([](Txzkh* shown) {
        // Unlike the product picker, this one starts with an empty filter every time it is shown,
        // even if text was put there beforehand.
        EXPECT_EQ(shown->filterBox()->text(), QString());
        EXPECT_EQ(shown->customers().rowCount(), 5);
        EXPECT_FALSE(shown->changed());
        shown->reject();
    });
    EXPECT_FALSE(picker.choose());
}


// Answering No means that changes may be dropped, but the close can still be refused afterwards.
// Both screens must therefore hold on to their changes until the main window really closes.
TEST(OrderWindows, NoOnClosingTheMainWindowDropsChangesOnlyWhenItReallyCloses)
{
    MainRun run;
    run.p.db().exec("INSERT INTO bm_cc (BM, CC, DJ) VALUES ('A6', 'x', ?)", {Decimal(6)});
    int exitSteps = 0;
    bool exitAgrees = false;
    // Counts its calls and answers with the current value of `exitAgrees`. Both are captured by
    // reference, so the test can change its mind between two closes.
    run.window.setExitStep([&] { return ++exitSteps, exitAgrees; });
    ASSERT_TRUE(run.window.start());
    createLongLivedWindows(run.window);
    run.window.show();

    run.window.findChild<QPushButton*>("btnXsd")->click();
    auto* form = qobject_cast<TXSD*>(run.window.openedScreen(OrderWindows::salesOrderEntry()));
    ASSERT_TRUE(form);
    form->newOrder();
    // Puts a line for A6 into the new order, which gives the order form an unsaved change of its
    // own.
    form->setChosenProduct("A6");
    auto* customers = run.window.openScreenAs<TBM_KH>(QStringLiteral("客户资料"));
    ASSERT_TRUE(customers);
    customers->rows().append();
    customers->rows().setValue("BM", "0009");
    customers->rows().setValue("MC", QStringLiteral("新客户"));
    customers->rows().post();
    // True while neither screen has lost anything: the new customer is there exactly once and
    // still counts as changed, and the order has its single line and its edits.
    auto held = [&] {
        int found = 0;
        for (int r = 0; r < customers->rows().rowCount(); ++r) found += customers->rows().value(r, "BM").toText() == "0009";
        return found == 1 && customers->isChanged() && form->lines().rowCount() == 1 && form->document().hasEdits();
    };
    ASSERT_TRUE(held());

    // 否 to both questions, then the exit step refuses: both screens keep everything.
    const QString question = QStringLiteral("当前还没有保存，是否现在保存？");
    run.p.prompts.clear();
    // One answer for each of the two screens with changes.
    run.p.prompts.answer(Prompts::No);
    run.p.prompts.answer(Prompts::No);
    EXPECT_FALSE(run.window.close());
    EXPECT_EQ(run.p.prompts.texts(), QStringList({question, question}));
    // The exit step is asked once, after both questions. Its refusal is what makes close() return
    // false.
    EXPECT_EQ(exitSteps, 1);
    EXPECT_TRUE(held());

    // The next close asks again; now the window closes and nothing was written.
    exitAgrees = true;
    run.p.prompts.clear();
    run.p.prompts.answer(Prompts::No);
    run.p.prompts.answer(Prompts::No);
    // The same two questions come again because the first answers did not mark the changes as
    // dealt with.
    EXPECT_TRUE(run.window.close());
    EXPECT_EQ(run.p.prompts.texts(), QStringList({question, question}));
    EXPECT_EQ(run.p.db().scalar("SELECT count(*) FROM bm_kh WHERE BM = '0009'").toInteger(), 0);
    EXPECT_EQ(run.p.db().scalar("SELECT count(*) FROM xsd_zb").toInteger(), 0);
}


// Waits until the picker is the active window (the window system gives it the focus when shown).
void waitActive(QWidget* w)
{
    // Activation arrives from the window system as an event, so it has to be waited for with
    // events being processed. Checking the focus right after the dialog opens could be too early.
    EXPECT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }));
}

// Codes of the rows a row set shows, in order.
QStringList codesShown(const RowSet& rows)
{
    // Lists just the rows loaded so far, which lets the tests below see how much a picker has read
    // as well as its order.
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r) out << rows.value(r, "BM").toText();
    return out;
}

// A studio with more customers than the picker reads at a time, reached from the order form's
// "..." inside the main window: rows are read as the filter and the scrolling need them, and
// filter, proposal, editing, double click and the keys work on them as on a list read whole.
TEST(CustomerPickerOnDemand, InsideTheMainWindowByKeyboardAndMouse)
{
    MainRun run;
    // Being static and constexpr, it can be used in the lambdas below without being captured.
    static constexpr int kCustomers = 650;
    QStringList names;
    {
        // One transaction around all inserts spares a commit for each of the 650 customers. It is
        // committed before the window starts.
        Transaction tx(run.p.db());
        for (int i = 1; i <= kCustomers; ++i) {
            names << QStringLiteral("客户%1").arg(i);
            // Codes are padded to four digits so that sorting them as text gives numerical order.
            // The customer with number i has its name at names[i - 1].
            run.p.db().exec("INSERT INTO bm_kh (BM, MC, JG) VALUES (?, ?, ?)",
                            {QString::number(i).rightJustified(4, '0'), names.last(), QStringLiteral("售价二")});
        }
        tx.commit();
    }
    ASSERT_TRUE(run.window.start());
    createLongLivedWindows(run.window);
    run.window.show();
    Txzkh* picker = OrderWindows::customerPicker(run.window);
    EXPECT_FALSE(picker->customers().isOpen());  // nothing read at login

    run.window.findChild<QPushButton*>("btnXsd")->click();
    auto* form = qobject_cast<TXSD*>(run.window.openedScreen(OrderWindows::salesOrderEntry()));
    ASSERT_TRUE(form);
    form->findChild<QPushButton*>("btnNew")->click();
    auto* pick = form->findChild<QToolButton*>("btnCustomer");
    auto* code = form->findChild<QLineEdit*>("editCustomerCode");
    auto* name = form->findChild<QLineEdit*>("editCustomerName");

    // Shown: the first customers in code order, the focus in "过滤："; a code past them is found by
    // typing it; Down goes into the list and Enter chooses as a double click does.
    whenOpen<Txzkh>([](Txzkh* shown) {
        RowSet& rows = shown->customers();
        waitActive(shown);
        EXPECT_EQ(QApplication::focusWidget(), shown->filterBox());
        // Fewer rows than customers shows that the list was opened with a first portion.
        EXPECT_LT(rows.rowCount(), kCustomers);
        EXPECT_EQ(codesShown(rows).mid(0, 3), QStringList({"0001", "0002", "0003"}));
        typeText(shown->filterBox(), "0600");
        // The customer may lie beyond the loaded portion, so the filter has to search the database
        // and not just the rows already read.
        EXPECT_EQ(codesShown(rows), QStringList{"0600"});
        QTest::keyClick(shown->filterBox(), Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), shown->grid()->view());
        QTest::keyClick(shown->grid()->view(), Qt::Key_Return);
    });
    // The click returns after the modal picker has closed, so the choice can be checked on the
    // next lines.
    pick->click();
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(code->text(), "0600");
    EXPECT_EQ(name->text(), QStringLiteral("客户600"));

    // Esc closes without choosing, from the filter and from the list; Enter in the filter chooses.
    for (const bool fromList : {false, true}) {
        // The flag is captured by value; each round sends Esc to another widget.
        whenOpen<Txzkh>([fromList](Txzkh* shown) {
            waitActive(shown);
            typeText(shown->filterBox(), "0007");
            QWidget* target = shown->filterBox();
            if (fromList) {
                // Up moves the focus into the list just as Down did above.
                QTest::keyClick(shown->filterBox(), Qt::Key_Up);
                target = shown->grid()->view();
            }
            EXPECT_EQ(QApplication::focusWidget(), target);
            QTest::keyClick(target, Qt::Key_Escape);
            EXPECT_FALSE(shown->isVisible());
        });
        pick->click();
        // Although the filter had 0007 on show, leaving with Esc must keep the customer chosen
        // earlier.
        EXPECT_EQ(code->text(), "0600");
    }
    whenOpen<Txzkh>([](Txzkh* shown) {
        typeText(shown->filterBox(), QStringLiteral("客户12"));
        QTest::keyClick(shown->filterBox(), Qt::Key_Return);
    });
    pick->click();
    // The filter matches 客户12 and also 客户120 to 客户129; Enter takes the first of them in code
    // order.
    EXPECT_EQ(code->text(), "0012");

    // Adds not yet saved count on from the greatest stored code, though it was never read; a filter
    // reads what it matches and keeps every held change; the list scrolls on to the last customer.
    whenOpen<Txzkh>([&](Txzkh* shown) {
        RowSet& rows = shown->customers();
        shown->appendCustomer();
        // 0650 is the greatest four-digit code in the table, so the proposal must come from the
        // database: the loaded rows alone would lead to a code already in use.
        EXPECT_EQ(rows.fieldValue("BM").toText(), "0651");
        rows.setValue("MC", QStringLiteral("新客甲"));
        shown->appendCustomer();
        EXPECT_EQ(rows.fieldValue("BM").toText(), "0652");
        rows.setValue("MC", QStringLiteral("新客乙"));

        typeText(shown->filterBox(), QStringLiteral("客户6"));
        QStringList expected;
        // The names that match are number 6, 60 to 69 and 600 to 650, 62 in all. The two unsaved
        // customers do not match and must disappear from view without being lost.
        for (int i = 0; i < kCustomers; ++i)
            if (names[i].contains(QStringLiteral("客户6"))) expected << QString::number(i + 1).rightJustified(4, '0');
        EXPECT_EQ(codesShown(rows), expected);
        // The rows shown are the same as `expected`, so a position in that list is also the row
        // number.
        rows.setCurrentRow(int(expected.indexOf("0640")));
        rows.setValue("MC", QStringLiteral("改名六四零"));
        shown->filterBox()->setText(QStringLiteral("改名"));
        // The new name exists only as an unsaved edit and the database still has the old one, so
        // the filter must look at held changes too.
        EXPECT_EQ(codesShown(rows), QStringList{"0640"});
        shown->filterBox()->setText("%");  // literal, not a pattern
        EXPECT_EQ(rows.rowCount(), 0);
        shown->filterBox()->clear();
        EXPECT_EQ(rows.value(rows.rowCount() - 1, "BM").toText(), "0652");  // new rows stay last

        QScrollBar* bar = shown->grid()->view()->verticalScrollBar();
        EXPECT_LT(rows.rowCount(), kCustomers);
        // By the scroll bar (as the mouse wheel does) and by the keyboard in the list.
        QTest::keyClick(bar, Qt::Key_End);
        // A single jump to the end of the scroll bar loads more at most and must not pull in the
        // whole table.
        EXPECT_LT(rows.rowCount(), kCustomers);
        // Two page steps, then Ctrl+End until everything is loaded. The three extra rows are 999
        // and the two unsaved customers. The limit of 20 rounds makes a list that stops growing
        // fail the size check below and not hang the test.
        for (int i = 0; i < 20 && rows.rowCount() < kCustomers + 3; ++i)
            QTest::keyClick(shown->grid()->view(), i < 2 ? Qt::Key_PageDown : Qt::Key_End, i < 2 ? Qt::NoModifier : Qt::ControlModifier);
        QStringList all = codesShown(rows);
        EXPECT_EQ(all.size(), kCustomers + 3);
        // 999 is a stored row and sorts after 0650 as text; the unsaved rows follow behind the
        // stored ones.
        EXPECT_EQ(all.mid(all.size() - 3), QStringList({"999", "0651", "0652"}));
        all = all.mid(0, kCustomers);
        // Sorting a copy and comparing shows that the portions joined up in code order.
        QStringList sorted = all;
        sorted.sort();
        EXPECT_EQ(all, sorted);
        EXPECT_EQ(all.last(), "0650");
        // The edit made under a filter must survive both the change of filter and the reading of
        // further rows.
        EXPECT_EQ(rows.value(int(all.indexOf("0640")), "MC").toText(), QStringLiteral("改名六四零"));

        shown->findChild<QPushButton*>("saveButton")->click();
        EXPECT_EQ(run.p.prompts.texts().value(0), QStringLiteral("保存成功！"));
        doubleClickRow(shown->grid(), "BM", "0640");
    });
    pick->click();
    EXPECT_EQ(code->text(), "0640");
    EXPECT_EQ(name->text(), QStringLiteral("改名六四零"));
    // Read back from the database, because the picker's own rows would show the new names even if
    // nothing had been saved.
    Query stored = run.p.db().query("SELECT BM, MC FROM bm_kh WHERE BM IN ('0640', '0651', '0652') ORDER BY BM");
    QStringList back;
    while (stored.next()) back << stored.text(0) + ':' + stored.text(1);
    EXPECT_EQ(back, QStringList({QStringLiteral("0640:改名六四零"), QStringLiteral("0651:新客甲"), QStringLiteral("0652:新客乙")}));
}

// The product picker reached from a line's "..." inside the main window reads its products as needed
// and works from the keyboard: Enter chooses, Esc closes without choosing, the filter stays.
TEST(ProductPickerOnDemand, InsideTheMainWindowByKeyboard)
{
    MainRun run;
    static constexpr int kProducts = 450;
    {
        Transaction tx(run.p.db());
        // Each price equals the product's number, so the price on an order line reveals which
        // product was taken.
        for (int i = 1; i <= kProducts; ++i)
            run.p.db().exec("INSERT INTO bm_cc (BM, CC, DJ) VALUES (?, ?, ?)",
                            {QStringLiteral("P%1").arg(i, 4, 10, QChar('0')), QStringLiteral("相片%1").arg(i), Decimal(i)});
        tx.commit();
    }
    ASSERT_TRUE(run.window.start());
    createLongLivedWindows(run.window);
    run.window.show();
    run.window.findChild<QPushButton*>("btnXsd")->click();
    auto* form = qobject_cast<TXSD*>(run.window.openedScreen(OrderWindows::salesOrderEntry()));
    ASSERT_TRUE(form);
    form->findChild<QPushButton*>("btnNew")->click();
    form->findChild<QToolButton*>("btnAddLine")->click();
    // Clicks the "..." button in the code cell of the first line. An empty rectangle would mean
    // the cell offers no button, and the click would go nowhere.
    auto pickForFirstLine = [form] {
        const QRect button = form->grid()->ellipsisRect(0, "BM");
        ASSERT_FALSE(button.isEmpty());
        // Item views receive mouse events on their viewport, and the rectangle is used as a
        // position within it.
        QTest::mouseClick(form->grid()->view()->viewport(), Qt::LeftButton, {}, button.center());
    };

    whenOpen<Tsp>([](Tsp* shown) {
        waitActive(shown);
        EXPECT_EQ(QApplication::focusWidget(), shown->filterBox());
        EXPECT_LT(shown->products().rowCount(), kProducts);
        typeText(shown->filterBox(), "P0420");
        EXPECT_EQ(codesShown(shown->products()), QStringList{"P0420"});
        QTest::keyClick(shown->filterBox(), Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), shown->grid()->view());
        // Here the Enter key of the keypad is used, which Qt reports as a different key from
        // Return; both have to choose.
        QTest::keyClick(shown->grid()->view(), Qt::Key_Enter, Qt::KeypadModifier);
    });
    pickForFirstLine();
    EXPECT_EQ(form->lines().value(0, "BM").toText(), "P0420");
    // Choosing a product fills in its price as well as its code.
    EXPECT_EQ(form->lines().value(0, "DJ").toDecimal(), Decimal(420));

    whenOpen<Tsp>([](Tsp* shown) {
        waitActive(shown);
        // The filter text is still there from the last use, unlike in the customer picker.
        EXPECT_EQ(shown->filterBox()->text(), "P0420");
        QTest::keyClick(shown->filterBox(), Qt::Key_Escape);
        EXPECT_FALSE(shown->isVisible());
    });
    pickForFirstLine();
    // Esc leaves the line with the product it already had.
    EXPECT_EQ(form->lines().value(0, "BM").toText(), "P0420");

    whenOpen<Tsp>([](Tsp* shown) {
        waitActive(shown);
        shown->filterBox()->clear();
        QTest::keyClick(shown->filterBox(), Qt::Key_Down);
        // Every Ctrl+End can load a further portion. The limit of ten rounds turns a list that
        // stops growing into a failed check.
        for (int i = 0; i < 10 && shown->products().rowCount() < kProducts; ++i)
            QTest::keyClick(shown->grid()->view(), Qt::Key_End, Qt::ControlModifier);
        const QStringList codes = codesShown(shown->products());
        EXPECT_EQ(codes.size(), kProducts);
        EXPECT_EQ(codes.last(), "P0450");
        // The last jump must also have moved the current row to the end, since Return chooses the
        // current row.
        EXPECT_EQ(shown->products().currentRow(), kProducts - 1);
        QTest::keyClick(shown->grid()->view(), Qt::Key_Return);
    });
    pickForFirstLine();
    EXPECT_EQ(form->lines().value(0, "BM").toText(), "P0450");
}

}  // namespace
