#include "report/template_file.h"

namespace TemplateFile {
QByteArray write(const ReportTemplate&) { return {}; }
std::unique_ptr<ReportTemplate> read(const QByteArray&, QString* error) { if (error) *error = QStringLiteral("尚未提供"); return nullptr; }
std::unique_ptr<ReportTemplate> load(const QString& path, QString* error) { return read({}, error); }
bool save(const ReportTemplate&, const QString&, QString*) { return false; }
}  // namespace TemplateFile
