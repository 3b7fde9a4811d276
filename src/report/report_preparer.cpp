#include "report/report_preparer.h"

PreparedReport prepare(const ReportTemplate&, const ReportDataSets&, const PrepareOptions&) { return {}; }
