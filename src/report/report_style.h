#pragma once
// ReportStyle: the enumerations shared by object properties and prepared primitives.

#include <QObject>

namespace ReportStyle {
Q_NAMESPACE

enum class HAlign { Left, Center, Right };
Q_ENUM_NS(HAlign)
enum class VAlign { Top, Center, Bottom };
Q_ENUM_NS(VAlign)
enum class LineStyle { Solid, Dash, Dot };
Q_ENUM_NS(LineStyle)

// Frame sides, combined as flags in an int property.
enum Side { NoSide = 0, LeftSide = 1, TopSide = 2, RightSide = 4, BottomSide = 8, AllSides = 15 };

// Qt alignment flags of a horizontal and vertical alignment.
int qtAlignment(HAlign h, VAlign v);

}  // namespace ReportStyle
