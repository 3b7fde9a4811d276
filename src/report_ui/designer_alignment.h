#pragma once
// DesignerAlignment: how the designer lines up several selected objects and gives them one size — each
// object to the first one selected (the anchor), in band coordinates (mm).

#include <QList>
#include <QRectF>

namespace DesignerAlignment {

enum class Arrangement { Left, Right, Top, Bottom, HorizontalCentre, VerticalCentre, SameWidth, SameHeight };

// The rectangles after the arrangement; the first one is the anchor and stays where it is.
// Horizontal centre: one vertical line through every centre; vertical centre: one horizontal line.
QList<QRectF> arranged(const QList<QRectF>& rects, Arrangement a);

}  // namespace DesignerAlignment
