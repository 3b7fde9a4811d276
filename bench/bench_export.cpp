// bench_export: order rows (number, customer name, dates, amounts, flags) written to .xls — 65,000
// rows written from an open set; then reading plus writing of 130,000 and 500,000 rows (several
// sheets), read into the set first or streamed from a set not read yet, against the bare
// sqlite3_step loop over the same statement (x_bare, CPU time) and with the process's peak memory;
// the limit beside it is the bare loop plus writing the same file's bytes as the export writes them
// (QSaveFile, synced): limit_ms and x_limit (wall).
//   bench_export [--db <studio database>] [--password P] [benchmark options]
// Without --db a database is generated first (make_studio_db at scale 0.13; the 500,000-row cases
// then export what there is). Peak memory (peak_MB) is the whole process's: run one case at a time,
// e.g. --benchmark_filter='BM_ExportStreamed/500000'.
#include "studio_generator.h"

#include "bench_support.h"
#include "db/row_set.h"
#include "spreadsheet/cov_excel.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int kRows = 65000;
QString databasePath;
QString password;
const char* const kOrders = "SELECT ID, KHBM, KHMC, RQ, SJ, SL, ZJE, SS, WF, SH, QX FROM xsd_zb ORDER BY ID LIMIT %1";

void openOrders(RowSet& rows)
{
    rows.openQuery(QString::fromLatin1(kOrders).arg(kRows));
}

// Reading the rows alone: the base line of time and memory the export adds to.
void BM_OpenOrders(benchmark::State& state)
{
    Database db;
    db.open(databasePath, password);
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
    db.open(databasePath, password);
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

// Reading plus writing `rows` orders: into the set first (streamed = 0) or streamed (1).
void BM_Export(benchmark::State& state, bool streamed)
{
    const int limit = int(state.range(0));
    Database db;
    db.open(databasePath, password);
    db.exec("PRAGMA cache_size = -65536");
    const QString sql = QString::fromLatin1(kOrders).arg(limit);
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("销售单查询.xls"));
    bench::Timer bare, exported, written;
    double peakMB = 0;
    for (auto _ : state) {
        bare.time([&] { benchmark::DoNotOptimize(bench::bareStep(db, sql)); });
        exported.time([&] {
            RowSet rows(db);
            if (streamed) rows.setQuery(sql);
            else rows.openQuery(sql);
            TCovExcel excel;
            excel.DataSet = &rows;
            excel.FileName = path;
            excel.Title = QStringLiteral("销售单查询");
            excel.TitleFont = {QStringLiteral("黑体"), 18};
            excel.ExportDataSet();
        });
        peakMB = bench::peakResidentMB();  // before the bytes are read back
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
        const QByteArray bytes = file.readAll();
        written.time([&] {
            QSaveFile copy(out.filePath(QStringLiteral("bytes.xls")));
            if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.commit())
                qFatal("cannot write the bytes");
        });
    }
    state.counters["export_ms"] = exported.wallPerRun() * 1000;
    state.counters["bare_ms"] = bare.wallPerRun() * 1000;
    state.counters["limit_ms"] = (bare.wallPerRun() + written.wallPerRun()) * 1000;
    state.counters["x_limit"] = exported.wallPerRun() / (bare.wallPerRun() + written.wallPerRun());
    state.counters["x_bare"] = exported.cpuPerRun() / bare.cpuPerRun();
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024 * 1024);
    state.counters["peak_MB"] = peakMB;
}
void BM_ExportReadFirst(benchmark::State& state) { BM_Export(state, false); }
void BM_ExportStreamed(benchmark::State& state) { BM_Export(state, true); }
BENCHMARK(BM_ExportReadFirst)->Arg(65000)->Arg(130000)->Arg(500000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportStreamed)->Arg(65000)->Arg(130000)->Arg(500000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--db" && i + 1 < argc) databasePath = QString::fromLocal8Bit(argv[++i]);
        else if (QByteArray(argv[i]) == "--password" && i + 1 < argc) password = QString::fromLocal8Bit(argv[++i]);
        else rest.push_back(argv[i]);
    }
    QTemporaryDir generated;
    if (databasePath.isEmpty()) {
        databasePath = generated.filePath("studio.db");
        StudioOptions o;
        o.scale = 0.13;
        o.password = password;
        std::fprintf(stderr, "generating %s ...\n", qPrintable(databasePath));
        makeStudioDatabase(databasePath, o);
    }
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
