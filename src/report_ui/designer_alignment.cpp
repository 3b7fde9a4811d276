// Lining up and sizing the designer's selection.
#include "report_ui/designer_alignment.h"

namespace DesignerAlignment {

QList<QRectF> arranged(const QList<QRectF>& rects, Arrangement a)
{
    // first() below needs at least one rectangle.
    if (rects.isEmpty()) return rects;
    const QRectF anchor = rects.first();
    QList<QRectF> out;
    out.reserve(rects.size());
    // Works on copies and keeps order and count, so the caller can pair results with its objects
    // by index.
    for (QRectF r : rects) {
        switch (a) {
        case Arrangement::Left: r.moveLeft(anchor.left()); break;
        case Arrangement::Right: r.moveRight(anchor.right()); break;
        case Arrangement::Top: r.moveTop(anchor.top()); break;
        case Arrangement::Bottom: r.moveBottom(anchor.bottom()); break;
        // An anchor from x 10 to 30 has its centre at 20, so a 6 mm wide rectangle starts at 17.
        case Arrangement::HorizontalCentre: r.moveLeft(anchor.center().x() - r.width() / 2); break;
        case Arrangement::VerticalCentre: r.moveTop(anchor.center().y() - r.height() / 2); break;
        // The left edge stays and the right one moves.
        case Arrangement::SameWidth: r.setWidth(anchor.width()); break;
        case Arrangement::SameHeight: r.setHeight(anchor.height()); break;
        }
        out << r;
    }
    return out;
}

}  // namespace DesignerAlignment
