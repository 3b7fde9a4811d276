/*
 * Translates the two alignment enumerations into one combined Qt flag value, with left and top as
 * fallbacks.
 */
#include "report/report_style.h"

namespace ReportStyle {

int qtAlignment(HAlign h, VAlign v)
{
    int a = h == HAlign::Center ? Qt::AlignHCenter : h == HAlign::Right ? Qt::AlignRight : Qt::AlignLeft;
    a |= v == VAlign::Center ? Qt::AlignVCenter : v == VAlign::Bottom ? Qt::AlignBottom : Qt::AlignTop;
    return a;
}

}  // namespace ReportStyle
