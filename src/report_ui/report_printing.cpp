// Printing prepared reports on Qt printers.
#include "report_ui/report_printing.h"

#include "report/report_painter.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace ReportPrinting {

namespace {
// The function-local static is built on the first call, so a hook can be set at any time, and the
// same hook serves every print in the process.
std::function<void(QPrinter&)>& setupHook()
{
    static std::function<void(QPrinter&)> hook;
    return hook;
}

QPageLayout layoutFor(const PreparedPage& page)
{
    const QSizeF mm = page.size;
    // QPageSize gets the upright size and the orientation is passed apart from it: a 297 x 210 mm
    // page becomes 210 x 297 with Landscape. A square page counts as portrait.
    const bool landscape = mm.width() > mm.height();
    const QSizeF portrait = landscape ? mm.transposed() : mm;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}
}  // namespace

void setPrinterSetup(std::function<void(QPrinter&)> setup) { setupHook() = std::move(setup); }
bool hasPrinterSetup() { return bool(setupHook()); }
void applyPrinterSetup(QPrinter& printer)
{
    if (setupHook()) setupHook()(printer);
}

bool print(const PreparedReport& report, QPrinter& printer, QString* error)
{
    if (report.isEmpty()) {
        if (error) *error = QStringLiteral("报表没有可打印的页。");
        return false;
    }
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(report.pages.front()));
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error) *error = QStringLiteral("无法开始打印，请检查打印机。");
        return false;
    }
    int from = 0, to = report.pageCount() - 1;
    // The printer counts pages from 1, the report from 0. With 10 pages and a range of 3 to 20,
    // from becomes 2 and to is held at 9.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = qBound(0, printer.fromPage() - 1, to);
        to = qBound(from, printer.toPage() - 1, to);
    }
    for (int i = from; i <= to; ++i) {
        // begin() has already opened the first sheet, so newPage() is called for later ones only.
        // The layout goes in before it because a change while painting takes effect with the next
        // page.
        if (i > from) {
            printer.setPageLayout(layoutFor(report.pages[size_t(i)]));
            if (!printer.newPage()) {
                painter.end();
                if (error) *error = QStringLiteral("打印第%1页时出错。").arg(i + 1);
                return false;
            }
        }
        // The full paper rectangle in device pixels matches setFullPage(true), which puts the
        // origin at the paper's corner. A4 at 1200 dpi is about 9900 pixels wide.
        const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
        ReportPainter::paint(report, i, painter, QRectF(0, 0, page.width(), page.height()));
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error) {
        if (error) *error = QStringLiteral("打印失败，请检查打印机。");
        return false;
    }
    return true;
}

bool printDirect(const PreparedReport& report, const QString& title, QString* error)
{
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    printer.setDocName(title);
    printer.setCopyCount(1);
    printer.setCollateCopies(true);
    printer.setPrintRange(QPrinter::AllPages);
    // The hook runs before the check for a default printer because it may switch the output to a
    // PDF file, which needs none.
    applyPrinterSetup(printer);
    if (printer.outputFormat() == QPrinter::NativeFormat && QPrinterInfo::defaultPrinter().isNull()) {
        if (error) *error = QStringLiteral("没有默认打印机，无法直接打印。");
        return false;
    }
    return print(report, printer, error);
}

}  // namespace ReportPrinting
