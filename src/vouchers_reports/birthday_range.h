#pragma once
// BirthdayRange: the month-day range of the birthday reminder — today and the next N − 1 days.

#include "db/value.h"

class Database;

#include <QDate>
#include <QList>

struct BirthdayRange {
    QString from;  // "mm-dd" of today
    QString to;    // "mm-dd" of today + N − 1; "02-29" for 28 February of a year without a 29th

    static BirthdayRange of(QDate today, int days);
    // The range runs past 31 December: it takes from..12-31 and 01-01..to.
    bool wrapsYearEnd() const { return from > to; }
    // Condition on the month and day of a date column (`SR` or `SRBZ`), with its bound values; SR by
    // the month-day the database keeps beside it (Schema::keepsBirthdayMonthDay), the same rows.
    QString condition(Database& db, const QString& column) const;
    QList<Value> params() const;
};
