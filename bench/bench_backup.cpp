// bench_backup: a backup and a restore with all their checks on a copy of a large database, beside cp;
// and the backup again while another connection saves a voucher every N ms (--writer-ms, default 20).
// The restore is set beside the engine's own tool: the sqlcipher shell's .backup of the file plus sync.
//   bench_backup <database> [--password P] [--work DIR] [--writer-ms N]
#include "services/data_module.h"
#include "services/database_backup.h"
#include "silent_prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <thread>
#include <sys/resource.h>

namespace {

double seconds(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e9; }

double timedCp(const QString& from, const QString& to)
{
    QFile::remove(to);
    QElapsedTimer t;
    t.start();
    QProcess::execute("cp", {from, to});
    return seconds(t);
}

// cp followed by sync of the copy: the same durability as a backup, which syncs before its rename.
double timedCpSync(const QString& from, const QString& to)
{
    QFile::remove(to);
    QElapsedTimer t;
    t.start();
    QProcess::execute("cp", {from, to});
    QProcess::execute("sync", {to});
    return seconds(t);
}

// The engine's own copy: the sqlcipher shell's .backup (its online backup API), then sync of the copy.
double timedShellBackup(const QString& from, const QString& to, const QString& password)
{
    QFile::remove(to);
    QStringList args;
    if (!password.isEmpty()) args << "-cmd" << QStringLiteral("PRAGMA key = '%1'").arg(QString(password).replace('\'', "''"));
    args << from << QStringLiteral(".backup '%1'").arg(to);
    QElapsedTimer t;
    t.start();
    const int rc = QProcess::execute("sqlcipher", args);
    QProcess::execute("sync", {to});
    return rc == 0 ? seconds(t) : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString source, password, work = QDir::temp().filePath("bench_backup");
    int writerMs = 20;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--password" && i + 1 < args.size()) password = args[++i];
        else if (args[i] == "--writer-ms" && i + 1 < args.size()) writerMs = args[++i].toInt();
        else if (args[i] == "--work" && i + 1 < args.size()) work = args[++i];
        else source = args[i];
    }
    if (source.isEmpty() || !QFileInfo(source).isFile()) {
        std::fprintf(stderr, "usage: bench_backup <database> [--password P] [--work DIR] [--writer-ms N]\n");
        return 2;
    }
    QDir(work).removeRecursively();
    QDir().mkpath(work + "/data");
    QDir().mkpath(work + "/backup");
    const QString live = work + "/data/ZAzudo.mdb";
    const double mb = QFileInfo(source).size() / 1048576.0;

    // The program directory gets its own copy; the first cp also warms the page cache.
    const double cpFirst = timedCp(source, live);
    const double cpSame = timedCp(live, work + "/backup/cp-copy.bak");
    const double cpSync = timedCpSync(live, work + "/backup/cp-copy.bak");

    SilentPrompts prompts;
    MemoryCredentialStore credentials;
    if (!password.isEmpty()) credentials.write(TDataModule2::databasePasswordKey(), password);
    TDataModule2 dm(ProgramDir(work), prompts, credentials);
    QElapsedTimer t;
    t.start();
    dm.openDatabase();
    const double open = seconds(t);
    DatabaseBackup backup(dm);

    const QString target = work + "/backup/hand.bak";
    t.restart();
    backup.backupTo(target);
    const double backupAll = seconds(t);
    t.restart();
    const auto check = DatabaseCopy::check(target, password);
    const double checkOnly = seconds(t);

    // The same backup while another counter saves a voucher every writerMs: it must not be restarted, the
    // writer must not fail, and the copy holds exactly the vouchers committed before it (a prefix).
    std::atomic<bool> stop{false};
    std::atomic<int> committed{0}, failed{0};
    double longestSave = 0;
    std::thread writer([&] {
        Database other;
        other.open(live, password);
        for (int i = 1; !stop; ++i) {
            QElapsedTimer save;
            save.start();
            try {
                other.exec("INSERT INTO zcd_zb (ID, XM, RQ, JE, BZ) VALUES (?, '杂费', '2026-12-21', 5, 'bench')",
                           {QString("B%1").arg(i, 12, 10, QChar('0'))});
                committed = i;
            } catch (const DbError&) {
                ++failed;
            }
            longestSave = std::max(longestSave, seconds(save));
            QThread::msleep(ulong(writerMs));
        }
    });
    while (committed < 3) QThread::msleep(5);
    const QString busyTarget = work + "/backup/busy.bak";
    const int before = committed;
    t.restart();
    bool busyOk = true;
    QString busyError;
    try {
        backup.backupTo(busyTarget);
    } catch (const DbError& e) {
        busyOk = false;
        busyError = e.message();
    }
    const double backupBusy = seconds(t);
    const int after = committed;
    stop = true;
    writer.join();
    qint64 inCopy = -1;
    QString lastInCopy;
    if (busyOk) {
        Database copy;
        copy.open(busyTarget, password);
        inCopy = copy.scalar("SELECT count(*) FROM zcd_zb WHERE BZ = 'bench'").toInteger();
        lastInCopy = copy.scalar("SELECT max(ID) FROM zcd_zb WHERE BZ = 'bench'").toText();
    }
    const bool prefix = busyOk && inCopy >= before && inCopy <= after &&
                        lastInCopy == QString("B%1").arg(inCopy, 12, 10, QChar('0'));
    const bool busyChecked = busyOk && DatabaseCopy::check(busyTarget, password) == DatabaseCopy::Check::Ok;

    t.restart();
    const DatabaseBackup::RestoreResult r = backup.restore(target, [] { return QString(); });
    const double restore = seconds(t);
    const double cpAfter = timedCp(live, work + "/backup/cp-copy.bak");
    const double shellBackup = timedShellBackup(live, work + "/backup/shell.bak", password);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("database %s, %.0f MB, %s\n", qPrintable(source), mb, password.isEmpty() ? "plain" : "encrypted");
    std::printf("cp into the work folder (cold)  %7.2f s\n", cpFirst);
    std::printf("cp of the same file (warm)      %7.2f s   (after the restore: %.2f s)\n", cpSame, cpAfter);
    std::printf("cp + sync of the copy           %7.2f s\n", cpSync);
    std::printf("open the connection             %7.2f s\n", open);
    std::printf("backup (page copy + check)      %7.2f s   %.1f x cp, %.1f x cp + sync\n", backupAll,
                backupAll / cpSame, backupAll / cpSync);
    std::printf("  of it PRAGMA quick_check      %7.2f s   (%s)\n", checkOnly,
                check == DatabaseCopy::Check::Ok ? "ok" : "FAILED");
    std::printf("backup, a voucher every %d ms    %7.2f s   %.2f x quiet   %s\n", writerMs, backupBusy,
                backupBusy / backupAll, busyOk ? "ok" : qPrintable("FAILED: " + busyError));
    std::printf("  vouchers committed before/after %d/%d, in the copy %lld (%s), check %s, writer failures %d, "
                "longest save %.2f s\n",
                before, after, (long long)inCopy, prefix ? "exactly the first ones" : "WRONG",
                busyChecked ? "ok" : "FAILED", int(failed), longestSave);
    std::printf("restore (all checks, kept copy) %7.2f s   %.1f x cp   %s\n", restore, restore / cpSame,
                r.ok ? "ok" : qPrintable("FAILED: " + r.reason));
    if (shellBackup > 0)
        std::printf("sqlcipher .backup + sync        %7.2f s   restore %.2f x this\n", shellBackup, restore / shellBackup);
    else
        std::printf("sqlcipher .backup + sync        failed\n");
    std::printf("peak resident memory            %7.0f MB\n", usage.ru_maxrss / 1024.0);
    QDir(work).removeRecursively();
    return r.ok && check == DatabaseCopy::Check::Ok && busyChecked && prefix && failed == 0 ? 0 : 1;
}
