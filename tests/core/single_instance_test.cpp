/*
 * Runs the start-up check in real child processes against a lock folder in a temporary directory,
 * and compares what they print and their exit codes with SingleInstance objects in the test
 * process. tryStart runs a probe to its end, while startHolder leaves one running that keeps the
 * lock until its stdin closes or it is killed. Each test makes its own folder, so no lock carries
 * over to another test.
 */
#include "platform/single_instance.h"
#include "services/prompts.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// QStringLiteral takes only a literal, so the macro has to expand to a quoted path.
const QString kProbe = QStringLiteral(SINGLE_INSTANCE_PROBE);

QString tryStart(const QString& dir, int* exitCode)
{
    QProcess probe;
    probe.start(kProbe, {dir, "try"});
    EXPECT_TRUE(probe.waitForFinished(10000));
    *exitCode = probe.exitCode();
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

// Starts a probe that holds the lock; returns once it says so.
void startHolder(QProcess& holder, const QString& dir)
{
    holder.start(kProbe, {dir, "hold"});
    ASSERT_TRUE(holder.waitForStarted(10000));
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readLine().trimmed(), "held");
}
}

TEST(SingleInstance, SecondProcessIsToldAndTheFirstKeepsRunning)
{
    QTemporaryDir dir;
    SingleInstance first(Prompts::applicationTitle(), dir.path());
    ASSERT_EQ(first.claim(), SingleInstance::Claimed);
    int code = 0;
    EXPECT_EQ(tryStart(dir.path(), &code), "提示|程序已运行！");
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(first.held());
    EXPECT_EQ(first.claim(), SingleInstance::Claimed);
    // Still refused a second time: the refusal took nothing from the first copy.
    EXPECT_EQ(tryStart(dir.path(), &code), "提示|程序已运行！");
}

TEST(SingleInstance, LockIsFreeAgainWhenTheHolderEndsOrCrashes)
{
    QTemporaryDir dir;
    for (bool crash : {false, true}) {
        // Declared inside the loop so that its claim ends with the round: the next holder and the
        // final tryStart need the lock free.
        SingleInstance mine(Prompts::applicationTitle(), dir.path());
        QProcess holder;
        startHolder(holder, dir.path());
        EXPECT_EQ(mine.claim(), SingleInstance::OtherCopyRuns) << crash;
        // Closing stdin ends the probe's read loop and it returns normally; kill gives it no
        // chance to tidy up.
        if (crash) holder.kill();
        else holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished(10000));
        // The lock file stays behind after a crash and must not block the next start.
        EXPECT_EQ(mine.claim(), SingleInstance::Claimed) << crash;
        int code = 0;
        EXPECT_EQ(tryStart(dir.path(), &code), "提示|程序已运行！");
    }
    int code = 0;
    EXPECT_EQ(tryStart(dir.path(), &code), "started");
    EXPECT_EQ(code, 0);
}

TEST(SingleInstance, OtherUsersOrProgramsDoNotCollide_NoLockFolderLetsItRun)
{
    QTemporaryDir dir;
    SingleInstance a(Prompts::applicationTitle(), dir.path());
    SingleInstance b(QStringLiteral("另一个程序"), dir.path());
    EXPECT_NE(a.lockPath(), b.lockPath());
    EXPECT_EQ(a.claim(), SingleInstance::Claimed);
    EXPECT_EQ(b.claim(), SingleInstance::Claimed);

    // No folder can be created under /proc, so the answer is NoLock and not OtherCopyRuns.
    SingleInstance nowhere(Prompts::applicationTitle(), "/proc/no-such-folder");
    EXPECT_EQ(nowhere.claim(), SingleInstance::NoLock);
}
