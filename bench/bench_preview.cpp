// bench_preview: what the preview adds to a prepared table print of 10,000 rows × 8 columns — the
// window with its first page drawn, a turn to the last page, the time to the first and to the last
// page when the preview opens while preparing, and for comparison every page drawn; and the order's
// A5 landscape page fitted at every window width from 500 to 1300 px: layouts and time until it settles.
//   bench_preview [benchmark options]
#include "report/memory_data_set.h"
#include "report/report_painter.h"
#include "report/report_preparer.h"
#include "report/table_print.h"
#include "report/text_object.h"
#include "report_ui/report_page_view.h"
#include "report_ui/report_preview.h"
#include "report_ui/report_running.h"
#include "silent_prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr int kRows = 10000;

const MemoryDataSet& rows()
{
    static const MemoryDataSet set = [] {
        MemoryDataSet s(QStringLiteral("rows"));
        const char* names[] = {"ID", "KHMC", "YG", "RQ", "QXRQ", "ZJE", "SS", "SH"};
        const char* labels[] = {"单号", "客户名称", "摄影师", "开单日期", "取相日期", "应收金额", "实收金额", "审核"};
        for (int f = 0; f < 8; ++f)
            s.addField({QString::fromLatin1(names[f]), QString::fromUtf8(labels[f]), f >= 5 && f < 7 ? FieldType::Decimal : FieldType::Text});
        for (int r = 0; r < kRows; ++r)
            s.addRow({QStringLiteral("2024%1").arg(r, 9, 10, QLatin1Char('0')), QStringLiteral("客户%1").arg(r % 977),
                      QStringLiteral("摄影师%1").arg(r % 7), QStringLiteral("2024-03-09"), QStringLiteral("2024-03-16"),
                      Decimal(100 + r % 50), Decimal(80 + r % 30), r % 3 ? QStringLiteral("已审核") : QStringLiteral("未审核")});
        return s;
    }();
    return set;
}

const PreparedReport& prepared()
{
    static const PreparedReport r = [] {
        TablePrintOptions o;
        o.title = QStringLiteral("销售单查询");
        return TablePrint::prepare(rows(), o);
    }();
    return r;
}

// The bare engine: preparing the table.
void BM_Prepare(benchmark::State& state)
{
    TablePrintOptions o;
    o.title = QStringLiteral("销售单查询");
    for (auto _ : state) benchmark::DoNotOptimize(TablePrint::prepare(rows(), o).pageCount());
}
BENCHMARK(BM_Prepare)->Unit(benchmark::kMillisecond);

// The preview window built and shown with its first page drawn.
void BM_PreviewFirstPage(benchmark::State& state)
{
    SilentPrompts prompts;
    int drawn = 0;
    for (auto _ : state) {
        ReportPreview preview(prompts, prepared(), QStringLiteral("销售单查询"));
        preview.resize(900, 680);
        preview.show();
        benchmark::DoNotOptimize(preview.pageView()->viewport()->grab());
        drawn = int(preview.pageView()->lastPaintedPages().size());
    }
    state.counters["pages"] = prepared().pageCount();
    state.counters["drawn"] = drawn;
}
BENCHMARK(BM_PreviewFirstPage)->Unit(benchmark::kMillisecond);

// Turning from the first to the last page in a shown preview.
void BM_PreviewToLastPage(benchmark::State& state)
{
    SilentPrompts prompts;
    ReportPreview preview(prompts, prepared(), QStringLiteral("销售单查询"));
    preview.resize(900, 680);
    preview.show();
    for (auto _ : state) {
        preview.lastPage();
        benchmark::DoNotOptimize(preview.pageView()->viewport()->grab());
        preview.firstPage();
        benchmark::DoNotOptimize(preview.pageView()->viewport()->grab());
    }
}
BENCHMARK(BM_PreviewToLastPage)->Unit(benchmark::kMillisecond);

// A table print through the preview as the clerk gets it: the time until the window shows page 1
// (measured over the rows, the first slice laid out, the window drawn) and until the last page is
// laid out in the slices that follow.
void BM_PreparingPreview(benchmark::State& state)
{
    SilentPrompts prompts;
    TablePrintOptions o;
    o.title = QStringLiteral("销售单查询");
    double first = 0, last = 0;
    int pages = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<ReportPreparation> p = TablePrint::preparation(rows(), o);
        ReportRunning::prepareFirstPage(*p);
        ReportPreview preview(prompts, std::move(p), QStringLiteral("销售单查询"));
        preview.resize(900, 680);
        preview.show();
        benchmark::DoNotOptimize(preview.pageView()->viewport()->grab());
        first += clock.nsecsElapsed() / 1e6;
        while (preview.preparing()) preview.prepareSlice();
        last += clock.nsecsElapsed() / 1e6;
        pages = preview.report().pageCount();
    }
    state.counters["first_page_ms"] = benchmark::Counter(first, benchmark::Counter::kAvgIterations);
    state.counters["last_page_ms"] = benchmark::Counter(last, benchmark::Counter::kAvgIterations);
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PreparingPreview)->Unit(benchmark::kMillisecond);

// For comparison: every page drawn at screen size, which the preview never waits for.
void BM_PaintEveryPage(benchmark::State& state)
{
    QImage page(794, 1123, QImage::Format_RGB32);
    for (auto _ : state) {
        for (int i = 0; i < prepared().pageCount(); ++i) {
            page.fill(Qt::white);
            QPainter p(&page);
            ReportPainter::paint(prepared(), i, p);
        }
    }
}
BENCHMARK(BM_PaintEveryPage)->Unit(benchmark::kMillisecond)->Iterations(1);

// The order as the delivered template prints it: one A5 landscape page.
PreparedReport orderPage()
{
    auto t = ReportTemplate::blank();
    t->page.paper = PageSettings::Paper::A5;
    t->page.landscape = true;
    auto text = std::make_unique<TextObject>();
    text->text = QStringLiteral("青禾影楼 销售单");
    text->setGeometry(QRectF(0, 0, 180, 8));
    t->ensureBand(ReportBand::Type::ReportTitle)->add(std::move(text));
    return prepare(*t, {});
}

// The order's preview resized to every width from 500 to 1300 px (height 680) in 页宽 and 整页; after
// each size the events run until the page view has not laid out again for two rounds (on X: once the
// window has the width, four rounds a millisecond apart). A width that
// does not settle within 10 s ends the program with its width (a view laying itself out without end
// never returns to the loop).
void BM_OrderPreviewAcrossWidths(benchmark::State& state)
{
    SilentPrompts prompts;
    std::atomic<int> at{0};
    std::atomic<bool> done{false};
    std::thread guard([&] {
        int last = -1;
        while (!done) {
            std::this_thread::sleep_for(std::chrono::seconds(10));
            if (done) break;
            if (at == last) {
                std::fprintf(stderr, "The preview did not settle within 10 s at %d px (%s)\n", at.load() % 10000,
                             at >= 10000 ? "整页" : "页宽");
                std::_Exit(1);
            }
            last = at;
        }
    });
    const bool onX = QGuiApplication::platformName() != QLatin1String("offscreen");
    const auto events = [onX] {
        if (onX) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QApplication::processEvents();
    };
    int widths = 0, layouts = 0, most = 0, worst = 0;
    double slowest = 0;
    for (auto _ : state) {
        ReportPreview preview(prompts, orderPage(), QStringLiteral("销售单"));
        preview.show();
        ReportPageView* view = preview.pageView();
        for (const QString& zoom : {QStringLiteral("页宽"), QStringLiteral("整页")}) {
            preview.setZoom(zoom);
            for (int width = 500; width <= 1300; ++width) {
                at = width + (zoom == QStringLiteral("整页") ? 10000 : 0);
                QElapsedTimer clock;
                clock.start();
                const int before = view->relayouts();
                preview.resize(width, 680);
                // On X the window manager's answer comes later: the size is awaited, and each round
                // leaves the server a millisecond.
                while (preview.width() != width && clock.elapsed() < 1000) events();
                for (int round = 0, quiet = 0; round < 1000 && quiet < (onX ? 4 : 2); ++round) {
                    const int was = view->relayouts();
                    events();
                    quiet = view->relayouts() == was ? quiet + 1 : 0;
                }
                slowest = std::max(slowest, clock.nsecsElapsed() / 1e6);
                if (view->relayouts() - before > most) most = view->relayouts() - before, worst = width;
                layouts += view->relayouts() - before;
                ++widths;
            }
        }
    }
    done = true;
    guard.join();
    state.counters["widths"] = benchmark::Counter(widths, benchmark::Counter::kAvgIterations);
    state.counters["layouts_per_width"] = double(layouts) / std::max(1, widths);
    state.counters["most_layouts"] = most;
    state.counters["at_width"] = worst;
    state.counters["slowest_width_ms"] = slowest;
}
BENCHMARK(BM_OrderPreviewAcrossWidths)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    prepared();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
