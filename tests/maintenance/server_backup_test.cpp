// Backup and restore through the main window when the database is on a server.
#include "admin_test_support.h"
#include "core/database_copy.h"
#include "core/database_password_dialog.h"
#include "core/weekday_names.h"
#include "masterdata/customers_screen.h"
#include "support/test_server.h"
#include "widgets/data_grid.h"
#include "widgets/row_set_model.h"

#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QRegularExpression>
#include <QUrl>

namespace {

// The main window logged in on a fresh server database with two orders.
struct ServerRun : AdminRun {
    explicit ServerRun(const QString& filePassword = {}) : AdminRun("sa", false)
    {
        const QUrl url(server.uri());
        p.writeFile("Default.ini", QStringLiteral("[dl]\r\ncs=5\r\n[server]\r\nHost=%1\r\nPort=%2\r\nDatabase=%3\r\nUser=%4\r\n")
                                       .arg(url.host())
                                       .arg(url.port())
                                       .arg(server.name(), url.userName())
                                       .toUtf8());
        if (!filePassword.isEmpty()) p.credentials.write(TDataModule2::databasePasswordKey(), filePassword);
        p.prompts.answer(Prompts::Yes);  // set up the studio's tables
        p.dm().openDatabase();
        startShown();
        addOrder(p.db(), "2026122100001", "张三");
        addOrder(p.db(), "2026122100002", "李四");
        p.prompts.clear();
    }
    void backupTo(const QString& name)
    {
        p.prompts.answerFile(p.file("backup/" + name));
        window.menuEntry("账套备份")->trigger();
    }
    void restoreFrom(const QString& file)
    {
        p.prompts.clear();
        p.prompts.answerFile(file);
        window.menuEntry("账套恢复")->trigger();
    }
    QStringList keptFiles() { return filesIn(p.file("backup")).filter(QRegularExpression("^恢复前\\d{14}\\.bak$")); }
    TestServer server;
};

TEST(ServerBackup, HandAndExitBackupsAreStudioFilesTheShellReadsKeyedWithTheInstallationsPassword)
{
    QINGHE_REQUIRE_TEST_SERVER();
    const QString weekday = WeekdayNames::of(QDate::currentDate()) + ".bak";
    const QString dated = QDate::currentDate().toString("yyyyMMdd") + ".bak";
    struct Case { const char* what; QString password; int answer; QStringList files; };
    const Case cases[] = {
        {"no database password, no dated copy", "", Prompts::No, {"hand.bak", weekday}},
        {"the installation's database password, dated copy", "柜台密码", Prompts::Yes, {dated, "hand.bak", weekday}},
    };
    for (const Case& c : cases) {
        ServerRun run(c.password);
        ASSERT_EQ(run.p.db().engine(), Database::Engine::Postgres);
        run.backupTo("hand");
        EXPECT_EQ(run.p.prompts.texts(), QStringList{"备份成功！"}) << c.what;
        EXPECT_EQ(shell(run.p.file("backup/hand.bak"), c.password, "SELECT ID, KHMC FROM xsd_zb ORDER BY ID; PRAGMA user_version;"),
                  (QStringList{"2026122100001|张三", "2026122100002|李四", "1"}))
            << c.what;
        run.p.db().exec("UPDATE bm_gsxx SET BF = NULL");
        addOrder(run.p.db(), "2026122100003", "王五");
        run.p.prompts.clear();
        run.p.prompts.answer(c.answer);
        run.window.close();
        EXPECT_FALSE(run.window.isVisible()) << c.what;
        QStringList files = c.files;
        QStringList made = filesIn(run.p.file("backup"));
        files.sort();
        made.sort();
        EXPECT_EQ(made, files) << c.what;
        // The exit copies hold the order added after the hand backup.
        for (const QString& f : c.files) {
            if (f == "hand.bak") continue;
            EXPECT_EQ(shell(run.p.file("backup/" + f), c.password, "SELECT count(*) FROM xsd_mx;"), QStringList{"3"})
                << c.what << " " << f.toStdString();
        }
    }
}

TEST(ServerRestore, AGoodBackupReplacesTheServersRowsKeepsTheOldOnesAndOpenScreensShowThem)
{
    QINGHE_REQUIRE_TEST_SERVER();
    ServerRun run;
    run.p.db().exec("INSERT INTO bm_kh (BM, MC) VALUES ('K001', '旧客户')");
    run.backupTo("good");
    addOrder(run.p.db(), "2026122100003", "王五");
    run.p.db().exec("DELETE FROM bm_kh WHERE BM = 'K001'");
    auto* customers = run.window.openScreenAs<TBM_KH>("客户资料");
    ASSERT_TRUE(customers);
    ASSERT_EQ(customers->grid()->model()->rowCount(), 0);

    run.restoreFrom(run.p.file("backup/good.bak"));
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"成功恢复数据！"});
    EXPECT_EQ(run.server.psql("SELECT string_agg(ID, ',' ORDER BY ID) FROM xsd_zb"), "2026122100001,2026122100002");
    EXPECT_EQ(run.server.psql("SELECT count(*) FROM xsd_mx"), "2");
    // The server's rows before the restore, with the third order, are kept as a file.
    const QStringList kept = run.keptFiles();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(shell(run.p.file("backup/" + kept.first()), {}, "SELECT count(*) FROM xsd_zb;"), QStringList{"3"});
    // The customers screen is open again on the restored rows.
    auto* again = qobject_cast<TBM_KH*>(run.window.openedScreen("客户资料"));
    ASSERT_TRUE(again);
    ASSERT_EQ(again->grid()->model()->rowCount(), 1);
    EXPECT_EQ(again->grid()->model()->index(0, again->grid()->columnOf("MC")).data().toString(), "旧客户");
    // A new order after the restore takes a rowid after the restored ones.
    addOrder(run.p.db(), "2026122100004", "赵六");
    EXPECT_EQ(run.server.psql("SELECT count(DISTINCT rowid) FROM xsd_zb"), "3");
}

TEST(ServerRestore, AFileThatIsNoGoodBackupOrThatTheServerRefusesLeavesTheServerAsItWas)
{
    QINGHE_REQUIRE_TEST_SERVER();
    struct Case {
        const char* what;
        std::function<QString(ServerRun&)> make;
        bool keeps;  // the server's rows were kept before the server refused
        QString reason;  // the second line under the failure
    };
    const Case cases[] = {
        {"text file", [](ServerRun& r) {
             r.p.writeFile("backup/notes.bak", "这不是数据库\n只是文字。\n");
             return r.p.file("backup/notes.bak");
         }, false, "不是本系统的备份文件"},
        {"database of another program", [](ServerRun& r) {
             Database other;
             other.open(r.p.file("backup/other.bak"), {}, true);
             other.exec("CREATE TABLE xsd_zb (ID TEXT)");
             return r.p.file("backup/other.bak");
         }, false, "不是本系统的备份文件（缺少数据表 bm_cc、bm_kh、bm_yg、bm_zcdxm、bm_gsxx、gg_dj、xsd_mx、zcd_zb、yg_qd）"},
        {"another password, a wrong one typed", [](ServerRun& r) {
             r.backupTo("plain");
             Database plain;
             plain.open(r.p.file("backup/plain.bak"), {});
             DatabaseCopy::write(plain, {}, r.p.file("backup/keyed.bak"), "another");
             QFile::remove(r.p.file("backup/plain.bak"));
             r.p.prompts.answerPassword("not-it");
             return r.p.file("backup/keyed.bak");
         }, false, "备份文件的密码不对（或者不是本系统的备份文件）"},
        {"codes the server takes as one", [](ServerRun& r) {
             r.backupTo("twins");
             EXPECT_EQ(shell(r.p.file("backup/twins.bak"), {}, "INSERT INTO bm_kh (BM) VALUES ('Ä1'), ('ä1');"), QStringList{});
             return r.p.file("backup/twins.bak");
         }, true, "表 bm_kh 的编码在目标数据库中重复（目标数据库的编码不分大小写）：“Ä1”与“ä1”。请先在原数据库中改正这些编码再复制；未复制。"},
    };
    for (const Case& c : cases) {
        ServerRun run;
        const QString file = c.make(run);
        const QStringList backupsBefore = filesIn(run.p.file("backup"));
        run.restoreFrom(file);
        EXPECT_EQ(run.p.prompts.texts(), QStringList{"恢复失败，请重试!\n" + c.reason}) << c.what;
        EXPECT_TRUE(run.p.db().isOpen()) << c.what;
        EXPECT_EQ(run.server.psql("SELECT string_agg(ID, ',' ORDER BY ID) FROM xsd_zb"), "2026122100001,2026122100002") << c.what;
        EXPECT_EQ(run.server.psql("SELECT count(*) FROM bm_kh"), "1") << c.what;
        EXPECT_EQ(run.keptFiles().size(), c.keeps ? 1 : 0) << c.what;
        if (!c.keeps) EXPECT_EQ(filesIn(run.p.file("backup")), backupsBefore) << c.what;
    }
}

TEST(ServerRestore, AServersBackupRestoresIntoAFileInstallation)
{
    QINGHE_REQUIRE_TEST_SERVER();
    QString backup;
    QTemporaryDir keep;
    {
        ServerRun run;
        run.backupTo("from-server");
        backup = keep.filePath("from-server.bak");
        ASSERT_TRUE(QFile::copy(run.p.file("backup/from-server.bak"), backup));
    }
    AdminRun file;
    file.startShown();
    file.p.prompts.answerFile(backup);
    file.window.menuEntry("账套恢复")->trigger();
    EXPECT_EQ(file.p.prompts.texts(), QStringList{"成功恢复数据！"});
    EXPECT_EQ(orderIds(file.p.db()), (QStringList{"2026122100001", "2026122100002"}));
}

}  // namespace

namespace {

void changeBackupPassword(ServerRun& run, const QString& current, const QString& next)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* d = run.window.findChild<TDatabasePassword*>();
        if (!d) return;
        seen = true;
        inputByLabel(d, "当前密码：")->setText(current);
        inputByLabel(d, "新密码：")->setText(next);
        inputByLabel(d, "确认新密码：")->setText(next);
        QTest::mouseClick(d->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        if (d->isVisible()) d->reject();
    });
    run.window.menuEntry("数据库密码")->trigger();
    EXPECT_TRUE(seen);
}

}  // namespace

TEST(ServerBackup, TheDatabasePasswordOnAServerKeysTheBackupFilesAndLeavesTheServerAlone)
{
    QINGHE_REQUIRE_TEST_SERVER();
    ServerRun run;
    changeBackupPassword(run, "wrong", "备份密码1");
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"当前密码错误！"});
    run.p.prompts.clear();
    changeBackupPassword(run, "", "备份密码1");
    EXPECT_EQ(run.p.prompts.texts(),
              QStringList{"备份文件的密码已更改，以后的备份文件使用新密码。\n数据库在服务器上，服务器的登录密码不受影响。"});
    EXPECT_EQ(run.p.credentials.read(TDataModule2::databasePasswordKey()), std::optional<QString>("备份密码1"));
    EXPECT_EQ(orderIds(run.p.db()).size(), 2) << "the server connection goes on";

    run.p.prompts.clear();
    run.backupTo("keyed");
    EXPECT_EQ(shell(run.p.file("backup/keyed.bak"), "备份密码1", "SELECT count(*) FROM xsd_zb;"), QStringList{"2"});

    run.p.prompts.clear();
    changeBackupPassword(run, "备份密码1", "");
    EXPECT_EQ(run.p.prompts.texts(),
              QStringList{"备份文件的密码已取消，以后的备份文件不再加密。\n数据库在服务器上，服务器的登录密码不受影响。"});
    EXPECT_EQ(run.p.credentials.read(TDataModule2::databasePasswordKey()), std::nullopt);
    run.p.prompts.clear();
    run.backupTo("plain");
    EXPECT_EQ(shell(run.p.file("backup/plain.bak"), {}, "SELECT count(*) FROM xsd_zb;"), QStringList{"2"});
}
