// bench_grid: 100,000 products in the editable row set and the data grid — opening the set, filling
// the grid, a filter change as typed in the filter box, footer sums.
//   bench_grid [benchmark options]
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "db/row_set.h"
#include "db/schema.h"
#include "widgets/data_grid.h"
#include "widgets/filter_box.h"
#include "widgets/row_set_model.h"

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

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Products::get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
