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

std::optional<PreparedReport> prepareWithProgress(QWidget* parent, const ReportTemplate& t, const ReportDataSets& sets,
                                                  PrepareOptions options);
}  // namespace

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

void setPreviewHook(std::function<void(ReportPreview&)> hook) { previewHook() = std::move(hook); }
void setProgressDelay(int ms) { progressDelay() = ms; }

PreparedReport busy(const std::function<PreparedReport()>& work)
{
    BusyCursor cursor;
    return work();
}

QString failureText(const std::exception& e)
{
    QString reason;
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
std::optional<PreparedReport> prepareWithProgress(QWidget* parent, const ReportTemplate& t, const ReportDataSets& sets,
                                                  PrepareOptions options)
{
    BusyCursor cursor;
    QProgressDialog progress(QStringLiteral("正在准备报表…"), QStringLiteral("取消"), 0, 100, parent);
    progress.setObjectName(QStringLiteral("reportProgress"));
    progress.setWindowTitle(QStringLiteral("准备报表"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(progressDelay());
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    QElapsedTimer started;
    started.start();
    QElapsedTimer since;  // invalid until the first call: events are let through at once
    options.progress = [&](int done, int total) {
        if (total > 0) {
            progress.setMaximum(total);
            progress.setValue(std::min(done, total));
        }
        if (!progress.isVisible() && started.elapsed() >= progressDelay()) progress.show();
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
}  // namespace

bool preview(Prompts& prompts, QWidget* parent, PreparedReport report, const QString& title,
             const std::function<void(ReportPreview&)>& adjust)
{
    if (report.isEmpty()) return false;
    ReportPreview window(prompts, std::move(report), title, parent);
    if (adjust) adjust(window);
    if (previewHook()) previewHook()(window);
    window.exec();
    return true;
}

void prepareFirstPage(ReportPreparation& preparation)
{
    // A small report opens whole; a large one as soon as its first page is there.
    constexpr int kRowsBeforeShowing = 1000;
    while ((preparation.pagesDone() == 0 || preparation.rowsDone() < kRowsBeforeShowing) && !preparation.step(50)) {}
}

PreviewOutcome preview(Prompts& prompts, QWidget* parent, std::unique_ptr<ReportPreparation> preparation,
                       const QString& title, const std::function<void(ReportPreview&)>& adjust)
{
    QString failure;
    try {
        BusyCursor cursor;
        prepareFirstPage(*preparation);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!failure.isEmpty()) {
        prompts.error(parent, failure);
        return PreviewOutcome::Failed;
    }
    if (preparation->pagesDone() == 0) return PreviewOutcome::Empty;
    ReportPreview window(prompts, std::move(preparation), title, parent);
    if (adjust) adjust(window);
    if (previewHook()) previewHook()(window);
    window.exec();
    if (window.preparationFailed()) return PreviewOutcome::Failed;
    return window.preparationCancelled() ? PreviewOutcome::Cancelled : PreviewOutcome::Shown;
}

}  // namespace ReportRunning
