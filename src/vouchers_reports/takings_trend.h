#pragma once
// TakingsTrend: the takings of the rows a window holds, per day, week or month of the range
// queried — 应收, 实收, 毛利 and the number of orders (or a window's own columns), exact decimal sums
// as the footers add them.

#include "db/decimal.h"

#include <QDate>
#include <QList>
#include <QString>

class RowSet;

namespace TakingsTrend {

enum class Step { Day, Week, Month };
// Per day up to 62 days, per week (Monday to Sunday) up to a year, per month beyond.
Step stepFor(QDate from, QDate to);

// The fields a window's rows give the chart and the titles of its series: the profit view's by
// default. An empty field has no series.
struct Columns {
    QString due = QStringLiteral("ZJE"), received = QStringLiteral("SS"), margin = QStringLiteral("ML");
    QString count;  // summed for the right axis; empty: the number of rows
    QString dueTitle = QStringLiteral("应收"), receivedTitle = QStringLiteral("实收"), marginTitle = QStringLiteral("毛利"),
            countTitle = QStringLiteral("单数");
};
// The sales detail's lines: bars of 金额 (JE), 数量 (SL) on the right axis.
Columns salesLines();

struct Period {
    QDate first;
    QDate last;
    QString label;  // "12-05", "12-02起" for the week from 2 December, "2024-12"
    Decimal due;       // ZJE
    Decimal received;  // SS
    Decimal margin;    // ML
    int orders = 0;    // rows
    Decimal count;     // the right axis: `orders`, or the sum of Columns::count
};
// Every period of from..to (the first and last cut to the range), with the rows shown by `RQ`.
QList<Period> of(const RowSet& rows, QDate from, QDate to, const Columns& columns = {});
// The index of the period holding `day`, or -1.
int periodOf(const QList<Period>& periods, QDate day);

}  // namespace TakingsTrend
