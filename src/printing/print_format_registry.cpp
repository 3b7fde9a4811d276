// The gg_dj registry: reading a code's row and forming the template path.
#include "printing/print_format_registry.h"

#include "db/database.h"

#include <QDir>

namespace PrintFormatRegistry {

std::optional<PrintFormatEntry> read(Database& db, const QString& code)
{
    // Should several rows share a code, the one with the lowest rowid is taken, so the choice
    // stays the same from call to call.
    Query q = db.query("SELECT DM, MC, DZ FROM gg_dj WHERE DM = ? ORDER BY rowid LIMIT 1", {code});
    if (!q.next()) return std::nullopt;
    return PrintFormatEntry{q.value(0).toText(), q.value(1).toText(), q.value(2).toText()};
}

QString templatePath(const ProgramDir& dir, const QString& file)
{
    QString relative = file.trimmed();
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (relative.startsWith(QLatin1Char('/'))) relative.remove(0, 1);  // joined as text: PrintFormat\ + DZ
    // The colon test catches drive paths: C:\x.frf has become C:/x.frf, which Linux does not see
    // as absolute.
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative.contains(QLatin1Char(':'))) return {};
    // Inner steps are resolved before the test: a/../b.frf becomes b.frf and passes, while
    // a/../../b.frf becomes ../b.frf and gives an empty path.
    const QString cleaned = QDir::cleanPath(relative);
    if (cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")) || cleaned == QLatin1String("."))
        return {};
    return QDir(dir.printFormatDir()).filePath(cleaned);
}

QString unusableNameText(const QString& file)
{
    // Trimmed as in templatePath(), so a name of blanks counts as none chosen.
    if (file.trimmed().isEmpty()) return QStringLiteral("请先选择打印格式文件！");
    return QStringLiteral("打印格式文件“%1”不在PrintFormat文件夹中！").arg(file);
}

QString missingFileText(const QString& path)
{
    return QStringLiteral("打印格式文件“%1”不存在！").arg(QDir::toNativeSeparators(path));
}

}  // namespace PrintFormatRegistry
