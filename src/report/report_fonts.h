#pragma once
// ReportFonts: the installed font families that template font names ("宋体", "黑体", Arial) stand for.

#include "report/prepared_report.h"

#include <QFont>
#include <QString>

namespace ReportFonts {

// Units of font pixel sizes and coordinates while measuring and drawing: 1/10 mm (Qt caches the
// glyphs of fonts up to 64 pixels, so a 10 pt font at 35 units measures and draws fast).
inline constexpr double kUnitsPerMm = 10.0;

// "宋体"/SimSun → Noto Serif CJK SC, "黑体"/SimHei → Noto Sans CJK SC, with the installed fallbacks.
QString resolveFamily(const QString& templateName);
// The font to measure and draw with, its pixel size in 1/100 mm.
QFont font(const PreparedFont& f);

}  // namespace ReportFonts
