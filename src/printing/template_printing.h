#pragma once
// TemplatePrinting: printing a document through the template registered for its code in gg_dj.

#include "report/print_hooks.h"
#include "report/report_data_set.h"

#include <memory>
#include <vector>

class QWidget;
class TDataModule2;

namespace TemplatePrinting {

// The data sets a print offers: one per source, and the company details as "company" unless a
// source has that name. Throws DbError when the company details cannot be read.
std::vector<std::unique_ptr<ReportDataSet>> dataSets(TDataModule2& dm, const QList<ReportSource>& sources);
ReportDataSets view(const std::vector<std::unique_ptr<ReportDataSet>>& sets);

// Reads the code's row (at every print), loads its template, and previews or prints it directly.
// True when the preview was shown (printed from or not) or the print was sent; false after a
// message when nothing was printed. Shows no "打印成功": PrintByFormat adds it.
bool print(TDataModule2& dm, QWidget* parent, const QString& code, PrintMode mode, const QList<ReportSource>& sources);

}  // namespace TemplatePrinting
