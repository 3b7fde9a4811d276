#pragma once
// SalesReports: the statements of the sales summary and detail — lines of paid orders by order date.

#include "db/database.h"

#include <QHash>

namespace SalesReports {

// Quantity and amount per product code and name over the paid orders dated from..to (two bound dates).
QString summaryStatement();
// Before the first run: every line of every order.
QString initialSummaryStatement();
// Every line of the paid orders dated from..to with its order's customer name and date (RQ).
QString detailStatement();
// Before the first run: every line with its customer name, by customer name.
QString initialDetailStatement();
// Types of the summed columns.
QHash<QString, ColumnType> summaryTypes();

}  // namespace SalesReports
