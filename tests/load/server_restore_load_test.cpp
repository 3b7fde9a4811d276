// Four counters saving orders on a server while a restore replaces its rows.
#include "services/database_backup.h"
#include "support/temp_program_dir.h"
#include "support/test_server.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QUrl>
#include <gtest/gtest.h>
#include <iostream>

namespace {

// Four worker processes save orders into one PostgreSQL test database while this process restores
// a backup over it. Afterwards every order a worker reported must be found either in the live
// tables or in the database the restore kept. The history rows are inserted and backed up before a
// worker starts, so the backup holds no counter's order. A worker reports one output line per
// order, so the newline count of its output is the number of orders to look for. countersOrders
// reads both places with the same query, and the last loop compares them with the reported
// sequences.
constexpr int kCounters = 4;
constexpr int kOrders = 400;  // per counter
constexpr int kHistory = 20000;  // orders of the backup, so that the restore takes a while

// The sequences each counter's orders hold (KHMC 收款台N, BZ the sequence), with five lines each.
QHash<QString, QSet<int>> countersOrders(Database& db, int* incomplete)
{
    QHash<QString, QSet<int>> out;
    Query q = db.query("SELECT z.KHMC, z.BZ, (SELECT count(*) FROM xsd_mx m WHERE m.ID = z.ID) FROM xsd_zb z "
                       "WHERE z.KHMC LIKE '收款台%' ORDER BY z.rowid");
    while (q.next()) {
        out[q.text(0)].insert(q.text(1).toInt());
        // The count is added to and not reset here, so the caller starts it at zero and one
        // variable can gather the result of several databases.
        if (q.integer(2) != 5) ++*incomplete;
    }
    return out;
}

TEST(ServerRestoreLoad, EveryOrderACounterWasToldWasSavedIsOnTheServerOrInTheKeptFile)
{
    QINGHE_REQUIRE_TEST_SERVER();
    TestServer server;
    TempProgramDir p(false);
    const QUrl url(server.uri());
    p.writeFile("Default.ini", QStringLiteral("[server]\r\nHost=%1\r\nPort=%2\r\nDatabase=%3\r\nUser=%4\r\n")
                                   .arg(url.host())
                                   .arg(url.port())
                                   .arg(server.name(), url.userName())
                                   .toUtf8());
    // The answer is queued first because the question is put while openDatabase() runs.
    p.prompts.answer(Prompts::Yes);  // set up the studio's tables
    p.dm().openDatabase();
    ASSERT_EQ(p.db().engine(), Database::Engine::Postgres);
    for (const char* code : {"A6", "B8", "C1", "D2", "E3"})
        p.db().exec("INSERT INTO bm_cc (BM, CC, JJ, DJ) VALUES (?, ?, 1, 10)", {QString(code), QString(code)});
    // arg() replaces both places of %1, giving 20,000 headers numbered 2020010100001 to
    // 2020010120000 with two lines each. Their customer name 备份 keeps them out of the LIKE filter
    // of countersOrders, which would otherwise count them as incomplete.
    server.psql(QStringLiteral(
        "INSERT INTO xsd_zb (ID, KHBM, KHMC, BZ, RQ, SH, QX) SELECT '20200101' || lpad(g::text, 5, '0'), '999', '备份', g::text, "
        "'2020-01-01', 'T', 'F' FROM generate_series(1, %1) g; "
        "INSERT INTO xsd_mx (ID, BM, MC, SL, DJ, JE) SELECT '20200101' || lpad(g::text, 5, '0'), 'A6', 'A6', 1, 10, 10 "
        "FROM generate_series(1, %1) g, generate_series(1, 2) k;").arg(kHistory));
    DatabaseBackup backup(p.dm());
    const QString history = p.file("backup/history.bak");
    QDir().mkpath(p.file("backup"));
    backup.backupTo(history);

    struct Worker {
        std::unique_ptr<QProcess> process;
        QByteArray output;
        int saved() const { return int(output.count('\n')); }
    };
    std::vector<Worker> workers;
    for (int c = 0; c < kCounters; ++c) {
        Worker w;
        w.process = std::make_unique<QProcess>();
        w.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The program's own busy timeout: five seconds.
        w.process->start(QStringLiteral(LOAD_WORKER), {server.uri(), QString::number(c), QString::number(kOrders), "--busy-ms", "5000"});
        ASSERT_TRUE(w.process->waitForStarted(10000));
        workers.push_back(std::move(w));
    }
    // The restore starts once every counter is saving.
    QDeadlineTimer deadline(120000);
    // The workers are waited for one after another under one common deadline; a worker that ends
    // early leaves its loop too, so the test cannot hang here.
    for (Worker& w : workers)
        while (w.saved() < 20 && !deadline.hasExpired() && w.process->state() == QProcess::Running) {
            w.process->waitForReadyRead(50);
            w.output += w.process->readAllStandardOutput();
        }
    QElapsedTimer clock;
    clock.start();
    // This call blocks the test, but the counters are processes of their own and go on saving
    // during it.
    const DatabaseBackup::RestoreResult restored = backup.restore(history, {});
    const double seconds = clock.elapsed() / 1000.0;
    ASSERT_TRUE(restored.ok) << restored.reason.toStdString();
    for (size_t c = 0; c < workers.size(); ++c) {
        Worker& w = workers[c];
        EXPECT_TRUE(w.process->waitForFinished(300000)) << c;
        // The rest of the output is added to what the waiting loop already read, so saved() covers
        // the whole run.
        w.output += w.process->readAllStandardOutput();
        EXPECT_EQ(w.process->exitCode(), 0) << c;
    }

    int incomplete = 0;
    const QHash<QString, QSet<int>> onServer = countersOrders(p.db(), &incomplete);
    Database keptDb;
    keptDb.open(restored.keptAs, {});
    const QHash<QString, QSet<int>> kept = countersOrders(keptDb, &incomplete);
    int told = 0, foundOnServer = 0, foundKept = 0, lost = 0;
    for (int c = 0; c < kCounters; ++c) {
        const QString name = QStringLiteral("收款台%1").arg(c);
        // Sequences count from 0: a worker with 400 reported orders must have 0 to 399 stored.
        for (int i = 0; i < workers[size_t(c)].saved(); ++i) {
            ++told;
            const bool there = onServer.value(name).contains(i), before = kept.value(name).contains(i);
            foundOnServer += there;
            foundKept += before;
            // An order is lost only when it is in neither place. One found in both raises both
            // found counts, so these need not add up to `told`.
            lost += !there && !before;
        }
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(incomplete, 0) << "orders without their five lines";
    // The history has to be back in full as well; otherwise a restore that changed nothing could
    // not be told from one that left rows out.
    EXPECT_EQ(server.psql("SELECT count(*) FROM xsd_zb WHERE KHMC = '备份'"), QString::number(kHistory));
    std::cout << "restore of " << kHistory << " orders on the server under " << kCounters << " counters: " << seconds
              << " s; orders told saved " << told << ", on the server afterwards " << foundOnServer
              << ", in the kept file " << foundKept << ", in neither " << lost << std::endl;
}

}  // namespace
