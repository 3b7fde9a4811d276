#pragma once
// TemplatePrinting: printing a document through the template registered for its code in gg_dj.

#include "report/print_hooks.h"
#include "report/report_data_set.h"

#include <QHash>
#include <memory>
#include <vector>

class QWidget;
class TDataModule2;

namespace TemplatePrinting {

// The data sets a print offers: one per source, and the company details as "company" unless a
// source has that name. Throws DbError when the company details cannot be read.
std::vector<std::unique_ptr<ReportDataSet>> dataSets(TDataModule2& dm, const QList<ReportSource>& sources);
ReportDataSets view(const std::vector<std::unique_ptr<ReportDataSet>>& sets);
// The pictures a print offers (sources without rows), by lower-case name, for picture objects' pictureName.
QHash<QString, QImage> pictures(const QList<ReportSource>& sources);

// Reads the code's row (at every print), loads its template, and previews or prints it directly.
// Printed when the preview was shown (printed from or not) or the print was sent; NoTemplate when
// the code has no usable template, Stopped when cancelled, declined or failed (said). Shows no
// "打印成功": PrintByFormat adds it.
PrintOutcome print(TDataModule2& dm, QWidget* parent, const QString& code, PrintMode mode, const QList<ReportSource>& sources);

}  // namespace TemplatePrinting
