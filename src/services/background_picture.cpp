/*
 * Resolves a picture name below the program folder, reads the picture within limits and words the
 * reason for refusing a name.
 */
#include "services/background_picture.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace BackgroundPicture {

QString path(const ProgramDir& dir, const QString& log) { return ProgramDir::below(dir.root(), log); }

QImage read(const QString& file)
{
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile() || info.size() > kMaxBytes) return {};
    // By the file's suffix first (only that image plugin is loaded), by its content when that fails.
    for (const bool byContent : {false, true}) {
        QImageReader reader(file);
        reader.setDecideFormatFromContent(byContent);
        // The size comes from the reader before read() decodes the pixels, so an oversized picture
        // is turned down early. An invalid size moves on to the pass by content.
        const QSize size = reader.size();
        if (!size.isValid()) continue;
        if (size.width() > kMaxSide || size.height() > kMaxSide) return {};
        QImage image = reader.read();
        if (!image.isNull()) return image;
    }
    return {};
}

QString refusal(const ProgramDir& dir, const QString& log)
{
    // A blank value is allowed and must be tested first, because path() gives an empty result for
    // it too. A missing file has size 0 and is not refused.
    if (log.trimmed().isEmpty()) return {};
    const QString file = path(dir, log);
    if (file.isEmpty()) return QStringLiteral("背景图文件“%1”不在软件安装目录内，请从软件安装目录内选择！").arg(log);
    if (QFileInfo(file).size() > kMaxBytes)
        return QStringLiteral("背景图文件“%1”太大（超过%2MB），请选择小一些的图片！").arg(log).arg(kMaxBytes / (1024 * 1024));
    return {};
}

}  // namespace BackgroundPicture
