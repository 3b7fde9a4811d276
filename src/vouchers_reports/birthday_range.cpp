#include "vouchers_reports/birthday_range.h"

#include "db/database.h"
#include "db/schema.h"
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

QString BirthdayRange::condition(Database& db, const QString& column) const
{
    const QString pattern = wrapsYearEnd() ? QStringLiteral("(%1 >= ? OR (%1 >= '01-01' AND %1 <= ?))")
                                           : QStringLiteral("(%1 >= ? AND %1 <= ?)");
    // The birthday's month and day as the database keeps it beside SR: an index range.
    if (column.compare(QLatin1String("SR"), Qt::CaseInsensitive) == 0 && Schema::keepsBirthdayMonthDay(db)) {
        if (db.engine() == Database::Engine::Postgres) return pattern.arg(QStringLiteral("SRYR"));
        // In a file SR may be 'now', whose month and day are those of the moment it is read.
        const QString now = QStringLiteral("strftime('%m-%d', SR)");
        if (wrapsYearEnd())
            return QStringLiteral("(SRYR BETWEEN ?1 AND '12-31' OR SRYR BETWEEN '01-01' AND ?2 OR SRYR = 'now' AND "
                                  "(%1 >= ?1 OR %1 BETWEEN '01-01' AND ?2))").arg(now);
        return QStringLiteral("(SRYR BETWEEN ?1 AND ?2 OR SRYR = 'now' AND %1 BETWEEN ?1 AND ?2)").arg(now);
    }
    // Month and day as the database writes them; a text that is no date gives null and is not listed.
    return pattern.arg(SqlDialect::monthDay(db, column));
}

QList<Value> BirthdayRange::params() const { return {from, to}; }
