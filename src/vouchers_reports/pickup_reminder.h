#pragma once
// PickupReminder: the statements of "取件提醒" — orders not picked up whose pickup date is today or
// past, and those whose pickup date is empty or no real date, listed apart after them.

#include "db/database.h"

#include <QDate>

namespace PickupReminder {

// The columns listed, in grid order; "YQTS" (days overdue) is null for the orders listed apart.
QStringList columns();
// The orders with `QX` not "T" and a pickup date up to today (bound by params), by days overdue
// (most first), then those with an empty or impossible pickup date; with `paidOnly` only `SH` "T".
QString statement(const Database& db, bool paidOnly);
QList<Value> params(QDate today);
// How many orders not picked up have a real pickup date up to today.
qint64 overdueCount(Database& db, QDate today);
// The status-bar text for that count: "有 N 单超过取件日期未取".
QString noticeText(qint64 count);
// What the days column shows for an order listed apart.
QString undatedText();

}  // namespace PickupReminder
