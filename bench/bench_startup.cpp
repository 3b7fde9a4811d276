// bench_startup: start-up to the shown login dialog, and the login itself (Argon2id check); with
// --db (and --encrypted-db with --password), launch → login dialog and login click → main window
// (with the long-lived windows, the pickers among them) on the ten-year studio database against
// the same on an empty one (x_empty), and the resident memory after the login. BM_ProcessToLoginDialog
// starts the program itself as a whole process up to its shown login dialog, paired run by run with
// a bare Qt dialog process (bare_dialog), counts the shared objects each has loaded and names those
// the program has beyond the bare dialog.
//   bench_startup [--db <plain studio database>] [--encrypted-db <encrypted copy> --password P]
//                 [benchmark options]
// The databases are copied into a temporary program directory; the given files are never written.
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "platform/desktop_services.h"
#include "services/data_module.h"
#include "services/login_service.h"
#include "shell/login_dialog.h"
#include "shell/main_window.h"

#include "app/screens.h"
#include "bench_support.h"
#include "silent_prompts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

class NoDesktop : public DesktopServices {
public:
    bool createShortcut(const QString&, const QString&, const QString&) override { return true; }
    void startScreenSaver() override {}
    bool startProgram(const QString&) override { return false; }
    void openFolder(const QString&) override {}
};

// A program directory whose database exists already (an installation after its first run), or
// holds a copy of `database` (encrypted with `databasePassword` when one is given).
struct Installation {
    explicit Installation(const QString& databasePassword, const QString& database = {}) : credentials(true)
    {
        QDir(dir.path()).mkpath("data");
        if (!database.isEmpty() && !QFile::copy(database, dir.filePath("data/ZAzudo.mdb")))
            qFatal("cannot copy %s", qPrintable(database));
        if (!databasePassword.isEmpty()) credentials.write(TDataModule2::databasePasswordKey(), databasePassword);
        TDataModule2 dm(ProgramDir(dir.path()), prompts, credentials);
        dm.openDatabase();
        dm.settings().writeInteger("dl", "cs", 1);
    }
    QTemporaryDir dir;
    SilentPrompts prompts;
    MemoryCredentialStore credentials;
    NoDesktop desktop;
};

// Data services, main window, login preparation (settings, database open) and the dialog shown.
void BM_StartupToLoginWindow(benchmark::State& state)
{
    Installation inst(state.range(0) ? QStringLiteral("studio-secret") : QString());
    for (auto _ : state) {
        TDataModule2 dm(ProgramDir(inst.dir.path()), inst.prompts, inst.credentials);
        TForm1 main(dm, inst.desktop);
        main.setLoginStep([&] {
            Tdl dialog(dm, inst.desktop);
            dialog.prepare();
            dialog.show();
            QCoreApplication::processEvents();
            benchmark::DoNotOptimize(dialog.isVisible());
            return false;
        });
        benchmark::DoNotOptimize(main.start());
    }
    state.SetLabel(state.range(0) ? "encrypted database" : "plain database");
}
BENCHMARK(BM_StartupToLoginWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The very first start: the database is built at the default location.
void BM_FirstStartBuildsTheDatabase(benchmark::State& state)
{
    SilentPrompts prompts;
    MemoryCredentialStore credentials(true);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        state.ResumeTiming();
        TDataModule2 dm(ProgramDir(dir.path()), prompts, credentials);
        dm.openDatabase();
        state.PauseTiming();
        dm.db().close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstStartBuildsTheDatabase)->Unit(benchmark::kMillisecond);

// "登 录" with the right password: the look-up and the Argon2id check.
void BM_LoginAttempt(benchmark::State& state)
{
    Installation inst({});
    TDataModule2 dm(ProgramDir(inst.dir.path()), inst.prompts, inst.credentials);
    dm.openDatabase();
    for (auto _ : state) {
        LoginService login(dm);
        if (login.attempt("sa", TDataModule2::initialPassword()).outcome != LoginService::Outcome::Accepted)
            state.SkipWithError("login refused");
    }
}
BENCHMARK(BM_LoginAttempt)->Unit(benchmark::kMillisecond);

// The whole press of "登 录" on the dialog, settings and credential store writes included.
void BM_LoginThroughTheDialog(benchmark::State& state)
{
    Installation inst({});
    TDataModule2 dm(ProgramDir(inst.dir.path()), inst.prompts, inst.credentials);
    for (auto _ : state) {
        state.PauseTiming();
        Tdl dialog(dm, inst.desktop);
        dialog.prepare();
        dialog.show();
        dialog.passwordEdit()->setText(TDataModule2::initialPassword());
        state.ResumeTiming();
        dialog.loginButton()->click();
        if (dialog.result() != QDialog::Accepted) state.SkipWithError("login refused");
    }
}
BENCHMARK(BM_LoginThroughTheDialog)->Unit(benchmark::kMillisecond);

// The studio databases given on the command line.
QString plainStudio, encryptedStudio, studioPassword;

struct Case {
    const char* name;
    bool tenYears;
    bool encrypted;
};
const Case kCases[] = {{"empty/plain", false, false}, {"ten_years/plain", true, false},
                       {"empty/encrypted", false, true}, {"ten_years/encrypted", true, true}};
std::map<std::string, std::pair<double, double>> emptyMs;  // wall and CPU per phase and encryption, from the empty cases

std::unique_ptr<Installation> installationFor(const Case& c)
{
    const QString password = c.encrypted ? (c.tenYears ? studioPassword : QStringLiteral("studio-secret")) : QString();
    return std::make_unique<Installation>(password, c.tenYears ? (c.encrypted ? encryptedStudio : plainStudio) : QString());
}

void report(benchmark::State& state, const Case& c, const char* phase, const bench::Timer& t)
{
    const std::string key = std::string(phase) + (c.encrypted ? "/encrypted" : "/plain");
    const double ms = t.wallPerRun() * 1000, cpu = t.cpuPerRun() * 1000;
    state.counters["wall_ms"] = ms;
    state.counters["cpu_ms"] = cpu;
    if (!c.tenYears) {
        emptyMs[key] = {ms, cpu};
    } else if (emptyMs[key].first > 0) {
        state.counters["x_empty"] = ms / emptyMs[key].first;
        state.counters["x_empty_cpu"] = cpu / emptyMs[key].second;
    }
}

// Launch → the login dialog shown: data services, main window, settings, database open.
void BM_LaunchToLoginDialog(benchmark::State& state, const Case& c)
{
    const auto inst = installationFor(c);
    bench::Timer t;
    for (auto _ : state) {
        t.time([&] {
            TDataModule2 dm(ProgramDir(inst->dir.path()), inst->prompts, inst->credentials);
            TForm1 main(dm, inst->desktop);
            main.setLoginStep([&] {
                Tdl dialog(dm, inst->desktop);
                dialog.prepare();
                dialog.show();
                QCoreApplication::processEvents();
                return false;
            });
            benchmark::DoNotOptimize(main.start());
        });
    }
    report(state, c, "launch", t);
}

// The click on "登 录" → the main window shown with its long-lived windows and the first events done.
void BM_LoginToMainWindow(benchmark::State& state, const Case& c)
{
    const auto inst = installationFor(c);
    bench::Timer t;
    double residentMB = 0;
    for (auto _ : state) {
        TDataModule2 dm(ProgramDir(inst->dir.path()), inst->prompts, inst->credentials);
        TForm1 main(dm, inst->desktop);
        registerScreens(main);
        bench::Timer::Clock::time_point clicked;
        double clickedCpu = 0;
        std::unique_ptr<Tdl> dialog;
        main.setLoginStep([&] {
            dialog = std::make_unique<Tdl>(dm, inst->desktop);
            dialog->prepare();
            dialog->show();
            dialog->passwordEdit()->setText(TDataModule2::initialPassword());
            QCoreApplication::processEvents();
            clicked = bench::Timer::Clock::now();
            clickedCpu = bench::threadSeconds();
            dialog->loginButton()->click();
            return dialog->result() == QDialog::Accepted;
        });
        if (!main.start()) {
            state.SkipWithError("login refused");
            return;
        }
        dialog.reset();
        createLongLivedWindows(main);
        main.show();
        QCoreApplication::processEvents();
        t.wall += std::chrono::duration<double>(bench::Timer::Clock::now() - clicked).count();
        t.cpu += bench::threadSeconds() - clickedCpu;
        ++t.runs;
        residentMB = bench::residentMB();
    }
    report(state, c, "login", t);
    state.counters["resident_MB"] = residentMB;
}

// A whole process started and ended at its first shown dialog of the class `dialog` (by the
// preloaded exit_at_dialog); returns its wall seconds, or -1 when it ended otherwise.
double runToDialog(const QString& program, const QString& dir, const char* dialog, int* sharedObjects,
                   QStringList* names)
{
    const QByteArray exe = program.toLocal8Bit(), log = QDir(dir).filePath("exit_at_dialog.log").toLocal8Bit();
    QByteArrayList env{"LD_PRELOAD=" EXIT_AT_DIALOG, QByteArray("BENCH_EXIT_AT_DIALOG=") + dialog};
    for (char** e = environ; *e; ++e)
        if (!QByteArray(*e).startsWith("LD_PRELOAD=") && !QByteArray(*e).startsWith("BENCH_EXIT_AT_DIALOG=")) env << *e;
    std::vector<char*> envp;
    for (QByteArray& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(exe.constData()), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto t0 = bench::Timer::Clock::now();
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, exe.constData(), &files, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (failed) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(bench::Timer::Clock::now() - t0).count();
    QFile f(QString::fromLocal8Bit(log));
    const QByteArray said = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    const int at = said.indexOf(" shown, ");
    if (at >= 0) *sharedObjects = said.mid(at + 8).split(' ').value(0).toInt();
    const int colon = said.indexOf(':', at < 0 ? 0 : at);
    if (at >= 0 && colon >= 0) *names = QString::fromLocal8Bit(said.mid(colon + 1).trimmed()).split(' ', Qt::SkipEmptyParts);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: %s\n", exe.constData(), said.constData());
        return -1;
    }
    return seconds;
}

// Launch of the program → its login dialog shown, a whole process, beside a bare Qt dialog process.
void BM_ProcessToLoginDialog(benchmark::State& state, const Case& c)
{
    const auto inst = installationFor(c);
    const QString program = inst->dir.filePath("qinghe");
    if (!QFile::copy(QStringLiteral(QINGHE_PROGRAM), program)) qFatal("cannot copy the program");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    const QString picture = QFileInfo(QStringLiteral(QINGHE_PROGRAM)).dir().filePath("image.jpg");
    QFile::copy(picture, inst->dir.filePath("image.jpg"));
    bench::Timer ours, bare;
    int oursObjects = 0, bareObjects = 0;
    QStringList oursNames, bareNames;
    for (auto _ : state) {
        const double b = runToDialog(QStringLiteral(BARE_DIALOG), inst->dir.path(), "QDialog", &bareObjects, &bareNames);
        const double o = runToDialog(program, inst->dir.path(), "Tdl", &oursObjects, &oursNames);
        if (o < 0 || b < 0) {
            state.SkipWithError("a process did not reach its dialog");
            return;
        }
        ours.wall += o;
        bare.wall += b;
        ++ours.runs;
        ++bare.runs;
        state.SetIterationTime(o);
    }
    state.counters["ours_ms"] = ours.wallPerRun() * 1000;
    state.counters["bare_ms"] = bare.wallPerRun() * 1000;
    state.counters["ratio"] = ours.wall / bare.wall;
    state.counters["ours_objects"] = oursObjects;
    state.counters["bare_objects"] = bareObjects;
    // The shared objects the program has loaded at its login dialog beyond the bare dialog's.
    QStringList extra;
    for (const QString& n : std::as_const(oursNames))
        if (!bareNames.contains(n)) extra << n;
    std::fprintf(stderr, "%s: beyond the bare dialog: %s\n", c.name, qPrintable(extra.join(' ')));
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--db" && i + 1 < argc) plainStudio = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--encrypted-db" && i + 1 < argc) encryptedStudio = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--password" && i + 1 < argc) studioPassword = QString::fromLocal8Bit(argv[++i]);
        else rest.push_back(argv[i]);
    }
    for (const Case& c : kCases) {
        if (c.tenYears && (c.encrypted ? encryptedStudio : plainStudio).isEmpty()) continue;
        using Fn = void (*)(benchmark::State&, const Case&);
        const std::pair<const char*, Fn> phases[] = {{"BM_LaunchToLoginDialog/", &BM_LaunchToLoginDialog},
                                                     {"BM_LoginToMainWindow/", &BM_LoginToMainWindow}};
        for (const auto& [phase, fn] : phases)
            benchmark::RegisterBenchmark((std::string(phase) + c.name).c_str(), fn, c)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(c.tenYears ? 5 : 10);
        // The program's own process keeps its passwords in the desktop's store: plain files only.
        if (!c.encrypted)
            benchmark::RegisterBenchmark((std::string("BM_ProcessToLoginDialog/") + c.name).c_str(), BM_ProcessToLoginDialog, c)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(9);
    }
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
