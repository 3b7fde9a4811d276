// Preparing and previewing reports.
#include "report_ui/report_running.h"

#include "db/database.h"
#include "report/report_preparation.h"
#include "report/report_preparer.h"
#include "report/report_template.h"
#include "report_ui/report_preview.h"
#include "services/prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <new>

namespace ReportRunning {

namespace {
std::function<void(ReportPreview&)>& previewHook()
{
    static std::function<void(ReportPreview&)> hook;
    return hook;
}

int& progressDelay()
{
    static int ms = 500;
    return ms;
}

// Declared ahead because prepare() calls it, while its body needs the Progress class defined
// further down.
std::optional<PreparedReport> prepareWithProgress(QWidget* parent, const ReportTemplate& t, const ReportDataSets& sets,
                                                  PrepareOptions options);
}  // namespace

// Qt keeps override cursors on a stack, so each construction must be matched by one restore;
// nested instances then unwind correctly.
BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

void setPreviewHook(std::function<void(ReportPreview&)> hook) { previewHook() = std::move(hook); }
void setProgressDelay(int ms) { progressDelay() = ms; }

PreparedReport busy(const std::function<PreparedReport()>& work)
{
    // The destructor restores the cursor even when work() throws.
    BusyCursor cursor;
    return work();
}

QString failureText(const std::exception& e)
{
    QString reason;
    // The database error is tested first to use its own message, and bad_alloc gets a fixed text
    // instead of what(). The result is never empty, even without a reason, and callers rely on
    // that.
    if (const auto* db = dynamic_cast<const DbError*>(&e)) reason = db->message();
    else if (dynamic_cast<const std::bad_alloc*>(&e)) reason = QStringLiteral("内存不足");
    else reason = QString::fromUtf8(e.what());
    return reason.isEmpty() ? QStringLiteral("报表准备失败！") : QStringLiteral("报表准备失败！\n") + reason;
}

std::optional<PreparedReport> prepare(Prompts& prompts, QWidget* parent, const ReportTemplate& t,
                                      const ReportDataSets& sets, const QString& baseDir)
{
    PrepareOptions options;
    options.baseDir = baseDir;
    return prepare(prompts, parent, t, sets, options);
}

std::optional<PreparedReport> prepare(Prompts& prompts, QWidget* parent, const ReportTemplate& t,
                                      const ReportDataSets& sets, const PrepareOptions& options)
{
    std::optional<PreparedReport> report;
    QString failure;
    try {
        report = prepareWithProgress(parent, t, sets, options);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    // Said once the progress dialog and the busy cursor are gone.
    if (!failure.isEmpty()) prompts.error(parent, failure);
    return report;
}

namespace {
// "正在准备报表…" with "取消", shown once a preparation runs past the delay; events are let through
// every 50 ms while it runs.
class Progress {
public:
    explicit Progress(QWidget* parent)
        : dialog_(QStringLiteral("正在准备报表…"), QStringLiteral("取消"), 0, 100, parent)
    {
        dialog_.setObjectName(QStringLiteral("reportProgress"));
        dialog_.setWindowTitle(QStringLiteral("准备报表"));
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setMinimumDuration(progressDelay());
        // With auto close or auto reset, reaching the maximum would reset and hide the dialog
        // although the preparation may still be running.
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setValue(0);
        // update() looks at wasCanceled(), so a rejected dialog has to be turned into a cancel.
        QObject::connect(&dialog_, &QDialog::rejected, &dialog_, &QProgressDialog::cancel);  // Escape
        started_.start();
    }

    // False once "取消" was pressed.
    bool update(int done, int total)
    {
        // An unknown total leaves the range alone, since a maximum of 0 would turn the bar into a
        // busy indicator. Otherwise done is capped: 120 of 100 shows as 100.
        if (total > 0) {
            dialog_.setMaximum(total);
            dialog_.setValue(std::min(done, total));
        }
        // setValue() shows the dialog by its own estimate and is skipped while total is 0, so the
        // delay is also checked here.
        if (!dialog_.isVisible() && started_.elapsed() >= progressDelay()) dialog_.show();
        // The clock restarts after the events have run, so time spent in their handlers does not
        // count towards the next 50 ms.
        if (!since_.isValid() || since_.elapsed() > 50) {
            QApplication::processEvents();
            since_.restart();
        }
        return !dialog_.wasCanceled();
    }
    bool cancelled() const { return dialog_.wasCanceled(); }

private:
    QProgressDialog dialog_;
    QElapsedTimer started_;
    QElapsedTimer since_;  // invalid until the first call: events are let through at once
};

std::optional<PreparedReport> prepareWithProgress(QWidget* parent, const ReportTemplate& t, const ReportDataSets& sets,
                                                  PrepareOptions options)
{
    BusyCursor cursor;
    Progress progress(parent);
    // options is this function's own copy, so the caller's callback stays untouched. The lambda
    // refers to the local progress and must not be called after this function returns.
    options.progress = [&](int done, int total) { return progress.update(done, total); };
    // The leading :: picks the global prepare() instead of the overloads in this namespace.
    PreparedReport report = ::prepare(t, sets, options);
    // The dialog is asked as well, so a cancel pressed after the last progress call still counts.
    if (report.cancelled || progress.cancelled()) return std::nullopt;
    return report;
}
}  // namespace

std::optional<PreparedReport> finish(QWidget* parent, ReportPreparation& preparation)
{
    BusyCursor cursor;
    Progress progress(parent);
    // step() returns true when the work is done. A cancel leaves before deliver(), and an
    // exception from step() is not caught here but reaches the caller.
    while (!preparation.step(50))
        if (!progress.update(preparation.rowsDone(), preparation.rowsTotal())) return std::nullopt;
    PreparedReport report;
    preparation.deliver(report);
    return report;
}

bool preview(Prompts& prompts, QWidget* parent, PreparedReport report, const QString& title,
             const std::function<void(ReportPreview&)>& adjust)
{
    if (report.isEmpty()) return false;
    ReportPreview window(prompts, std::move(report), title, parent);
    if (adjust) adjust(window);
    // The hook comes after adjust, so it sees the window as the caller set it up; both must run
    // before exec(), which blocks until the window closes.
    if (previewHook()) previewHook()(window);
    window.exec();
    return true;
}

bool prepareFirstPage(ReportPreparation& preparation, QWidget* parent)
{
    // A small report opens whole; a large one as soon as its first page is there.
    constexpr int kRowsBeforeShowing = 1000;
    Progress progress(parent);
    // Rows count only once a page exists: a first page at row 40 still waits for row 1000, and
    // without a page the loop goes on past 1000. A preparation that ends early also gives true,
    // even with no pages.
    while ((preparation.pagesDone() == 0 || preparation.rowsDone() < kRowsBeforeShowing) && !preparation.step(50))
        if (!progress.update(preparation.rowsDone(), preparation.rowsTotal())) return false;
    return true;
}

PreviewOutcome preview(Prompts& prompts, QWidget* parent, std::unique_ptr<ReportPreparation> preparation,
                       const QString& title, const std::function<void(ReportPreview&)>& adjust)
{
    QString failure;
    bool cancelled = false;
    try {
        // The cursor lives in this block only, so it is restored before an error message or the
        // preview opens.
        BusyCursor cursor;
        cancelled = !prepareFirstPage(*preparation, parent);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    // failureText() never returns an empty text, so an empty failure means that nothing was
    // thrown.
    if (!failure.isEmpty()) {
        prompts.error(parent, failure);
        return PreviewOutcome::Failed;
    }
    if (cancelled) return PreviewOutcome::Cancelled;
    if (preparation->pagesDone() == 0) return PreviewOutcome::Empty;
    // The window takes over the preparation; from here on its state must be asked through the
    // window, as the pointer has been moved from.
    ReportPreview window(prompts, std::move(preparation), title, parent);
    if (adjust) adjust(window);
    if (previewHook()) previewHook()(window);
    window.exec();
    // Failure is asked first, so it wins should the window report both.
    if (window.preparationFailed()) return PreviewOutcome::Failed;
    return window.preparationCancelled() ? PreviewOutcome::Cancelled : PreviewOutcome::Shown;
}

}  // namespace ReportRunning
