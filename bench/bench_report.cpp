// bench_report: the table print of 10,000 orders × 8 columns and the delivered order form of 20 lines,
// each prepared and written to PDF; the order form also paired with its bare twin: the same rows
// read by the bare engine loop and drawn as framed text cells with QPdfWriter (ours_ms, bare_ms, ratio), and
// the same in the four faces the template uses (bare_faces_ms, ratio_faces).
// The table print of 100,000 orders as the clerk gets it (first page shown, whole, peak memory),
// beside LibreOffice headless turning the same rows as CSV into a PDF.
//   bench_report [--db <studio database>] [benchmark options]
// Without --db a database is generated first (make_studio_db at scale 0.02: 10,000 orders).
#include "studio_generator.h"

#include "bench_support.h"
#include "silent_prompts.h"

#include "db/row_set.h"
#include "report/query_data_set.h"
#include "report/report_object_kinds.h"
#include "report/report_fonts.h"
#include "report/report_painter.h"
#include "report/report_preparer.h"
#include "report/row_set_data_set.h"
#include "report/table_print.h"
#include "report/template_file.h"
#include "report_ui/report_page_view.h"
#include "report_ui/report_preview.h"
#include "report_ui/report_running.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <QHash>

namespace {

// Row limit of the table benchmarks and also the count behind their rows-per-second figure. It
// matches the number of orders in the database that main() generates.
constexpr int kRows = 10000;
// More than the generated database holds, so the preview benchmark reports an error and is skipped
// unless --db names a larger one.
constexpr int kLargeRows = 100000;
// The BENCHMARK lines register their functions before main() runs, but the bodies run later, from
// RunSpecifiedBenchmarks(). main() must therefore fill this in before that call.
QString databasePath;

// Ordering by ID makes the limit pick the same orders each time. A smaller database simply gives
// fewer rows, so a caller that needs the full count has to check rowCount() itself.
void openOrders(RowSet& rows, int count = kRows)
{
    rows.openQuery("SELECT ID, KHMC, YG, RQ, QXRQ, ZJE, SS, SH FROM xsd_zb ORDER BY ID LIMIT ?", {qint64(count)});
    // Set after the query is opened, because the column is looked up by name among its fields.
    // Exactly "T" is shown as 已审核; any other text gives 未审核.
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
    // The rows were loaded before the loop, so reading the database is not part of this time.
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
    // The rate below is worked out from the constant kRows and not from the rows loaded, so any
    // other row count would make it wrong.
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
    // Each iteration writes to the same path, so this is the size of the last file.
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024 * 1024);
    // Gives the rate in rows: 10 iterations count as 100,000 items.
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
    // Prepared once before the loop, so the iterations time drawing alone.
    const PreparedReport r = TablePrint::prepare(rows, options());
    QImage page(794, 1123, QImage::Format_RGB32);
    for (auto _ : state) {
        // Clears the drawing of the iteration before; otherwise texts would be painted over their
        // own smoothed edges.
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
    // The first 20 lines of the whole table, not those of the order chosen above. The form thus
    // has the same length however few lines that order has.
    lines.openQuery("SELECT * FROM xsd_mx ORDER BY ID LIMIT 20");
    const RowSetDataSet linesSet("lines", lines);
    // The LEFT JOIN keeps the header row even when the order's customer has no record in bm_kh; DH
    // is then null.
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
        // The row set and the data sets are constructed once, ahead of the loop. The paired
        // benchmark further down builds them again in every run, so the two times are not directly
        // comparable.
        const PreparedReport r = prepare(*t, {&header, &linesSet, &company});
        pages = r.pageCount();
        if (!ReportPainter::writePdf(r, path, &error)) state.SkipWithError(qPrintable(error));
    }
    state.counters["lines"] = lines.rowCount();
    state.counters["pages"] = pages;
}
BENCHMARK(BM_OrderFormToPdf)->Unit(benchmark::kMillisecond);

// The texts of a statement's rows, read by the bare engine loop.
std::vector<QStringList> bareTexts(Database& db, const QByteArray& sql, const QByteArray& value = {})
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.handle(), sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) db.raise();
    // A null value means that no parameter was passed, and nothing is bound; an empty but non-null
    // one is still bound as an empty text. SQLite counts parameters from 1, and SQLITE_TRANSIENT
    // makes it take its own copy.
    if (!value.isNull()) sqlite3_bind_text(st, 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    std::vector<QStringList> rows;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList row;
        // A NULL column comes back as a null pointer with 0 bytes, which fromUtf8() turns into a
        // null string, so the row keeps its full number of cells.
        for (int c = 0; c < n; ++c)
            row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return rows;
}

// The rows of the order form read bare and drawn as framed text cells with QPdfWriter; `faces`: in the
// four faces the delivered template resolves to (sans and serif, regular and bold), else in 黑体 alone.
void drawBare(Database& db, const QString& order, const QString& path, bool faces)
{
    // Reading is part of the twin's time, as it is for the order form it is paired with. The three
    // statements must stay the same as those in BM_OrderFormToPdfPaired, or the ratio would
    // compare different rows.
    const auto lines = bareTexts(db, "SELECT * FROM xsd_mx ORDER BY ID LIMIT 20");
    const auto header = bareTexts(db, "SELECT z.*, k.DH FROM xsd_zb z LEFT JOIN bm_kh k ON k.BM = z.KHBM WHERE z.ID = ?", order.toUtf8());
    const auto company = bareTexts(db, "SELECT * FROM bm_gsxx");
    // Without faces both names are the same family, passed on as it stands. With it the two
    // families are resolved as for the report, and the extra bold serif line further down
    // completes the four: sans bold, sans, serif bold and serif.
    const QString sans = faces ? ReportFonts::resolveFamily(QStringLiteral("黑体")) : QStringLiteral("黑体");
    const QString serif = faces ? ReportFonts::resolveFamily(QStringLiteral("宋体")) : sans;
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // The rectangles below count in dots of this resolution: 2400 dots are 8 inches, about 203 mm,
    // and a row of 50 dots is about 4.2 mm high.
    pdf.setResolution(300);
    // Declared after the writer and so destroyed before it, which ends the painting first. The
    // file is completed as the function returns, still inside the caller's timing.
    QPainter p(&pdf);
    p.setFont(QFont(sans, 16, QFont::Bold));
    if (!company.empty()) p.drawText(QRect(0, 0, 2400, 90), Qt::AlignCenter, company[0].value(0));
    p.setFont(QFont(sans, 10));
    int y = 120;
    // Header fields run four to a row: field 5 lands in column 1 of row 1, at x = 600 and y = 120
    // + 50 = 170.
    if (!header.empty())
        for (int c = 0; c < header[0].size(); ++c)
            p.drawText(QRect(c % 4 * 600, y + c / 4 * 50, 590, 45), Qt::AlignLeft | Qt::AlignVCenter, header[0][c]);
    // Leaves 700 dots for the header, which is 14 rows of 50, or 56 fields.
    y += 700;
    if (faces) {
        p.setFont(QFont(serif, 10, QFont::Bold));
        p.drawText(QRect(0, y - 60, 2400, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("序号 名称 数量 单价 金额 备注"));
    }
    p.setFont(QFont(serif, 10));
    for (const QStringList& row : lines) {
        // At most six columns are drawn, six times 400 filling the width of 2400. A shorter row
        // ends early instead of reading past its last cell.
        for (int c = 0; c < 6 && c < row.size(); ++c) {
            const QRect cell(c * 400, y, 400, 50);
            p.drawRect(cell);
            p.drawText(cell, c < 2 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter, row[c]);
        }
        y += 50;
    }
}

// The order form against its bare twin, run after run.
void BM_OrderFormToPdfPaired(benchmark::State& state)
{
    Database db;
    db.open(databasePath, QString());
    const QString order = db.scalar("SELECT ID FROM xsd_zb ORDER BY ID LIMIT 1").toText();
    QString error;
    const auto t = TemplateFile::load(QStringLiteral(QINGHE_SOURCE_DIR "/resources/program/PrintFormat/xsd.frf"), &error);
    if (!t) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    QTemporaryDir out;
    const QString path = out.filePath("xsd.pdf"), barePath = out.filePath("bare.pdf");
    const char* const linesSql = "SELECT * FROM xsd_mx ORDER BY ID LIMIT 20";
    const char* const headerSql = "SELECT z.*, k.DH FROM xsd_zb z LEFT JOIN bm_kh k ON k.BM = z.KHBM WHERE z.ID = ?";
    const char* const companySql = "SELECT * FROM bm_gsxx";
    bench::Timer ours, bare, bareFaces;
    for (auto _ : state) {
        // The three variants take turns within each iteration, so a change in the machine's speed
        // or caches during the run touches them alike. The time the library reports is the sum of
        // all three; the counters below hold the separate figures.
        ours.time([&] {
            // The row set and both query data sets are built inside the timing because drawBare()
            // reads its rows there too. Only loading the template stays outside.
            RowSet lines(db);
            lines.openQuery(QString::fromLatin1(linesSql));
            const RowSetDataSet linesSet("lines", lines);
            const QueryDataSet header("header", db, QString::fromLatin1(headerSql), {order});
            const QueryDataSet company("company", db, QString::fromLatin1(companySql));
            const PreparedReport r = prepare(*t, {&header, &linesSet, &company});
            if (!ReportPainter::writePdf(r, path, &error)) state.SkipWithError(qPrintable(error));
        });
        bare.time([&] { drawBare(db, order, barePath, false); });
        bareFaces.time([&] { drawBare(db, order, barePath, true); });
    }
    state.counters["ours_ms"] = ours.wallPerRun() * 1000;
    state.counters["bare_ms"] = bare.wallPerRun() * 1000;
    // Both totals cover the same number of runs, so dividing them equals dividing the averages: 30
    // ms against 20 ms gives 1.5.
    state.counters["ratio"] = ours.wall / bare.wall;
    state.counters["cpu_ratio"] = ours.cpu / bare.cpu;
    // The same bare drawing in the four faces the order form uses (Qt embeds each face it draws with).
    state.counters["bare_faces_ms"] = bareFaces.wallPerRun() * 1000;
    state.counters["ratio_faces"] = ours.wall / bareFaces.wall;
}
BENCHMARK(BM_OrderFormToPdfPaired)->Unit(benchmark::kMillisecond);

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
        // Overwritten in each iteration, so the counter shows the preparation of the last one,
        // while the library's own time is an average and includes writing the PDF.
        prepareMs = double(timer.nsecsElapsed()) / 1e6;
        pages = r.pageCount();
        if (!ReportPainter::writePdf(r, path, &error)) state.SkipWithError(qPrintable(error));
    }
    state.counters["pages"] = pages;
    state.counters["prepare_ms"] = prepareMs;
}
BENCHMARK(BM_OrderListTemplateToPdf)->Unit(benchmark::kMillisecond);

// The process's peak resident memory (VmHWM) set back to what it holds now.
void resetPeak()
{
    // On Linux, writing 5 to this file resets the peak mark of the calling process. If the file
    // cannot be opened nothing is reset, and later readings cover the time since the process
    // started.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// The kernel gives the value in kB: "VmHWM: 204800 kB" becomes 200. Returns 0 if the status file
// cannot be opened or has no such line.
double peakSinceResetMB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // Read in one go, because files under /proc report a size of 0 and cannot be walked by size.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// MiB of font files mapped into the process and resident (they count in its peak, not in its heap).
double residentFontFilesMB()
{
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    double kb = 0;
    // Carries the answer from the heading line of a mapping to the detail lines that follow it,
    // until the next heading sets it anew.
    bool font = false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.isEmpty() && !line.contains(':')) continue;
        if (line.contains('-') && line.count(' ') >= 5 && !line.startsWith("Rss")) {
            // A heading lists address range, permissions, offset, device and inode, and then the
            // path as item 5. A mapping without a file has no such item, so the name is empty and
            // its memory is not counted.
            const QByteArray name = line.simplified().split(' ').value(5).toLower();
            font = name.endsWith(".ttc") || name.endsWith(".otf") || name.endsWith(".ttf");
        } else if (font && line.startsWith("Rss:")) {
            kb += line.mid(4).trimmed().split(' ').value(0).toDouble();
        }
    }
    return kb / 1024;
}

// What the pages of a prepared report hold: items (vector capacity) and the heap blocks of their texts,
// each shared block counted once.
struct Kept {
    // items counts every entry of the pages, while texts, lines and frames count only those three
    // kinds. itemBytes goes by the capacity of the vectors, so room reserved but unused is
    // included.
    long long items = 0, texts = 0, lines = 0, frames = 0, itemBytes = 0, strings = 0, stringBytes = 0;
};

Kept keptBy(const PreparedReport& r)
{
    Kept k;
    QHash<const QArrayData*, int> uses;  // block -> texts of the report on it
    for (const PreparedPage& p : r.pages) {
        k.items += qint64(p.items.size());
        k.itemBytes += qint64(p.items.capacity() * sizeof(PreparedItem));
        for (const PreparedItem& item : p.items) {
            if (std::holds_alternative<PreparedLine>(item)) ++k.lines;
            if (std::holds_alternative<PreparedFrame>(item)) ++k.frames;
            const auto* t = std::get_if<PreparedText>(&item);
            if (!t) continue;
            ++k.texts;
            // Strings without a heap block, such as literals, have a null block pointer and are
            // passed over. data_ptr() gives access without detaching, so looking at a text does
            // not copy it or change its reference count.
            if (const QArrayData* block = const_cast<QString&>(t->text).data_ptr().d_ptr()) ++uses[block];
        }
    }
    // Blocks also held elsewhere (the rows' own texts) are not the report's.
    for (auto it = uses.cbegin(); it != uses.cend(); ++it) {
        // More references than the report's own texts account for means somebody else holds the
        // block as well. With 3 references and 2 texts it is skipped; with 2 and 2 it counts as
        // the report's.
        if (it.key()->ref_.loadRelaxed() > it.value()) continue;
        ++k.strings;
        // The usable size leaves out the bookkeeping word the allocator keeps with each block, so
        // one pointer size is added: 40 usable bytes count as 48 on a 64-bit system.
        k.stringBytes += qint64(malloc_usable_size(const_cast<QArrayData*>(it.key())) + sizeof(void*));
    }
    return k;
}

// The table print of 100,000 orders through the preview: the time until the window shows page 1,
// until the last page is laid out, and the peak memory of the process meanwhile (rows included).
void BM_TablePrint100kThroughPreview(benchmark::State& state)
{
    Database db;
    db.open(databasePath, QString());
    RowSet rows(db);
    openOrders(rows, kLargeRows);
    if (rows.rowCount() != kLargeRows) {
        state.SkipWithError("the database holds fewer than 100,000 orders");
        return;
    }
    SilentPrompts prompts;
    double first = 0, whole = 0, firstPeak = 0, peak = 0, heap = 0, fontFiles = 0;
    // The three starting values are taken with the rows already loaded, so that what the print
    // adds can be told from what the rows hold.
    const double fontFilesBefore = residentFontFilesMB();
    Kept kept;
    const double before = bench::residentMB();
    const double heapBefore = double(bench::heapInUse()) / (1024 * 1024);
    int pages = 0;
    for (auto _ : state) {
        // Drops the peak left by loading the rows and by earlier benchmarks. The rows themselves
        // are still resident and stay in the figure.
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<ReportPreparation> p = TablePrint::preparation(rows, options());
        // Has to happen before the preparation is moved into the preview on the next line, after
        // which p is empty.
        ReportRunning::prepareFirstPage(*p);
        ReportPreview preview(prompts, std::move(p), QStringLiteral("销售单查询"));
        preview.resize(900, 680);
        preview.show();
        // Grabbing the viewport forces the page to be drawn now, inside the timing, instead of
        // whenever the event loop would get to it.
        benchmark::DoNotOptimize(preview.pageView()->viewport()->grab());
        first = double(clock.nsecsElapsed()) / 1e6;
        firstPeak = peakSinceResetMB();
        while (preview.preparing()) preview.prepareSlice();
        // Measured from the same start as the first page, so this time contains that one.
        whole = double(clock.nsecsElapsed()) / 1e6;
        peak = peakSinceResetMB();
        pages = preview.report().pageCount();
        // Peak and heap are read before keptBy() runs, because the hash table it builds would
        // otherwise be counted as the preview's memory. All of this must be read inside the loop,
        // as the preview is destroyed at the end of the iteration.
        heap = double(bench::heapInUse()) / (1024 * 1024);
        kept = keptBy(preview.report());
        fontFiles = residentFontFilesMB();
    }
    state.counters["first_page_ms"] = first;
    state.counters["whole_ms"] = whole;
    // Resident memory of the whole process once the rows are loaded, not the size of the rows
    // alone.
    state.counters["rows_MB"] = before;
    state.counters["peak_first_MB"] = firstPeak;
    state.counters["peak_MB"] = peak;
    state.counters["pages"] = pages;
    std::printf("table print of %d orders: first page shown %.0f ms, whole %.0f ms, %d pages; peak memory %.0f MB "
                "(%.0f MB at the first page; %.0f MB before the print, rows loaded)\n",
                kLargeRows, first, whole, pages, peak, firstPeak, before);
    const double mb = 1024 * 1024;
    std::printf("kept by the preview: %lld items of %zu bytes (%lld texts, %lld lines, %lld frames) = %.0f MB; "
                "%lld strings of their own (not shared with the rows) = %.0f MB; heap %.0f MB more than before the print; "
                "font files resident %.0f MB (%.0f MB before)\n",
                kept.items, sizeof(PreparedItem), kept.texts, kept.lines, kept.frames, double(kept.itemBytes) / mb,
                kept.strings, double(kept.stringBytes) / mb, heap - heapBefore, fontFiles, fontFilesBefore);
    state.counters["items_MB"] = double(kept.itemBytes) / mb;
    state.counters["strings_MB"] = double(kept.stringBytes) / mb;
}
// A single iteration, since the counters keep only the values of the last one.
BENCHMARK(BM_TablePrint100kThroughPreview)->Unit(benchmark::kMillisecond)->Iterations(1);

// For reference: LibreOffice headless converting the same rows, as CSV, into a PDF.
void BM_LibreOfficeCsvToPdf100k(benchmark::State& state)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        std::printf("LibreOffice reference: soffice is not installed, not measured\n");
        state.SkipWithError("soffice is not installed");
        return;
    }
    Database db;
    db.open(databasePath, QString());
    RowSet rows(db);
    openOrders(rows, kLargeRows);
    QTemporaryDir out;
    const QString csv = out.filePath("orders.csv");
    {
        // The block closes the file, and so writes out its buffer, before soffice gets to read it.
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the CSV file");
            return;
        }
        const RowSetDataSet set("rows", rows, true);
        // Every cell is put in quotes and quotes inside it are doubled, so a"b is written as
        // "a""b" and commas or line breaks in a text do not split the row.
        auto quoted = [](QString t) { return '"' + t.replace('"', QStringLiteral("\"\"")) + '"'; };
        QStringList line;
        for (int c = 0; c < set.fieldCount(); ++c) line << quoted(set.field(c).label);
        f.write(line.join(',').toUtf8() + '\n');
        for (int r = 0; r < set.rowCount(); ++r) {
            line.clear();
            // The display text, not the stored value, so SH appears as 已审核 or 未审核, just as in the
            // table print.
            for (int c = 0; c < set.fieldCount(); ++c) line << quoted(set.displayText(r, c).trimmed());
            f.write(line.join(',').toUtf8() + '\n');
        }
    }
    // A profile of its own keeps this run apart from a LibreOffice the user may have open, which
    // would otherwise take over the job. Its path is also unique to this run, which is how watch()
    // recognises the processes.
    const QString profile = QStringLiteral("-env:UserInstallation=file://") + out.filePath("profile");
    double peak = 0;  // MB, the largest VmHWM of its processes (they are known by the profile they were given)
    auto watch = [&] {
        // /proc also has folders that are not processes. They have no cmdline file, so opening it
        // fails and they are passed over, as is a process that ends during the walk.
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(profile.toUtf8())) continue;
            QFile status(QStringLiteral("/proc/%1/status").arg(pid));
            if (!status.open(QIODevice::ReadOnly)) continue;
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmHWM:")) peak = std::max(peak, line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0);
        }
    };
    auto convert = [&](const QString& file) {
        QProcess lo;
        lo.start(soffice, {profile, "--headless", "--infilter=CSV:44,34,76,1", "--convert-to", "pdf", "--outdir", out.path(), file});
        // Looks at the processes about every 100 ms for up to 10 minutes. The kernel keeps the
        // peak mark itself, so a spike between two looks is still seen at the next one. A
        // conversion still running at the limit returns false, and the destructor of QProcess then
        // kills it.
        QElapsedTimer limit;
        limit.start();
        while (!lo.waitForFinished(100) && limit.elapsed() < 600000) watch();
        return lo.state() == QProcess::NotRunning && lo.exitCode() == 0;
    };
    {
        // Its user profile made first, by a one-line file.
        QFile small(out.filePath("first.csv"));
        if (small.open(QIODevice::WriteOnly)) small.write("1\n");
        small.close();
        convert(small.fileName());
    }
    double ms = 0;
    bool ok = true;
    // The conversion that set up the profile went through watch() as well, so its peak is
    // discarded here.
    peak = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // The PDF must exist too, since an exit code of 0 alone does not prove that a file was
        // written. The output takes its name from the input, orders.csv becoming orders.pdf.
        ok = convert(csv) && QFileInfo::exists(out.filePath("orders.pdf"));
        ms = double(clock.nsecsElapsed()) / 1e6;
    }
    if (!ok) {
        state.SkipWithError("soffice did not make the PDF");
        return;
    }
    int pages = 0;
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {out.filePath("orders.pdf")});
    // pdfinfo is optional: if it cannot be started or does not finish within a minute, the page
    // count stays 0 and the other figures are still reported.
    if (info.waitForFinished(60000))
        for (const QByteArray& line : info.readAllStandardOutput().split('\n'))
            if (line.startsWith("Pages:")) pages = line.mid(6).trimmed().toInt();
    state.counters["soffice_ms"] = ms;
    state.counters["soffice_peak_MB"] = peak;
    state.counters["soffice_pages"] = pages;
    std::printf("LibreOffice headless, the same %d rows as CSV to PDF: %.0f ms, %d pages, peak memory %.0f MB\n", kLargeRows,
                ms, pages, peak);
}
BENCHMARK(BM_LibreOfficeCsvToPdf100k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Done once, before any benchmark loads a template.
    ReportObjectKinds::registerStandardKinds();
    // Collects the program name and whatever is left for the benchmark library; --db and its value
    // are taken out. A --db at the very end, without a value, is passed on with the rest.
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--db" && i + 1 < argc) databasePath = QString::fromLocal8Bit(argv[++i]);
        else rest.push_back(argv[i]);
    }
    // Lives until main() returns, so the generated database is there for as long as the benchmarks
    // run.
    QTemporaryDir generated;
    if (databasePath.isEmpty()) {
        databasePath = generated.filePath("studio.db");
        StudioOptions o;
        o.scale = 0.02;
        std::fprintf(stderr, "generating %s ...\n", qPrintable(databasePath));
        makeStudioDatabase(databasePath, o);
    }
    // The library takes the count by pointer and removes the options it recognises from the list,
    // so both must be variables it may change.
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
