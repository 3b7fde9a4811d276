// Template printing through the print format registry.
#include "printing/template_printing.h"

#include "db/schema.h"
#include "printing/print_format_registry.h"
#include "report/memory_data_set.h"
#include "report/query_data_set.h"
#include "report/report_preparer.h"
#include "report/row_set_data_set.h"
#include "report/template_check.h"
#include "report/template_file.h"
#include "report_ui/report_printing.h"
#include "report_ui/report_running.h"
#include "services/data_module.h"
#include "services/prompts.h"

#include <QFileInfo>

namespace TemplatePrinting {

// Rows win when a source carries both rows and values. A source with neither, such as a picture,
// yields no set.
std::vector<std::unique_ptr<ReportDataSet>> dataSets(TDataModule2& dm, const QList<ReportSource>& sources)
{
    std::vector<std::unique_ptr<ReportDataSet>> sets;
    bool company = false;
    for (const ReportSource& s : sources) {
        if (s.rows) sets.push_back(std::make_unique<RowSetDataSet>(s.name, *s.rows));
        else if (s.values) sets.push_back(std::make_unique<MemoryDataSet>(*s.values));
        else continue;
        // Reached only by sources that gave a set, so a picture named "company" does not suppress
        // the query below. Case is ignored but blanks are not trimmed: "Company" counts, "
        // company" does not.
        company = company || s.name.compare(QLatin1String("company"), Qt::CaseInsensitive) == 0;
    }
    // Read afresh at every print, so a print shows the company details as they are now.
    if (!company)
        sets.push_back(std::make_unique<QueryDataSet>(QStringLiteral("company"), dm.db(),
                                                      QStringLiteral("SELECT %1 FROM bm_gsxx ORDER BY rowid LIMIT 1").arg(Schema::columnList("bm_gsxx"))));
    return sets;
}

// Takes just the sources that dataSets() passes over, so one source never serves as both a set and
// a picture. Names are trimmed and lowered (" Logo " is stored as "logo"), and of two pictures
// with the same resulting name the later one replaces the earlier.
QHash<QString, QImage> pictures(const QList<ReportSource>& sources)
{
    QHash<QString, QImage> out;
    for (const ReportSource& s : sources)
        if (!s.rows && !s.values && !s.picture.isNull()) out.insert(s.name.trimmed().toLower(), s.picture);
    return out;
}

// The result borrows its pointers: it is valid only while the owning vector keeps its elements.
// The order of the sets is kept.
ReportDataSets view(const std::vector<std::unique_ptr<ReportDataSet>>& sets)
{
    ReportDataSets out;
    for (const auto& s : sets) out << s.get();
    return out;
}

namespace {
PrintOutcome printFile(Prompts& prompts, QWidget* parent, const QString& path, const QString& name, PrintMode mode,
                       const std::vector<std::unique_ptr<ReportDataSet>>& sets, const PrepareOptions& options);
}

// Checks run in a fixed order: database reads, registry row, file name, path, file on disk. The
// first that fails tells its own reason and ends the print, so each later step can rely on the
// earlier ones.
PrintOutcome print(TDataModule2& dm, QWidget* parent, const QString& code, PrintMode mode, const QList<ReportSource>& sources)
{
    Prompts& prompts = dm.prompts();
    std::optional<PrintFormatEntry> entry;
    std::vector<std::unique_ptr<ReportDataSet>> sets;
    // Both database reads share one try, so a failure in either gives Stopped and not NoTemplate:
    // the database failed, which says nothing about whether a template is registered.
    try {
        entry = PrintFormatRegistry::read(dm.db(), code);
        sets = dataSets(dm, sources);
    } catch (const DbError& e) {
        prompts.error(parent, e.message());
        return PrintOutcome::Stopped;
    }
    if (!entry) {
        prompts.error(parent, QStringLiteral("没有单据“%1”的打印格式设置，无法打印！").arg(code));
        return PrintOutcome::NoTemplate;
    }
    if (entry->file.trimmed().isEmpty()) {
        prompts.error(parent, QStringLiteral("“%1”尚未选择打印格式文件，无法打印！").arg(entry->name.isEmpty() ? code : entry->name));
        return PrintOutcome::NoTemplate;
    }
    const QString path = PrintFormatRegistry::templatePath(dm.dir(), entry->file);
    // An empty path means that no usable path could be made from the stored name. It must be
    // caught before the file test, whose message names the path.
    if (path.isEmpty()) {
        prompts.error(parent, PrintFormatRegistry::unusableNameText(entry->file));
        return PrintOutcome::NoTemplate;
    }
    if (!QFileInfo(path).isFile()) {
        prompts.warn(parent, PrintFormatRegistry::missingFileText(path));
        return PrintOutcome::NoTemplate;
    }
    // Whatever the template or the rows throw ends this print with its reason, never the program.
    try {
        PrepareOptions options;
        options.baseDir = dm.dir().root();
        options.pictures = pictures(sources);
        // The sets live outside this try block, so the pointers that view() hands out stay valid
        // for the whole of printFile, a modal preview included.
        return printFile(prompts, parent, path, entry->name, mode, sets, options);
    } catch (const std::exception& e) {
        prompts.error(parent, ReportRunning::failureText(e));
        return PrintOutcome::Stopped;
    }
}

namespace {
// Loads the template, settles unknown names with the user, then takes one of two routes: Direct
// prepares the whole report before sending it, any other mode hands an unfinished preparation to
// the preview.
PrintOutcome printFile(Prompts& prompts, QWidget* parent, const QString& path, const QString& name, PrintMode mode,
                       const std::vector<std::unique_ptr<ReportDataSet>>& sets, const PrepareOptions& options)
{
    QString error;
    std::unique_ptr<ReportTemplate> t = TemplateFile::load(path, &error);
    if (!t) {
        prompts.error(parent, error);
        return PrintOutcome::NoTemplate;
    }
    // The title falls back to the file name without its last suffix: "a.b.xml" gives "a.b".
    const QString title = name.isEmpty() ? QFileInfo(path).completeBaseName() : name;
    // Names the rows do not hold print empty: printed only when the clerk agrees.
    if (const QStringList unknown = TemplateCheck::unknownNames(*t, view(sets)); !unknown.isEmpty()) {
        // Any answer other than Yes stops the print, before any page has been prepared.
        if (prompts.ask(parent, TemplateCheck::printQuestion(title, unknown), QStringLiteral("提示"),
                        Prompts::Yes | Prompts::No, Prompts::Question) != Prompts::Yes)
            return PrintOutcome::Stopped;
    }
    if (mode == PrintMode::Direct) {
        std::optional<PreparedReport> report = ReportRunning::prepare(prompts, parent, *t, view(sets), options);
        if (!report) return PrintOutcome::Stopped;  // cancelled by the user, or failed (said)
        // A report without pages is refused here, before anything goes to the printer.
        if (report->isEmpty()) {
            prompts.info(parent, QStringLiteral("报表没有可打印的页。"));
            return PrintOutcome::Stopped;
        }
        if (!ReportPrinting::printDirect(*report, title, &error)) {
            prompts.error(parent, error);
            return PrintOutcome::Stopped;
        }
        return PrintOutcome::Printed;
    }
    // Empty is the one outcome that leaves the switch, to reach the message below; Cancelled and
    // Failed return without another message from here.
    switch (ReportRunning::preview(prompts, parent, preparation(*t, view(sets), options), title)) {
    case ReportRunning::PreviewOutcome::Shown: return PrintOutcome::Printed;
    case ReportRunning::PreviewOutcome::Cancelled:
    case ReportRunning::PreviewOutcome::Failed: return PrintOutcome::Stopped;
    case ReportRunning::PreviewOutcome::Empty: break;
    }
    prompts.info(parent, QStringLiteral("报表没有可打印的页。"));
    return PrintOutcome::Stopped;
}
}  // namespace

}  // namespace TemplatePrinting
