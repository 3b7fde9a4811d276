#pragma once
// WeekdayNames: the Chinese weekday names of the clock and of the weekday backups.

#include <QDate>
#include <QString>

namespace WeekdayNames {
// "星期一" … "星期六", "星期日"; empty for an invalid date.
QString of(const QDate& date);
}
