#include "app/screens.h"
#include "core/login_test_support.h"
#include "core/main_window.h"
#include "masterdata/customers_screen.h"
#include "db/row_set.h"
#include "order_test_support.h"
#include "orders/customer_picker.h"
#include "orders/order_windows.h"
#include "orders/product_picker.h"
#include "orders/sales_order_form.h"
#include "support/recording_desktop_services.h"
#include "support/temp_program_dir.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct MainRun {
    MainRun() : window(p.dm(), desktop)
    {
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
    run.p.db().exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, SH, QX) VALUES (?, '999', ?, 'F', 'F')", {number, QStringLiteral("陈一")});
    run.p.db().exec("INSERT INTO bm_cc (BM, CC, DJ) VALUES ('A6', 'x', ?)", {Decimal(6)});
    run.p.db().exec("INSERT INTO xsd_mx (ID, BM, MC, DJ, SL, JE) VALUES (?, 'A6', 'x', ?, 1, ?)", {number, Decimal(6), Decimal(6)});
    ASSERT_TRUE(run.window.start());
    createLongLivedWindows(run.window);
    run.window.show();

    run.window.findChild<QPushButton*>("btnXsd")->click();
    auto* form = qobject_cast<TXSD*>(run.window.openedScreen(OrderWindows::salesOrderEntry()));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("销售单"));
    EXPECT_EQ(form->size(), QSize(708, 465));
    EXPECT_EQ(run.window.mdiArea()->subWindowList().size(), 1);
    EXPECT_FALSE(form->hasOrder());

    // The menu entry brings the same window forward; another screen opens a stored order in it.
    run.window.trigger(QStringLiteral("销售单"));
    EXPECT_EQ(run.window.mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(OpenSalesOrder(run.window, number), form);
    EXPECT_EQ(form->findChild<QLineEdit*>("editId")->text(), number);
    EXPECT_EQ(form->findChild<QLineEdit*>("editCustomerName")->text(), QStringLiteral("陈一"));
    EXPECT_EQ(form->lines().rowCount(), 1);

    // Another screen asking for another order while this one holds an edit: the question first, 取消 keeps it.
    form->findChild<QLineEdit*>("editRemark")->setText(QStringLiteral("加急"));
    run.p.prompts.answer(Prompts::Cancel);
    EXPECT_EQ(OpenSalesOrder(run.window, "2024030900009"), form);
    EXPECT_EQ(run.p.prompts.texts(), QStringList{QStringLiteral("当前还没有保存，是否现在保存？")});
    EXPECT_EQ(form->findChild<QLineEdit*>("editId")->text(), number);
    EXPECT_EQ(form->findChild<QLineEdit*>("editRemark")->text(), QStringLiteral("加急"));
    form->findChild<QLineEdit*>("editRemark")->clear();

    // The form uses the main window's pickers, which live on after it closes.
    EXPECT_EQ(form->customerPicker(), OrderWindows::customerPicker(run.window));
    EXPECT_EQ(form->productPicker(), OrderWindows::productPicker(run.window));
    EXPECT_FALSE(OrderWindows::customerPicker(run.window)->isVisible());
    QPointer<Tsp> products = OrderWindows::productPicker(run.window);
    run.p.prompts.answer(Prompts::No);  // a loaded order asks before closing
    form->findChild<QPushButton*>("btnExit")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(run.window.openedScreen(OrderWindows::salesOrderEntry()));
    EXPECT_TRUE(products);

    // Ctrl + keypad 0 in the product picker starts the screen saver.
    QTest::keyClick(products.data(), Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(run.desktop.screenSavers, 1);
}

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString add = "INSERT INTO bm_cc (BM, CC, JJ, DJ, SJ1, SJ2, SJ3, SJ4, SJ5, BZ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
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
    struct { const char* level; QStringList columns; const char* price; } cases[] = {
        {"3", {"BM", "CC", "SJ3", "BZ"}, "3.46"},
        {"0", {"BM", "CC", "DJ", "BZ"}, "6.00"},
        {"7", {"BM", "CC", "BZ"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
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
        EXPECT_FALSE(picker.choose(QString::fromLatin1(c.level)));
    }

    // The filter stays from the last use; a double-click chooses.
    picker.filterBox()->setText(QStringLiteral("相框"));
    whenOpen<Tsp>([](Tsp* shown) {
        EXPECT_EQ(shown->products().rowCount(), 1);
        doubleClickRow(shown->grid(), "BM", "B8");
    });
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
        EXPECT_EQ(shown->customers().rowCount(), 1);
        shown->filterBox()->setText("04");
        EXPECT_EQ(shown->customers().rowCount(), 1);
        shown->filterBox()->setText("0_");
        EXPECT_EQ(shown->customers().rowCount(), 0);
        shown->filterBox()->clear();
        EXPECT_EQ(shown->customers().rowCount(), 3);
        shown->reject();
    });
    EXPECT_FALSE(picker.choose());
}

TEST_F(PickerTest, CustomerPickerProposesCodesAndSavesHeldChanges)
{
    Txzkh picker(p.dm());
    whenOpen<Txzkh>([this](Txzkh* shown) {
        RowSet& rows = shown->customers();
        EXPECT_EQ(rows.rowCount(), 3);
        EXPECT_EQ(rows.value(0, "BM").toText(), "0007");  // sorted by code, the walk-in customer included
        EXPECT_FALSE(shown->changed());
        shown->appendCustomer();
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
        rows.setValue("BM", "0041");
        rows.setValue("MC", QStringLiteral("重复"));
        EXPECT_FALSE(shown->save());
        EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("编码存在重复无法保存，请删除重复后重试")});
        EXPECT_TRUE(rows.hasPendingChanges());
        doubleClickRow(shown->grid(), "BM", "0041");
    });
    const auto chosen = picker.choose();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->code, "0041");
    EXPECT_EQ(chosen->name, QStringLiteral("张三"));
    EXPECT_EQ(chosen->priceName, QStringLiteral("售价二"));
    EXPECT_EQ(p.db().scalar("SELECT count(*) FROM bm_kh").toInteger(), 5);

    // Shown again: the unsaved row is gone, the filter empty.
    picker.filterBox()->setText("00");
    whenOpen<Txzkh>([](Txzkh* shown) {
        EXPECT_EQ(shown->filterBox()->text(), QString());
        EXPECT_EQ(shown->customers().rowCount(), 5);
        EXPECT_FALSE(shown->changed());
        shown->reject();
    });
    EXPECT_FALSE(picker.choose());
}


TEST(OrderWindows, NoOnClosingTheMainWindowDropsChangesOnlyWhenItReallyCloses)
{
    MainRun run;
    run.p.db().exec("INSERT INTO bm_cc (BM, CC, DJ) VALUES ('A6', 'x', ?)", {Decimal(6)});
    int exitSteps = 0;
    bool exitAgrees = false;
    run.window.setExitStep([&] { return ++exitSteps, exitAgrees; });
    ASSERT_TRUE(run.window.start());
    createLongLivedWindows(run.window);
    run.window.show();

    run.window.findChild<QPushButton*>("btnXsd")->click();
    auto* form = qobject_cast<TXSD*>(run.window.openedScreen(OrderWindows::salesOrderEntry()));
    ASSERT_TRUE(form);
    form->newOrder();
    form->setChosenProduct("A6");
    auto* customers = run.window.openScreenAs<TBM_KH>(QStringLiteral("客户资料"));
    ASSERT_TRUE(customers);
    customers->rows().append();
    customers->rows().setValue("BM", "0009");
    customers->rows().setValue("MC", QStringLiteral("新客户"));
    customers->rows().post();
    auto held = [&] {
        int found = 0;
        for (int r = 0; r < customers->rows().rowCount(); ++r) found += customers->rows().value(r, "BM").toText() == "0009";
        return found == 1 && customers->isChanged() && form->lines().rowCount() == 1 && form->document().hasEdits();
    };
    ASSERT_TRUE(held());

    // 否 to both questions, then the exit step refuses: both screens keep everything.
    const QString question = QStringLiteral("当前还没有保存，是否现在保存？");
    run.p.prompts.clear();
    run.p.prompts.answer(Prompts::No);
    run.p.prompts.answer(Prompts::No);
    EXPECT_FALSE(run.window.close());
    EXPECT_EQ(run.p.prompts.texts(), QStringList({question, question}));
    EXPECT_EQ(exitSteps, 1);
    EXPECT_TRUE(held());

    // The next close asks again; now the window closes and nothing was written.
    exitAgrees = true;
    run.p.prompts.clear();
    run.p.prompts.answer(Prompts::No);
    run.p.prompts.answer(Prompts::No);
    EXPECT_TRUE(run.window.close());
    EXPECT_EQ(run.p.prompts.texts(), QStringList({question, question}));
    EXPECT_EQ(run.p.db().scalar("SELECT count(*) FROM bm_kh WHERE BM = '0009'").toInteger(), 0);
    EXPECT_EQ(run.p.db().scalar("SELECT count(*) FROM xsd_zb").toInteger(), 0);
}

}  // namespace
