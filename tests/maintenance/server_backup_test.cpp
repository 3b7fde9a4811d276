// Backup and restore through the main window when the database is on a server.
#include "admin_test_support.h"
#include "masterdata/customers_screen.h"
#include "services/database_copy.h"
#include "services/weekday_names.h"
#include "shell/database_password_dialog.h"
#include "support/read_only_path.h"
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
// Unless `askAboutPlainBackups`, the choice of unencrypted backups was made before.
struct ServerRun : AdminRun {
    // `server` is a member of this struct and is built after the AdminRun base, so Default.ini can
    // be written only in this body. Settings, stored password and the queued answer must all be in
    // place before openDatabase(), which uses them; the orders come last, once the tables exist.
    explicit ServerRun(const QString& filePassword = {}, bool askAboutPlainBackups = false) : AdminRun("sa", false)
    {
        const QUrl url(server.uri());
        // The single arg() calls fill %1 and %2, the last one fills %3 to %5 together. The text
        // for %5 is either empty or one more line of the [server] section, where the program looks
        // up UnencryptedBackups.
        p.writeFile("Default.ini", QStringLiteral("[dl]\r\ncs=5\r\n[server]\r\nHost=%1\r\nPort=%2\r\nDatabase=%3\r\nUser=%4\r\n%5")
                                       .arg(url.host())
                                       .arg(url.port())
                                       .arg(server.name(), url.userName(),
                                            askAboutPlainBackups ? QString() : QStringLiteral("UnencryptedBackups=T\r\n"))
                                       .toUtf8());
        if (!filePassword.isEmpty()) p.credentials.write(TDataModule2::databasePasswordKey(), filePassword);
        p.prompts.answer(Prompts::Yes);  // set up the studio's tables
        p.dm().openDatabase();
        startShown();
        addOrder(p.db(), "2026122100001", "张三");
        addOrder(p.db(), "2026122100002", "李四");
        // Drops the messages of the set-up, so a test sees only the boxes it causes itself.
        p.prompts.clear();
    }
    // The answer to the file dialog is queued before the menu entry opens it. The name is given
    // without its ending: "hand" becomes backup/hand.bak.
    void backupTo(const QString& name)
    {
        p.prompts.answerFile(p.file("backup/" + name));
        window.menuEntry("账套备份")->trigger();
    }
    // Clears first, so the texts checked afterwards belong to the restore and not to an earlier
    // backup.
    void restoreFrom(const QString& file)
    {
        p.prompts.clear();
        p.prompts.answerFile(file);
        window.menuEntry("账套恢复")->trigger();
    }
    // Lists the copies the program makes by itself before a restore: 恢复前, fourteen digits and
    // .bak. Backups made by hand do not match.
    QStringList keptFiles() { return filesIn(p.file("backup")).filter(QRegularExpression("^恢复前\\d{14}\\.bak$")); }
    TestServer server;
};

TEST(ServerBackup, HandAndExitBackupsAreStudioFilesTheShellReadsKeyedWithTheInstallationsPassword)
{
    QINGHE_REQUIRE_TEST_SERVER();
    const QString weekday = WeekdayNames::of(QDate::currentDate()) + ".bak";
    const QString dated = QDate::currentDate().toString("yyyyMMdd") + ".bak";
    // `answer` goes to the question asked at exit; `files` is the whole content of the backup
    // folder after that.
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
        // The shell opens the file with the case's password, which shows that the backup is an
        // ordinary database file keyed with the stored password, or unkeyed when there is none.
        EXPECT_EQ(shell(run.p.file("backup/hand.bak"), c.password, "SELECT ID, KHMC FROM xsd_zb ORDER BY ID; PRAGMA user_version;"),
                  (QStringList{"2026122100001|张三", "2026122100002|李四", "1"}))
            << c.what;
        run.p.db().exec("UPDATE bm_gsxx SET BF = NULL");
        // The third order comes after the hand backup, so a count of 3 further down can only come
        // from a copy made at exit.
        addOrder(run.p.db(), "2026122100003", "王五");
        run.p.prompts.clear();
        run.p.prompts.answer(c.answer);
        run.window.close();
        EXPECT_FALSE(run.window.isVisible()) << c.what;
        QStringList files = c.files;
        QStringList made = filesIn(run.p.file("backup"));
        // Lists compare element by element, so both sides are sorted; the place of the weekday
        // name would otherwise matter.
        files.sort();
        made.sort();
        EXPECT_EQ(made, files) << c.what;
        // The exit copies hold the order added after the hand backup.
        for (const QString& f : c.files) {
            if (f == "hand.bak") continue;
            // An order brings one line in xsd_mx, so three orders give 3.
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
    // From here the server differs from the backup both ways: one order too many and one customer
    // too few. The restore has to remove the first and bring back the second.
    addOrder(run.p.db(), "2026122100003", "王五");
    run.p.db().exec("DELETE FROM bm_kh WHERE BM = 'K001'");
    auto* customers = run.window.openScreenAs<TBM_KH>("客户资料");
    ASSERT_TRUE(customers);
    // The screen is opened before the restore and starts empty, so the row found in it later must
    // have come from the restore.
    ASSERT_EQ(customers->grid()->model()->rowCount(), 0);

    run.restoreFrom(run.p.file("backup/good.bak"));
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"成功恢复数据！"});
    // psql() asks the server directly, so the result does not depend on what the program's
    // connection or its screens hold.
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
    // Two restored orders and one new one have three different rowids. Had numbering started over,
    // the new order would collide with a restored row.
    EXPECT_EQ(run.server.psql("SELECT count(DISTINCT rowid) FROM xsd_zb"), "3");
}

TEST(ServerRestore, AFileThatIsNoGoodBackupOrThatTheServerRefusesLeavesTheServerAsItWas)
{
    QINGHE_REQUIRE_TEST_SERVER();
    struct Case {
        const char* what;
        // Prepares the file in this run's folder, queues what the restore will ask for and returns
        // the path. It runs against a server already filled by ServerRun.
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
             // This file does have xsd_zb, so the expected message lists the other studio tables
             // as missing and leaves that one out.
             other.exec("CREATE TABLE xsd_zb (ID TEXT)");
             return r.p.file("backup/other.bak");
         }, false, "不是本系统的备份文件（缺少数据表 bm_cc、bm_kh、bm_yg、bm_zcdxm、bm_gsxx、gg_dj、xsd_mx、zcd_zb、yg_qd）"},
        {"another password, a wrong one typed", [](ServerRun& r) {
             r.backupTo("plain");
             Database plain;
             plain.open(r.p.file("backup/plain.bak"), {});
             // The plain backup is written again under a password the installation does not know,
             // and then removed. The restore must ask for the password and gets a wrong one.
             DatabaseCopy::write(plain, {}, r.p.file("backup/keyed.bak"), "another");
             QFile::remove(r.p.file("backup/plain.bak"));
             r.p.prompts.answerPassword("not-it");
             return r.p.file("backup/keyed.bak");
         }, false, "备份文件的密码不对（或者不是本系统的备份文件）"},
        {"codes the server takes as one", [](ServerRun& r) {
             r.backupTo("twins");
             // SQLite ignores letter case only for ASCII letters, so the file accepts both codes;
             // an empty output means the insert went through. The server treats them as equal, so
             // this case fails only at the server, after its old rows have been kept.
             EXPECT_EQ(shell(r.p.file("backup/twins.bak"), {}, "INSERT INTO bm_kh (BM) VALUES ('Ä1'), ('ä1');"), QStringList{});
             return r.p.file("backup/twins.bak");
         }, true, "表 bm_kh 的编码在目标数据库中重复（目标数据库的编码不分大小写）：“Ä1”与“ä1”。请先在原数据库中改正这些编码再复制；未复制。"},
    };
    for (const Case& c : cases) {
        ServerRun run;
        const QString file = c.make(run);
        // Listed after make(), so the files the case itself created are part of the comparison.
        const QStringList backupsBefore = filesIn(run.p.file("backup"));
        run.restoreFrom(file);
        EXPECT_EQ(run.p.prompts.texts(), QStringList{"恢复失败，请重试!\n" + c.reason}) << c.what;
        EXPECT_TRUE(run.p.db().isOpen()) << c.what;
        EXPECT_EQ(run.server.psql("SELECT string_agg(ID, ',' ORDER BY ID) FROM xsd_zb"), "2026122100001,2026122100002") << c.what;
        // The one row that was there before: neither of the twin codes got in.
        EXPECT_EQ(run.server.psql("SELECT count(*) FROM bm_kh"), "1") << c.what;
        EXPECT_EQ(run.keptFiles().size(), c.keeps ? 1 : 0) << c.what;
        if (!c.keeps) {
            // A file turned down before the server is touched leaves nothing behind in the backup
            // folder.
            EXPECT_EQ(filesIn(run.p.file("backup")), backupsBefore) << c.what;
        }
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
        // The copy goes into a directory that outlives the ServerRun, so the second installation
        // does not need the first one's folder.
        ASSERT_TRUE(QFile::copy(run.p.file("backup/from-server.bak"), backup));
    }
    // Without the server settings this installation works on its own database file, so the rows
    // travel from server to file through the backup alone.
    AdminRun file;
    file.startShown();
    file.p.prompts.answerFile(backup);
    file.window.menuEntry("账套恢复")->trigger();
    EXPECT_EQ(file.p.prompts.texts(), QStringList{"成功恢复数据！"});
    EXPECT_EQ(orderIds(file.p.db()), (QStringList{"2026122100001", "2026122100002"}));
}

}  // namespace

namespace {

// The timer is queued before the menu entry opens the modal window and fires inside it. `seen`
// makes the test fail if the window did not come up, as the inputs would then have been skipped
// silently.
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
        // A refused password leaves the window open; without this reject() the trigger below would
        // not return.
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
    // No password is set yet, so the right current password is the empty one and "wrong" is
    // refused. The next call passes an empty text and succeeds.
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
    // An empty new password removes the entry altogether; it does not store an empty text.
    EXPECT_EQ(run.p.credentials.read(TDataModule2::databasePasswordKey()), std::nullopt);
    run.p.prompts.clear();
    run.backupTo("plain");
    EXPECT_EQ(shell(run.p.file("backup/plain.bak"), {}, "SELECT count(*) FROM xsd_zb;"), QStringList{"2"});
}

// Without a backup password a server's backups are plain files: the first backup asks once whether to
// set one or tells plainly that they are not encrypted, and the choice is kept.
TEST(ServerBackup, TheFirstBackupWithoutABackupPasswordAsksOnceAndTheChoiceIsKept)
{
    QINGHE_REQUIRE_TEST_SERVER();
    const QString question = "数据库在服务器上，备份文件还没有密码。是否现在为备份文件设置密码？\n"
                             "是：设置密码，以后的备份文件都用它加密；\n否：备份文件不加密。";
    const QString plainly = "备份文件没有加密：数据库在服务器上，备份文件是普通的数据库文件，"
                            "谁拿到备份文件都能读出其中的全部单据和登录密码的散列。"
                            "请把备份文件存放在安全的地方；以后可以在 系统设置 → 数据库密码 中为备份文件设置密码。";
    const QString set = "备份文件的密码已设置，以后的备份文件都用它加密。\n在其他收款台恢复这些备份时需要输入这个密码。";
    struct Case {
        const char* what;
        int answer;
        // Typed in this order, password and repetition. A single empty text stands for cancelling
        // at the first input.
        QStringList passwords;
        QStringList messages;  // of the first backup
        QString entry;  // the credential-store entry afterwards
        bool askedAgain;  // the second backup asks again
    };
    const Case cases[] = {
        {"否: told plainly and kept", Prompts::No, {}, {question, plainly, "备份成功！"}, {}, false},
        {"是 with a password: stored as the entry", Prompts::Yes, {"备份密码", "备份密码"}, {question, set, "备份成功！"}, "备份密码", false},
        {"是, the repetition differs: not set, asked again", Prompts::Yes, {"备份密码", "另一个"},
         {question, "两次输入的密码不一致，备份文件的密码没有设置。\n" + plainly, "备份成功！"}, {}, true},
        {"是, cancelled: not set, asked again", Prompts::Yes, {""}, {question, "没有输入密码，备份文件的密码没有设置。\n" + plainly, "备份成功！"}, {}, true},
    };
    for (const Case& c : cases) {
        ServerRun run({}, true);
        run.p.prompts.answer(c.answer);
        for (const QString& pw : c.passwords) run.p.prompts.answerPassword(pw);
        run.backupTo("first");
        EXPECT_EQ(run.p.prompts.texts(), c.messages) << c.what;
        EXPECT_EQ(run.p.credentials.read(TDataModule2::databasePasswordKey()).value_or(QString()), c.entry) << c.what;
        // `entry` is empty where no password was set, so the same line checks plain and encrypted
        // files.
        EXPECT_EQ(shell(run.p.file("backup/first.bak"), c.entry, "SELECT count(*) FROM xsd_zb;"), QStringList{"2"}) << c.what;
        if (!c.entry.isEmpty()) {
            // The counterpart: without the password the file must not give the count, which proves
            // it really is encrypted.
            EXPECT_NE(shell(run.p.file("backup/first.bak"), {}, "SELECT count(*) FROM xsd_zb;"), QStringList{"2"}) << c.what;
        }
        // The next backup: asked again only when nothing was chosen (否 now).
        run.p.prompts.clear();
        if (c.askedAgain) run.p.prompts.answer(Prompts::No);
        run.backupTo("second");
        const QStringList again = c.askedAgain ? QStringList{question, plainly, "备份成功！"} : QStringList{"备份成功！"};
        EXPECT_EQ(run.p.prompts.texts(), again) << c.what;
        // Zero pending answers shows that the 否 queued for a repeated question was really asked
        // for.
        EXPECT_EQ(run.p.prompts.pendingAnswers(), 0) << c.what;
    }
    // The exit's backups ask the same once, after the exit question.
    ServerRun run({}, true);
    run.p.db().exec("UPDATE bm_gsxx SET BF = NULL");
    // Answers are used in the order they are queued: the first 否 goes to the exit question, the
    // second to the one about a backup password.
    run.p.prompts.answer(Prompts::No);  // no dated copy
    run.p.prompts.answer(Prompts::No);  // no backup password
    run.window.close();
    EXPECT_FALSE(run.window.isVisible());
    EXPECT_EQ(run.p.prompts.texts(), (QStringList{"退出时备份数据吗（是-备份；否-不备份；取消-不退出）？", question, plainly}));
    const QString weekday = WeekdayNames::of(QDate::currentDate()) + ".bak";
    EXPECT_EQ(shell(run.p.file("backup/" + weekday), {}, "SELECT count(*) FROM xsd_zb;"), QStringList{"2"});
    // The default given here is false, so true means that the choice was really written.
    EXPECT_TRUE(run.p.dm().settings().readFlag("server", "UnencryptedBackups", false));

    // A Default.ini that takes no writes cannot keep 否: said so, and asked again.
    ServerRun locked({}, true);
    // Made after ServerRun, whose constructor still has to write Default.ini. Where the path
    // cannot be blocked, the test ends here without a failure.
    ReadOnlyPath unwritable(locked.p.file("Default.ini"));
    if (!unwritable.ok()) return;
    // Permission bits do not stop root, so for root the expected text is the one for a file set as
    // unchangeable.
    const QString why = ::geteuid() == 0 ? "操作不被允许（文件或文件夹被设为不可修改）" : "没有访问权限";
    // The second round shows that the question comes back, because the choice could not be saved;
    // the backup itself succeeds both times.
    for (int i = 0; i < 2; ++i) {
        locked.p.prompts.clear();
        locked.p.prompts.answer(Prompts::No);
        locked.backupTo("locked");
        EXPECT_EQ(locked.p.prompts.texts(),
                  (QStringList{question, plainly + "\n这个选择无法记入 Default.ini（" + why + "），下次备份时还会询问。", "备份成功！"}));
    }
}

// A restore locks every studio table before it keeps or replaces anything: while another counter
// holds rows it waits, and past the busy timeout it is refused with the busy text, nothing changed.
TEST(ServerRestore, WhileAnotherCounterHoldsRowsTheRestoreIsRefusedAsBusyAndChangesNothing)
{
    QINGHE_REQUIRE_TEST_SERVER();
    ServerRun run;
    run.backupTo("good");
    addOrder(run.p.db(), "2026122100003", "王五");
    Database other;
    other.open(run.server.uri(), {});
    other.begin();
    // The update stays uncommitted, so this connection keeps its locks on xsd_zb while the restore
    // tries to lock the table.
    other.exec("UPDATE xsd_zb SET BZ = '另一台' WHERE ID = '2026122100001'");
    // The other connection lives in the same thread and cannot let go during the restore, so the
    // wait has to run out; the short timeout keeps it brief.
    run.p.db().setBusyTimeout(300);
    run.restoreFrom(run.p.file("backup/good.bak"));
    other.rollback();
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"恢复失败，请重试!\n数据库被其他收款台占用，请稍后再试"});
    // The third order is not in good.bak, so its presence shows that no rows were replaced.
    EXPECT_EQ(run.server.psql("SELECT string_agg(ID, ',' ORDER BY ID) FROM xsd_zb"), "2026122100001,2026122100002,2026122100003");
    EXPECT_TRUE(run.keptFiles().isEmpty()) << "refused before anything was kept";
}
