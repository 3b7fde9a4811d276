#pragma once
// OrderQuery: the statements of the order query and its profit panel, from the chosen criteria.

#include "db/database.h"

#include <QDate>

namespace OrderQuery {

// The columns listed, in grid order.
QStringList columns();
// Condition of the "取相状态：" text ("未审核", "已审核", "未取相", "已取相"); empty for any other text.
QString stateCondition(const QString& text);
// Condition of the "收款状态：" text ("欠款单据", "未欠款单据"); empty for any other text.
QString paymentCondition(const QString& text);
// The orders dated from..to (two bound dates), with both conditions, by date and number.
QString statement(const QString& state, const QString& payment);
// Before the first run: every order.
QString initialStatement();

// Sum of the vouchers' amounts dated from..to, both days included; 0 when there are none.
Decimal voucherTotal(Database& db, QDate from, QDate to);

}  // namespace OrderQuery
