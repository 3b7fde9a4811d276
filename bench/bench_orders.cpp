// bench_orders: the sales order on a database of ten busy years — the next document number, one
// customer's orders, loading an order by its number, saving an order of 10 lines, adding a package
// of 10 items, a customer pick (the picker shown and left) and a name typed into its filter. The
// numbering, the load and the save are also run paired with their bare-SQL twin: the statements the
// program ran, values written in, through bare sqlite3_exec (file databases; counters ours, bare, ratio).
//   bench_orders [--db <studio database>] [--password P] [benchmark options]
// Without --db a database is generated first (make_studio_db at scale 1, about 20 s). The database
// is copied to a temporary folder, so the benchmark never writes into the given file.
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "studio_generator.h"

#include "db/row_set.h"
#include "orders/customer_picker.h"
#include "orders/document_number.h"
#include "orders/sales_order_form.h"
#include "services/data_module.h"

#include "bench_support.h"
#include "silent_prompts.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

QString sourcePath;
QString password;
const QDate kLastDay = StudioOptions{}.lastDay;  // the generator's last day of business
const QString kPackage = QStringLiteral("基准套系");

// The program directory with a copy of the studio database, and one order form over it.
struct Studio {
    Studio() : dm(ProgramDir(dir.path()), prompts, credentials)
    {
        dm.settings().writeFlag("xsd", "gdxp", false);
        if (Database::isServerUri(sourcePath)) {
            // A server database is written in place: the orders of earlier runs lie after the last day.
            dm.db().open(sourcePath, password);
            dm.db().exec("DELETE FROM bm_tx WHERE LB = 'BENCH'");
            dm.db().exec("DELETE FROM bm_txlb WHERE BM = 'BENCH'");
            dm.db().exec("DELETE FROM xsd_mx WHERE ID > ?", {kLastDay.addDays(1).toString("yyyyMMdd")});
            dm.db().exec("DELETE FROM xsd_zb WHERE ID > ?", {kLastDay.addDays(1).toString("yyyyMMdd")});
        } else {
            const QString copy = dir.filePath(QStringLiteral("studio.db"));
            if (!QFile::copy(sourcePath, copy)) qFatal("cannot copy %s", qPrintable(sourcePath));
            dm.db().open(copy, password);
        }
        // A package of ten products, and the numbers of a thousand stored orders spread over the years.
        dm.db().exec("INSERT INTO bm_txlb (BM, MC) VALUES ('BENCH', ?)", {kPackage});
        Query products = dm.db().query("SELECT BM FROM bm_cc ORDER BY rowid LIMIT 10");
        while (products.next()) {
            codes << products.text(0);
            dm.db().exec("INSERT INTO bm_tx (BM, MC, SL, LB) VALUES (?, 'x', ?, 'BENCH')", {products.text(0), Decimal(2)});
        }
        Query stored = dm.db().query("SELECT ID FROM xsd_zb WHERE rowid % 500 = 0");
        while (stored.next()) numbers << stored.text(0);
        form = std::make_unique<TXSD>(dm);
    }
    static Studio& get();
    // A number of a day without orders, unique per call.
    QString freshNumber() { return kLastDay.addDays(2).toString("yyyyMMdd") + QString::number(++fresh).rightJustified(5, '0'); }

    QTemporaryDir dir;
    SilentPrompts prompts{Prompts::No};
    MemoryCredentialStore credentials;
    TDataModule2 dm;
    std::unique_ptr<TXSD> form;
    QStringList codes;
    QStringList numbers;
    int fresh = 0;
};

// Made on first use, gone before the application object.
std::unique_ptr<Studio> studio;
Studio& Studio::get()
{
    if (!studio) studio = std::make_unique<Studio>();
    return *studio;
}

void BM_NextDocumentNumber(benchmark::State& state)
{
    Studio& s = Studio::get();
    const QDate day = kLastDay.addDays(state.range(0));
    const qint64 ofDay = s.dm.db().scalar("SELECT count(*) FROM xsd_zb WHERE RQ = ?", {day}).toInteger();
    for (auto _ : state) benchmark::DoNotOptimize(NextDocumentNumber(s.dm.db(), "xsd_zb", day));
    state.counters["orders_of_day"] = double(ofDay);
}
BENCHMARK(BM_NextDocumentNumber)->Arg(0)->Arg(1)->ArgName("days_after_last")->Unit(benchmark::kMicrosecond);

// For comparison: the count of all orders that the numbering does not need.
void BM_CountAllOrders(benchmark::State& state)
{
    Studio& s = Studio::get();
    for (auto _ : state) benchmark::DoNotOptimize(s.dm.db().scalar("SELECT count(id) AS iid FROM xsd_zb"));
}
BENCHMARK(BM_CountAllOrders)->Unit(benchmark::kMillisecond);

// One customer's orders of ten years (the order query by customer code).
void BM_OrdersOfOneCustomer(benchmark::State& state)
{
    Studio& s = Studio::get();
    qint64 i = 0, rows = 0;
    for (auto _ : state) {
        const QString code = QString::number(1 + (i++ * 7919) % 50000).rightJustified(5, '0');
        Query q = s.dm.db().query("SELECT ID, RQ, ZJE FROM xsd_zb WHERE KHBM = ? ORDER BY ID", {code});
        while (q.next()) ++rows;
    }
    state.counters["orders_per_customer"] = double(rows) / double(state.iterations());
}
BENCHMARK(BM_OrdersOfOneCustomer)->Unit(benchmark::kMicrosecond);

void BM_LoadOrderByNumber(benchmark::State& state)
{
    Studio& s = Studio::get();
    qsizetype i = 0, lines = 0;
    for (auto _ : state) {
        s.form->showOrder(s.numbers[i++ % s.numbers.size()]);
        lines += s.form->lines().rowCount();
    }
    state.counters["lines_per_order"] = double(lines) / double(state.iterations());
}
BENCHMARK(BM_LoadOrderByNumber)->Unit(benchmark::kMicrosecond);

void BM_SaveOrderOf10Lines(benchmark::State& state)
{
    Studio& s = Studio::get();
    TXSD& form = *s.form;
    for (auto _ : state) {
        state.PauseTiming();
        const QString number = s.freshNumber();
        form.showOrder(number);
        for (const QString& code : s.codes) {
            form.lines().append();
            form.lines().setValue("BM", code);
        }
        state.ResumeTiming();
        if (!form.bc()) state.SkipWithError(qPrintable(s.prompts.last));
        state.PauseTiming();
        s.dm.db().exec("DELETE FROM xsd_mx WHERE ID = ?", {number});
        s.dm.db().exec("DELETE FROM xsd_zb WHERE ID = ?", {number});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveOrderOf10Lines)->Unit(benchmark::kMicrosecond);

// Paired runs: the program's piece timed beside its traced statements replayed bare.
void pairedCounters(benchmark::State& state, const bench::Timer& ours, const bench::Timer& bare)
{
    state.counters["ours_us"] = ours.wallPerRun() * 1e6;
    state.counters["ours_cpu_us"] = ours.cpuPerRun() * 1e6;
    state.counters["bare_us"] = bare.wallPerRun() * 1e6;
    state.counters["bare_cpu_us"] = bare.cpuPerRun() * 1e6;
    state.counters["ratio"] = bare.wall > 0 ? ours.wall / bare.wall : 0;
    state.counters["cpu_ratio"] = bare.cpu > 0 ? ours.cpu / bare.cpu : 0;
}

bool fileOnly(benchmark::State& state, Studio& s)
{
    if (s.dm.db().engine() == Database::Engine::Sqlite) return true;
    state.SkipWithError("the bare twin is traced on file databases only");
    return false;
}

void BM_NextDocumentNumberPaired(benchmark::State& state)
{
    Studio& s = Studio::get();
    if (!fileOnly(state, s)) return;
    const QDate day = kLastDay.addDays(state.range(0));
    std::vector<std::string> statements;
    {
        bench::SqlTrace trace(s.dm.db());
        NextDocumentNumber(s.dm.db(), "xsd_zb", day);
        statements = trace.statements;
    }
    bench::Timer ours, bare;
    for (auto _ : state) {
        const double before = ours.wall;
        ours.time([&] { benchmark::DoNotOptimize(NextDocumentNumber(s.dm.db(), "xsd_zb", day)); });
        bare.time([&] { bench::replayBare(s.dm.db(), statements); });
        state.SetIterationTime(ours.wall - before);
    }
    pairedCounters(state, ours, bare);
    state.counters["statements"] = double(statements.size());
}
BENCHMARK(BM_NextDocumentNumberPaired)->Arg(0)->Arg(1)->ArgName("days_after_last")->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LoadOrderByNumberPaired(benchmark::State& state)
{
    Studio& s = Studio::get();
    if (!fileOnly(state, s)) return;
    // The statements of a hundred loads, each traced once before the timing.
    const qsizetype n = std::min<qsizetype>(100, s.numbers.size());
    std::vector<std::vector<std::string>> traced;
    std::size_t statements = 0;
    for (qsizetype i = 0; i < n; ++i) {
        bench::SqlTrace trace(s.dm.db());
        s.form->showOrder(s.numbers[i]);
        traced.push_back(trace.statements);
        statements += trace.statements.size();
    }
    bench::Timer ours, bare;
    qsizetype i = 0;
    for (auto _ : state) {
        const qsizetype k = i++ % n;
        const double before = ours.wall;
        ours.time([&] { s.form->showOrder(s.numbers[k]); });
        bare.time([&] { bench::replayBare(s.dm.db(), traced[size_t(k)]); });
        state.SetIterationTime(ours.wall - before);
    }
    pairedCounters(state, ours, bare);
    state.counters["statements"] = double(statements) / double(n);
}
BENCHMARK(BM_LoadOrderByNumberPaired)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SaveOrderOf10LinesPaired(benchmark::State& state)
{
    Studio& s = Studio::get();
    if (!fileOnly(state, s)) return;
    TXSD& form = *s.form;
    auto prepare = [&] {
        const QString number = s.freshNumber();
        form.showOrder(number);
        for (const QString& code : s.codes) {
            form.lines().append();
            form.lines().setValue("BM", code);
        }
        return number;
    };
    auto remove = [&](const QString& number) {
        s.dm.db().exec("DELETE FROM xsd_mx WHERE ID = ?", {number});
        s.dm.db().exec("DELETE FROM xsd_zb WHERE ID = ?", {number});
    };
    // One save traced: its statements are replayed under the same number, removed after each run.
    const QString tracedNumber = prepare();
    std::vector<std::string> statements;
    {
        bench::SqlTrace trace(s.dm.db());
        if (!form.bc()) state.SkipWithError(qPrintable(s.prompts.last));
        statements = trace.statements;
    }
    remove(tracedNumber);
    form.showOrder(s.freshNumber());
    bench::Timer ours, bare;
    for (auto _ : state) {
        const QString number = prepare();
        const double before = ours.wall;
        ours.time([&] {
            if (!form.bc()) state.SkipWithError(qPrintable(s.prompts.last));
        });
        remove(number);
        form.showOrder(s.freshNumber());
        bare.time([&] { bench::replayBare(s.dm.db(), statements); });
        remove(tracedNumber);
        state.SetIterationTime(ours.wall - before);
    }
    pairedCounters(state, ours, bare);
    state.counters["statements"] = double(statements.size());
}
BENCHMARK(BM_SaveOrderOf10LinesPaired)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_AddPackageOf10Items(benchmark::State& state)
{
    Studio& s = Studio::get();
    TXSD& form = *s.form;
    for (auto _ : state) {
        state.PauseTiming();
        form.showOrder(s.freshNumber());
        state.ResumeTiming();
        form.addPackage(kPackage);
        if (form.lines().rowCount() != 10) state.SkipWithError("the package did not add ten lines");
    }
}
BENCHMARK(BM_AddPackageOf10Items)->Unit(benchmark::kMicrosecond);

// One pick: choose() reads the first page and shows the picker, which is left at once.
void BM_CustomerPick(benchmark::State& state)
{
    Studio& s = Studio::get();
    Txzkh picker(s.dm);
    const qint64 customers = s.dm.db().scalar("SELECT count(*) FROM bm_kh").toInteger();
    for (auto _ : state) {
        QTimer::singleShot(0, &picker, [&picker] { picker.reject(); });
        benchmark::DoNotOptimize(picker.choose());
    }
    state.counters["customers"] = double(customers);
    state.counters["rows_read"] = picker.customers().rowCount();
}
BENCHMARK(BM_CustomerPick)->Unit(benchmark::kMillisecond);

// A name typed into the shown picker's filter, one keystroke after the other ("张", "张三" …).
void BM_CustomerPickerFilterKeystroke(benchmark::State& state)
{
    Studio& s = Studio::get();
    Txzkh picker(s.dm);
    const QString name = s.dm.db().scalar("SELECT MC FROM bm_kh WHERE BM <> '999' ORDER BY rowid DESC LIMIT 1").toText();
    int shown = 0;
    QTimer::singleShot(0, &picker, [&] {
        for (auto _ : state) {
            picker.filterBox()->clear();
            for (int i = 1; i <= name.size(); ++i) picker.filterBox()->setText(name.left(i));
            shown = picker.customers().rowCount();
        }
        picker.reject();
    });
    picker.choose();
    state.counters["keystrokes"] = double(name.size() + 1);
    state.counters["rows_shown"] = shown;
}
BENCHMARK(BM_CustomerPickerFilterKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--db" && i + 1 < argc) sourcePath = QString::fromLocal8Bit(argv[++i]);
        else if (QByteArray(argv[i]) == "--password" && i + 1 < argc) password = QString::fromLocal8Bit(argv[++i]);
        else rest.push_back(argv[i]);
    }
    QTemporaryDir generated;
    if (sourcePath.isEmpty()) {
        sourcePath = generated.filePath("studio.db");
        StudioOptions o;
        o.password = password;
        std::fprintf(stderr, "generating the studio database ...\n");
        const StudioSummary sum = makeStudioDatabase(sourcePath, o);
        std::fprintf(stderr, "%lld orders, %lld lines in %.1f s\n", (long long)sum.orders, (long long)sum.lines, sum.seconds);
    }
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    studio.reset();
    return 0;
}
