// Backups, restores and the database password while another counter uses the same file; a kill in the
// middle of a password change; the leftovers of interrupted runs.
#include "admin_test_support.h"
#include "services/database_backup.h"
#include "services/database_password.h"
#include "services/partial_file.h"
#include "shell/database_password_dialog.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

namespace {

// Exercises backup, restore and password change on one real database file while a second
// connection, a killed child process or planted leftover files get in the way. Helpers fill the
// database with numbered orders and drive the password dialog; each test then acts through the
// menu or the service classes. Results are mostly checked from outside, by reading the file with
// the shell and listing the folders, so that a stale connection cannot hide damage. Scripted
// prompts must get their file answer before the menu entry is triggered, and a password has to be
// in the credential store before the database is opened with it.
QString orderId(int i) { return QString("20261221%1").arg(i, 5, 10, QChar('0')); }

// Both ends are inclusive: from 6 to 10 adds five orders. They share one transaction, so another
// connection sees none or all of them, and 20000 orders do not cost 20000 commits.
void addOrders(Database& db, int from, int to, const QString& customer)
{
    Transaction bulk(db);
    for (int i = from; i <= to; ++i) addOrder(db, orderId(i), customer);
    bulk.commit();
}

void changeThroughTheMenu(AdminRun& run, const QString& current, const QString& next)
{
    // Queued before trigger() because the lambda can find the dialog only when it runs from the
    // event loop that is active while the dialog is open. The captures are references, so it also
    // has to run before this function returns.
    QTimer::singleShot(0, [&] {
        auto* d = run.window.findChild<TDatabasePassword*>();
        if (!d) return;
        inputByLabel(d, "当前密码：")->setText(current);
        inputByLabel(d, "新密码：")->setText(next);
        inputByLabel(d, "确认新密码：")->setText(next);
        QTest::mouseClick(d->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        // A refused change can leave the dialog open; rejecting it lets trigger() return instead
        // of waiting for a user.
        if (d->isVisible()) d->reject();
    });
    run.window.menuEntry("数据库密码")->trigger();
}

TEST(BackupUnderABusyCounter, FinishesWhileAnotherCounterCommitsAndHoldsExactlyTheOrdersCommittedBeforeIt)
{
    QINGHE_FILE_DATABASE_ONLY();
    AdminRun run;
    run.startShown();
    addOrders(run.p.db(), 1, 20000, "旧单");  // some megabytes: more than one step of a page-wise copy
    // The other counter commits one order after another until the backup is over (or a bound).
    constexpr int kBound = 200000;
    // These three are shared between the writer thread and the test thread, hence atomic.
    std::atomic<bool> stop{false};
    std::atomic<int> committed{0};
    std::atomic<int> failures{0};
    std::thread writer([&] {
        // The thread opens a connection of its own, so its commits compete with the backup through
        // file locks just as another process would.
        Database other;
        other.open(run.p.file("data/ZAzudo.mdb"), {});
        for (int i = 1; i <= kBound && !stop; ++i) {
            try {
                Transaction tx(other);
                addOrder(other, "W" + orderId(i), "收款台2");
                tx.commit();
                // Set after the commit, so a value read here never promises an order that the file
                // does not hold yet. That makes `before` a sound lower bound for the copy.
                committed = i;
            } catch (const DbError&) {
                ++failures;
                break;
            }
        }
    });
    while (committed < 20) QThread::msleep(1);
    const int before = committed;
    run.p.prompts.answerFile(run.p.file("busy"));
    run.window.menuEntry("账套备份")->trigger();
    // Read before the writer is told to stop; orders saved after the backup ended must not widen
    // the upper bound more than necessary.
    const int after = committed;
    stop = true;
    // Joining first means the writer's connection is closed and its failure count is final before
    // anything is checked.
    writer.join();
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"备份成功！"});
    EXPECT_EQ(failures, 0) << "the writer waits at most its busy timeout";
    EXPECT_LT(after, kBound) << "the backup ended while the other counter was still saving";
    const QString copy = run.p.file("busy.bak");
    EXPECT_EQ(shell(copy, {}, "PRAGMA integrity_check;"), QStringList{"ok"});
    // One state: the other counter's first k orders, whole, for a k between the start and the end.
    const QStringList rows = shell(copy, {}, "SELECT count(*), coalesce(max(ID), '') FROM xsd_zb WHERE KHMC = '收款台2';"
                                             " SELECT count(*) FROM xsd_mx WHERE ID LIKE 'W%';"
                                             " SELECT count(*) FROM xsd_zb WHERE KHMC = '旧单';");
    ASSERT_EQ(rows.size(), 3);
    // The shell separates columns with a bar: a row such as 57|W2026122100057 gives k = 57, and
    // the second section must then be the ID of order 57.
    const int k = rows[0].section('|', 0, 0).toInt();
    EXPECT_GE(k, before);
    EXPECT_LE(k, after);
    // With numbers padded to five digits, text order equals number order up to 99999, so max(ID)
    // is the last order and a gap would make count and maximum disagree.
    EXPECT_EQ(rows[0].section('|', 1), k ? "W" + orderId(k) : QString());
    // One detail row is expected per order; a different count would mean that an order was copied
    // without its detail row, or the reverse.
    EXPECT_EQ(rows[1].toInt(), k);
    EXPECT_EQ(rows[2], "20000");
    EXPECT_EQ(filesIn(run.p.path()).filter(".part"), QStringList{});
}

// A target on another disk: the bytes are staged beside the database under the read lock, then copied;
// the copy is whole and nothing stays behind in either folder.
TEST(BackupUnderABusyCounter, ACopyToAnotherDiskIsWholeAndLeavesNoStagedFile)
{
    QINGHE_FILE_DATABASE_ONLY();
    // /dev/shm is a memory file system on Linux, so a file cannot be renamed into it from the
    // program's disk and its bytes have to be copied.
    QTemporaryDir other(QStringLiteral("/dev/shm/qinghe-XXXXXX"));
    if (!other.isValid()) GTEST_SKIP() << "no second file system";
    AdminRun run("sa", false);
    // Stored before openDatabase(), so the new database is created with this password; the backup
    // is later opened with the same one.
    run.p.credentials.write(TDataModule2::databasePasswordKey(), "青禾2026");
    run.p.dm().openDatabase();
    run.startShown();
    if (QFileInfo(other.path()).canonicalPath() == run.p.path()) GTEST_SKIP();
    addOrders(run.p.db(), 1, 300, "客户");
    run.p.prompts.answerFile(other.filePath("usb"));
    run.window.menuEntry("账套备份")->trigger();
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"备份成功！"});
    EXPECT_EQ(shell(other.filePath("usb.bak"), "青禾2026", "SELECT count(*) FROM xsd_zb; PRAGMA integrity_check;"),
              (QStringList{"300", "ok"}));
    EXPECT_EQ(filesIn(other.path()), QStringList{"usb.bak"});
    EXPECT_EQ(filesIn(run.p.file("data")), QStringList{"ZAzudo.mdb"});
}

// Another counter in the middle of a save: the command waits its busy timeout, then says so and does nothing.
TEST(FileReplacement, ReKeyAndRestoreWhileAnotherCounterSavesAreRefusedAndChangeNothing)
{
    QINGHE_FILE_DATABASE_ONLY();
    AdminRun run;
    run.startShown();
    addOrders(run.p.db(), 1, 30, "客户");
    DatabaseBackup(run.p.dm()).backupTo(run.p.file("backup/earlier.bak"));
    const QString live = run.p.file("data/ZAzudo.mdb");
    const QString busy = "其他收款台正在使用数据库，请先关闭其他收款台的程序再试";
    // Shortens the wait for the lock, since both refusals below have to sit it out.
    run.p.db().setBusyTimeout(300);
    Database other;
    other.open(live, {});
    // This transaction stays open, with order 31 unsaved, across both the password change and the
    // restore, and is committed only after both were refused.
    other.begin();
    addOrder(other, orderId(31), "收款台2");

    run.p.prompts.clear();
    changeThroughTheMenu(run, "", "新密码");
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"数据库密码未更改：" + busy});
    // No password may be stored for a change that did not happen, or the next start would try it
    // on a file without one.
    EXPECT_EQ(run.p.credentials.read(TDataModule2::databasePasswordKey()), std::nullopt);

    const DatabaseBackup::RestoreResult r = DatabaseBackup(run.p.dm()).restore(run.p.file("backup/earlier.bak"), {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, busy);
    EXPECT_EQ(filesIn(run.p.file("backup")), QStringList{"earlier.bak"}) << "no copy kept: nothing was replaced";

    other.commit();
    EXPECT_EQ(filesIn(run.p.file("data")), QStringList{"ZAzudo.mdb"});
    EXPECT_EQ(shell(live, {}, "SELECT count(*) FROM xsd_zb;"), QStringList{"31"}) << "the other counter's order is kept";
    // 30 orders from the start plus the one committed by the other connection, read through the
    // connection that was open all along.
    EXPECT_EQ(orderIds(run.p.db()).size(), 31) << "the program goes on with its connection";
}

// Counter B has the file open while counter A re-keys or restores it: B's next statement does not reach
// the old file; B opens the new one and says so, and its next save lands there.
TEST(FileReplacement, ACounterWhoseFileWasReplacedOpensTheNewOneAndNeverWritesIntoTheOldOne)
{
    QINGHE_FILE_DATABASE_ONLY();
    // ordersAfter includes the order B adds at the end: the re-key keeps all 10 and gives 11, the
    // restore goes back to the 5 in the backup and gives 6.
    struct Case {
        const char* what;
        std::function<void(AdminRun&)> replace;
        QString password;
        int ordersAfter;
    };
    const Case cases[] = {
        {"re-key", [](AdminRun& run) { DatabasePassword::change(run.p.dm(), "新钥匙"); }, "新钥匙", 11},
        {"restore",
         [](AdminRun& run) {
             const auto r = DatabaseBackup(run.p.dm()).restore(run.p.file("backup/five.bak"), {});
             EXPECT_TRUE(r.ok) << r.reason.toStdString();
         },
         "", 6},
    };
    for (const Case& c : cases) {
        AdminRun run;
        run.startShown();
        addOrders(run.p.db(), 1, 5, "客户");
        DatabaseBackup(run.p.dm()).backupTo(run.p.file("backup/five.bak"));
        addOrders(run.p.db(), 6, 10, "客户");
        ScriptedPrompts prompts;
        // B works on the same program folder and the same credential store as A but has its own
        // connection and prompts. The shared store is where B can find the new password after a
        // re-key.
        TDataModule2 b(ProgramDir(run.p.path()), prompts, run.p.credentials);
        b.openDatabase();
        // Reading here makes sure that B is really using the old file before it is replaced.
        EXPECT_EQ(orderIds(b.db()).size(), 10);
        c.replace(run);
        try {
            // The first statement after the replacement must throw, not be silently repeated on
            // the new file: the caller has to learn that the data beneath it changed.
            addOrder(b.db(), orderId(99), "收款台B");
            ADD_FAILURE() << c.what << ": written into the replaced file";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), DbError::fileReplacedText()) << c.what;
        }
        EXPECT_TRUE(b.db().isOpen()) << c.what;
        EXPECT_EQ(b.connectionPassword(), c.password) << c.what;
        // The same ID can be used again because the refused attempt stored nothing; by now B is
        // connected to the new file.
        addOrder(b.db(), orderId(99), "收款台B");
        EXPECT_EQ(shell(run.p.file("data/ZAzudo.mdb"), c.password,
                        "SELECT count(*) FROM xsd_zb; SELECT KHMC FROM xsd_zb WHERE ID = '" + orderId(99) + "';"),
                  (QStringList{QString::number(c.ordersAfter), "收款台B"}))
            << c.what;
        EXPECT_EQ(orderIds(run.p.db()).size(), c.ordersAfter) << c.what << ": A sees B's order";
        EXPECT_EQ(shell(run.p.file("data/ZAzudo.mdb"), c.password, "PRAGMA integrity_check;"), QStringList{"ok"});
    }
}

// A credential store in a file, so that a killed process leaves what it stored.
class FileCredentialStore : public CredentialStore {
public:
    explicit FileCredentialStore(QString path) : path_(std::move(path)) {}
    bool available() override { return true; }
    // The key is ignored, as the file holds a single secret. A missing file gives nullopt, whereas
    // an empty file gives an empty string.
    std::optional<QString> read(const QString&) override
    {
        QFile f(path_);
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        return QString::fromUtf8(f.readAll());
    }
    bool write(const QString&, const QString& secret) override
    {
        // QSaveFile writes to a temporary file and renames it on commit, so a kill leaves either
        // the old secret or the new one, never half of one.
        QSaveFile f(path_);
        return f.open(QIODevice::WriteOnly) && f.write(secret.toUtf8()) >= 0 && f.commit();
    }
    // Removing a secret that is not there counts as success.
    bool remove(const QString&) override { return !QFile::exists(path_) || QFile::remove(path_); }

private:
    QString path_;
};

// A kill before each step of 数据库密码 (set, change, remove): the next start opens the file with the
// stored password without asking, every order there, nothing left beside it.
TEST(PasswordChangeKilled, AtEveryStepTheNextStartOpensTheFileWithTheStoredPassword)
{
    QINGHE_FILE_DATABASE_ONLY();
    struct Change { QString from, to; };
    // The rows do not build on each other: every combination of change and step gets a fresh
    // folder, 15 runs in all, and the starting password is set again each time.
    const Change changes[] = {{"", "第一"}, {"第一", "second"}, {"second", ""}};
    const char* const steps[] = {"export", "staged", "stored", "renamed", "reopen"};
    for (const Change& c : changes) {
        for (const char* killedAt : steps) {
            const std::string what = c.from.toStdString() + " -> " + c.to.toStdString() + ", killed before " + killedAt;
            TempProgramDir p(false);
            FileCredentialStore store(p.file("credential"));
            {
                // The inner scope closes this connection before fork(), since an SQLite connection
                // must not be carried into a child process.
                ScriptedPrompts prompts;
                TDataModule2 dm(ProgramDir(p.path()), prompts, store);
                dm.openDatabase();
                if (!c.from.isEmpty()) DatabasePassword::change(dm, c.from);
                addOrders(dm.db(), 1, 40, "客户");
            }
            const pid_t child = ::fork();
            if (child == 0) {
                ScriptedPrompts prompts;
                TDataModule2 dm(ProgramDir(p.path()), prompts, store);
                try {
                    dm.openDatabase();
                    // Set in the child, so the parent's later opening runs without the hook. It is
                    // set after openDatabase(), so that only the change itself can be cut short.
                    DatabasePassword::setStepHook([killedAt](const char* step) {
                        // _exit() runs no destructors and flushes no buffers, which comes close to
                        // a kill. Status 9 means the step was reached, 3 that something threw, and
                        // 0 that the change finished without meeting the step name.
                        if (std::strcmp(step, killedAt) == 0) ::_exit(9);
                    });
                    DatabasePassword::change(dm, c.to);
                } catch (...) {
                    ::_exit(3);
                }
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 9) << what;

            ScriptedPrompts prompts;
            TDataModule2 dm(ProgramDir(p.path()), prompts, store);
            EXPECT_NO_THROW(dm.openDatabase()) << what;
            EXPECT_TRUE(prompts.records.isEmpty()) << what << ": no password asked";
            const QString stored = store.read({}).value_or(QString());
            // The new password counts from the moment it is stored. For 第一 -> second, a kill
            // before "stored" must leave 第一, while a kill before "renamed" must leave second, and
            // the next start has to get the file open with it.
            const bool changed = std::strcmp(killedAt, "renamed") == 0 || std::strcmp(killedAt, "reopen") == 0;
            EXPECT_EQ(stored, changed ? c.to : c.from) << what;
            EXPECT_EQ(dm.connectionPassword(), stored) << what;
            EXPECT_EQ(orderIds(dm.db()).size(), 40) << what;
            dm.db().close();
            EXPECT_EQ(shell(p.file("data/ZAzudo.mdb"), stored, "SELECT count(*) FROM xsd_zb; PRAGMA integrity_check;"),
                      (QStringList{"40", "ok"}))
                << what;
            EXPECT_EQ(filesIn(p.file("data")), QStringList{"ZAzudo.mdb"}) << what;
        }
    }
}

// Without daysAgo the file keeps the current time and so looks freshly written. An existing file
// of that name is overwritten.
void touch(const QString& path, int daysAgo = 0)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("left over");
    f.close();
    if (daysAgo == 0) return;
    // The extra minute puts the file clearly past the day limit: 2 days give 172860 seconds.
    const time_t t = ::time(nullptr) - time_t(daysAgo) * 24 * 3600 - 60;
    utimbuf times{t, t};
    ::utime(QFile::encodeName(path).constData(), &times);
}

TEST(Leftovers, EachOperationRemovesItsOwnInterruptedFilesButNotOnesStillBeingWritten)
{
    QINGHE_FILE_DATABASE_ONLY();
    AdminRun run;
    run.startShown();
    addOrders(run.p.db(), 1, 5, "客户");
    const QString data = run.p.file("data/");
    const QString backup = run.p.file("backup/");
    QDir().mkpath(backup);
    DatabaseBackup(run.p.dm()).backupTo(backup + "five.bak");
    struct Case {
        const char* what;
        QStringList leftovers;
        std::function<void()> operation;
        QString claimedTarget;  // another counter is writing a partial file of it right now
    };
    // Order matters, because all cases share one database. The password case gives an empty
    // current password, so nothing before it may set one; the restore case then replaces the
    // database protected by "pw" with five.bak, which was made without a password.
    const Case cases[] = {
        {"hand backup",
         {run.p.file("hand.bak.Ab12Cd.part"), run.p.file("hand.bak.part")},
         [&] {
             run.p.prompts.answerFile(run.p.file("hand"));
             run.window.menuEntry("账套备份")->trigger();
         },
         run.p.file("hand.bak")},
        {"password",
         {data + "ZAzudo.mdb.rekey", data + "ZAzudo.mdb.rekey.part", data + "ZAzudo.mdb.rekey.x1Y2z3.part"},
         [&] { changeThroughTheMenu(run, "", "pw"); },
         data + "ZAzudo.mdb.rekey"},
        {"restore",
         {data + "ZAzudo.mdb.restore.QwErTy.part", data + "ZAzudo.mdb.restore", backup + "恢复前20260101080000.bak.part",
          backup + "恢复前20260102090000.bak.a1b2c3.part"},
         [&] { EXPECT_TRUE(DatabaseBackup(run.p.dm()).restore(backup + "five.bak", [] { return QString(); }).ok); },
         data + "ZAzudo.mdb.restore"},
    };
    for (const Case& c : cases) {
        // These files are brand new, so the operation cannot go by age as the sweep at start does;
        // what marks them as leftovers is that nobody has claimed them.
        for (const QString& f : c.leftovers) touch(f);
        // A partial file another counter is writing right now is claimed, and stays.
        PartialFile writing(c.claimedTarget);
        c.operation();
        for (const QString& f : c.leftovers) EXPECT_FALSE(QFile::exists(f)) << c.what << ": " << f.toStdString();
        // Checked while `writing` is still in scope, as its claim has to last through the
        // operation.
        EXPECT_TRUE(QFile::exists(writing.path())) << c.what;
    }
    EXPECT_EQ(run.p.prompts.texts().filter("失败"), QStringList{});
}

TEST(Leftovers, TheStartRemovesEveryKindOlderThanADay)
{
    QINGHE_FILE_DATABASE_ONLY();
    TempProgramDir p(false);
    const QString data = p.file("data/");
    const QString backup = p.file("backup/");
    QDir().mkpath(data);
    QDir().mkpath(backup);
    const QStringList kinds = {data + "ZAzudo.mdb.rekey.part", data + "ZAzudo.mdb.rekey.aB3dE6.part",
                               data + "ZAzudo.mdb.restore.aB3dE6.part", data + "ZAzudo.mdb.restore", data + "ZAzudo.mdb.converted.importing",
                               backup + "恢复前20261220101010.bak.part", backup + "恢复前20261220101010.bak.Zz9Yy8.part",
                               backup + "星期一.bak.Zz9Yy8.part"};
    for (const QString& f : kinds) touch(f, 2);
    // Same naming patterns as above, differing in age: another counter could still be writing
    // them.
    const QStringList fresh = {data + "ZAzudo.mdb.restore.fReSh1.part", backup + "星期二.bak.fReSh1.part"};
    for (const QString& f : fresh) touch(f);
    touch(backup + "20261219.bak", 2);
    touch(data + "ZAzudo.mdb.rekey", 2);
    // No database exists in the folder yet, so the sweep must manage without one.
    PartialFile::sweepAtStart(data + "ZAzudo.mdb", backup);
    for (const QString& f : kinds) EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
    for (const QString& f : fresh) EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
    EXPECT_TRUE(QFile::exists(backup + "20261219.bak")) << "a backup is no leftover";
    EXPECT_TRUE(QFile::exists(data + "ZAzudo.mdb.rekey")) << "the opening decides about a complete re-keyed file";
    // The opening: the database opens with the stored password, so the re-keyed file is a leftover.
    ScriptedPrompts prompts;
    MemoryCredentialStore none;
    TDataModule2 dm(ProgramDir(p.path()), prompts, none);
    // Moved aside so that the first opening creates a plain database without meeting it. Once it
    // is put back, the second opening finds both a database that opens and a re-keyed file, which
    // is the situation to be tested.
    QFile::rename(data + "ZAzudo.mdb.rekey", data + "kept");
    dm.openDatabase();
    dm.db().close();
    QFile::rename(data + "kept", data + "ZAzudo.mdb.rekey");
    dm.openDatabase();
    EXPECT_FALSE(QFile::exists(data + "ZAzudo.mdb.rekey"));
}

// A restore killed between keeping the working file under a second name and renaming the restored
// file over it leaves that name on the database itself: the start removes it, never a real backup.
TEST(Leftovers, TheStartRemovesABackupNameThatIsStillTheDatabaseItself)
{
    QINGHE_FILE_DATABASE_ONLY();
    TempProgramDir p(false);
    const QString data = p.file("data/");
    const QString backup = p.file("backup/");
    QDir().mkpath(data);
    QDir().mkpath(backup);
    // Plain bytes are enough, since the sweep is not expected to open the database.
    p.writeFile("data/ZAzudo.mdb", "database");
    // Same content as the database but a separate file, so comparing bytes would wrongly take it
    // for the database; only file identity tells the two apart.
    p.writeFile("backup/20261219.bak", "database");
    // A hard link gives one file two names. Removing the backup name leaves the data reachable
    // under the database name, which the byte check below confirms.
    ASSERT_EQ(::link(QFile::encodeName(data + "ZAzudo.mdb").constData(),
                     QFile::encodeName(backup + "恢复前20261221101010.bak").constData()), 0);
    PartialFile::sweepAtStart(data + "ZAzudo.mdb", backup);
    EXPECT_FALSE(QFile::exists(backup + "恢复前20261221101010.bak"));
    EXPECT_EQ(fileBytes(data + "ZAzudo.mdb"), "database");
    EXPECT_TRUE(QFile::exists(backup + "20261219.bak")) << "a copy is a backup";
}

}  // namespace
