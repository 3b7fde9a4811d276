// Four counters saving orders against one database at once, one of them killed in the middle.
#include "support/engine_database.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>
#include <iostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

constexpr int kCounters = 4;

class OrderLoadTest : public EngineDatabaseTest {
protected:
    void SetUp() override
    {
        EngineDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString add = "INSERT INTO bm_cc (BM, CC, JJ, DJ) VALUES (?, ?, ?, ?)";
        const char* const prices[][3] = {{"A6", "1.2", "6"}, {"B8", "15", "48"}, {"C1", "8", "29.9"},
                                         {"D2", "0.35", "2.5"}, {"E3", "120", "388"}};
        for (const auto& p : prices)
            db.exec(add, {p[0], QString::fromLatin1(p[0]), Decimal::of(p[1]), Decimal::of(p[2])});
        db.close();  // the counters are the writers now
    }
    // Orders per counter: four times 1,000 on the server; fewer on one file, whose every commit is
    // a flush to disk.
    int ordersPerCounter() const { return onServer() ? 1000 : 250; }

    struct Worker {
        std::unique_ptr<QProcess> process;
        QByteArray output;
        int saved() const { return int(output.count('\n')); }  // orders it reported stored
    };

    // Starts the counters; `victim` (or -1) is killed with SIGKILL once it has stored a random
    // number of orders (and a random few milliseconds more). Returns the seconds the run took.
    double run(std::vector<Worker>& workers, int victim, int lose = 0)
    {
        QElapsedTimer clock;
        clock.start();
        for (int c = 0; c < kCounters; ++c) {
            Worker w;
            w.process = std::make_unique<QProcess>();
            w.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QStringList args{location, QString::number(c), QString::number(ordersPerCounter())};
            if (lose > 0) args << "--lose" << QString::number(lose);
            w.process->start(QStringLiteral(LOAD_WORKER), args);
            EXPECT_TRUE(w.process->waitForStarted(10000));
            workers.push_back(std::move(w));
        }
        if (victim >= 0) {
            Worker& v = workers[size_t(victim)];
            const int after = 1 + int(QRandomGenerator::global()->bounded(ordersPerCounter() / 2));
            QDeadlineTimer deadline(120000);
            while (v.saved() < after && !deadline.hasExpired() && v.process->state() == QProcess::Running) {
                v.process->waitForReadyRead(100);
                v.output += v.process->readAllStandardOutput();
            }
            QThread::usleep(QRandomGenerator::global()->bounded(20000));
            v.process->kill();  // SIGKILL
            std::cout << "counter " << victim << " killed after " << v.saved() << " reported orders" << std::endl;
        }
        for (size_t c = 0; c < workers.size(); ++c) {
            Worker& w = workers[c];
            EXPECT_TRUE(w.process->waitForFinished(180000)) << c;
            w.output += w.process->readAllStandardOutput();
            if (int(c) == victim) continue;
            EXPECT_EQ(w.process->exitStatus(), QProcess::NormalExit) << c;
            EXPECT_EQ(w.process->exitCode(), 0) << c;
        }
        return clock.elapsed() / 1000.0;
    }

    // Every stored order complete and consistent; per counter the sequences stored. Fails the
    // test on an order under a repeated number, a missing or extra line, or totals that are not
    // their lines'.
    QHash<QString, QList<int>> check()
    {
        Database reader;
        openAgain(reader);
        struct Sums {
            int lines = 0;
            Decimal amount, quantity, cost, margin;
        };
        QHash<QString, Sums> sums;
        Query lines = reader.query("SELECT ID, JE, SL, CBE, ML FROM xsd_mx");
        while (lines.next()) {
            Sums& s = sums[lines.text(0)];
            ++s.lines;
            s.amount = s.amount + lines.decimal(1);
            s.quantity = s.quantity + lines.decimal(2);
            s.cost = s.cost + lines.decimal(3);
            s.margin = s.margin + lines.decimal(4);
        }
        QHash<QString, QList<int>> perCounter;
        QSet<QString> numbers;
        int bad = 0;
        Query headers = reader.query("SELECT ID, KHMC, BZ, ZJE, SL, ZCB, ML, SS, WF FROM xsd_zb");
        while (headers.next()) {
            const QString id = headers.text(0);
            EXPECT_FALSE(numbers.contains(id)) << id.toStdString();
            numbers.insert(id);
            const Sums s = sums.take(id);
            const bool ok = s.lines == 5 && headers.decimal(3) == s.amount && headers.decimal(4) == s.quantity &&
                            headers.decimal(5) == s.cost && headers.decimal(6) == s.margin &&
                            headers.decimal(7) == s.amount && headers.decimal(8) == Decimal();
            if (!ok && ++bad <= 5) ADD_FAILURE() << "order " << id.toStdString() << " has " << s.lines << " lines or wrong totals";
            perCounter[headers.text(1)] << headers.text(2).toInt();
        }
        EXPECT_TRUE(sums.isEmpty()) << sums.size() << " numbers with lines and no order, e.g. " << sums.keys().value(0).toStdString();
        for (QList<int>& l : perCounter) std::sort(l.begin(), l.end());
        return perCounter;
    }
    static QList<int> sequence(int n)
    {
        QList<int> out;
        for (int i = 0; i < n; ++i) out << i;
        return out;
    }
    void report(const char* what, int orders, double seconds) const
    {
        std::cout << what << " on " << (onServer() ? "the server" : "one SQLite file") << ": " << orders << " orders of 5 lines in "
                  << seconds << " s, " << int(orders / seconds) << " orders per second" << std::endl;
    }
};

TEST_P(OrderLoadTest, FourCountersSavingAtOnceLoseNoOrderAndShareNoNumber)
{
    std::vector<Worker> workers;
    const double seconds = run(workers, -1);
    const QHash<QString, QList<int>> stored = check();
    for (int c = 0; c < kCounters; ++c) {
        EXPECT_EQ(workers[size_t(c)].saved(), ordersPerCounter()) << c;
        EXPECT_EQ(stored.value(QStringLiteral("收款台%1").arg(c)), sequence(ordersPerCounter())) << c;
    }
    EXPECT_EQ(stored.size(), kCounters);
    report("four counters", kCounters * ordersPerCounter(), seconds);
}

TEST_P(OrderLoadTest, ACounterKilledInTheMiddleLeavesItsUnfinishedOrderAbsentOrComplete)
{
    std::vector<Worker> workers;
    const int victim = int(QRandomGenerator::global()->bounded(kCounters));
    const double seconds = run(workers, victim);
    const QHash<QString, QList<int>> stored = check();
    int total = 0;
    for (int c = 0; c < kCounters; ++c) {
        const QList<int> mine = stored.value(QStringLiteral("收款台%1").arg(c));
        total += int(mine.size());
        if (c != victim) {
            EXPECT_EQ(mine, sequence(ordersPerCounter())) << c;
            continue;
        }
        // Every order it reported is there; the one it was saving when it died is there whole
        // (committed before the report) or not at all.
        const int reported = workers[size_t(c)].saved();
        EXPECT_TRUE(mine == sequence(reported) || mine == sequence(reported + 1))
            << "reported " << reported << ", stored " << mine.size();
    }
    report("four counters, one killed", total, seconds);
}

TEST_P(OrderLoadTest, EveryFifthCommitAnswerLostStoresNoOrderTwice)
{
    // Each counter loses the answer of every fifth commit after it reached the database and presses
    // 保存 again: every order it was told was saved is stored, none twice.
    std::vector<Worker> workers;
    const double seconds = run(workers, -1, 5);
    const QHash<QString, QList<int>> stored = check();
    int told = 0, found = 0;
    for (int c = 0; c < kCounters; ++c) {
        told += workers[size_t(c)].saved();
        const QList<int> mine = stored.value(QStringLiteral("收款台%1").arg(c));
        found += int(mine.size());
        EXPECT_EQ(workers[size_t(c)].saved(), ordersPerCounter()) << c;
        EXPECT_EQ(mine, sequence(ordersPerCounter())) << c;
    }
    EXPECT_EQ(found, told);
    std::cout << "every fifth commit answer lost: " << told << " orders told saved, " << found << " orders found" << std::endl;
    report("four counters losing every fifth commit answer", found, seconds);
}

QINGHE_BOTH_ENGINES(OrderLoadTest);

}  // namespace
