#pragma once
// TemplateCheck: what a template names that the offered data sets do not hold, before it is printed.

#include "report/report_data_set.h"

#include <QStringList>

class ReportTemplate;

namespace TemplateCheck {

// The unknown names (with withUnparsed also the expressions that do not parse) of every text, QR
// code and picture name of the template, each once, in band and object order.
QStringList unknownNames(const ReportTemplate& t, const ReportDataSets& sets, bool withUnparsed = false);

// "打印格式“name”中有未知的名称：A、B，是否继续打印？"
QString printQuestion(const QString& name, const QStringList& unknown);

}  // namespace TemplateCheck
