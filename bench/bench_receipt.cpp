// bench_receipt: a receipt in the mode 图像 — the shipped receipt format expanded for an order and drawn
// into a 1-bit image of the paper's width, ready as printer bytes (GS v 0 bands and the cut) — beside the
// same receipt as text. The order of the receipt tests on 58 and 80 mm paper, and the order with the
// most lines in the database's last year; the first receipt of the process (fonts loaded) on its own.
//   bench_receipt [--db <studio database>] [benchmark options]
// Without --db a database is generated first (make_studio_db at scale 0.002: 1,000 orders).
#include "studio_generator.h"

#include "db/database.h"
#include "orders/receipt_document.h"
#include "orders/receipt_raster.h"
#include "receipt_sample_order.h"
#include "services/ini_file.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

QString databasePath;
const IniFile shippedFormat(QStringLiteral(QINGHE_SOURCE_DIR "/resources/program/PrintFormat/xpjqh.piv"));

// The order with the most lines of the last year, as the order form would print it.
ReceiptOrder largestOrder()
{
    Database db;
    db.open(databasePath, QString());
    const QString last = db.scalar("SELECT MAX(ID) FROM xsd_zb").toText().left(4);
    const QString id = db.scalar("SELECT ID FROM xsd_mx WHERE ID >= ? GROUP BY ID ORDER BY COUNT(*) DESC, ID LIMIT 1", {last}).toText();
    ReceiptOrder o;
    Query h = db.query("SELECT ID, KHBM, KHMC, ZJE, SS, WF, QX FROM xsd_zb WHERE ID = ?", {id});
    if (h.next()) {
        o.ID = h.text(0);
        o.KHBM = h.text(1);
        o.KHMC = h.text(2);
        o.ZJE = h.decimal(3);
        o.SS = h.decimal(4);
        o.WF = h.decimal(5);
        o.QX = h.text(6);
    }
    Query l = db.query("SELECT BM, MC, SL, DJ, JE, BZ FROM xsd_mx WHERE ID = ? ORDER BY rowid", {id});
    while (l.next()) o.lines << ReceiptLine{l.text(0), l.text(1), l.decimal(2), l.decimal(3), l.decimal(4), l.text(5)};
    o.operatorCode = "001";
    o.now = QDateTime(QDate(2024, 12, 31), QTime(18, 0));
    return o;
}

void image(benchmark::State& state, const ReceiptOrder& order, int chars)
{
    const ReceiptRaster raster(chars > 32 ? 576 : 384, chars);
    QByteArray bytes;
    QString error;
    int rows = 0;
    for (auto _ : state) {
        const auto text = ReceiptDocument::build(shippedFormat, order);
        if (!raster.print(text.lines, &bytes, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        rows = int(raster.rows(text.lines).size());
    }
    state.counters["lines"] = order.lines.size();
    state.counters["rows"] = rows;
    state.counters["kbytes"] = bytes.size() / 1024.0;
}

void BM_ImageReceipt58mm(benchmark::State& state) { image(state, sampleReceiptOrder(), 32); }
BENCHMARK(BM_ImageReceipt58mm)->Unit(benchmark::kMillisecond);
void BM_ImageReceipt80mm(benchmark::State& state) { image(state, sampleReceiptOrder(), 48); }
BENCHMARK(BM_ImageReceipt80mm)->Unit(benchmark::kMillisecond);
void BM_ImageReceiptLargestOrder58mm(benchmark::State& state)
{
    static const ReceiptOrder order = largestOrder();
    image(state, order, 32);
}
BENCHMARK(BM_ImageReceiptLargestOrder58mm)->Unit(benchmark::kMillisecond);

void BM_TextReceipt(benchmark::State& state)
{
    const ReceiptOrder order = sampleReceiptOrder();
    qsizetype size = 0;
    for (auto _ : state) size = ReceiptDocument::build(shippedFormat, order).bytes.size();
    state.counters["kbytes"] = size / 1024.0;
}
BENCHMARK(BM_TextReceipt)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--db" && i + 1 < argc) databasePath = QString::fromLocal8Bit(argv[++i]);
        else rest.push_back(argv[i]);
    }
    QTemporaryDir generated;
    if (databasePath.isEmpty()) {
        databasePath = generated.filePath("studio.db");
        StudioOptions o;
        o.scale = 0.002;
        std::fprintf(stderr, "generating %s ...\n", qPrintable(databasePath));
        makeStudioDatabase(databasePath, o);
    }

    // The first receipt of the process: the font found and loaded, then drawn.
    {
        QElapsedTimer t;
        t.start();
        QByteArray bytes;
        QString error;
        ReceiptRaster(384, 32).print(ReceiptDocument::build(shippedFormat, sampleReceiptOrder()).lines, &bytes, &error);
        std::printf("first image receipt of the process (58 mm): %.2f ms\n", double(t.nsecsElapsed()) / 1e6);
    }
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
