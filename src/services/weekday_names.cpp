/*
 * Looks up a date's Chinese weekday name; dayOfWeek() starts at Monday = 1.
 */
#include "services/weekday_names.h"

namespace WeekdayNames {
QString of(const QDate& date)
{
    static const char* const names[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
    if (!date.isValid()) return {};
    return QString::fromUtf8(names[date.dayOfWeek() - 1]);
}
}
