// The report module's hooks and its kept registry window.
#include "printing/report_module.h"

#include "db/row_set.h"
#include "printing/print_format_screen.h"
#include "printing/template_printing.h"
#include "report/table_print.h"
#include "report_ui/report_designer.h"
#include "report_ui/report_preview.h"
#include "report_ui/report_running.h"
#include "report_ui/table_page_setup_dialog.h"
#include "services/data_module.h"
#include "services/prompts.h"
#include "shell/main_window.h"

namespace ReportModule {

// The hooks capture main and dm by reference, so both must outlive every call made through them.
void install(TForm1& main)
{
    TDataModule2& dm = main.dm();
    PrintHooks& hooks = dm.printHooks();
    hooks.printByFormat = [&dm](QWidget* parent, const QString& code, PrintMode mode, const QList<ReportSource>& sources) {
        const PrintOutcome outcome = TemplatePrinting::print(dm, parent, code, mode, sources);
        // NoTemplate and Stopped pass through with no further message here; the outcome is
        // returned unchanged, so the caller can tell the three cases apart.
        if (outcome == PrintOutcome::Printed) dm.prompts().plain(parent, QStringLiteral("打印成功"));
        return outcome;
    };
    hooks.showFormatSetup = [&main](QWidget*, const QString& code, bool modal, const ReportSourcesOf& sources) {
        registry(main)->showFor(code, modal, sources);
    };
    hooks.printAsTable = [&dm](QWidget* parent, RowSet& rows, const TablePrintOptions& options) {
        printAsTable(dm, parent, rows, options);
    };
}

TGG_DJ* registry(TForm1& main)
{
    // The designer callback and the signal connection are set inside the factory, so they belong
    // to the creation of the window; wiring them after keptWindow would connect the signal again
    // at every request. The cast gives null if the window kept under this title is of another
    // class.
    return qobject_cast<TGG_DJ*>(main.keptWindow(QStringLiteral("打印格式设置"), [&main] {
        auto* w = new TGG_DJ(main.dm(), &main);
        TDataModule2& dm = main.dm();
        w->designer = [&dm](QWidget* parent, const QString& path, const QList<ReportSource>& sources) {
            design(dm, parent, path, sources);
        };
        QObject::connect(w, &TGG_DJ::screenSaverRequested, &main, &TForm1::startScreenSaver);
        return w;
    }));
}

void printAsTable(TDataModule2& dm, QWidget* parent, RowSet& rows, const TablePrintOptions& options)
{
    if (!rows.isOpen()) {
        dm.prompts().error(parent, QStringLiteral("数据没有打开，无法打印。"));
        return;
    }
    rows.first();
    std::unique_ptr<ReportPreparation> preparation;
    QString failure;
    try {
        preparation = TablePrint::preparation(rows, options);  // measured and laid out in the progress and preview
    } catch (const std::exception& e) {
        failure = ReportRunning::failureText(e);
    }
    if (!failure.isEmpty()) {
        dm.prompts().error(parent, failure);
        return;
    }
    // The page set-up callback runs after this lambda has returned, so it shares ownership of a
    // copy of the options. Accepted settings are written back into that copy, and the next opening
    // of the dialog starts from them. The rows are captured by reference and must stay alive as
    // long as the preview can call back.
    auto options_ = std::make_shared<TablePrintOptions>(options);
    ReportRunning::preview(dm.prompts(), parent, std::move(preparation), options.title, [&rows, options_](ReportPreview& p) {
        p.setPageSetup([&rows, options_](QWidget* at) -> std::optional<PreparedReport> {
            TablePageSetupDialog dialog(*options_, at);
            if (dialog.exec() != QDialog::Accepted) return std::nullopt;
            *options_ = dialog.options();
            // New settings can change the layout, so the report is prepared again from the rows
            // instead of adjusting the pages already made.
            const std::unique_ptr<ReportPreparation> again = TablePrint::preparation(rows, *options_);
            return ReportRunning::finish(at, *again);  // cancelled: the pages shown stay
        });
    });
    // The row set is left on its first row, not on the one that was current before the call.
    rows.first();
}

void design(TDataModule2& dm, QWidget* parent, const QString& path, const QList<ReportSource>& sources)
{
    std::vector<std::unique_ptr<ReportDataSet>> sets;
    // The company details may have to be queried here, so a database failure is reported before
    // any designer window exists.
    try {
        sets = TemplatePrinting::dataSets(dm, sources);
    } catch (const DbError& e) {
        dm.prompts().error(parent, e.message());
        return;
    }
    // The designer gets plain pointers from view(). The sets are declared before it and are
    // therefore destroyed after it, which keeps those pointers valid until it is gone.
    ReportDesigner designer(dm.prompts(), TemplatePrinting::view(sets), dm.dir().root(), parent);
    if (!designer.openFile(path)) return;
    designer.exec();
}

}  // namespace ReportModule
