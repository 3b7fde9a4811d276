#include "report/table_print.h"

namespace TablePrint {
QString footerText(const TablePrintOptions& o)
{
    const QString page = QStringLiteral("第[PAGE#]页");
    return o.pageFooter.isEmpty() ? page : o.pageFooter + QStringLiteral("    ") + page;
}
PreparedReport prepare(const RowSet&, const TablePrintOptions&) { return {}; }
PreparedReport prepare(const ReportDataSet&, const TablePrintOptions&) { return {}; }
std::unique_ptr<ReportTemplate> buildTemplate(const ReportDataSet&, const TablePrintOptions&) { return ReportTemplate::blank(); }
}  // namespace TablePrint
