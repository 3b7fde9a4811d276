#pragma once
// ReportRunning: preparing a template with a busy cursor and a cancellable progress dialog, and the preview.

#include "report/prepared_report.h"
#include "report/report_data_set.h"
#include "report/report_preparer.h"

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class Prompts;
class QWidget;
class ReportPreparation;
class ReportPreview;
class ReportTemplate;

namespace ReportRunning {

// Prepares the report; a large one shows "正在准备报表…" with "取消". nullopt when the user cancelled
// or the preparation failed (said with failureText).
std::optional<PreparedReport> prepare(Prompts& prompts, QWidget* parent, const ReportTemplate& t,
                                      const ReportDataSets& sets, const QString& baseDir);
// The same with the options' base folder and offered pictures.
std::optional<PreparedReport> prepare(Prompts& prompts, QWidget* parent, const ReportTemplate& t,
                                      const ReportDataSets& sets, const PrepareOptions& options);
// What a preparation ended by an exception says: "报表准备失败！" and the reason on a second line.
QString failureText(const std::exception& e);
// The busy cursor while it lives.
struct BusyCursor {
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
// Runs a preparation under the busy cursor.
PreparedReport busy(const std::function<PreparedReport()>& work);
// Runs a preparation to its end under the busy cursor with the progress of prepare(); nullopt when
// the user cancelled.
std::optional<PreparedReport> finish(QWidget* parent, ReportPreparation& preparation);

// Shows the preview modally; runs `adjust` on it first (page set-up, tests). Nothing is shown for a
// report without pages (false).
bool preview(Prompts& prompts, QWidget* parent, PreparedReport report, const QString& title,
             const std::function<void(ReportPreview&)>& adjust = {});

// Shows the preview as soon as the preparation has its first page, under the busy cursor until
// then; the rest is laid out while the preview is open.
// Lays out what the preview waits for before it opens: the first page (a small report whole), with
// the progress of prepare(); false when the user cancelled.
bool prepareFirstPage(ReportPreparation& preparation, QWidget* parent = nullptr);
// Cancelled: in the progress before the preview opened, or in the preview while preparing.
// Failed: the preparation ended by an exception, said with failureText (the preview closed).
enum class PreviewOutcome { Shown, Empty, Cancelled, Failed };
PreviewOutcome preview(Prompts& prompts, QWidget* parent, std::unique_ptr<ReportPreparation> preparation,
                       const QString& title, const std::function<void(ReportPreview&)>& adjust = {});

// How long a preparation runs before its progress dialog shows (500 ms; tests show it at once).
void setProgressDelay(int ms);

// Runs on every preview before it is shown (tests close it or print from it); empty = none.
void setPreviewHook(std::function<void(ReportPreview&)> hook);

}  // namespace ReportRunning
