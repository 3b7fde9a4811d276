// bench_export: 65,000 order rows (number, customer name, dates, amounts, flags) written to .xls.
//   bench_export [--db <studio database>] [benchmark options]
// Without --db a database is generated first (make_studio_db at scale 0.13). For the peak memory
// of the export itself, generate the database beforehand and run under /usr/bin/time -v, once
// with --benchmark_filter=BM_OpenOrders (reading the rows alone) and once with BM_ExportOrders.
#include "studio_generator.h"

#include "db/row_set.h"
#include "spreadsheet/cov_excel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int kRows = 65000;
QString databasePath;

void openOrders(RowSet& rows)
{
    rows.openQuery("SELECT ID, KHBM, KHMC, RQ, SJ, SL, ZJE, SS, WF, SH, QX FROM xsd_zb ORDER BY ID LIMIT ?",
                   {qint64(kRows)});
}

// Reading the rows alone: the base line of time and memory the export adds to.
void BM_OpenOrders(benchmark::State& state)
{
    Database db;
    db.open(databasePath, QString());
    for (auto _ : state) {
        RowSet rows(db);
        openOrders(rows);
        benchmark::DoNotOptimize(rows.rowCount());
    }
}
BENCHMARK(BM_OpenOrders)->Unit(benchmark::kMillisecond);

void BM_ExportOrders(benchmark::State& state)
{
    Database db;
    db.open(databasePath, QString());
    RowSet rows(db);
    openOrders(rows);
    if (rows.rowCount() != kRows) {
        state.SkipWithError("the database holds fewer than 65,000 orders");
        return;
    }
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("销售单查询.xls"));
    for (auto _ : state) {
        TCovExcel excel;
        excel.DataSet = &rows;
        excel.FileName = path;
        excel.Title = QStringLiteral("销售单查询");
        excel.TitleFont = {QStringLiteral("黑体"), 18};
        excel.ExportDataSet();
    }
    state.counters["rows"] = kRows;
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024 * 1024);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ExportOrders)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--db" && i + 1 < argc) databasePath = QString::fromLocal8Bit(argv[++i]);
        else rest.push_back(argv[i]);
    }
    QTemporaryDir generated;
    if (databasePath.isEmpty()) {
        databasePath = generated.filePath("studio.db");
        StudioOptions o;
        o.scale = 0.13;
        std::fprintf(stderr, "generating %s ...\n", qPrintable(databasePath));
        makeStudioDatabase(databasePath, o);
    }
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
