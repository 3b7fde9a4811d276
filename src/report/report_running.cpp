// Preparing and previewing reports.
#include "report/report_running.h"

#include "report/report_preparation.h"
#include "report/report_preparer.h"
#include "report/report_preview.h"
#include "report/report_template.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

namespace ReportRunning {

namespace {
std::function<void(ReportPreview&)>& previewHook()
{
    // Shared by the setter and both previews through the returned reference; empty until a hook is
    // set.
    static std::function<void(ReportPreview&)> hook;
    return hook;
}

int& progressDelay()
{
    static int ms = 500;
    return ms;
}
}  // namespace

// Qt stacks override cursors, so nested instances each undo only their own.
BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

void setPreviewHook(std::function<void(ReportPreview&)> hook) { previewHook() = std::move(hook); }
void setProgressDelay(int ms) { progressDelay() = ms; }

PreparedReport busy(const std::function<PreparedReport()>& work)
{
    BusyCursor cursor;
    return work();
}

// Runs ::prepare on the calling thread, with the progress callback keeping the dialog alive;
// nullopt means cancelled, while an empty report is still returned.
std::optional<PreparedReport> prepare(QWidget* parent, const ReportTemplate& t, const ReportDataSets& sets,
                                      const QString& baseDir)
{
    BusyCursor cursor;
    QProgressDialog progress(QStringLiteral("正在准备报表…"), QStringLiteral("取消"), 0, 100, parent);
    progress.setObjectName(QStringLiteral("reportProgress"));
    progress.setWindowTitle(QStringLiteral("准备报表"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(progressDelay());
    progress.setAutoClose(false);
    // Otherwise reaching the maximum would reset the dialog and clear its cancelled state, which
    // is read again after the last row.
    progress.setAutoReset(false);
    progress.setValue(0);
    QElapsedTimer started;
    started.start();
    QElapsedTimer since;  // invalid until the first call: events are let through at once
    PrepareOptions options;
    options.baseDir = baseDir;
    options.progress = [&](int done, int total) {
        if (total > 0) {
            progress.setMaximum(total);
            progress.setValue(std::min(done, total));
        }
        // setValue is skipped while the total is 0, so the dialog is shown from here once the
        // delay has passed.
        if (!progress.isVisible() && started.elapsed() >= progressDelay()) progress.show();
        // Processes events here at most about every 50 ms: of calls at 0, 20 and 60 ms, the first
        // and third do.
        if (!since.isValid() || since.elapsed() > 50) {
            QApplication::processEvents();
            since.restart();
        }
        return !progress.wasCanceled();
    };
    PreparedReport report = ::prepare(t, sets, options);
    if (report.cancelled || progress.wasCanceled()) return std::nullopt;
    return report;
}

bool preview(Prompts& prompts, QWidget* parent, PreparedReport report, const QString& title,
             const std::function<void(ReportPreview&)>& adjust)
{
    if (report.isEmpty()) return false;
    ReportPreview window(prompts, std::move(report), title, parent);
    if (adjust) adjust(window);
    // Runs after adjust, so the hook sees the adjusted window, and before exec, which blocks until
    // the window closes.
    if (previewHook()) previewHook()(window);
    window.exec();
    return true;
}

void prepareFirstPage(ReportPreparation& preparation)
{
    // A small report opens whole; a large one as soon as its first page is there.
    constexpr int kRowsBeforeShowing = 1000;
    // Stopping early needs both a page and enough rows: 300 rows run until step returns true,
    // while a first page finished at row 40 still waits for row 1000.
    while ((preparation.pagesDone() == 0 || preparation.rowsDone() < kRowsBeforeShowing) && !preparation.step(50)) {}
}

PreviewOutcome preview(Prompts& prompts, QWidget* parent, std::unique_ptr<ReportPreparation> preparation,
                       const QString& title, const std::function<void(ReportPreview&)>& adjust)
{
    {
        // The block ends before the window opens, so the wait cursor does not stay over it.
        BusyCursor cursor;
        prepareFirstPage(*preparation);
    }
    if (preparation->pagesDone() == 0) return PreviewOutcome::Empty;
    ReportPreview window(prompts, std::move(preparation), title, parent);
    if (adjust) adjust(window);
    if (previewHook()) previewHook()(window);
    window.exec();
    return window.preparationCancelled() ? PreviewOutcome::Cancelled : PreviewOutcome::Shown;
}

}  // namespace ReportRunning
