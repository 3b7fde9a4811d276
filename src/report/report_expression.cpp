#include "report/report_expression.h"

namespace ReportExpression {
Value evaluate(const QString&, const Context&, QString*) { return {}; }
QString expand(const QString& text, const Context&) { return text; }
QStringList unknownNames(const QString&, const ReportDataSets&) { return {}; }
bool usesTotalPages(const QString& text) { return text.contains(QLatin1String("TOTALPAGES"), Qt::CaseInsensitive); }
}  // namespace ReportExpression
