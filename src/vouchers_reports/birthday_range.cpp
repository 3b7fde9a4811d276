#include "vouchers_reports/birthday_range.h"

#include "db/sql_dialect.h"

BirthdayRange BirthdayRange::of(QDate today, int days)
{
    const QString f = QStringLiteral("MM-dd");
    const QDate last = today.addDays(days - 1);
    // In a year without 29 February, those born on it are reminded on the 28th.
    if (last.month() == 2 && last.day() == 28 && !QDate::isLeapYear(last.year()))
        return {today.toString(f), QStringLiteral("02-29")};
    return {today.toString(f), last.toString(f)};
}

QString BirthdayRange::condition(const Database& db, const QString& column) const
{
    // Month and day as the database writes them; a text that is no date gives null and is not listed.
    const QString md = SqlDialect::monthDay(db, column);
    const QString pattern = wrapsYearEnd() ? QStringLiteral("(%1 >= ? OR (%1 >= '01-01' AND %1 <= ?))")
                                           : QStringLiteral("(%1 >= ? AND %1 <= ?)");
    return pattern.arg(md);
}

QList<Value> BirthdayRange::params() const { return {from, to}; }
