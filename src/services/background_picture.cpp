#include "services/background_picture.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace BackgroundPicture {

QString path(const ProgramDir& dir, const QString& log)
{
    QString relative = log.trimmed();
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative.contains(QLatin1Char(':'))) return {};
    const QString cleaned = QDir::cleanPath(relative);
    if (cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")) || cleaned == QLatin1String("."))
        return {};
    return QDir(dir.root()).filePath(cleaned);
}

QImage read(const QString& file)
{
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile() || info.size() > kMaxBytes) return {};
    QImageReader reader(file);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide) return {};
    return reader.read();
}

QString refusal(const ProgramDir& dir, const QString& log)
{
    if (log.trimmed().isEmpty()) return {};
    const QString file = path(dir, log);
    if (file.isEmpty()) return QStringLiteral("背景图文件“%1”不在软件安装目录内，请从软件安装目录内选择！").arg(log);
    if (QFileInfo(file).size() > kMaxBytes)
        return QStringLiteral("背景图文件“%1”太大（超过%2MB），请选择小一些的图片！").arg(log).arg(kMaxBytes / (1024 * 1024));
    return {};
}

}  // namespace BackgroundPicture
