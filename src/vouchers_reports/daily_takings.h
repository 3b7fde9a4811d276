#pragma once
// DailyTakings: the takings of a query's orders per day, beside the vouchers of each day — the rows
// of the daily report "日报" of the profit view.

#include "report/memory_data_set.h"

#include <QDate>

class Database;
class RowSet;

namespace DailyTakings {

// The data set "days", one row per day of from..to that has orders among the rows shown or
// vouchers, by date: RQ 日期, DS 单数, ZJE 应收, SS 实收, WF 未付, ML 毛利, SZ 收支 (the day's
// vouchers, not narrowed by the window's conditions), HJ 合计 (毛利 + 收支). Throws DbError.
MemoryDataSet of(const RowSet& rows, Database& db, QDate from, QDate to);

}  // namespace DailyTakings
