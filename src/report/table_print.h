#pragma once
// TablePrint: a row set's visible fields laid out as a ruled table with title and page numbers.

#include "report/prepared_report.h"
#include "report/print_hooks.h"
#include "report/report_data_set.h"
#include "report/report_preparation.h"
#include "report/report_template.h"

#include <memory>

class RowSet;

namespace TablePrint {

// The footer text the options ask for: "<text>    第[PAGE#]页" or "第[PAGE#]页".
QString footerText(const TablePrintOptions& options);

// The table as pages: columns as wide as their widest text, header on every page,
// turned to landscape when too wide for portrait (20 % allowance).
PreparedReport prepare(const RowSet& rows, const TablePrintOptions& options);
PreparedReport prepare(const ReportDataSet& rows, const TablePrintOptions& options);
// The same pages a slice at a time (the preview shows the first while the rest is laid out): the
// rows are measured first, then read again as they are laid out, so the rows must outlive it and
// `deliver` must be given the same report every time.
std::unique_ptr<ReportPreparation> preparation(const RowSet& rows, const TablePrintOptions& options);
std::unique_ptr<ReportPreparation> preparation(const ReportDataSet& rows, const TablePrintOptions& options);

// The same layout as a template over a data set named "rows" (for the designer).
std::unique_ptr<ReportTemplate> buildTemplate(const ReportDataSet& rows, const TablePrintOptions& options);

}  // namespace TablePrint
