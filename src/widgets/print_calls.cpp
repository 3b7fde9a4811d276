// The print calls of every screen.
#include "widgets/print_calls.h"

#include "db/row_set.h"
#include "services/data_module.h"
#include "services/prompts.h"

#include <QPointer>
#include <QWidget>

namespace {
void notProvided(QWidget* parent, TDataModule2& dm) { dm.prompts().plain(parent, QStringLiteral("尚未提供")); }
}  // namespace

PrintOutcome PrintByFormat(QWidget* parent, TDataModule2& dm, const QString& code, PrintMode mode,
                           const QList<ReportSource>& sources) {
    // Without a hook the user gets the notice and the caller gets Stopped as the outcome.
    if (!dm.printHooks().printByFormat) {
        notProvided(parent, dm);
        return PrintOutcome::Stopped;
    }
    return dm.printHooks().printByFormat(parent, code, mode, sources);
}

// Turns a fixed list into a function that builds the list anew at each call, for a setup window
// that may outlive the row sets. Row sets are held weakly and drop out once destroyed, while value
// sets are shared and stay alive as long as the function does. With row set A and values B,
// destroying A leaves a list of B alone.
ReportSourcesOf HeldSources(const QList<ReportSource>& sources)
{
    struct Held {
        QString name;
        QPointer<RowSet> rows;
        std::shared_ptr<const MemoryDataSet> values;
        QImage picture;
    };
    QList<Held> held;
    for (const ReportSource& s : sources) held.append({s.name, QPointer<RowSet>(s.rows), s.values, s.picture});
    return [held] {
        QList<ReportSource> out;
        for (const Held& h : held)
            if (h.rows) out << ReportSource(h.name, h.rows.data());
            else if (h.values) out << ReportSource(h.name, h.values);
            else if (!h.picture.isNull()) out << ReportSource(h.name, h.picture);
        return out;
    };
}

void ShowFormatSetup(QWidget* parent, TDataModule2& dm, const QString& code, bool modal,
                     const QList<ReportSource>& sources) {
    ShowFormatSetup(parent, dm, code, modal, HeldSources(sources));
}

void ShowFormatSetup(QWidget* parent, TDataModule2& dm, const QString& code, bool modal, const ReportSourcesOf& sources) {
    if (!dm.printHooks().showFormatSetup) return notProvided(parent, dm);
    // The hook may keep the function after this call returns. Once the parent is gone the caller's
    // function is no longer run, so it may use the parent's data; the result is then an empty
    // list, as it is when no function was given.
    const QPointer<QWidget> owner(parent);
    dm.printHooks().showFormatSetup(parent, code, modal, [owner, sources] {
        return owner && sources ? sources() : QList<ReportSource>{};
    });
}

void PrintAsTable(QWidget* parent, TDataModule2& dm, RowSet& rows, const TablePrintOptions& options) {
    if (!dm.printHooks().printAsTable) return notProvided(parent, dm);
    dm.printHooks().printAsTable(parent, rows, options);
}
