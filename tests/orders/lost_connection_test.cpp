// A product code typed while the database cannot answer (the server connection lost, the file locked by
// another program): told as a database error, the line kept, the same code taken once it answers again.
#include "app/screens.h"
#include "core/login_test_support.h"
#include "db/database.h"
#include "db/row_set.h"
#include "orders/sales_order_form.h"
#include "shell/main_window.h"
#include "support/key_input.h"
#include "support/recording_desktop_services.h"
#include "support/temp_program_dir.h"
#include "widgets/data_grid.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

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

// Types a code into the code cell of a line (a new one when row is -1) and presses Enter.
void typeCode(TXSD* form, int row, const QString& code)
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

QString line(TXSD* form, int row)
{
    const RowSet& l = form->lines();
    return l.value(row, "BM").toText() + '|' + l.value(row, "MC").toText() + '|' + l.value(row, "DJ").toDecimal().toString(2);
}

// What stops the database from answering, and what brings it back.
class Outage {
public:
    explicit Outage(TempProgramDir& p) : p_(p)
    {
        other_.open(p.databaseLocation(), QString());
    }
    void begin()
    {
        if (p_.onServer()) {
            // The server ends the counter's session, as a restart or a dropped network does.
            const qint64 pid = p_.db().scalar("SELECT pg_backend_pid()").toInteger();
            other_.scalar("SELECT pg_terminate_backend(?)", {pid});
        } else if (!locked_) {
            // Another program holds the file for itself.
            p_.db().setBusyTimeout(50);
            other_.exec("BEGIN EXCLUSIVE");
            locked_ = true;
        }
    }
    void end()
    {
        if (locked_) other_.exec("COMMIT");
        locked_ = false;
    }
    QString message() const
    {
        return p_.onServer() ? QStringLiteral("与数据库服务器的连接已断开，请检查网络和服务器后再试")
                             : QStringLiteral("数据库被其他程序锁定");
    }

private:
    TempProgramDir& p_;
    Database other_;
    bool locked_ = false;
};

}  // namespace

TEST(LostConnection, AProductCodeTypedMeanwhileIsToldAsADatabaseErrorAndTheLineKept)
{
    MainRun run;
    run.p.db().exec("INSERT INTO bm_cc (BM, CC, JJ, DJ) VALUES ('A6', ?, 1, 6), ('B8', ?, 15, 48)",
                    {QStringLiteral("6寸相片"), QStringLiteral("8寸水晶相框")});
    ASSERT_TRUE(run.window.start());
    createLongLivedWindows(run.window);
    run.window.show();
    QTest::mouseClick(run.window.findChild<QPushButton*>("btnXsd"), Qt::LeftButton);
    auto* form = qobject_cast<TXSD*>(run.window.openedScreen(QStringLiteral("销售单")));
    ASSERT_TRUE(form);
    QTest::mouseClick(form->findChild<QPushButton*>("btnNew"), Qt::LeftButton);
    typeCode(form, -1, "A6");
    ASSERT_EQ(line(form, 0), QStringLiteral("A6|6寸相片|6.00"));
    run.p.prompts.clear();

    // A new line, and another code over the priced line: each told once as the database's error. (The
    // next statement after a lost session opens a new one: the server ends it before each code.)
    Outage outage(run.p);
    outage.begin();
    typeCode(form, -1, "B8");
    outage.begin();
    typeCode(form, 0, "B8");
    ASSERT_EQ(run.p.prompts.records.size(), 2);
    for (const PromptRecord& r : run.p.prompts.records) {
        EXPECT_EQ(r.icon, Prompts::Critical);
        EXPECT_EQ(r.text, outage.message());
    }
    ASSERT_EQ(form->lines().rowCount(), 2);
    EXPECT_EQ(line(form, 0), QStringLiteral("A6|6寸相片|6.00"));
    EXPECT_EQ(line(form, 1), QStringLiteral("||0.00"));

    // Answering again: the same code is taken.
    outage.end();
    run.p.prompts.clear();
    typeCode(form, 1, "B8");
    EXPECT_TRUE(run.p.prompts.texts().isEmpty()) << run.p.prompts.texts().join('\n').toStdString();
    EXPECT_EQ(line(form, 1), QStringLiteral("B8|8寸水晶相框|48.00"));
    EXPECT_EQ(line(form, 0), QStringLiteral("A6|6寸相片|6.00"));
}
