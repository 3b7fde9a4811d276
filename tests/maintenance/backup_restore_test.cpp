// Backup by hand and on exit, and restore, driven through the main window.
#include "admin_test_support.h"
#include "core/database_backup.h"
#include "core/database_password.h"
#include "core/password_hash.h"
#include "core/weekday_names.h"
#include "db/schema.h"
#include "masterdata/customers_screen.h"
#include "widgets/data_grid.h"
#include "widgets/row_set_model.h"

#include <QDate>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString kQuestion = "退出时备份数据吗（是-备份；否-不备份；取消-不退出）？";
const QString kFallback = "备份路径错，自动备份到软件安装目录下面\"backup\"";

QString today() { return QDate::currentDate().toString("yyyyMMdd"); }
QString weekdayFile() { return WeekdayNames::of(QDate::currentDate()) + ".bak"; }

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
        run.p.db().exec("UPDATE bm_gsxx SET BF = NULL");
        run.p.prompts.answer(c.answer);
        run.window.close();
        EXPECT_EQ(run.window.isVisible(), !c.closes) << c.what;
        ASSERT_FALSE(run.p.prompts.records.isEmpty());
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
    EXPECT_EQ(filesIn(run.p.file("backup")), (QStringList{today() + ".bak", weekdayFile()}));
    EXPECT_EQ(shell(run.p.file("backup/" + today() + ".bak"), {}, "SELECT KHMC FROM xsd_zb ORDER BY ID;"),
              (QStringList{"张三", "李四"}));
    EXPECT_EQ(run.p.prompts.texts(), (QStringList{kQuestion, kQuestion}));  // no place set: backup/, no warning
}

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
        EXPECT_TRUE(QFile::exists(run.p.file("backup/" + weekdayFile()))) << c.what;
    }
}

TEST(ExitBackups, CopyThatCannotBeWrittenIsReportedAndTheProgramStillCloses)
{
    AdminRun run;
    run.startShown();
    run.p.db().exec("UPDATE bm_gsxx SET BF = NULL");
    QDir(run.p.file("backup")).removeRecursively();  // the installation lost its backup folder
    run.p.prompts.answer(Prompts::Yes);
    run.window.close();
    EXPECT_FALSE(run.window.isVisible());
    EXPECT_EQ(run.p.prompts.texts(), (QStringList{kQuestion, "备份失败！", "备份失败，请重试！"}));
}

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
        run.p.prompts.clear();
        run.p.prompts.answerFile(c.chosen);
        c.start();
        EXPECT_EQ(run.p.prompts.lastProposed, c.proposed) << c.what;
        EXPECT_EQ(run.p.prompts.lastFilter, "保存为 (*.bak) (*)");
        EXPECT_EQ(run.p.prompts.texts(), QStringList{"备份成功！"}) << c.what;
        EXPECT_EQ(shell(c.written, {}, "PRAGMA quick_check;"), QStringList{"ok"}) << c.what;
        EXPECT_FALSE(QFile::exists(c.written + ".part"));
    }
    // Cancelled: nothing; a folder that does not exist: the failure message.
    run.p.prompts.clear();
    run.p.prompts.answerFile("");
    run.window.menuEntry("账套备份")->trigger();
    EXPECT_TRUE(run.p.prompts.texts().isEmpty());
    run.p.prompts.answerFile(run.p.file("missing/c"));
    run.window.menuEntry("账套备份")->trigger();
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"备份失败，请重试！"});
}

TEST(HandBackup, TakenWhileAnotherConnectionWritesHoldsEveryCommittedOrder)
{
    QINGHE_FILE_DATABASE_ONLY();
    AdminRun run;
    run.startShown();
    {
        Transaction bulk(run.p.db());
        for (int i = 1; i <= 300; ++i) addOrder(run.p.db(), QString("20261221%1").arg(i, 5, 10, QChar('0')), "客户");
        bulk.commit();
    }
    Database other;
    other.open(run.p.file("data/ZAzudo.mdb"), {});
    other.begin();
    for (int i = 301; i <= 400; ++i) addOrder(other, QString("20261221%1").arg(i, 5, 10, QChar('0')), "未提交");
    run.p.prompts.answerFile(run.p.file("busy"));
    run.window.menuEntry("账套备份")->trigger();
    other.rollback();
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"备份成功！"});
    const QString copy = run.p.file("busy.bak");
    EXPECT_EQ(shell(copy, {}, "PRAGMA integrity_check;"), QStringList{"ok"});
    EXPECT_EQ(shell(copy, {}, "SELECT count(*), min(ID), max(ID) FROM xsd_zb; SELECT count(*) FROM xsd_mx;"),
              (QStringList{"300|2026122100001|2026122100300", "300"}));
}

TEST(HandBackup, EncryptedDatabaseGivesACopyWithTheSamePassword)
{
    AdminRun run("sa", false);
    run.p.credentials.write(TDataModule2::databasePasswordKey(), "青禾2026");
    run.p.dm().openDatabase();
    run.startShown();
    addOrder(run.p.db(), "2026122100001", "王五");
    run.p.prompts.answerFile(run.p.file("secret"));
    run.window.menuEntry("账套备份")->trigger();
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"备份成功！"});
    EXPECT_EQ(shell(run.p.file("secret.bak"), "青禾2026", "SELECT KHMC FROM xsd_zb;"), QStringList{"王五"});
    EXPECT_NE(shell(run.p.file("secret.bak"), {}, "SELECT KHMC FROM xsd_zb;"), QStringList{"王五"});
}

TEST(HandBackup, BackupAndRestoreWorkOnTheConfiguredDatabaseNotTheDefaultFile)
{
    AdminRun run("sa", false);
    QDir(run.p.path()).mkpath("elsewhere");
    const QString configured = run.p.file("elsewhere/studio.mdb");
    run.p.writeFile("Default.ini", QString("[dbdz]\r\nsfdz=T\r\nTdbdz=%1\r\n").arg(configured).toUtf8());
    Database seed;
    seed.open(configured, {}, true);
    Schema::create(seed, {PasswordHash::make("123")});
    addOrder(seed, "2026122100009", "配置库");
    seed.close();
    run.startShown();
    ASSERT_EQ(run.p.db().path(), configured);
    run.p.prompts.answerFile(run.p.file("backup/in-use"));
    run.window.menuEntry("账套备份")->trigger();
    EXPECT_EQ(shell(run.p.file("backup/in-use.bak"), {}, "SELECT KHMC FROM xsd_zb;"), QStringList{"配置库"});
    EXPECT_FALSE(QFile::exists(run.p.file("data/ZAzudo.mdb")));
    run.p.db().exec("DELETE FROM xsd_zb");
    run.p.prompts.clear();
    run.p.prompts.answerFile(run.p.file("backup/in-use.bak"));
    run.window.menuEntry("账套恢复")->trigger();
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"成功恢复数据！"});
    EXPECT_EQ(shell(configured, {}, "SELECT KHMC FROM xsd_zb;"), QStringList{"配置库"});
    EXPECT_FALSE(QFile::exists(run.p.file("data/ZAzudo.mdb")));
}

// A working database with two orders, and backup files of several kinds to restore from.
struct RestoreRun : AdminRun {
    RestoreRun()
    {
        startShown();
        addOrder(p.db(), "2026122100001", "张三");
        addOrder(p.db(), "2026122100002", "李四");
        live = p.file("data/ZAzudo.mdb");
    }
    void restoreFrom(const QString& file)
    {
        p.prompts.clear();
        p.prompts.answerFile(file);
        window.menuEntry("账套恢复")->trigger();
    }
    QString live;
};

TEST(Restore, FileThatIsNoGoodBackupFailsAndLeavesTheWorkingDatabaseAsItWas)
{
    QINGHE_FILE_DATABASE_ONLY();
    struct Case {
        const char* what;
        std::function<QString(RestoreRun&)> make;
    };
    const Case cases[] = {
        {"text file", [](RestoreRun& r) {
             r.p.writeFile("backup/notes.bak", "这不是数据库\n只是文字。\n");
             return r.p.file("backup/notes.bak");
         }},
        {"truncated backup", [](RestoreRun& r) {
             {
                 Transaction bulk(r.p.db());
                 for (int i = 3; i <= 200; ++i) addOrder(r.p.db(), QString("20261220%1").arg(i, 5, 10, QChar('0')), "批量");
                 bulk.commit();
             }
             r.p.prompts.answerFile(r.p.file("backup/full"));
             r.window.menuEntry("账套备份")->trigger();
             r.p.db().exec("DELETE FROM xsd_zb WHERE ID LIKE '20261220%'");
             r.p.db().exec("DELETE FROM xsd_mx WHERE ID LIKE '20261220%'");
             const QByteArray all = fileBytes(r.p.file("backup/full.bak"));
             r.p.writeFile("backup/cut.bak", all.left(all.size() / 2));
             return r.p.file("backup/cut.bak");
         }},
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
             all.replace(all.size() / 2 / 4096 * 4096, 4096, QByteArray(4096, '\x5a'));
             r.p.writeFile("backup/damaged.bak", all);
             return r.p.file("backup/damaged.bak");
         }},
        {"database of another program", [](RestoreRun& r) {
             Database other;
             other.open(r.p.file("backup/other.bak"), {}, true);
             other.exec("CREATE TABLE xsd_zb (ID TEXT)");
             other.exec("INSERT INTO xsd_zb VALUES ('x')");
             return r.p.file("backup/other.bak");
         }},
        {"another database password", [](RestoreRun& r) {
             DatabaseCopy::write(r.p.db(), {}, r.p.file("backup/keyed.bak"), "another");
             EXPECT_EQ(shell(r.p.file("backup/keyed.bak"), "another", "SELECT count(*) FROM xsd_zb;"), QStringList{"2"});
             r.p.prompts.answerPassword("not-it");
             return r.p.file("backup/keyed.bak");
         }},
    };
    for (const Case& c : cases) {
        RestoreRun run;
        const QString file = c.make(run);
        const QByteArray before = fileBytes(run.live);
        const QStringList backupsBefore = filesIn(run.p.file("backup"));
        run.restoreFrom(file);
        EXPECT_EQ(run.p.prompts.texts(), QStringList{"恢复失败，请重试!"}) << c.what;
        EXPECT_TRUE(run.p.db().isOpen()) << c.what;
        EXPECT_EQ(orderIds(run.p.db()), (QStringList{"2026122100001", "2026122100002"})) << c.what;
        EXPECT_EQ(fileBytes(run.live), before) << c.what;
        EXPECT_EQ(filesIn(run.p.file("backup")), backupsBefore) << c.what << ": no kept copy, no staged file";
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
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(shell(run.p.file("backup/" + kept.first()), {}, "SELECT count(*) FROM xsd_zb;"), QStringList{"3"});
    // The customers screen is open again on the restored rows.
    auto* again = qobject_cast<TBM_KH*>(run.window.openedScreen("客户资料"));
    ASSERT_TRUE(again);
    ASSERT_EQ(again->grid()->model()->rowCount(), 1);
    EXPECT_EQ(again->grid()->model()->index(0, again->grid()->columnOf("MC")).data().toString(), "旧客户");
}

TEST(Restore, BackupWithAnEarlierPasswordOrNoneTakesTheCurrentOne)
{
    struct Case { const char* what; QString earlier; bool asks; };
    const Case cases[] = {{"earlier password: asked for", "old", true}, {"made before any password", "", false}};
    for (const Case& c : cases) {
        AdminRun run("sa", false);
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
        EXPECT_EQ(shell(run.p.file("data/ZAzudo.mdb"), "new", "SELECT KHMC FROM xsd_zb;"), QStringList{"张三"}) << c.what;
    }
}

}  // namespace
