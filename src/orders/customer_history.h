#pragma once
// CustomerHistory: a customer's orders over all years and what they add up to — first and last
// visit, the number of visits (days with an order).

#include <QDate>
#include <QString>

class RowSet;

namespace CustomerHistory {

// The orders of one customer (`KHBM` bound), by date and number.
QString statement();

struct Summary {
    QDate first;
    QDate last;
    int visits = 0;  // days with at least one order
    int orders = 0;
};
// Over the rows held (those of `statement`).
Summary summarize(const RowSet& rows);

// The walk-in customer keeps no history of its own.
bool hasHistory(const QString& customerCode);

}  // namespace CustomerHistory
