// The SQL tool, reached by Ctrl+F12 in the company information window, typed into and run by keyboard and mouse.
#include "admin_test_support.h"
#include "maintenance/sql_tool_runner.h"
#include "maintenance/sql_tool_window.h"
#include "shell/company_info_screen.h"
#include "support/key_input.h"

#include <QDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

namespace {

// The SQL tool as a clerk reaches it: 基础资料 → 公司信息, then Ctrl+F12.
TSQL_YJ* reachSqlTool(AdminRun& run)
{
    run.window.menuEntry("公司信息")->trigger();
    auto* company = qobject_cast<TBM_GSXX*>(run.window.openedScreen("公司信息"));
    if (!company) return nullptr;
    QWidget* field = company->findChild<QWidget*>("GSMC");
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F12, Qt::ControlModifier);
    TSQL_YJ* tool = run.window.findChild<TSQL_YJ*>();
    return tool && tool->isVisible() ? tool : nullptr;
}

void typeStatement(TSQL_YJ* tool, const QString& text)
{
    tool->statementPane()->clear();
    tool->statementPane()->setFocus();
    typeText(tool->statementPane(), text);
}

QString blanks(int n) { return QString(n, ' '); }

TEST(SqlTool, StatementsByModeWithTheirResultsAndBoxes)
{
    QINGHE_FILE_DATABASE_ONLY();
    AdminRun run;
    run.startShown();
    addOrder(run.p.db(), "2026122100001", "张三");
    addOrder(run.p.db(), "2026122100002", "李四");
    run.p.db().exec("UPDATE xsd_zb SET RQ = '2026-12-20' WHERE ID = '2026122100002'");
    run.p.db().exec("INSERT INTO bm_kh (BM, MC, XB) VALUES ('K1', '王小二', '男'), ('K2', 'Li', '女士')");
    // Amounts typed in yuan with the sqlcipher shell, beside the program.
    shell(run.p.file("data/ZAzudo.mdb"), {},
          "UPDATE xsd_zb SET ZJE = 250.5 WHERE ID = '2026122100001'; UPDATE xsd_zb SET ZJE = 100 WHERE ID = '2026122100002';"
          "INSERT INTO xsd_mx (ID, BM, MC, JE) VALUES ('2026122100001002', '002', '相册', 100.01), "
          "('2026122100001003', '003', '框', 99.99);");
    TSQL_YJ* tool = reachSqlTool(run);
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->windowTitle(), "数据分析工具");

    struct Case {
        const char* statement;
        QString appended;  // the block added to the result pane, empty for none
        QString box;       // the box shown, empty for none
        QString reason = {};  // a failure: words of the database's reason on the box's second line
    };
    const QString rule21 = QString(21, '=');
    const Case cases[] = {
        {"1+2", "1+2\n=3", ""},
        {"count(*) from xsd_zb", "count(*) from xsd_zb\n=2", ""},
        {"select * from bm_cc", "", "无符合条件的数据！"},
        // A command word anywhere makes it a command: no rows listed.
        {"select BM as last_upDATE_code from bm_kh", "", "操作成功！"},
        // The old engine's date literal; inside quotes it stays text.
        {"select count(*) from xsd_zb where RQ = #2026-12-21#", "count(*)" + blanks(13) + "\n" + rule21 + "\n1" + blanks(20), ""},
        {"select ID from xsd_zb where RQ = '#2026-12-21#'", "", "无符合条件的数据！"},
        // Display widths: a Chinese character takes two positions; a longer text is not cut.
        {"select XB, MC from bm_kh where BM like 'K%' order by BM",
         "XB " + QString("MC") + blanks(49) + "\n" + QString(54, '=') + "\n男 王小二" + blanks(45) + "\n女士Li" + blanks(49), ""},
        // Amounts are compared and shown in yuan.
        {"select ID, ZJE from xsd_zb where ZJE > 100", "ID" + blanks(12) + "ZJE" + blanks(18) + "\n" + QString(35, '=')
             + "\n2026122100001 250.50" + blanks(15), ""},
        {"select je from xsd_mx where je > 100", "JE" + blanks(19) + "\n" + rule21 + "\n100.01" + blanks(15), ""},
        {"sum(JE) from xsd_mx", "sum(JE) from xsd_mx\n=200", ""},
        {"selec * from xsd_zb", "", "命令有误！", "syntax error"},
        // Another verb without the five words runs with "select " in front and fails.
        {"drop table bm_cc", "", "命令有误！", "syntax error"},
        {"update bm_kh set DH = '123' where BM = 'K1'", "", "操作成功！"},
    };
    for (const Case& c : cases) {
        tool->clearResults();
        run.p.prompts.clear();
        typeStatement(tool, c.statement);
        QTest::keyClick(tool->statementPane(), Qt::Key_Return);  // Enter runs, never a new line
        EXPECT_EQ(tool->statementPane()->toPlainText(), c.statement);
        EXPECT_EQ(tool->resultPane()->toPlainText(), c.appended) << c.statement;
        if (c.box.isEmpty()) {
            EXPECT_TRUE(run.p.prompts.records.isEmpty()) << c.statement;
        } else {
            ASSERT_EQ(run.p.prompts.records.size(), 1) << c.statement;
            if (c.reason.isEmpty()) {
                EXPECT_EQ(run.p.prompts.last()->text, c.box) << c.statement;
            } else {
                const QStringList lines = run.p.prompts.last()->text.split('\n');
                ASSERT_EQ(lines.size(), 2) << c.statement;
                EXPECT_EQ(lines[0], c.box) << c.statement;
                EXPECT_TRUE(lines[1].contains(c.reason)) << lines[1].toStdString();
            }
            EXPECT_EQ(run.p.prompts.last()->title, "提示：");
            EXPECT_EQ(run.p.prompts.last()->buttons, Prompts::Ok);
        }
    }
    // The command ran at once, outside any transaction; the dropped table is still there.
    EXPECT_EQ(shell(run.p.file("data/ZAzudo.mdb"), {}, "SELECT DH FROM bm_kh WHERE BM = 'K1'; SELECT count(*) FROM bm_cc;"),
              (QStringList{"123", "0"}));
}

// Typed as a technician would: a second statement on the line and a date that is none are refused with
// their reason and change nothing; a #…# date finds the stored date.
TEST(SqlTool, SecondStatementsAndWrongDatesAreRefusedAndDatesMatch)
{
    AdminRun run;
    run.startShown();
    addOrder(run.p.db(), "2026010500001", "张三");
    run.p.db().exec("UPDATE xsd_zb SET RQ = '2026-01-05'");
    run.p.db().exec("INSERT INTO bm_cc (BM, CC, SJ2) VALUES ('001', '8寸', 10)");
    TSQL_YJ* tool = reachSqlTool(run);
    ASSERT_TRUE(tool);
    const struct { const char* statement; QString appended; QString box; } cases[] = {
        {"update bm_cc set sj2=99; delete from xsd_zb", "", "命令有误！\n一行只能有一条语句"},
        {"select ID from xsd_zb; delete from xsd_zb", "", "命令有误！\n一行只能有一条语句"},
        {"count(*) from xsd_mx; 3+4", "", "命令有误！\n一行只能有一条语句"},
        {"count(*) from xsd_zb where RQ = #2026-1-5#", "count(*) from xsd_zb where RQ = #2026-1-5#\n=1", ""},
        {"count(*) from xsd_zb where RQ = #1/5/2026#", "count(*) from xsd_zb where RQ = #1/5/2026#\n=1", ""},
        {"update xsd_zb set BZ = 'x' where RQ = #2026-2-30#", "", "命令有误！\n“#2026-2-30#”不是有效的日期"},
        // Blanks, semicolons and a comment after the statement are fine.
        {"update bm_cc set CC = '10寸' where BM = '001';  -- 改名", "", "操作成功！"},
    };
    for (const auto& c : cases) {
        tool->clearResults();
        run.p.prompts.clear();
        typeStatement(tool, c.statement);
        QTest::keyClick(tool->statementPane(), Qt::Key_Return);
        EXPECT_EQ(tool->resultPane()->toPlainText(), c.appended) << c.statement;
        if (c.box.isEmpty()) {
            EXPECT_TRUE(run.p.prompts.records.isEmpty()) << c.statement;
        } else {
            ASSERT_EQ(run.p.prompts.records.size(), 1) << c.statement;
            EXPECT_EQ(run.p.prompts.last()->text, c.box) << c.statement;
        }
    }
    EXPECT_EQ(shell(run.p.databaseLocation(), {}, "SELECT count(*) FROM xsd_zb; SELECT count(*) FROM xsd_mx; SELECT SJ2, CC FROM bm_cc;"
                                               "SELECT count(*) FROM xsd_zb WHERE BZ IS NOT NULL;"),
              (QStringList{"1", "1", "10|10寸", "0"}));
}

// No tool stores in an amount column what the program would misread: text is refused, more decimals
// than the column keeps are rounded at its scale; the program and the shell read the same price.
TEST(SqlTool, AmountColumnsTakeOnlyNumbersRoundedToTheirScale)
{
    AdminRun run;
    run.startShown();
    run.p.db().exec("INSERT INTO bm_cc (BM, CC, SJ3, SJ4) VALUES ('001', '8寸', 12.5, 10)");
    TSQL_YJ* tool = reachSqlTool(run);
    ASSERT_TRUE(tool);
    for (const char* statement : {"update bm_cc set sj3='abc'", "update bm_cc set sj4=25.123456", "select SJ3, SJ4 from bm_cc"}) {
        run.p.prompts.clear();
        typeStatement(tool, statement);
        QTest::keyClick(tool->statementPane(), Qt::Key_Return);
    }
    const QStringList boxes = run.p.prompts.texts();
    EXPECT_TRUE(boxes.isEmpty()) << "the select lists its row";
    EXPECT_EQ(tool->resultPane()->toPlainText(), "SJ3" + blanks(18) + "SJ4" + blanks(18) + "\n" + QString(42, '=') + "\n12.500"
                                                     + blanks(15) + "25.123" + blanks(15));
    EXPECT_EQ(shell(run.p.databaseLocation(), {}, "SELECT SJ3, SJ4 FROM bm_cc;"), QStringList{"12.5|25.123"});
    // The refusal, in the file's own words on a file (the server gives its own).
    run.p.prompts.clear();
    typeStatement(tool, "update bm_cc set sj3='abc'");
    QTest::mouseClick(tool->findChild<QPushButton*>("btnExecute"), Qt::LeftButton);
    ASSERT_EQ(run.p.prompts.texts().size(), 1);
    if (run.p.onServer()) {
        EXPECT_TRUE(run.p.prompts.texts().first().startsWith("命令有误！\n"));
    } else {
        EXPECT_EQ(run.p.prompts.texts().first(), "命令有误！\n数值列 bm_cc.SJ3 只能存放数字");
    }
    // A price typed with the shell reads right in the program's own product screen.
    shell(run.p.databaseLocation(), {}, "UPDATE bm_cc SET SJ2 = 33.3333;");
    EXPECT_EQ(run.p.db().scalar("SELECT SJ2 FROM bm_cc").toDecimal().toString(4), "33.3330");
}

TEST(SqlTool, ResultsAccumulateUntilClearedAndTheButtonsAndKeysWork)
{
    AdminRun run;
    run.startShown();
    TSQL_YJ* tool = reachSqlTool(run);
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->statementPane()->font().family(), "宋体");
    EXPECT_EQ(tool->resultPane()->font().pixelSize(), 12);
    typeStatement(tool, "select MC from bm_yg where BM = '01'");
    QTest::mouseClick(tool->findChild<QPushButton*>("btnExecute"), Qt::LeftButton);
    typeStatement(tool, "2*3");
    QTest::keyClick(tool->statementPane(), Qt::Key_Enter);
    const QString first = "MC" + blanks(49) + "\n" + QString(51, '=') + "\n管理员" + blanks(45);
    EXPECT_EQ(tool->resultPane()->toPlainText(), first + "\n\n2*3\n=6");
    QTest::mouseClick(tool->findChild<QPushButton*>("btnClear"), Qt::LeftButton);
    EXPECT_EQ(tool->resultPane()->toPlainText(), "");
    // An empty statement does nothing.
    tool->statementPane()->clear();
    QTest::keyClick(tool->statementPane(), Qt::Key_Return);
    EXPECT_TRUE(run.p.prompts.records.isEmpty());
    QTest::keyClick(tool->resultPane(), Qt::Key_Escape);
    EXPECT_FALSE(tool->isVisible());
}

TEST(SqlTool, ScriptsAreSavedAndOpenedAsTextFiles)
{
    AdminRun run;
    run.startShown();
    TSQL_YJ* tool = reachSqlTool(run);
    ASSERT_TRUE(tool);
    typeStatement(tool, "select count(*) from bm_kh");
    run.p.prompts.answerFile(run.p.file("查询.txt"));
    QTest::mouseClick(tool->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
    ASSERT_EQ(run.p.prompts.records.size(), 1);
    EXPECT_EQ(run.p.prompts.last()->kind, "save");
    EXPECT_EQ(run.p.prompts.last()->title, "保存为");
    EXPECT_EQ(run.p.prompts.lastFilter, "文本文件 (*.txt)");
    EXPECT_EQ(run.p.prompts.lastSuffix, "txt");
    EXPECT_EQ(QString::fromUtf8(fileBytes(run.p.file("查询.txt"))), "select count(*) from bm_kh");

    // A file of an earlier installation, in GBK.
    run.p.writeFile("old.txt", QByteArray("select MC from bm_kh where MC = '\xc9\xa2\xbf\xcd'"));
    run.p.prompts.answerFile(run.p.file("old.txt"));
    QTest::mouseClick(tool->findChild<QPushButton*>("btnOpen"), Qt::LeftButton);
    EXPECT_EQ(run.p.prompts.last()->kind, "open");
    EXPECT_EQ(run.p.prompts.last()->title, "打开");
    EXPECT_EQ(run.p.prompts.last()->text, run.p.path());
    EXPECT_EQ(tool->statementPane()->toPlainText(), "select MC from bm_kh where MC = '散客'");
    // Saving writes back to the opened file without a dialog.
    run.p.prompts.clear();
    tool->statementPane()->moveCursor(QTextCursor::End);
    typeText(tool->statementPane(), " ");
    QTest::mouseClick(tool->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
    EXPECT_TRUE(run.p.prompts.records.isEmpty());
    EXPECT_EQ(QString::fromUtf8(fileBytes(run.p.file("old.txt"))), QString("select MC from bm_kh where MC = '散客' "));
    // A cancelled open changes nothing.
    run.p.prompts.answerFile("");
    QTest::mouseClick(tool->findChild<QPushButton*>("btnOpen"), Qt::LeftButton);
    EXPECT_EQ(tool->scriptFile(), run.p.file("old.txt"));
}

TEST(SqlTool, RestrictedRoleReachesNeitherTheToolNorTheSystemMenu)
{
    AdminRun run("001");
    run.startShown();
    EXPECT_EQ(reachSqlTool(run), nullptr);
    EXPECT_FALSE(run.window.findChild<QMenu*>("系统设置")->menuAction()->isVisible());
    run.window.trigger("数据库密码");
    EXPECT_EQ(run.window.findChild<QDialog*>("TDatabasePassword"), nullptr);
}

TEST(SqlToolRunner, DateLiteralsAndDisplayWidths)
{
    struct Case { const char* in; const char* out; };
    const Case dates[] = {
        {"select * from xsd_zb where RQ between #2026-12-01# and #2026-12-31#",
         "select * from xsd_zb where RQ between '2026-12-01' and '2026-12-31'"},
        {"select '#2026-12-21#', \"#2026-1-2#\" , #2026-1-2#", "select '#2026-12-21#', \"#2026-1-2#\" , '2026-01-02'"},
        {"select 'it''s', #2026-12-21#", "select 'it''s', '2026-12-21'"},
        {"select 'it''s #2026-1-2#', #2026-1-2#", "select 'it''s #2026-1-2#', '2026-01-02'"},
        {"select '#1#' || #abc#", "select '#1#' || #abc#"},
        {"select #2026/1/5#, #2026.1.5#, #1/5/2026#, #12/31/2026#", "select '2026-01-05', '2026-01-05', '2026-01-05', '2026-12-31'"},
        {"select #2026-1-5 9:05#, #2026-1-5 00:00:00#, #2024-2-29 23:59:59#",
         "select '2026-01-05 09:05:00', '2026-01-05', '2024-02-29 23:59:59'"},
        {"select 1 -- #2026-2-30#\n, /* #2026-2-30# */ #2026-1-5#", "select 1 -- #2026-2-30#\n, /* #2026-2-30# */ '2026-01-05'"},
        // The server's # operator between numbers is no date.
        {"select 5 # 3, 12#3", "select 5 # 3, 12#3"},
    };
    for (const Case& c : dates) {
        QString error;
        EXPECT_EQ(SqlToolRunner::translateDateLiterals(c.in, &error), c.out);
        EXPECT_EQ(error, "") << c.in;
    }
    for (const char* noDate : {"#2026-2-30#", "#2025-2-29#", "#2026-13-1#", "#2026-0-1#", "#13/1/2026#", "#2026-1-5 24:00#",
                               "#2026-1#", "#1.5#", "#26-1-5#"}) {
        QString error;
        const QString statement = QString("select count(*) from xsd_zb where RQ = %1").arg(noDate);
        EXPECT_EQ(SqlToolRunner::translateDateLiterals(statement, &error), statement);
        const QString literal = QString(noDate).left(QString(noDate).lastIndexOf('#') + 1);
        EXPECT_EQ(error, QString("“%1”不是有效的日期").arg(literal)) << noDate;
    }
    EXPECT_EQ(SqlToolRunner::displayWidth("ab中文，"), 8);
    EXPECT_EQ(SqlToolRunner::pad("中文", 4), "中文 ");
    EXPECT_EQ(SqlToolRunner::pad("中文字", 4), "中文字");
}

}  // namespace
