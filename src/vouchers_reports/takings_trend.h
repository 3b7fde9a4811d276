#pragma once
// TakingsTrend: the takings of the orders a window holds, per day, week or month of the range
// queried — 应收, 实收, 毛利 and the number of orders, exact decimal sums as the footers add them.

#include "db/decimal.h"

#include <QDate>
#include <QList>
#include <QString>

class RowSet;

namespace TakingsTrend {

enum class Step { Day, Week, Month };
// Per day up to 62 days, per week (Monday to Sunday) up to a year, per month beyond.
Step stepFor(QDate from, QDate to);

struct Period {
    QDate first;
    QDate last;
    QString label;  // "12-05", "12-02起" for the week from 2 December, "2024-12"
    Decimal due;       // ZJE
    Decimal received;  // SS
    Decimal margin;    // ML
    int orders = 0;
};
// Every period of from..to (the first and last cut to the range), with the rows shown by `RQ`.
QList<Period> of(const RowSet& rows, QDate from, QDate to);
// The index of the period holding `day`, or -1.
int periodOf(const QList<Period>& periods, QDate day);

}  // namespace TakingsTrend
