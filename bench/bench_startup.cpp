// bench_startup: start-up to the shown login dialog, and the login itself (Argon2id check); with
// --db (and --encrypted-db with --password), launch → login dialog and login click → main window
// (with the long-lived windows, the pickers among them) on the ten-year studio database against
// the same on an empty one (x_empty), and the resident memory after the login.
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
#include <map>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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
    }
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
