// bench_grid: 100,000 products in the editable row set and the data grid — opening the set, filling
// the grid, a filter change as typed in the filter box, footer sums; with --db, the ten-year studio
// database's 500,000 orders and 50,000 customers (two date columns) loaded into a row set against the
// bare sqlite3_step loop over the same statement (x_bare: CPU time ratio), the bytes held per row,
// the customers' grid.
//   bench_grid [--db <studio database> [--password P]] [benchmark options]
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "db/row_set.h"
#include "db/schema.h"
#include "widgets/data_grid.h"
#include "widgets/filter_box.h"
#include "widgets/row_set_model.h"

#include "bench_support.h"
#include "silent_prompts.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 100000;

// One database with kRows products, made once.
struct Products {
    Products()
    {
        db.open(dir.filePath("bench.db"), QString(), true);
        Schema::create(db, {});
        Transaction tx(db);
        const QString add = "INSERT INTO bm_cc (BM, CC, JJ, DJ, SJ1, SJ2, SJ3, SJ4, SJ5, BZ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
        for (int i = 0; i < kRows; ++i) {
            const Decimal dj = Decimal::fromUnits(std::int64_t(1000 + (i * 37) % 90000) * 100);
            db.exec(add, {QString("P%1").arg(i, 6, 10, QChar('0')), QStringLiteral("%1寸 相片 %2").arg(5 + i % 20).arg(i),
                          dj / Decimal(2), dj, dj * Decimal::of("0.95"), dj * Decimal::of("0.9"), dj * Decimal::of("0.85"),
                          dj * Decimal::of("0.8"), dj * Decimal::of("0.75"), i % 10 == 0 ? QStringLiteral("常用") : QString()});
        }
        tx.commit();
    }
    static Products& get()
    {
        static Products p;
        return p;
    }
    QTemporaryDir dir;
    Database db;
};

void openProducts(RowSet& rs)
{
    rs.openTable("bm_cc", {}, "bm");
    for (const char* f : {"JJ", "DJ", "SJ1", "SJ2", "SJ3", "SJ4", "SJ5"}) rs.field(rs.fieldIndex(f)).displayFormat = "##0.00";
}

void BM_OpenRowSet(benchmark::State& state)
{
    Database& db = Products::get().db;
    for (auto _ : state) {
        RowSet rs(db);
        openProducts(rs);
        benchmark::DoNotOptimize(rs.rowCount());
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_OpenRowSet)->Unit(benchmark::kMillisecond);

// Model and grid over an open set: columns, footer and the first screen painted.
void BM_GridFill(benchmark::State& state)
{
    SilentPrompts prompts;
    RowSet rs(Products::get().db);
    openProducts(rs);
    for (auto _ : state) {
        DataGrid grid(prompts);
        grid.setFooterText("BM", QStringLiteral("合 计："));
        grid.setFooterSum("DJ");
        grid.setRowSet(&rs);
        grid.resize(900, 500);
        grid.show();
        grid.view()->viewport()->repaint();
        grid.footer()->repaint();
        benchmark::DoNotOptimize(grid.model()->rowCount());
    }
}
BENCHMARK(BM_GridFill)->Unit(benchmark::kMillisecond);

// One keystroke in the filter box over the shown grid: rows filtered, grid reset and painted,
// footer summed again. Alternates a narrowing text with the empty text.
void BM_FilterKeystroke(benchmark::State& state)
{
    SilentPrompts prompts;
    RowSet rs(Products::get().db);
    openProducts(rs);
    DataGrid grid(prompts);
    grid.setFooterSum("DJ");
    grid.setFooterSum("JJ");
    grid.setRowSet(&rs);
    FilterBox filter(prompts);
    filter.setRowSet(&rs, {"bm", "cc"});
    grid.resize(900, 500);
    grid.show();
    const QStringList texts = {"1", "", QStringLiteral("寸 相片 99"), "", "p0999", ""};
    int i = 0;
    for (auto _ : state) {
        filter.edit()->setText(texts[i++ % texts.size()]);
        grid.view()->viewport()->repaint();
        grid.footer()->repaint();
        benchmark::DoNotOptimize(grid.footerText("DJ"));
    }
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

// Footer sums of three columns over all rows after a cell changed.
void BM_FooterSums(benchmark::State& state)
{
    SilentPrompts prompts;
    RowSet rs(Products::get().db);
    openProducts(rs);
    DataGrid grid(prompts);
    for (const char* f : {"JJ", "DJ", "SJ1"}) grid.setFooterSum(f);
    grid.setRowSet(&rs);
    int n = 0;
    for (auto _ : state) {
        rs.setValue("DJ", Decimal(n++ % 100));
        benchmark::DoNotOptimize(grid.footerText("JJ"));
        benchmark::DoNotOptimize(grid.footerText("DJ"));
        benchmark::DoNotOptimize(grid.footerText("SJ1"));
    }
}
BENCHMARK(BM_FooterSums)->Unit(benchmark::kMillisecond);

// The ten-year database (--db), opened once.
QString studioPath, studioPassword;
Database& studio()
{
    static Database db;
    if (!db.isOpen()) {
        db.open(studioPath, studioPassword);
        db.exec("PRAGMA cache_size = -65536");
    }
    return db;
}

struct Load {
    const char* name;
    const char* table;
    const char* orderBy;
};
const Load kLoads[] = {{"orders", "xsd_zb", ""}, {"customers", "bm_kh", "bm"}};
QString statementOf(const Load& l)
{
    QString sql = QStringLiteral("SELECT rowid, * FROM %1").arg(QString::fromLatin1(l.table));
    if (*l.orderBy) sql += QStringLiteral(" ORDER BY ") + QString::fromLatin1(l.orderBy);
    return sql;
}

// Each iteration: the bare loop over the statement, then the same statement into an editable row set
// (openTable builds it the same way). x_bare is the ratio of their CPU times, x_bare_wall of wall times.
void BM_RowSetLoad(benchmark::State& state, const Load& l)
{
    bench::Timer bare, load;
    double bytesPerRow = 0;
    int rows = 0;
    for (auto _ : state) {
        bare.time([&] { benchmark::DoNotOptimize(bench::bareStep(studio(), statementOf(l))); });
        const double before = double(bench::heapInUse()) - double(sqlite3_memory_used());
        RowSet rs(studio());
        load.time([&] { rs.openTable(QString::fromLatin1(l.table), {}, QString::fromLatin1(l.orderBy)); });
        rows = rs.rowCount();
        // The heap the rows take, the engine's own page cache left out.
        bytesPerRow = (double(bench::heapInUse()) - double(sqlite3_memory_used()) - before) / qMax(1, rows);
    }
    state.counters["rows"] = rows;
    state.counters["bytes_per_row"] = bytesPerRow;
    state.counters["bare_ms"] = bare.wallPerRun() * 1000;
    state.counters["load_ms"] = load.wallPerRun() * 1000;
    state.counters["x_bare"] = load.cpuPerRun() / bare.cpuPerRun();
    state.counters["x_bare_wall"] = load.wallPerRun() / bare.wallPerRun();
}

// The customers' grid over the open set: columns, the first screen painted.
void BM_CustomersGridFill(benchmark::State& state)
{
    SilentPrompts prompts;
    RowSet rs(studio());
    rs.openTable("bm_kh", {}, "bm");
    for (auto _ : state) {
        DataGrid grid(prompts);
        grid.setRowSet(&rs);
        grid.resize(900, 500);
        grid.show();
        grid.view()->viewport()->repaint();
        benchmark::DoNotOptimize(grid.model()->rowCount());
    }
    state.counters["rows"] = rs.rowCount();
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--db" && i + 1 < argc) studioPath = QString::fromLocal8Bit(argv[++i]);
        else if (QByteArray(argv[i]) == "--password" && i + 1 < argc) studioPassword = QString::fromLocal8Bit(argv[++i]);
        else rest.push_back(argv[i]);
    }
    if (!studioPath.isEmpty()) {
        for (const Load& l : kLoads)
            benchmark::RegisterBenchmark((std::string("BM_RowSetLoad/") + l.name).c_str(), BM_RowSetLoad, l)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(5);
        benchmark::RegisterBenchmark("BM_CustomersGridFill", BM_CustomersGridFill)->Unit(benchmark::kMillisecond);
    }
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    Products::get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
