#pragma once
// ReportModule: installs the print hooks (template printing, format set-up, table printing) and keeps
// the print format registry window for the run.

#include "report/print_hooks.h"

class QWidget;
class RowSet;
class TDataModule2;
class TForm1;
class TGG_DJ;

namespace ReportModule {

// Sets TDataModule2::printHooks(); called once at start-up.
void install(TForm1& main);
// The registry window "打印格式设置", created hidden on the first request and kept for the run.
TGG_DJ* registry(TForm1& main);

// The table print: the row set's visible fields as a ruled table in the preview (page set-up offered).
void printAsTable(TDataModule2& dm, QWidget* parent, RowSet& rows, const TablePrintOptions& options);
// The designer on a template file, offering the sources' data sets (and "company").
void design(TDataModule2& dm, QWidget* parent, const QString& path, const QList<ReportSource>& sources);

}  // namespace ReportModule
