// Data initialization and database upgrade, opened from the system menu of the main window.
#include "admin_test_support.h"
#include "support/refusing_trigger.h"
#include "maintenance/data_initialization_dialog.h"
#include "maintenance/database_upgrade.h"
#include "maintenance/database_upgrade_dialog.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace {

// Runs `act` once the modal window opened by the menu entry is up, then closes it.
template <class W>
W* whileShown(AdminRun& run, const char* entry, const std::function<void(W*)>& act)
{
    // The zero timer is queued before trigger(), which blocks inside the modal window's own event
    // loop; that loop fires the timer, and reject() ends it so that trigger() can return. The
    // lambda captures locals by reference, so `entry` must open a modal window. A non-null result
    // says the window was found, not that `act` ran: a hidden window skips `act`.
    W* seen = nullptr;
    QTimer::singleShot(0, [&] {
        seen = run.window.findChild<W*>();
        if (seen && seen->isVisible()) act(seen);
        if (seen) seen->reject();
    });
    run.window.menuEntry(entry)->trigger();
    return seen;
}

// One string of six row counts in the order xsd_zb, xsd_mx, zcd_zb, bm_cc, bm_kh, bm_yg. It is
// read through shell() from the database's location instead of the program's own connection, so
// uncommitted rows do not show.
QStringList counts(AdminRun& run)
{
    return shell(run.p.databaseLocation(), {},
                 "SELECT (SELECT count(*) FROM xsd_zb) || ' ' || (SELECT count(*) FROM xsd_mx) || ' ' || "
                 "(SELECT count(*) FROM zcd_zb) || ' ' || (SELECT count(*) FROM bm_cc) || ' ' || "
                 "(SELECT count(*) FROM bm_kh) || ' ' || (SELECT count(*) FROM bm_yg);");
}

// Puts one row into each of the first four tables counts() reads, the order bringing its own line
// in xsd_mx. The tests then start from "1 1 1 1 1 2"; the last two figures come from the fresh
// database.
void fill(AdminRun& run)
{
    addOrder(run.p.db(), "2026122100001", "张三");
    run.p.db().exec("INSERT INTO zcd_zb (ID, XM, RQ) VALUES ('2026122100001', '房租', '2026-12-21')");
    run.p.db().exec("INSERT INTO bm_cc (BM, CC) VALUES ('001', '8寸')");
}

TEST(DataInitialization, EachButtonClearsItsTablesAfterADatedBackup)
{
    struct Case { const char* button; const char* box; const char* after; };
    const Case cases[] = {
        {"btnDocuments", "帐套初始化成功！", "0 0 0 1 1 2"},
        {"btnEverything", "帐套初始化！", "0 0 0 0 1 2"},
    };
    for (const Case& c : cases) {
        // A new installation per button, so the one message box and the one backup file found
        // below can only come from this click.
        AdminRun run;
        run.startShown();
        fill(run);
        ASSERT_EQ(counts(run), QStringList{"1 1 1 1 1 2"});
        TCSH* w = whileShown<TCSH>(run, "初始化", [&](TCSH* d) {
            // The expected title is 帐套升级, not the text of the menu entry 初始化.
            EXPECT_EQ(d->windowTitle(), "帐套升级");
            EXPECT_EQ(d->size(), QSize(524, 198));
            QTest::mouseClick(d->findChild<QPushButton*>(c.button), Qt::LeftButton);
        });
        ASSERT_TRUE(w);
        EXPECT_EQ(counts(run), QStringList{c.after}) << c.button;
        ASSERT_EQ(run.p.prompts.records.size(), 1);
        EXPECT_EQ(run.p.prompts.last()->text, c.box);
        EXPECT_EQ(run.p.prompts.last()->title, "提示：");
        EXPECT_EQ(run.p.prompts.last()->buttons, Prompts::Ok);
        EXPECT_TRUE(std::all_of(w->marks().begin(), w->marks().end(), [](bool m) { return m; }));
        // The studio can come back: the data as it was before the click.
        const QStringList kept = filesIn(run.p.file("backup")).filter(QRegularExpression("^初始化前\\d{14}\\.bak$"));
        ASSERT_EQ(kept.size(), 1) << c.button;
        // bm_cc is read from the copy too, because btnEverything clears it: a copy made after the
        // clearing would give 0 here.
        EXPECT_EQ(shell(run.p.file("backup/" + kept.first()), {}, "SELECT count(*) FROM xsd_zb; SELECT count(*) FROM bm_cc;"),
                  (QStringList{"1", "1"}));
    }
}

TEST(DataInitialization, FailureRollsTheWholeListBackAndIsReported)
{
    AdminRun run;
    run.startShown();
    fill(run);
    // A trigger that refuses to lose vouchers makes the third statement fail.
    RefusingTrigger::create(run.p.db(), "keep_vouchers", "BEFORE DELETE", "zcd_zb", "凭证受保护");
    TCSH* w = whileShown<TCSH>(run, "初始化", [](TCSH* d) {
        QTest::mouseClick(d->findChild<QPushButton*>("btnDocuments"), Qt::LeftButton);
    });
    ASSERT_TRUE(w);
    // The deletes ahead of the refused one had already gone through, so full counts here prove a
    // rollback and not just an early stop.
    EXPECT_EQ(counts(run), QStringList{"1 1 1 1 1 2"}) << "orders keep their lines";
    ASSERT_EQ(run.p.prompts.texts().size(), 1);
    // The box joins a fixed opening to the database's own message, which is why the trigger's text
    // must turn up in it.
    EXPECT_TRUE(run.p.prompts.texts().first().startsWith("初始化失败，数据未作改动：")) << run.p.prompts.texts().first().toStdString();
    EXPECT_TRUE(run.p.prompts.texts().first().contains("凭证受保护"));
    // Three marks, one per statement of this button. The statements that ran before the failure
    // are unmarked too, since their work was undone.
    EXPECT_EQ(w->marks(), (QList<bool>{false, false, false}));

    // Without the backup nothing is cleared.
    RefusingTrigger::drop(run.p.db(), "keep_vouchers", "zcd_zb");
    // The folder has to go first, as a file cannot be created under the name of an existing
    // directory.
    QDir(run.p.file("backup")).removeRecursively();
    QFile(run.p.file("backup")).open(QIODevice::WriteOnly);  // a file where the folder should be
    run.p.prompts.clear();
    whileShown<TCSH>(run, "初始化", [](TCSH* d) { QTest::mouseClick(d->findChild<QPushButton*>("btnEverything"), Qt::LeftButton); });
    EXPECT_EQ(counts(run), QStringList{"1 1 1 1 1 2"});
    ASSERT_EQ(run.p.prompts.texts().size(), 1);
    EXPECT_TRUE(run.p.prompts.texts().first().startsWith("初始化前的备份失败，数据未作改动："));
}

// Another counter in the middle of a save: the initialization waits for it (the busy time) and then
// reports it, clearing nothing; once that save is committed, a second click clears it whole.
TEST(DataInitialization, AnotherCountersSaveInProgressIsWaitedForNeverCutInTwo)
{
    AdminRun run;
    run.startShown();
    fill(run);
    Database other;
    // A second connection to the same database stands for the other counter. A file database needs
    // the program's password for it; on a server the location is enough.
    other.open(run.p.databaseLocation(), run.p.onServer() ? QString() : run.p.dm().connectionPassword());
    other.begin();
    // Only the order's head is written so far. The open transaction holds its lock until commit(),
    // and its line in xsd_mx follows after the refusal.
    other.exec("INSERT INTO xsd_zb (ID, RQ) VALUES ('2026122100002', '2026-12-21')");
    // Click and other counter share one thread, so the lock cannot be released during the wait and
    // the timeout must run out. A short one keeps the test quick.
    run.p.db().setBusyTimeout(300);
    TCSH* w = whileShown<TCSH>(run, "初始化", [](TCSH* d) {
        QTest::mouseClick(d->findChild<QPushButton*>("btnDocuments"), Qt::LeftButton);
    });
    ASSERT_TRUE(w);
    ASSERT_EQ(run.p.prompts.texts().size(), 1);
    const QString busy = run.p.onServer() ? "数据库被其他收款台占用，请稍后再试" : "数据库被其他程序锁定";
    EXPECT_EQ(run.p.prompts.texts().first(), "初始化失败，数据未作改动：" + busy);
    other.exec("INSERT INTO xsd_mx (ID, BM) VALUES ('2026122100002001', '001')");
    other.commit();
    // The late line and the commit still succeed after the refusal: the order from fill() plus the
    // other counter's make 2 heads and 2 lines.
    EXPECT_EQ(counts(run), QStringList{"2 2 1 1 1 2"});
    run.p.prompts.clear();
    whileShown<TCSH>(run, "初始化", [](TCSH* d) { QTest::mouseClick(d->findChild<QPushButton*>("btnDocuments"), Qt::LeftButton); });
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"帐套初始化成功！"});
    EXPECT_EQ(counts(run), QStringList{"0 0 0 1 1 2"});
}

QStringList columnsOf(AdminRun& run, const char* table)
{
    return shell(run.p.file("data/ZAzudo.mdb"), {}, QString("PRAGMA table_info(%1);").arg(table));
}

// Copies the ticks of the result list, one per entry in list order, so that they can be compared
// after the list has changed or the window has closed.
QList<bool> marksOf(Tup* w)
{
    QList<bool> out;
    for (int i = 0; i < w->resultList()->count(); ++i) out << (w->resultList()->item(i)->checkState() == Qt::Checked);
    return out;
}

TEST(DatabaseUpgrade, OldDatabaseGetsThePackageTablesAndASecondRunFailsOnEveryLine)
{
    QINGHE_FILE_DATABASE_ONLY();
    AdminRun run;
    run.startShown();
    // Without these two tables the database looks like an old one, and the upgrade has something
    // to create.
    run.p.db().exec("DROP TABLE bm_tx");
    run.p.db().exec("DROP TABLE bm_txlb");
    QList<bool> first, second;
    Tup* w = whileShown<Tup>(run, "账套升级", [&](Tup* d) {
        EXPECT_EQ(d->windowTitle(), "账套升级");
        EXPECT_EQ(d->height(), 135);
        EXPECT_FALSE(d->scriptShown());
        QTest::mouseClick(d->findChild<QPushButton*>("btnStart"), Qt::LeftButton);
        // The ticks are copied between the clicks because the second run shows its own results in
        // the same list.
        first = marksOf(d);
        QTest::mouseClick(d->findChild<QPushButton*>("btnStart"), Qt::LeftButton);
        second = marksOf(d);
    });
    ASSERT_TRUE(w);
    EXPECT_EQ(first, (QList<bool>{true, true, true, true, true, true}));
    // On the second run four lines fail and the third and sixth pass again. The box still reports
    // success both times, so the ticks are what tells a failed line.
    EXPECT_EQ(second, (QList<bool>{false, false, true, false, false, true}));
    EXPECT_EQ(run.p.prompts.texts(), (QStringList{"帐套升级成功！", "帐套升级成功！"}));
    EXPECT_EQ(run.p.prompts.last()->title, "提示：");
    EXPECT_EQ(columnsOf(run, "bm_tx"), (QStringList{"0|BM|varchar(50)|0||0", "1|MC|varchar(50)|0||0",
                                                    "2|SL|numeric|0||0", "3|LB|varchar(50)|0||0"}));
    EXPECT_EQ(columnsOf(run, "bm_txlb"), (QStringList{"0|BM|varchar(50)|0||0", "1|MC|varchar(50)|0||0"}));
    // Codes compare without letter case, as in every table of the program.
    EXPECT_EQ(shell(run.p.file("data/ZAzudo.mdb"), {}, "INSERT INTO bm_txlb VALUES ('Tx', '婚纱'); SELECT MC FROM bm_txlb WHERE BM = 'tX';"),
              QStringList{"婚纱"});
    // The quantity column takes numbers only, from now on.
    EXPECT_EQ(shell(run.p.file("data/ZAzudo.mdb"), {}, "INSERT INTO bm_tx (BM, SL) VALUES ('1', 'two');"),
              QStringList{"Error: near line 1: 数值列 bm_tx.SL 只能存放数字"});
    // The package screens work on the new tables.
    run.window.menuEntry("套系类别")->trigger();
    EXPECT_NE(run.window.openedScreen("套系类别"), nullptr);
    // Still the two boxes of the upgrade: opening the screen raised no message.
    EXPECT_TRUE(run.p.prompts.records.size() == 2) << run.p.prompts.last()->text.toStdString();
}

TEST(DatabaseUpgrade, CtrlF12RevealsTheScriptWhichRunsAsTyped)
{
    QINGHE_FILE_DATABASE_ONLY();
    AdminRun run;
    run.startShown();
    QList<bool> marks;
    whileShown<Tup>(run, "账套升级", [&](Tup* d) {
        // The keys are sent to the button, so the shortcut has to work while a child of the window
        // has the focus.
        QTest::keyClick(d->findChild<QPushButton*>("btnStart"), Qt::Key_F12, Qt::ControlModifier);
        EXPECT_TRUE(d->scriptShown());
        EXPECT_EQ(d->height(), 360);
        EXPECT_EQ(d->scriptPane()->toPlainText(), DatabaseUpgrade::script());
        // Five lines counting the empty one, and five marks: the empty line takes index 2 and
        // counts as passed, which puts the bad line at index 4. The alter adds two columns, and
        // the comma in numeric(18,2) must not split the second.
        d->scriptPane()->setPlainText("create table bm_note\nalter table bm_note add BM varchar(20), JE numeric(18,2)\n"
                                      "\nalter table bm_kh add WX varchar(30)\nnot a statement");
        QTest::mouseClick(d->findChild<QPushButton*>("btnStart"), Qt::LeftButton);
        marks = marksOf(d);
        EXPECT_EQ(d->resultList()->item(4)->text(), "not a statement");
    });
    EXPECT_EQ(marks, (QList<bool>{true, true, true, true, false}));
    EXPECT_EQ(columnsOf(run, "bm_note"), (QStringList{"0|BM|varchar(20)|0||0", "1|JE|numeric(18,2)|0||0"}));
    // The query would fail if the column had not been added; the 1 is the single bm_kh row, whose
    // new column is null.
    EXPECT_EQ(shell(run.p.file("data/ZAzudo.mdb"), {}, "SELECT count(*) FROM bm_kh WHERE wx IS NULL;"), QStringList{"1"});
    // Shown again: only the buttons.
    whileShown<Tup>(run, "账套升级", [&](Tup* d) {
        EXPECT_FALSE(d->scriptShown());
        EXPECT_EQ(d->height(), 135);
    });
}

// Two statements on a line: refused, its reason on the line; a bare create with no alter after it
// makes the table with its key column. On either engine.
TEST(DatabaseUpgrade, TwoStatementsOnALineAreRefusedAndABareCreateMakesItsTable)
{
    AdminRun run;
    run.startShown();
    fill(run);
    QList<bool> marks;
    QStringList tips;
    whileShown<Tup>(run, "账套升级", [&](Tup* d) {
        QTest::keyClick(d->findChild<QPushButton*>("btnStart"), Qt::Key_F12, Qt::ControlModifier);
        // The first line would change bm_cc and empty xsd_zb if either half ran. The insert names
        // rowid, so it passes only if the bare create made that column.
        d->scriptPane()->setPlainText("update bm_cc set CC = '9寸'; delete from xsd_zb\ncreate table bm_mark\n"
                                      "insert into bm_mark (rowid) values (3)");
        // Space presses the button from the keyboard, where the other tests use the mouse.
        QTest::keyClick(d->findChild<QPushButton*>("btnStart"), Qt::Key_Space);
        marks = marksOf(d);
        for (int i = 0; i < d->resultList()->count(); ++i) tips << d->resultList()->item(i)->toolTip();
    });
    EXPECT_EQ(marks, (QList<bool>{false, true, true}));
    EXPECT_EQ(tips, (QStringList{"一行只能有一条语句", "", ""}));
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"帐套升级成功！"});
    EXPECT_EQ(counts(run), QStringList{"1 1 1 1 1 2"});
    // 8寸 shows that the first half of the refused line did not run either; the unchanged counts
    // above cover the delete.
    EXPECT_EQ(shell(run.p.databaseLocation(), {}, "SELECT CC FROM bm_cc; SELECT rowid FROM bm_mark;"), (QStringList{"8寸", "3"}));
}

TEST(DatabaseUpgrade, ColumnListsSplitOutsideParentheses)
{
    // Pieces come back trimmed, so the blank before a comma is dropped: "BM varchar(50) ,MC" gives
    // "BM varchar(50)" and then "MC…".
    EXPECT_EQ(DatabaseUpgrade::splitColumns("BM varchar(50) ,MC varchar(50) ,SL numeric, LB varchar(50)"),
              (QStringList{"BM varchar(50)", "MC varchar(50)", "SL numeric", "LB varchar(50)"}));
    // The comma in decimal(18,2) stands inside parentheses and does not split, so two columns come
    // out and not three.
    EXPECT_EQ(DatabaseUpgrade::splitColumns("JE decimal(18,2), BZ text"), (QStringList{"JE decimal(18,2)", "BZ text"}));
}

}  // namespace
