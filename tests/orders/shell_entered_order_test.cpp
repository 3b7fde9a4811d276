// Products, packages and orders typed with the sqlcipher shell in natural units, as the order form shows them.
#include "app/screens.h"
#include "core/login_test_support.h"
#include "db/row_set.h"
#include "orders/order_windows.h"
#include "orders/sales_order_form.h"
#include "shell/main_window.h"
#include "support/key_input.h"
#include "support/recording_desktop_services.h"
#include "support/sqlcipher_shell.h"
#include "support/temp_program_dir.h"
#include "widgets/data_grid.h"
#include "widgets/row_set_model.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Rows typed into the database file through the sqlcipher shell must show in the order form as the
// same plain decimals, and an order saved by the form must read back in the shell the same way.
// The test seeds prices, a package and one finished order, then starts the main window on that
// file and checks the order's cells and totals. It then builds a second order from a code and a
// package, saves it, and queries both orders' rows through the shell.
TEST(ShellEnteredOrder, PricesAmountsAndTotalsShowInNaturalUnitsAndSaveThatWay)
{
    QINGHE_FILE_DATABASE_ONLY();
    TempProgramDir p;
    p.dm().settings().writeFlag("xsd", "gdxp", false);
    // The test's own connection is closed before the shell opens the same file to write.
    p.db().close();
    const QString file = p.file("data/ZAzudo.mdb");
    // The shell stores the derived amounts too, so they have to agree: JE 20 * 2 = 40, CBE 1.2 * 2
    // = 2.4, ML 40 - 2.4 = 37.6, WF 40 - 30 = 10.
    SqlcipherShell::run(file, QString::fromUtf8(
        "insert into bm_cc (BM, CC, JJ, DJ, SJ1) values ('A6', '6寸相片', 1.2, 20, 18.5);"
        "insert into bm_cc (BM, CC, JJ, DJ, SJ1) values ('B8', '8寸相框', 15, 48.25, 40);"
        "insert into bm_txlb (BM, MC) values ('T01', '婚纱套系');"
        "insert into bm_tx (BM, MC, SL, LB) values ('B8', '8寸相框', 2, 'T01');"
        "insert into xsd_zb (ID, KHBM, KHMC, RQ, SL, ZCB, ZJE, SS, WF, ML, SH, QX) "
        "  values ('2026010500001', '999', '陈一', '2026-01-05', 2, 2.4, 40, 30, 10, 37.6, 'F', 'F');"
        "insert into xsd_mx (ID, BM, MC, JJ, DJ, SL, JE, CBE, ML) "
        "  values ('2026010500001', 'A6', '6寸相片', 1.2, 20, 2, 40, 2.4, 37.6);"));

    RecordingDesktopServices desktop;
    TForm1 window(p.dm(), desktop);
    window.setLoginStep([&] { return logInDirectly(p.dm(), "sa", "123"); });
    registerScreens(window);
    ASSERT_TRUE(window.start());
    createLongLivedWindows(window);
    window.show();

    TXSD* form = OpenSalesOrder(window, "2026010500001");
    ASSERT_TRUE(form);
    auto edit = [&](const char* name) { return form->findChild<QLineEdit*>(QString::fromLatin1(name))->text(); };
    auto cells = [&](int row) {
        QStringList out;
        for (const char* f : {"BM", "DJ", "SL", "JE"}) out << form->lines().value(row, f).toDecimal().toString(2);
        // The loop read BM as a decimal like the rest; a code such as A6 is text, so the first
        // item is replaced.
        out[0] = form->lines().value(row, "BM").toText();
        return out.join(' ');
    };
    ASSERT_EQ(form->lines().rowCount(), 1);
    EXPECT_EQ(cells(0), "A6 20.00 2.00 40.00");
    EXPECT_EQ(form->grid()->footerText("JE"), "40.00");
    EXPECT_EQ(edit("editDue"), "40.00");
    EXPECT_EQ(edit("editReceived"), "30.00");
    EXPECT_EQ(edit("editOutstanding"), "10.00");

    // A new order: a line by code and a package, priced from the shell's prices.
    form->findChild<QPushButton*>("btnNew")->click();
    const QString number = form->findChild<QLineEdit*>("editId")->text();
    ASSERT_FALSE(number.isEmpty());
    // A repeated number would make the checks below read the seeded order.
    ASSERT_NE(number, "2026010500001");
    auto* name = form->findChild<QLineEdit*>("editCustomerName");
    name->setFocus();
    typeText(name, QStringLiteral("王小明"));
    form->findChild<QToolButton*>("btnAddLine")->click();
    DataGrid* g = form->grid();
    ASSERT_TRUE(g->model()->setData(g->model()->index(form->lines().currentRow(), g->columnOf("BM")), "A6"));
    auto* combo = form->findChild<QComboBox*>("comboPackage");
    const int i = combo->findText(QStringLiteral("婚纱套系"));
    ASSERT_GE(i, 0);
    combo->setCurrentIndex(i);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
    // itself.
    Q_EMIT combo->activated(i);
    ASSERT_EQ(form->lines().rowCount(), 2);
    EXPECT_EQ(cells(0), "A6 20.00 1.00 20.00");
    EXPECT_EQ(cells(1), "B8 48.25 2.00 96.50");
    EXPECT_EQ(edit("editDue"), "116.50");

    form->findChild<QPushButton*>("btnSave")->click();
    EXPECT_EQ(p.prompts.texts().last(), QStringLiteral("保存成功！"));
    // The shell reads what the form wrote in the same units.
    EXPECT_EQ(SqlcipherShell::run(file, QStringLiteral("select ZJE, SS, WF, SL from xsd_zb where ID = '%1';"
                                                       "select sum(JE) from xsd_mx where JE > 20;").arg(number)),
              "116.5|116.5|0|3\n136.5");
}

}  // namespace
