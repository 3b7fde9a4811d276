// Backup by hand and on exit, and restore, driven through the main window.
#include "admin_test_support.h"
#include "db/schema.h"
#include "masterdata/customers_screen.h"
#include "services/database_backup.h"
#include "services/database_password.h"
#include "services/password_hash.h"
#include "services/weekday_names.h"
#include "support/read_only_path.h"
#include "support/small_disk.h"
#include "widgets/data_grid.h"
#include "widgets/row_set_model.h"

#include <QApplication>
#include <QDate>
#include <QInputDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTimer>
#include <iostream>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <sys/stat.h>

namespace {

// Backup on exit, backup by hand and restore are driven through the main window with scripted
// answers. Answers are queued in `prompts` before the window is closed or a menu entry triggered,
// because the questions are put inside that call. The outcome is then checked from several sides:
// the recorded prompts, the files left in the folders and the rows a separate shell reads from
// them. A failed restore must leave the working database and the folders as they were, while a
// successful one also keeps the replaced database under backup/. Tests that touch the database
// file itself are limited to file databases.
const QString kQuestion = "退出时备份数据吗（是-备份；否-不备份；取消-不退出）？";
const QString kFallback = "备份路径错，自动备份到软件安装目录下面\"backup\"";

// Gives 20261221 for 21 December 2026; the dated copy is this name with .bak added.
QString today() { return QDate::currentDate().toString("yyyyMMdd"); }
QString weekdayFile() { return WeekdayNames::of(QDate::currentDate()) + ".bak"; }

// The weekday copy is expected after each answer, even after Cancel, which keeps the window open;
// only Yes adds the dated copy. Each answer gets an AdminRun of its own, so no copy of an earlier
// case is in the folder.
TEST(ExitBackups, QuestionAnswersMakeTheDatedAndTheWeekdayCopies)
{
    struct Case {
        const char* what;
        int answer;
        bool closes;
        QStringList backupFiles;
    };
    const Case cases[] = {
        {"yes", Prompts::Yes, true, {today() + ".bak", weekdayFile()}},
        {"no", Prompts::No, true, {weekdayFile()}},
        {"cancel still writes the weekday copy", Prompts::Cancel, false, {weekdayFile()}},
    };
    for (const Case& c : cases) {
        AdminRun run;
        run.startShown();
        // BF holds the place of the dated copy. With NULL no place is set and the copy goes to
        // backup/, where filesIn looks for it.
        run.p.db().exec("UPDATE bm_gsxx SET BF = NULL");
        run.p.prompts.answer(c.answer);
        run.window.close();
        EXPECT_EQ(run.window.isVisible(), !c.closes) << c.what;
        ASSERT_FALSE(run.p.prompts.records.isEmpty());
        // The exit question has to be the first prompt, before anything the copying itself may
        // report.
        const PromptRecord q = run.p.prompts.records.first();
        EXPECT_EQ(q.text, kQuestion);
        EXPECT_EQ(q.title, "提示");
        EXPECT_EQ(q.icon, Prompts::Information);
        EXPECT_EQ(q.buttons, Prompts::Yes | Prompts::No | Prompts::Cancel);
        EXPECT_EQ(filesIn(run.p.file("backup")), c.backupFiles) << c.what;
        // Every copy is a database of its own, read by the shell.
        for (const QString& f : c.backupFiles)
            EXPECT_EQ(shell(run.p.file("backup/" + f), {}, "SELECT count(*) FROM bm_yg;"), QStringList{"2"}) << c.what;
    }
}

TEST(ExitBackups, TwoExitsOnOneDayLeaveOneDatedCopyFromTheLater)
{
    // One AdminRun serves both exits: closing only hides the window and the database stays usable,
    // so an order can be added between the two.
    AdminRun run;
    run.startShown();
    run.p.db().exec("UPDATE bm_gsxx SET BF = NULL");
    addOrder(run.p.db(), "2026122100001", "张三");
    run.p.prompts.answer(Prompts::Yes);
    run.window.close();
    ASSERT_FALSE(run.window.isVisible());
    addOrder(run.p.db(), "2026122100002", "李四");
    run.window.show();
    run.p.prompts.answer(Prompts::Yes);
    run.window.close();
    // The second exit replaces both files of the first, so the folder still holds two names and
    // the dated copy has both customers.
    EXPECT_EQ(filesIn(run.p.file("backup")), (QStringList{today() + ".bak", weekdayFile()}));
    EXPECT_EQ(shell(run.p.file("backup/" + today() + ".bak"), {}, "SELECT KHMC FROM xsd_zb ORDER BY ID;"),
              (QStringList{"张三", "李四"}));
    EXPECT_EQ(run.p.prompts.texts(), (QStringList{kQuestion, kQuestion}));  // no place set: backup/, no warning
}

// A place that is accepted is put in front of the date as it stands, with no separator added:
// "safe/" gives safe/20261221.bak, but "safe" gives safe20261221.bak beside the folder. A place
// that is set but is no existing folder falls back to backup/ with a warning; an unset one goes
// there silently.
TEST(ExitBackups, BackupFolderSettingDecidesWhereTheDatedCopyGoes)
{
    struct Case {
        const char* what;
        QString bf;  // relative to the temporary root; "<none>" for null
        QString expected;  // dated copy, relative to the root
        bool fallback;
    };
    const Case cases[] = {
        {"folder with separator", "safe/", "safe/" + today() + ".bak", false},
        {"folder without separator: its name prefixes the file", "safe", "safe" + today() + ".bak", false},
        {"missing folder", "nowhere/", "backup/" + today() + ".bak", true},
        {"a file, not a folder", "safe/note.txt", "backup/" + today() + ".bak", true},
        // No place set (a new database): backup/ without a warning.
        {"empty", "", "backup/" + today() + ".bak", false},
        {"null", "<none>", "backup/" + today() + ".bak", false},
    };
    for (const Case& c : cases) {
        AdminRun run;
        QDir(run.p.path()).mkpath("safe");
        run.p.writeFile("safe/note.txt", "not a folder");
        run.startShown();
        const Value bf = c.bf == "<none>" ? Value() : Value(c.bf.isEmpty() ? QString() : run.p.file(c.bf));
        run.p.db().exec("UPDATE bm_gsxx SET BF = ?", {c.bf.isEmpty() ? Value(QString("")) : bf});
        run.p.prompts.answer(Prompts::Yes);
        run.window.close();
        EXPECT_TRUE(QFile::exists(run.p.file(c.expected))) << c.what;
        EXPECT_EQ(run.p.prompts.texts().contains(kFallback), c.fallback) << c.what;
        // The setting moves only the dated copy; the weekday copy stays in backup/ in each case.
        EXPECT_TRUE(QFile::exists(run.p.file("backup/" + weekdayFile()))) << c.what;
    }
}

TEST(ExitBackups, CopyThatCannotBeWrittenIsReportedAndTheProgramStillCloses)
{
    AdminRun run;
    run.startShown();
    run.p.db().exec("UPDATE bm_gsxx SET BF = NULL");
    // Removed only after the start, so the program finds its folder missing at the moment of the
    // backup.
    QDir(run.p.file("backup")).removeRecursively();  // the installation lost its backup folder
    run.p.prompts.answer(Prompts::Yes);
    run.window.close();
    EXPECT_FALSE(run.window.isVisible());
    const QString why = "\n文件夹“" + run.p.file("backup") + "”不存在";
    // Two failures follow the question, one for each of the two copies that belong in backup/.
    // Both name the missing folder, and neither may keep the window from closing.
    EXPECT_EQ(run.p.prompts.texts(), (QStringList{kQuestion, "备份失败！" + why, "备份失败，请重试！" + why}));
}

// The suffix is added whatever the chosen name is, so b.bak is written as b.bak.bak. The two ways
// to start differ in the name they propose: the menu gives the bare date, the button a path under
// backup/ of the current directory.
TEST(HandBackup, ChosenNameGetsBakAppendedFromTheMenuAndTheButton)
{
    AdminRun run;
    run.startShown();
    struct Case {
        const char* what;
        std::function<void()> start;
        QString chosen, written, proposed;
    };
    const Case cases[] = {
        {"menu", [&] { run.window.menuEntry("账套备份")->trigger(); }, run.p.file("a"), run.p.file("a.bak"), today()},
        {"button, a name ending .bak", [&] { QTest::mouseClick(run.window.findChild<QPushButton*>("btnBackup"), Qt::LeftButton); },
         run.p.file("b.bak"), run.p.file("b.bak.bak"), QDir::current().filePath("backup/" + today())},
    };
    for (const Case& c : cases) {
        // The cases share one AdminRun, so the prompts of the case before must go or texts() would
        // list two successes.
        run.p.prompts.clear();
        run.p.prompts.answerFile(c.chosen);
        c.start();
        EXPECT_EQ(run.p.prompts.lastProposed, c.proposed) << c.what;
        EXPECT_EQ(run.p.prompts.lastFilter, "保存为 (*.bak) (*)");
        EXPECT_EQ(run.p.prompts.texts(), QStringList{"备份成功！"}) << c.what;
        EXPECT_EQ(shell(c.written, {}, "PRAGMA quick_check;"), QStringList{"ok"}) << c.what;
        // A leftover .part file would mean that the copy was not brought to its final name
        // cleanly.
        EXPECT_FALSE(QFile::exists(c.written + ".part"));
    }
    // Cancelled: nothing; a folder that does not exist: the failure message.
    run.p.prompts.clear();
    // An empty file name stands for a cancelled dialog: no copy is made and no message shown.
    run.p.prompts.answerFile("");
    run.window.menuEntry("账套备份")->trigger();
    EXPECT_TRUE(run.p.prompts.texts().isEmpty());
    run.p.prompts.answerFile(run.p.file("missing/c"));
    run.window.menuEntry("账套备份")->trigger();
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"备份失败，请重试！\n文件夹“" + run.p.file("missing") + "”不存在"});
}

TEST(HandBackup, TakenWhileAnotherConnectionWritesHoldsEveryCommittedOrder)
{
    QINGHE_FILE_DATABASE_ONLY();
    AdminRun run;
    run.startShown();
    {
        // One transaction holds all 300 orders, and its scope ends before the second connection
        // starts to write.
        Transaction bulk(run.p.db());
        for (int i = 1; i <= 300; ++i) addOrder(run.p.db(), QString("20261221%1").arg(i, 5, 10, QChar('0')), "客户");
        bulk.commit();
    }
    Database other;
    other.open(run.p.file("data/ZAzudo.mdb"), {});
    // This transaction stays open during the backup, so its 100 orders are written but not
    // committed when the copy is taken.
    other.begin();
    for (int i = 301; i <= 400; ++i) addOrder(other, QString("20261221%1").arg(i, 5, 10, QChar('0')), "未提交");
    run.p.prompts.answerFile(run.p.file("busy"));
    run.window.menuEntry("账套备份")->trigger();
    // Rolled back only after the backup has run; doing it earlier would leave no open writer for
    // the backup to meet.
    other.rollback();
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"备份成功！"});
    const QString copy = run.p.file("busy.bak");
    EXPECT_EQ(shell(copy, {}, "PRAGMA integrity_check;"), QStringList{"ok"});
    // The shell prints one line per row with columns joined by |. The copy must end at order 300,
    // with one line per order, and hold nothing of 301 to 400.
    EXPECT_EQ(shell(copy, {}, "SELECT count(*), min(ID), max(ID) FROM xsd_zb; SELECT count(*) FROM xsd_mx;"),
              (QStringList{"300|2026122100001|2026122100300", "300"}));
}

TEST(HandBackup, EncryptedDatabaseGivesACopyWithTheSamePassword)
{
    // The database is not opened by the constructor, because the password has to be in the
    // credentials before openDatabase() creates or reads the file.
    AdminRun run("sa", false);
    run.p.credentials.write(TDataModule2::databasePasswordKey(), "青禾2026");
    run.p.dm().openDatabase();
    run.startShown();
    addOrder(run.p.db(), "2026122100001", "王五");
    run.p.prompts.answerFile(run.p.file("secret"));
    run.window.menuEntry("账套备份")->trigger();
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"备份成功！"});
    EXPECT_EQ(shell(run.p.file("secret.bak"), "青禾2026", "SELECT KHMC FROM xsd_zb;"), QStringList{"王五"});
    // The same query without the password must not give the row; this shows that the copy is
    // encrypted and not merely readable with a key.
    EXPECT_NE(shell(run.p.file("secret.bak"), {}, "SELECT KHMC FROM xsd_zb;"), QStringList{"王五"});
}

TEST(HandBackup, BackupAndRestoreWorkOnTheConfiguredDatabaseNotTheDefaultFile)
{
    AdminRun run("sa", false);
    QDir(run.p.path()).mkpath("elsewhere");
    const QString configured = run.p.file("elsewhere/studio.mdb");
    // Written before startShown(), which opens the database: from then on the path in the file
    // decides where the program works.
    run.p.writeFile("Default.ini", QString("[dbdz]\r\nsfdz=T\r\nTdbdz=%1\r\n").arg(configured).toUtf8());
    Database seed;
    seed.open(configured, {}, true);
    // The password is the "123" that AdminRun logs in with; with another one the start would fail.
    Schema::create(seed, {PasswordHash::make("123")});
    addOrder(seed, "2026122100009", "配置库");
    // Closed before the program opens the same file, so no second connection of the test is on it
    // during the backup and restore.
    seed.close();
    run.startShown();
    ASSERT_EQ(run.p.db().path(), configured);
    run.p.prompts.answerFile(run.p.file("backup/in-use"));
    run.window.menuEntry("账套备份")->trigger();
    EXPECT_EQ(shell(run.p.file("backup/in-use.bak"), {}, "SELECT KHMC FROM xsd_zb;"), QStringList{"配置库"});
    EXPECT_FALSE(QFile::exists(run.p.file("data/ZAzudo.mdb")));
    // With the table emptied, the row 配置库 can come back only from the backup.
    run.p.db().exec("DELETE FROM xsd_zb");
    run.p.prompts.clear();
    run.p.prompts.answerFile(run.p.file("backup/in-use.bak"));
    run.window.menuEntry("账套恢复")->trigger();
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"成功恢复数据！"});
    EXPECT_EQ(shell(configured, {}, "SELECT KHMC FROM xsd_zb;"), QStringList{"配置库"});
    // Checked again after the restore, since restoring into the default path would create this
    // file while the message still reported success.
    EXPECT_FALSE(QFile::exists(run.p.file("data/ZAzudo.mdb")));
}

// A working database with two orders, and backup files of several kinds to restore from.
struct RestoreRun : AdminRun {
    RestoreRun()
    {
        startShown();
        addOrder(p.db(), "2026122100001", "张三");
        addOrder(p.db(), "2026122100002", "李四");
        // The path of the working file, for tests that compare its bytes, inode or rows without
        // going through the program.
        live = p.file("data/ZAzudo.mdb");
    }
    void restoreFrom(const QString& file)
    {
        // Drops the records of earlier backups, so that texts() holds the messages of this restore
        // alone. Tests queue a password answer before calling restoreFrom, so clear() must leave
        // queued answers in place.
        p.prompts.clear();
        p.prompts.answerFile(file);
        window.menuEntry("账套恢复")->trigger();
    }
    QString live;
};

// Each case makes its own bad file and gives the exact reason expected. Whatever `make` does to
// the working database must be undone before it returns, because afterwards just the two orders of
// RestoreRun may be there.
TEST(Restore, FileThatIsNoGoodBackupFailsAndLeavesTheWorkingDatabaseAsItWas)
{
    QINGHE_FILE_DATABASE_ONLY();
    // Static, so the lambda without captures can set it; it is read only after `make` has run,
    // when the expected reason is put together.
    static int damagedPage = 0;  // the page the damaged case overwrites
    struct Case {
        const char* what;
        std::function<QString(RestoreRun&)> make;
        QString reason;  // the second line under the failure
    };
    const Case cases[] = {
        {"text file", [](RestoreRun& r) {
             r.p.writeFile("backup/notes.bak", "这不是数据库\n只是文字。\n");
             return r.p.file("backup/notes.bak");
         }, "不是本系统的备份文件"},
        {"Access database file", [](RestoreRun& r) {
             QByteArray page(4096, '\0');
             // The length 19 is given because the text contains zero bytes, at which a plain C
             // string would end: 4 bytes and the 15 characters of "Standard Jet DB". Replacing 19
             // bytes by 19 keeps the page at 4096.
             page.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
             page[0x14] = 1;
             r.p.writeFile("backup/old.mdb", page + QByteArray(4096, '\x33'));
             return r.p.file("backup/old.mdb");
         }, "不是本系统的备份文件（这是 Access 数据库文件，不是备份）"},
        {"truncated backup", [](RestoreRun& r) {
             {
                 // The extra orders make the file many pages long, so that half of it is a real
                 // loss of data.
                 Transaction bulk(r.p.db());
                 for (int i = 3; i <= 200; ++i) addOrder(r.p.db(), QString("20261220%1").arg(i, 5, 10, QChar('0')), "批量");
                 bulk.commit();
             }
             r.p.prompts.answerFile(r.p.file("backup/full"));
             r.window.menuEntry("账套备份")->trigger();
             // Takes the bulk orders out of the working database again. The prefix 20261220 does
             // not match the two orders of RestoreRun, which begin with 20261221.
             r.p.db().exec("DELETE FROM xsd_zb WHERE ID LIKE '20261220%'");
             r.p.db().exec("DELETE FROM xsd_mx WHERE ID LIKE '20261220%'");
             const QByteArray all = fileBytes(r.p.file("backup/full.bak"));
             // The first half keeps the file header, so the file still looks like a database and
             // fails as damaged, not as a foreign file.
             r.p.writeFile("backup/cut.bak", all.left(all.size() / 2));
             return r.p.file("backup/cut.bak");
         }, "备份文件已损坏，无法打开"},
        {"backup with a damaged page", [](RestoreRun& r) {
             {
                 Transaction bulk(r.p.db());
                 for (int i = 3; i <= 400; ++i) addOrder(r.p.db(), QString("20261220%1").arg(i, 5, 10, QChar('0')), "批量");
                 bulk.commit();
             }
             r.p.prompts.answerFile(r.p.file("backup/full"));
             r.window.menuEntry("账套备份")->trigger();
             r.p.db().exec("DELETE FROM xsd_zb WHERE ID LIKE '20261220%'");
             r.p.db().exec("DELETE FROM xsd_mx WHERE ID LIKE '20261220%'");
             QByteArray all = fileBytes(r.p.file("backup/full.bak"));
             // SQLite counts pages from 1. In a file of 40 pages this gives 40 / 2 + 1 = 21, and
             // the bytes replaced below start at 20 * 4096 = 81920.
             damagedPage = int(all.size() / 2 / 4096) + 1;
             all.replace((damagedPage - 1) * 4096, 4096, QByteArray(4096, '\x5a'));
             r.p.writeFile("backup/damaged.bak", all);
             return r.p.file("backup/damaged.bak");
         }, "备份文件已损坏（Page {page}: btreeInitPage() returns error code 11）"},
        {"database of another program", [](RestoreRun& r) {
             Database other;
             other.open(r.p.file("backup/other.bak"), {}, true);
             // The one table the two programs have in common is missing from the list in the
             // reason, which names only the tables that are absent.
             other.exec("CREATE TABLE xsd_zb (ID TEXT)");
             other.exec("INSERT INTO xsd_zb VALUES ('x')");
             return r.p.file("backup/other.bak");
         }, "不是本系统的备份文件（缺少数据表 bm_cc、bm_kh、bm_yg、bm_zcdxm、bm_gsxx、gg_dj、xsd_mx、zcd_zb、yg_qd）"},
        {"another database password", [](RestoreRun& r) {
             DatabaseCopy::write(r.p.db(), {}, r.p.file("backup/keyed.bak"), "another");
             // Shows that the file is sound and opens with its right password, so the failure
             // below comes from the wrong answer alone.
             EXPECT_EQ(shell(r.p.file("backup/keyed.bak"), "another", "SELECT count(*) FROM xsd_zb;"), QStringList{"2"});
             r.p.prompts.answerPassword("not-it");
             return r.p.file("backup/keyed.bak");
         }, "备份文件的密码不对（或者不是本系统的备份文件）"},
    };
    for (const Case& c : cases) {
        RestoreRun run;
        const QString file = c.make(run);
        // Both snapshots are taken after `make`, which itself changes the working file and adds
        // files to backup/.
        const QByteArray before = fileBytes(run.live);
        const QStringList backupsBefore = filesIn(run.p.file("backup"));
        run.restoreFrom(file);
        const QString reason = QString(c.reason).replace("{page}", QString::number(damagedPage));
        EXPECT_EQ(run.p.prompts.texts(), QStringList{"恢复失败，请重试!\n" + reason}) << c.what;
        // Only a file that may be a backup under another password asks for one.
        int asked = 0;
        for (const PromptRecord& r : run.p.prompts.records) asked += r.kind == "password";
        // `what` is a plain C string; without std::string the comparison would be of two pointers,
        // not of the texts.
        EXPECT_EQ(asked, std::string(c.what) == "another database password" ? 1 : 0) << c.what;
        EXPECT_TRUE(run.p.db().isOpen()) << c.what;
        EXPECT_EQ(orderIds(run.p.db()), (QStringList{"2026122100001", "2026122100002"})) << c.what;
        EXPECT_EQ(fileBytes(run.live), before) << c.what;
        EXPECT_EQ(filesIn(run.p.file("backup")), backupsBefore) << c.what << ": no kept copy, no staged file";
        // Nothing may be left beside the working file either, such as a journal or a half-made
        // replacement.
        EXPECT_EQ(filesIn(run.p.file("data")), QStringList{"ZAzudo.mdb"}) << c.what;
    }
}

TEST(Restore, GoodBackupBringsItsRowsBackKeepsTheReplacedFileAndOpenScreensShowThem)
{
    QINGHE_FILE_DATABASE_ONLY();
    RestoreRun run;
    run.p.db().exec("INSERT INTO bm_kh (BM, MC) VALUES ('K001', '旧客户')");
    run.p.prompts.answerFile(run.p.file("backup/good"));
    run.window.menuEntry("账套备份")->trigger();
    // The order and the customer added after the backup are what the restore must take away: three
    // orders become two, two customers become one.
    addOrder(run.p.db(), "2026122100003", "王五");
    run.p.db().exec("INSERT INTO bm_kh (BM, MC) VALUES ('K002', '新客户')");
    auto* customers = run.window.openScreenAs<TBM_KH>("客户资料");
    ASSERT_TRUE(customers);
    ASSERT_EQ(customers->grid()->model()->rowCount(), 2);

    run.restoreFrom(run.p.file("backup/good.bak"));
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"成功恢复数据！"});
    EXPECT_EQ(orderIds(run.p.db()), (QStringList{"2026122100001", "2026122100002"}));
    EXPECT_EQ(shell(run.live, {}, "SELECT count(*) FROM xsd_zb;"), QStringList{"2"});
    // The replaced database is kept under backup/ with its three orders.
    QStringList kept = filesIn(run.p.file("backup")).filter(QRegularExpression("^恢复前\\d{14}\\.bak$"));
    // Exactly one kept file, named with 14 digits after 恢复前, so that a second restore would not be
    // mistaken for the first.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(shell(run.p.file("backup/" + kept.first()), {}, "SELECT count(*) FROM xsd_zb;"), QStringList{"3"});
    // The customers screen is open again on the restored rows.
    auto* again = qobject_cast<TBM_KH*>(run.window.openedScreen("客户资料"));
    // The screen is looked up anew because the restore opens it again; the pointer `customers`
    // must not be used after it.
    ASSERT_TRUE(again);
    ASSERT_EQ(again->grid()->model()->rowCount(), 1);
    EXPECT_EQ(again->grid()->model()->index(0, again->grid()->columnOf("MC")).data().toString(), "旧客户");
}

// The working file is kept as it is, not copied: the kept file is the replaced file itself, also when
// a page of it is damaged (the usual reason for a restore), and the restored file has a name of its own.
TEST(Restore, TheReplacedFileItselfIsKeptAlsoWithADamagedPage)
{
    QINGHE_FILE_DATABASE_ONLY();
    RestoreRun run;
    run.p.prompts.answerFile(run.p.file("backup/good"));
    run.window.menuEntry("账套备份")->trigger();
    {
        Transaction bulk(run.p.db());
        for (int i = 3; i <= 400; ++i) addOrder(run.p.db(), QString("20261221%1").arg(i, 5, 10, QChar('0')), "批量");
        bulk.commit();
    }
    QByteArray bytes = fileBytes(run.live);
    // Here the page is counted from 0, so its offset is page * 4096 without the subtraction used
    // for SQLite's own numbers.
    const int page = int(bytes.size() / 2 / 4096);
    bytes.replace(page * 4096, 4096, QByteArray(4096, '\x5a'));
    {
        QFile f(run.live);  // in place, as a failing disk would
        // ReadWrite does not truncate, so the other pages and the inode stay; writing the file
        // anew would spoil the inode comparison below.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(qint64(page) * 4096);
        f.write(bytes.mid(page * 4096, 4096));
    }
    // Makes sure the damage is one SQLite notices; otherwise the test would pass on a sound file
    // and prove nothing.
    ASSERT_NE(shell(run.live, {}, "PRAGMA quick_check;").value(0), "ok");
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(run.live).constData(), &before), 0);

    run.restoreFrom(run.p.file("backup/good.bak"));
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"成功恢复数据！"});
    EXPECT_EQ(orderIds(run.p.db()), (QStringList{"2026122100001", "2026122100002"}));
    const QStringList kept = filesIn(run.p.file("backup")).filter(QRegularExpression("^恢复前\\d{14}\\.bak$"));
    ASSERT_EQ(kept.size(), 1);
    const QString keptPath = run.p.file("backup/" + kept.first());
    struct stat keptFile {}, restored {};
    ASSERT_EQ(::stat(QFile::encodeName(keptPath).constData(), &keptFile), 0);
    ASSERT_EQ(::stat(QFile::encodeName(run.live).constData(), &restored), 0);
    // The same inode under the new name means the file was moved, with no page read through the
    // database, so the damaged page cannot stop it. One link shows that the old name no longer
    // points to it.
    EXPECT_EQ(keptFile.st_ino, before.st_ino) << "the replaced file itself, not a copy";
    EXPECT_EQ(keptFile.st_nlink, 1u);
    EXPECT_NE(restored.st_ino, before.st_ino);
    // `bytes` is the working file with its damaged page, so the kept file must hold the damage
    // too.
    EXPECT_EQ(fileBytes(keptPath), bytes);
    EXPECT_EQ(shell(run.live, {}, "PRAGMA quick_check;"), QStringList{"ok"});
    EXPECT_EQ(filesIn(run.p.file("data")), QStringList{"ZAzudo.mdb"});
}

TEST(Restore, BackupWithAnEarlierPasswordOrNoneTakesTheCurrentOne)
{
    struct Case { const char* what; QString earlier; bool asks; };
    const Case cases[] = {{"earlier password: asked for", "old", true}, {"made before any password", "", false}};
    for (const Case& c : cases) {
        AdminRun run("sa", false);
        // Without an earlier password nothing is stored, and openDatabase() works with an
        // unencrypted file.
        if (!c.earlier.isEmpty()) run.p.credentials.write(TDataModule2::databasePasswordKey(), c.earlier);
        run.p.dm().openDatabase();
        run.startShown();
        addOrder(run.p.db(), "2026122100001", "张三");
        run.p.prompts.answerFile(run.p.file("backup/earlier"));
        run.window.menuEntry("账套备份")->trigger();
        // The password changes afterwards.
        DatabasePassword::change(run.p.dm(), "new");
        run.p.db().exec("DELETE FROM xsd_zb");

        run.p.prompts.clear();
        run.p.prompts.answerFile(run.p.file("backup/earlier.bak"));
        if (c.asks) run.p.prompts.answerPassword(c.earlier);
        run.window.menuEntry("账套恢复")->trigger();
        QStringList asked;
        for (const PromptRecord& r : run.p.prompts.records)
            if (r.kind == "password") asked << r.text;
        EXPECT_EQ(asked, c.asks ? QStringList{"备份文件的数据库密码："} : QStringList{}) << c.what;
        EXPECT_EQ(run.p.prompts.texts(), QStringList{"成功恢复数据！"}) << c.what;
        EXPECT_EQ(orderIds(run.p.db()), QStringList{"2026122100001"}) << c.what;
        // The restored file must open with "new": the rows come from the backup, but the password
        // is the one in force at the time of the restore.
        EXPECT_EQ(shell(run.p.file("data/ZAzudo.mdb"), "new", "SELECT KHMC FROM xsd_zb;"), QStringList{"张三"}) << c.what;
    }
}

// A backup made under another password: the password question and the open screens' own questions
// all come before the progress dialog, which would take the keyboard from them.
TEST(Restore, EveryQuestionComesBeforeTheProgressDialog)
{
    QINGHE_FILE_DATABASE_ONLY();
    RestoreRun run;
    const QString keyed = run.p.file("backup/keyed.bak");
    // The copy takes both orders and a password of its own, so the restore has to ask for it.
    DatabaseCopy::write(run.p.db(), {}, keyed, "另一个密码");
    run.p.db().exec("DELETE FROM xsd_zb");
    auto* customers = run.window.openScreenAs<TBM_KH>("客户资料");
    ASSERT_TRUE(customers);
    // Marks the screen as having unsaved input, which makes the restore ask whether to save before
    // it closes the screen.
    customers->setChanged(true);
    QStringList seen;
    // Runs at each prompt and adds the labels of any progress dialogs that exist in the window at
    // that moment. The expected texts carry no such part, so a dialog made too early shows up as a
    // difference.
    run.p.prompts.onPrompt = [&](const PromptRecord& r) {
        QStringList progress;
        for (const QProgressDialog* d : run.window.findChildren<QProgressDialog*>()) progress << d->labelText();
        seen << r.kind + "：" + r.text + (progress.isEmpty() ? QString() : "，进度框：" + progress.join("、"));
    };
    run.p.prompts.answerPassword("另一个密码");
    // Answers the question about saving; the unsaved input is given up and the restore goes on.
    run.p.prompts.answer(Prompts::No);
    run.restoreFrom(keyed);
    EXPECT_EQ(seen, (QStringList{"open：" + QDir::current().filePath("backup"), "password：备份文件的数据库密码：",
                                 "message：当前还没有保存，是否现在保存？", "message：成功恢复数据！"}));
    EXPECT_EQ(orderIds(run.p.db()), (QStringList{"2026122100001", "2026122100002"}));
    EXPECT_TRUE(run.window.openedScreen("客户资料")) << "opened again on the restored rows";
}

// The real password dialog of a restore keeps the keyboard: a while after it opened (past the
// progress dialog's delay) it is the active window and the keys typed reach its field. Offscreen here;
// the ctest RestoreUnderWindowManager runs it again on an X server with openbox.
TEST(RestoreKeyboard, ThePasswordOfABackupUnderAnotherPasswordIsTypedIntoItsField)
{
    QINGHE_FILE_DATABASE_ONLY();
    RestoreRun run;
    const QString keyed = run.p.file("backup/keyed.bak");
    DatabaseCopy::write(run.p.db(), {}, keyed, "another");
    run.p.db().exec("DELETE FROM xsd_zb");
    run.p.prompts.realPasswordDialog = true;
    bool found = false, active = false, inField = false, progressShown = false;
    // Queued before restoreFrom(), which does not return while the password dialog is open. The
    // lambda then runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        QInputDialog* dialog = nullptr;
        // Looks up to 250 times at intervals of 20 ms, about five seconds; without a dialog
        // `found` stays false and the test fails.
        for (int i = 0; i < 250 && !dialog; ++i) {
            auto* modal = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (modal && modal->isVisible()) dialog = modal;
            else QTest::qWait(20);
        }
        if (!dialog) return;
        found = true;
        const bool activated = QTest::qWaitForWindowActive(dialog);
        QTest::qWait(1200);
        for (const QProgressDialog* d : run.window.findChildren<QProgressDialog*>()) progressShown |= d->isVisible();
        active = activated && QApplication::activeWindow() == dialog;
        QWidget* focus = QApplication::focusWidget();
        // A line edit having the focus is not enough: it must belong to the dialog and not to a
        // screen behind it.
        inField = qobject_cast<QLineEdit*>(focus) && focus->window() == dialog;
        if (focus) {
            // The keys go to whichever widget has the focus, as a user's would, so a stolen focus
            // makes the restore fail too.
            QTest::keyClicks(focus, "another");
            QTest::keyClick(focus, Qt::Key_Return);
        }
        // Ends the dialog if the typing did not; otherwise restoreFrom() would never return.
        if (dialog->isVisible()) dialog->reject();
    });
    run.restoreFrom(keyed);
    EXPECT_TRUE(found);
    EXPECT_FALSE(progressShown);
    EXPECT_TRUE(active);
    EXPECT_TRUE(inField);
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"成功恢复数据！"});
    EXPECT_EQ(orderIds(run.p.db()), (QStringList{"2026122100001", "2026122100002"}));
}

// A failed backup or restore keeps its text and says why on a second line.
TEST(BackupFailure, TheReasonIsOnTheSecondLine)
{
    struct Case {
        const char* what;
        // Prepares the run; returns the name chosen in the dialog, or empty to skip the case.
        std::function<QString(AdminRun&)> prepare;
        QString message;  // %1 is the program folder
        bool restore = false;
    };
    // Declared outside the table because the lambdas fill them by reference, and the small disk
    // and the lock must last beyond `prepare` until the backup or restore has run.
    std::unique_ptr<SmallDisk> disk;
    std::unique_ptr<ReadOnlyPath> locked;
    const Case cases[] = {
        {"disk full", [&](AdminRun& r) {
             disk = std::make_unique<SmallDisk>(r.p.file("full"), 256, 8);
             return disk->ok() ? r.p.file("full/day") : QString();
         }, "备份失败，请重试！\n磁盘已满"},
        {"folder without the right to write", [&](AdminRun& r) {
             QDir(r.p.path()).mkpath("locked");
             locked = std::make_unique<ReadOnlyPath>(r.p.file("locked"));
             // Permission bits do not stop root, so under root the expected reason is that of a
             // folder set unchangeable.
             return locked->ok() ? r.p.file("locked/day") : QString();
         }, QString("备份失败，请重试！\n文件夹“%1/locked”") + (::geteuid() == 0 ? "操作不被允许（文件或文件夹被设为不可修改）" : "没有访问权限")},
        {"a folder where the file belongs", [](AdminRun& r) {
             // The chosen name is "taken"; with .bak added it meets the folder made here.
             QDir(r.p.path()).mkpath("taken.bak");
             return r.p.file("taken");
         }, "备份失败，请重试！\n“taken.bak”是一个文件夹，不是文件"},
        {"backup of a newer program", [](AdminRun& r) {
             r.p.prompts.answerFile(r.p.file("newer"));
             r.window.menuEntry("账套备份")->trigger();
             // Raises the format version inside the finished backup to 99. Setting it prints
             // nothing, hence the empty list.
             EXPECT_EQ(shell(r.p.file("newer.bak"), {}, "PRAGMA user_version = 99;"), QStringList{});
             return r.p.file("newer.bak");
         }, "恢复失败，请重试!\n备份文件由更新版本的程序建立（格式版本 99，本程序只认识到版本 1），请用新版本的程序恢复", true},
        {"no room to keep the working database", [&](AdminRun& r) {
             r.p.prompts.answerFile(r.p.file("good"));
             r.window.menuEntry("账套备份")->trigger();
             // good.bak lies in the program folder, outside backup/, so it stays readable and only
             // keeping the working database runs out of room.
             disk = std::make_unique<SmallDisk>(r.p.file("backup"), 256, 8);
             return disk->ok() ? r.p.file("good.bak") : QString();
         }, "恢复失败，请重试!\n无法保留原数据库：磁盘已满", true},
    };
    for (const Case& c : cases) {
        AdminRun run;
        run.startShown();
        addOrder(run.p.db(), "2026122100001", "张三");
        const QString chosen = c.prepare(run);
        if (chosen.isEmpty()) {
            std::cout << "skipped (this system mounts or locks nothing for the test): " << c.what << std::endl;
            continue;
        }
        // Cleared after `prepare`, which may itself have made a backup with a success message.
        run.p.prompts.clear();
        run.p.prompts.answerFile(chosen);
        run.window.menuEntry(c.restore ? "账套恢复" : "账套备份")->trigger();
        // Messages without %1 pass through unchanged; the others get the folder of this run, which
        // is known only now.
        EXPECT_EQ(run.p.prompts.texts(), QStringList{QString(c.message).replace("%1", run.p.path())}) << c.what;
        EXPECT_EQ(orderIds(run.p.db()), QStringList{"2026122100001"}) << c.what;
        // Released before `run` goes out of scope, so the disk and the lock are gone when the
        // temporary folder is removed.
        disk.reset();
        locked.reset();
    }
}

}  // namespace
