// A stored order reopened at the counter: new lines take the price level of the order's customer.
#include "app/screens.h"
#include "core/login_test_support.h"
#include "db/row_set.h"
#include "orders/sales_order_form.h"
#include "shell/main_window.h"
#include "support/key_input.h"
#include "support/recording_desktop_services.h"
#include "support/temp_program_dir.h"
#include "widgets/data_grid.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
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

// Types a product code into a new line's code cell and presses Enter, as a clerk does.
void typeLine(TXSD* form, const QString& code)
{
    DataGrid* grid = form->grid();
    grid->view()->setFocus();
    QTest::keyClick(grid->view(), Qt::Key_Insert);
    grid->setCurrentCell(form->lines().currentRow(), "BM");
    grid->view()->edit(grid->view()->currentIndex());
    auto* cell = qobject_cast<QLineEdit*>(grid->editor());
    ASSERT_TRUE(cell);
    typeText(cell, code);
    QTest::keyClick(cell, Qt::Key_Return);
}

}  // namespace

TEST(ReopenedOrder, ALineAddedTakesTheLevelOfTheStoredCustomer)
{
    MainRun run;
    Database& db = run.p.db();
    db.exec("INSERT INTO bm_cc (BM, CC, JJ, DJ, SJ1, SJ2) VALUES ('A6', ?, 1, 6, 5, 4.5)", {QStringLiteral("6寸相片")});
    db.exec("INSERT INTO bm_kh (BM, MC, JG) VALUES ('0041', ?, ?), ('0042', ?, '')",
            {QStringLiteral("张三"), QStringLiteral("售价二"), QStringLiteral("李四")});
    const QString first = "2024030900001", second = "2024030900002";
    db.exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, SH, QX, ZJE, SS) VALUES (?, '0041', ?, 'F', 'F', 9, 9), "
            "(?, '0042', ?, 'F', 'F', 6, 6)",
            {first, QStringLiteral("张三"), second, QStringLiteral("李四")});
    db.exec("INSERT INTO xsd_mx (ID, BM, MC, DJ, SL, JE) VALUES (?, 'A6', 'x', 4.5, 2, 9), (?, 'A6', 'x', 6, 1, 6)", {first, second});
    ASSERT_TRUE(run.window.start());
    createLongLivedWindows(run.window);
    run.window.show();

    QTest::mouseClick(run.window.findChild<QPushButton*>("btnXsd"), Qt::LeftButton);
    auto* form = qobject_cast<TXSD*>(run.window.openedScreen(QStringLiteral("销售单")));
    ASSERT_TRUE(form);
    auto* number = form->findChild<QLineEdit*>("editId");
    auto* level = form->findChild<QComboBox*>("comboLevel");

    // The number typed key by key: the order of 张三 (售价二) shows level 2 and is not changed by it.
    number->setFocus();
    typeText(number, first);
    EXPECT_EQ(form->lines().rowCount(), 1);
    EXPECT_EQ(level->currentText(), "2");
    EXPECT_FALSE(form->document().hasEdits());
    typeLine(form, "A6");
    EXPECT_EQ(form->lines().value(1, "DJ").toDecimal().toString(2), "4.50");
    QTest::mouseClick(form->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
    EXPECT_EQ(run.p.prompts.texts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(db.scalar("SELECT DJ FROM xsd_mx WHERE ID = ? ORDER BY rowid DESC LIMIT 1", {first}).toDecimal().toString(2), "4.50");

    // The order of 李四 (no level) goes back to 原价; leaving the unchanged order asks nothing.
    run.p.prompts.clear();
    number->selectAll();
    typeText(number, second);
    EXPECT_TRUE(run.p.prompts.texts().isEmpty());
    EXPECT_EQ(level->currentText(), "0");
    typeLine(form, "A6");
    EXPECT_EQ(form->lines().value(1, "DJ").toDecimal().toString(2), "6.00");
}
