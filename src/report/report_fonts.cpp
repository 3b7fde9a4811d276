/*
 * Finds an installed font family for a name used in a template and builds the QFont from a
 * prepared description. font() asks resolveFamily(), which matches the name against serif, sans
 * and Latin lists and takes the first substitute that installed() confirms. If none is there, the
 * name itself is returned and Qt does its own matching.
 */
#include "report/report_fonts.h"

#include <QFontDatabase>
#include <QHash>

namespace ReportFonts {
namespace {

bool installed(const QString& family)
{
    // Answers are kept for the life of the process, so a font installed meanwhile goes unnoticed.
    static QHash<QString, bool> known;
    auto it = known.constFind(family);
    if (it != known.cend()) return *it;
    const bool has = QFontDatabase::hasFamily(family);
    known.insert(family, has);
    return has;
}

QString firstInstalled(const QStringList& families, const QString& otherwise)
{
    for (const QString& f : families)
        if (installed(f)) return f;
    return otherwise;
}

}  // namespace

QString resolveFamily(const QString& name)
{
    static const QStringList serifNames = {QStringLiteral("宋体"), QStringLiteral("新宋体"), QStringLiteral("仿宋"),
                                           QStringLiteral("楷体"), "SimSun", "NSimSun"};
    static const QStringList sansNames = {QStringLiteral("黑体"), QStringLiteral("微软雅黑"), "SimHei",
                                          "Microsoft YaHei"};
    static const QStringList latinSans = {"Arial", "Tahoma", "Verdana", "MS Sans Serif"};
    const QString fallback = QStringLiteral("WenQuanYi Micro Hei");
    if (name.isEmpty() || serifNames.contains(name, Qt::CaseInsensitive))
        return firstInstalled({"Noto Serif CJK SC", fallback}, name);
    if (sansNames.contains(name, Qt::CaseInsensitive))
        return firstInstalled({"Noto Sans CJK SC", fallback}, name);
    if (latinSans.contains(name, Qt::CaseInsensitive))
        return firstInstalled({"Liberation Sans", "DejaVu Sans", "Noto Sans CJK SC", fallback}, name);
    // Only names outside the three lists are tried as they stand; Arial is replaced even where it
    // is installed.
    if (installed(name)) return name;
    return firstInstalled({"Noto Sans CJK SC", fallback}, name);
}

QFont font(const PreparedFont& f)
{
    QFont font(resolveFamily(f.family));
    // Chinese texts in a Latin font fall back to the CJK sans font.
    font.setFamilies({font.family(), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    // 10 pt gives 10 * 25.4 / 72 * 10 = 35.28, rounded to 35. The minimum is 1 because Qt refuses
    // a pixel size of 0.
    font.setPixelSize(qMax(1, qRound(f.pointSize * 25.4 / 72.0 * kUnitsPerMm)));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

}  // namespace ReportFonts
