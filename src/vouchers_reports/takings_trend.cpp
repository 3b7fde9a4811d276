/*
 * Splits a date range into touching days, weeks or months and adds each row's figures to the
 * period its RQ date falls in. of() builds the empty periods first, so those without rows stay in
 * the list at zero, then finds each row's period through periodOf().
 */
#include "vouchers_reports/takings_trend.h"

#include "db/row_set.h"

namespace TakingsTrend {

Step stepFor(QDate from, QDate to)
{
    // Both ends count: 1 January to 3 March 2023 is 62 days and goes by day, one day more goes by
    // week.
    const qint64 days = from.daysTo(to) + 1;
    if (days <= 62) return Step::Day;
    if (days <= 366) return Step::Week;
    return Step::Month;
}

namespace {

QDate periodEnd(QDate day, Step step)
{
    switch (step) {
    case Step::Day: return day;
    // Monday is 1 and Sunday 7: Thursday 2024-12-05 plus 3 days gives Sunday the 8th.
    case Step::Week: return day.addDays(7 - day.dayOfWeek());
    case Step::Month: return QDate(day.year(), day.month(), day.daysInMonth());
    }
    return day;
}

QString label(QDate first, Step step)
{
    switch (step) {
    case Step::Day: return first.toString(QStringLiteral("MM-dd"));
    case Step::Week: return first.toString(QStringLiteral("MM-dd")) + QStringLiteral("起");
    case Step::Month: return first.toString(QStringLiteral("yyyy-MM"));
    }
    return {};
}

}  // namespace

Columns salesLines()
{
    Columns c;
    c.due = QStringLiteral("JE");
    // Cleared because the defaults name the profit view's fields, which would give the chart two
    // more series.
    c.received.clear();
    c.margin.clear();
    c.count = QStringLiteral("SL");
    c.dueTitle = QStringLiteral("金额");
    c.countTitle = QStringLiteral("数量");
    return c;
}

QList<Period> of(const RowSet& rows, QDate from, QDate to, const Columns& columns)
{
    QList<Period> out;
    if (!from.isValid() || !to.isValid() || from > to) return out;
    const Step step = stepFor(from, to);
    for (QDate d = from; d <= to;) {
        Period p;
        p.first = d;
        // A range starting midweek begins with a short period, and the last one is cut at `to`.
        p.last = std::min(periodEnd(d, step), to);
        p.label = label(d, step);
        out << p;
        d = p.last.addDays(1);
    }
    // An unnamed field yields -1, which add() skips, leaving that sum at zero.
    auto field = [&rows](const QString& name) { return name.isEmpty() ? -1 : rows.fieldIndex(name); };
    const int rq = rows.fieldIndex(QStringLiteral("RQ")), due = field(columns.due), received = field(columns.received),
              margin = field(columns.margin), count = field(columns.count);
    if (rq < 0) return out;
    auto add = [&rows](Decimal& sum, int r, int f) {
        if (f >= 0) sum = sum + rows.value(r, f).toDecimal();
    };
    for (int r = 0; r < rows.rowCount(); ++r) {
        const int i = periodOf(out, rows.value(r, rq).toDate());
        // Rows with no valid date or one outside the range count nowhere.
        if (i < 0) continue;
        Period& p = out[i];
        add(p.due, r, due);
        add(p.received, r, received);
        add(p.margin, r, margin);
        ++p.orders;
        if (count >= 0) add(p.count, r, count);
        else p.count = Decimal(p.orders);
    }
    return out;
}

int periodOf(const QList<Period>& periods, QDate day)
{
    if (!day.isValid() || periods.isEmpty() || day < periods.first().first || day > periods.last().last) return -1;
    // Periods are in order and touch: a binary search by their last day.
    int lo = 0, hi = int(periods.size()) - 1;
    // Finds the first period whose last day is not before `day`; mid rounds down, so each step
    // shrinks the span.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (periods[mid].last < day) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

}  // namespace TakingsTrend
