// The print calls of every screen.
#include "widgets/print_calls.h"

#include "services/data_module.h"
#include "services/prompts.h"

namespace {
void notProvided(QWidget* parent, TDataModule2& dm) { dm.prompts().plain(parent, QStringLiteral("尚未提供")); }
}  // namespace

bool PrintByFormat(QWidget* parent, TDataModule2& dm, const QString& code, PrintMode mode,
                   const QList<ReportSource>& sources) {
    if (!dm.printHooks().printByFormat) {
        notProvided(parent, dm);
        return false;
    }
    return dm.printHooks().printByFormat(parent, code, mode, sources);
}

void ShowFormatSetup(QWidget* parent, TDataModule2& dm, const QString& code, bool modal,
                     const QList<ReportSource>& sources) {
    if (!dm.printHooks().showFormatSetup) return notProvided(parent, dm);
    dm.printHooks().showFormatSetup(parent, code, modal, sources);
}

void PrintAsTable(QWidget* parent, TDataModule2& dm, RowSet& rows, const TablePrintOptions& options) {
    if (!dm.printHooks().printAsTable) return notProvided(parent, dm);
    dm.printHooks().printAsTable(parent, rows, options);
}
