// bench_startup: start-up to the shown login dialog, and the login itself (Argon2id check).
//   bench_startup [benchmark options]
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "core/data_module.h"
#include "core/login_dialog.h"
#include "core/login_service.h"
#include "core/main_window.h"
#include "platform/desktop_services.h"

#include "silent_prompts.h"

#include <QApplication>
#include <QDir>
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

// A program directory whose database exists already (an installation after its first run).
struct Installation {
    explicit Installation(const QString& databasePassword) : credentials(true)
    {
        QDir(dir.path()).mkpath("data");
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

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
