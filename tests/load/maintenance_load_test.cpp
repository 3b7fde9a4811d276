// 数据库密码 and 账套恢复 on one file while another counter process saves an order every 2 ms: every
// order that counter was told was saved is in the result (or, for a restore, in the kept copy).
#include "services/data_module.h"
#include "services/database_backup.h"
#include "services/database_password.h"
#include "support/sqlcipher_shell.h"
#include "support/temp_program_dir.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>
#include <iostream>

namespace {

// Lets a separate worker process save orders into the live database file while this process
// changes its password or restores a backup, then kills the worker and compares its reports with
// the stored orders. The worker prints a line only after a save has returned, so its output lists
// the orders that must be found. The run number serves as the counter id, which keeps the orders
// of different runs apart in one file.
constexpr int kRuns = 50;

class MaintenanceUnderLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (TempProgramDir::serverRun()) GTEST_SKIP() << "about the database file";
        const QString add = "INSERT INTO bm_cc (BM, CC, JJ, DJ) VALUES (?, ?, ?, ?)";
        // The worker enters these same five codes, one per order line, so the products are stored
        // before it starts.
        for (const char* code : {"A6", "B8", "C1", "D2", "E3"})
            p.db().exec(add, {QString::fromLatin1(code), QString::fromLatin1(code), Decimal(1), Decimal(5)});
    }

    // A counter saving orders with a pause of 2 ms, opening the file with either password.
    struct Counter {
        QProcess process;
        QByteArray output;
        void start(const QString& path, int id, const QString& passwords)
        {
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(QStringLiteral(LOAD_WORKER), {path, QString::number(id), "1000000", "--pause-ms", "2",
                                                        "--passwords", passwords});
            ASSERT_TRUE(process.waitForStarted(10000));
        }
        // The worker numbers its orders from 0 and prints them in sequence, so 7 line ends mean
        // that orders 0 to 6 were reported.
        int saved() const { return int(output.count('\n')); }
        // Waits until the counter has reported `n` orders in all.
        void waitFor(int n)
        {
            QDeadlineTimer deadline(60000);
            while (saved() < n && !deadline.hasExpired() && process.state() == QProcess::Running) {
                process.waitForReadyRead(50);
                output += process.readAllStandardOutput();
            }
            ASSERT_GE(saved(), n) << "the counter stopped saving";
        }
        void stop()
        {
            // The kill can fall between a commit and its printed line, so the file may hold an
            // order that was never reported; the tests therefore compare in one direction only.
            process.kill();
            process.waitForFinished(10000);
            output += process.readAllStandardOutput();
        }
    };

    // The counter's orders (their sequence numbers) in `file`.
    static QSet<int> ordersIn(const QString& file, const QString& password, int counter)
    {
        Database reader;
        reader.open(file, password);
        QSet<int> out;
        // The worker puts its counter id into the customer name and the order's sequence number
        // into BZ, so this picks out one run's orders.
        Query q = reader.query("SELECT BZ FROM xsd_zb WHERE KHMC = ?", {QStringLiteral("收款台%1").arg(counter)});
        while (q.next()) out.insert(q.text(0).toInt());
        return out;
    }
    static QString integrity(const QString& file, const QString& password)
    {
        Database reader;
        reader.open(file, password);
        return reader.scalar("PRAGMA integrity_check").toText();
    }
    // Runs a maintenance step again while it is refused because the counter was in the middle of a save.
    static void untilNotBusy(const std::function<void()>& step, int* refused)
    {
        for (int attempt = 1;; ++attempt) {
            try {
                step();
                return;
            } catch (const DbError& e) {
                // Up to four busy refusals are counted and tried again; a fifth is thrown on, so a
                // lock that never clears fails the test instead of looping.
                if (e.message() != DbError::fileReplacedText() && attempt < 5 &&
                    e.message().startsWith(QStringLiteral("其他收款台正在使用数据库"))) {
                    ++*refused;
                    continue;
                }
                throw;
            }
        }
    }

    TempProgramDir p;
};

TEST_F(MaintenanceUnderLoad, ReKeyingWhileACounterSavesLosesNoOrderItWasToldWasSaved)
{
    const QString live = p.file("data/ZAzudo.mdb");
    int told = 0, found = 0, refused = 0;
    QString password;
    for (int run = 0; run < kRuns; ++run) {
        // Set, change and remove in turn.
        const QString next = run % 3 == 2 ? QString() : QStringLiteral("钥匙%1").arg(run);
        Counter counter;
        // The worker needs both passwords because it opens the file again after the change: in run
        // 1 it gets 钥匙0 and 钥匙1, and the second fits once the file is re-keyed.
        counter.start(live, run, password + "," + next);
        counter.waitFor(5);
        untilNotBusy([&] { DatabasePassword::change(p.dm(), next); }, &refused);
        counter.waitFor(counter.saved() + 5);
        counter.stop();
        password = next;
        const QSet<int> stored = ordersIn(live, password, run);
        for (int i = 0; i < counter.saved(); ++i) EXPECT_TRUE(stored.contains(i)) << "run " << run << ", order " << i;
        EXPECT_EQ(integrity(live, password), "ok") << run;
        told += counter.saved();
        found += int(stored.size());
    }
    // The last run is 49, and 49 % 3 is 1, so the connection must end with 钥匙49.
    EXPECT_EQ(p.dm().connectionPassword(), password);
    std::cout << "re-key under a counter saving every 2 ms: " << kRuns << " runs, " << told << " orders told saved, "
              << found << " found in the re-keyed file, " << refused << " times refused as busy" << std::endl;
}

TEST_F(MaintenanceUnderLoad, RestoringWhileACounterSavesLosesNoOrderItWasToldWasSaved)
{
    const QString live = p.file("data/ZAzudo.mdb");
    QDir().mkpath(p.file("backup"));
    // Taken before any counter has saved, so each restore puts back a file without the counter's
    // orders, and those saved earlier have to be looked for in the kept copy.
    DatabaseBackup(p.dm()).backupTo(p.file("backup/base.bak"));
    int told = 0, found = 0, refused = 0;
    for (int run = 0; run < kRuns; ++run) {
        Counter counter;
        counter.start(live, run, QString());
        counter.waitFor(5);
        DatabaseBackup::RestoreResult r;
        untilNotBusy(
            [&] {
                r = DatabaseBackup(p.dm()).restore(p.file("backup/base.bak"), {});
                // A refused restore comes back as a result, not an exception; throwing its reason
                // lets untilNotBusy() decide whether to try again.
                if (!r.ok) throw DbError(r.reason);
            },
            &refused);
        counter.waitFor(counter.saved() + 5);
        counter.stop();
        // Saved before the restore: in the kept copy; after it: in the restored file.
        const QSet<int> kept = ordersIn(r.keptAs, {}, run);
        const QSet<int> stored = ordersIn(live, {}, run);
        for (int i = 0; i < counter.saved(); ++i)
            EXPECT_TRUE(stored.contains(i) || kept.contains(i)) << "run " << run << ", order " << i;
        EXPECT_EQ(integrity(live, {}), "ok") << run;
        told += counter.saved();
        // The union counts an order once even if both files hold it.
        found += int((stored + kept).size());
        QFile::remove(r.keptAs);
    }
    std::cout << "restore under a counter saving every 2 ms: " << kRuns << " runs, " << told << " orders told saved, "
              << found << " found in the restored file or the kept copy, " << refused << " times refused as busy"
              << std::endl;
}

}  // namespace
