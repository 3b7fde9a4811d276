#pragma once
// CounterRun: a counter's main window logged in as "sa" with every screen registered (receipts off), and
// typing a product code into the order form as a clerk does.
#include "app/screens.h"
#include "core/login_test_support.h"
#include "db/row_set.h"
#include "orders/sales_order_form.h"
#include "shell/main_window.h"
#include "support/key_input.h"
#include "support/recording_desktop_services.h"
#include "support/temp_program_dir.h"
#include "widgets/data_grid.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

struct CounterRun {
    CounterRun() : window(p.dm(), desktop)
    {
        window.setLoginStep([this] { return logInDirectly(p.dm(), "sa", "123"); });
        p.dm().settings().writeFlag("xsd", "gdxp", false);
        registerScreens(window);
    }
    TempProgramDir p;
    RecordingDesktopServices desktop;
    TForm1 window;
};

// Types a code into the code cell of a line (a new one, made by Insert, when row is -1) and presses Enter.
inline void typeProductCode(TXSD* form, int row, const QString& code)
{
    DataGrid* grid = form->grid();
    grid->view()->setFocus();
    if (row < 0) {
        QTest::keyClick(grid->view(), Qt::Key_Insert);
        row = form->lines().currentRow();
    }
    grid->setCurrentCell(row, "BM");
    grid->view()->edit(grid->view()->currentIndex());
    auto* cell = qobject_cast<QLineEdit*>(grid->editor());
    ASSERT_TRUE(cell);
    cell->selectAll();
    typeText(cell, code);
    QTest::keyClick(cell, Qt::Key_Return);
}
