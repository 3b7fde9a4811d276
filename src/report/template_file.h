#pragma once
// TemplateFile: reads and writes templates as ".frf" XML files (format in docs/report-templates.md).

#include "report/report_template.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace TemplateFile {

inline constexpr int kFormatVersion = 1;
inline constexpr qint64 kMaxFileSize = 32 * 1024 * 1024;

// The XML of a template.
QByteArray write(const ReportTemplate& t);
// A template from XML, or nullptr with a Chinese text in *error (not XML, truncated, newer
// version, unknown object kind, too large). Unknown attributes are skipped.
std::unique_ptr<ReportTemplate> read(const QByteArray& xml, QString* error);

// Files: a missing file gives "打印格式文件“<path>”不存在！"; other faults name the file too.
std::unique_ptr<ReportTemplate> load(const QString& path, QString* error);
bool save(const ReportTemplate& t, const QString& path, QString* error);

}  // namespace TemplateFile
