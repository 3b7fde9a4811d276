// bench_report: the table print of 10,000 orders × 8 columns and the delivered order form of 20 lines,
// each prepared and written to PDF.
//   bench_report [--db <studio database>] [benchmark options]
// Without --db a database is generated first (make_studio_db at scale 0.02: 10,000 orders).
#include "studio_generator.h"

#include "db/row_set.h"
#include "report/query_data_set.h"
#include "report/report_object_kinds.h"
#include "report/report_painter.h"
#include "report/report_preparer.h"
#include "report/row_set_data_set.h"
#include "report/table_print.h"
#include "report/template_file.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int kRows = 10000;
QString databasePath;

void openOrders(RowSet& rows)
{
    rows.openQuery("SELECT ID, KHMC, YG, RQ, QXRQ, ZJE, SS, SH FROM xsd_zb ORDER BY ID LIMIT ?", {qint64(kRows)});
    rows.field(rows.fieldIndex("SH")).displayText = [](const Value& v) {
        return v.toText() == "T" ? QStringLiteral("已审核") : QStringLiteral("未审核");
    };
}

TablePrintOptions options()
{
    TablePrintOptions o;
    o.title = QStringLiteral("销售单查询");
    return o;
}

// Preparation alone: what the preview waits for before its first page.
void BM_TablePrintPrepare(benchmark::State& state)
{
    Database db;
    db.open(databasePath, QString());
    RowSet rows(db);
    openOrders(rows);
    int pages = 0;
    for (auto _ : state) pages = TablePrint::prepare(rows, options()).pageCount();
    state.counters["pages"] = pages;
}
BENCHMARK(BM_TablePrintPrepare)->Unit(benchmark::kMillisecond);

void BM_TablePrintToPdf(benchmark::State& state)
{
    Database db;
    db.open(databasePath, QString());
    RowSet rows(db);
    openOrders(rows);
    if (rows.rowCount() != kRows) {
        state.SkipWithError("the database holds fewer than 10,000 orders");
        return;
    }
    QTemporaryDir out;
    const QString path = out.filePath("table.pdf");
    int pages = 0;
    for (auto _ : state) {
        const PreparedReport r = TablePrint::prepare(rows, options());
        pages = r.pageCount();
        QString error;
        if (!ReportPainter::writePdf(r, path, &error)) state.SkipWithError(qPrintable(error));
    }
    state.counters["pages"] = pages;
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024 * 1024);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_TablePrintToPdf)->Unit(benchmark::kMillisecond);

// One page drawn at screen size: what the preview adds per page shown.
void BM_TablePrintPaintPage(benchmark::State& state)
{
    Database db;
    db.open(databasePath, QString());
    RowSet rows(db);
    openOrders(rows);
    const PreparedReport r = TablePrint::prepare(rows, options());
    QImage page(794, 1123, QImage::Format_RGB32);
    for (auto _ : state) {
        page.fill(Qt::white);
        QPainter p(&page);
        ReportPainter::paint(r, 1, p);
    }
}
BENCHMARK(BM_TablePrintPaintPage)->Unit(benchmark::kMillisecond);

void BM_OrderFormToPdf(benchmark::State& state)
{
    Database db;
    db.open(databasePath, QString());
    const QString order = db.scalar("SELECT ID FROM xsd_zb ORDER BY ID LIMIT 1").toText();
    RowSet lines(db);
    lines.openQuery("SELECT * FROM xsd_mx ORDER BY ID LIMIT 20");
    const RowSetDataSet linesSet("lines", lines);
    const QueryDataSet header("header", db,
                              "SELECT z.*, k.DH FROM xsd_zb z LEFT JOIN bm_kh k ON k.BM = z.KHBM WHERE z.ID = ?", {order});
    const QueryDataSet company("company", db, "SELECT * FROM bm_gsxx");
    QString error;
    const auto t = TemplateFile::load(QStringLiteral(QINGHE_SOURCE_DIR "/resources/program/PrintFormat/xsd.frf"), &error);
    if (!t) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    QTemporaryDir out;
    const QString path = out.filePath("xsd.pdf");
    int pages = 0;
    for (auto _ : state) {
        const PreparedReport r = prepare(*t, {&header, &linesSet, &company});
        pages = r.pageCount();
        if (!ReportPainter::writePdf(r, path, &error)) state.SkipWithError(qPrintable(error));
    }
    state.counters["lines"] = lines.rowCount();
    state.counters["pages"] = pages;
}
BENCHMARK(BM_OrderFormToPdf)->Unit(benchmark::kMillisecond);

// The delivered order list over the same 10,000 orders: expressions evaluated for every cell.
void BM_OrderListTemplateToPdf(benchmark::State& state)
{
    Database db;
    db.open(databasePath, QString());
    RowSet rows(db);
    rows.openQuery("SELECT * FROM xsd_zb ORDER BY ID LIMIT ?", {qint64(kRows)});
    const RowSetDataSet set("rows", rows);
    const QueryDataSet company("company", db, "SELECT * FROM bm_gsxx");
    QString error;
    const auto t = TemplateFile::load(QStringLiteral(QINGHE_SOURCE_DIR "/resources/program/PrintFormat/bb_xsd.frf"), &error);
    if (!t) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    QTemporaryDir out;
    const QString path = out.filePath("bb_xsd.pdf");
    int pages = 0;
    double prepareMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const PreparedReport r = prepare(*t, {&set, &company});
        prepareMs = double(timer.nsecsElapsed()) / 1e6;
        pages = r.pageCount();
        if (!ReportPainter::writePdf(r, path, &error)) state.SkipWithError(qPrintable(error));
    }
    state.counters["pages"] = pages;
    state.counters["prepare_ms"] = prepareMs;
}
BENCHMARK(BM_OrderListTemplateToPdf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ReportObjectKinds::registerStandardKinds();
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--db" && i + 1 < argc) databasePath = QString::fromLocal8Bit(argv[++i]);
        else rest.push_back(argv[i]);
    }
    QTemporaryDir generated;
    if (databasePath.isEmpty()) {
        databasePath = generated.filePath("studio.db");
        StudioOptions o;
        o.scale = 0.02;
        std::fprintf(stderr, "generating %s ...\n", qPrintable(databasePath));
        makeStudioDatabase(databasePath, o);
    }
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
