/*
 * Works out the sheet and the area between its margins in millimetres, turning the portrait size
 * for landscape before the margins come off.
 */
#include "report/page_settings.h"

namespace {

QSizeF paperSize(PageSettings::Paper p, double w, double h)
{
    switch (p) {
    case PageSettings::Paper::A4: return {210, 297};
    case PageSettings::Paper::A5: return {148, 210};
    case PageSettings::Paper::A3: return {297, 420};
    case PageSettings::Paper::B5: return {176, 250};
    case PageSettings::Paper::Custom: break;
    }
    // Custom sides are held to 10 to 2000 mm, so a width of 5 becomes 10.
    return {qBound(10.0, w, 2000.0), qBound(10.0, h, 2000.0)};
}

}  // namespace

QSizeF PageSettings::pageSize() const
{
    const QSizeF s = paperSize(paper, paperWidth, paperHeight);
    return landscape ? s.transposed() : s;
}

QSizeF PageSettings::printableSize() const
{
    // Landscape A4 with margins of 10 gives 277 x 190; margins wider than the page leave 1 mm,
    // never zero or less.
    const QSizeF s = pageSize();
    return {qMax(1.0, s.width() - marginLeft - marginRight), qMax(1.0, s.height() - marginTop - marginBottom)};
}

PageSettings::Paper PageSettings::paperOfCode(int code)
{
    return code == 8 ? Paper::A3 : Paper::A4;
}
