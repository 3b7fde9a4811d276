#pragma once
// QueryCriteria: what the rows of a query window are about — its title, the date range and the
// conditions of the run that read them, the filter text and the window's own figures — as the data
// set "query" its prints read.

#include "db/value.h"
#include "report/memory_data_set.h"

#include <QDate>
#include <QList>
#include <QString>

// One field of "query" besides the common ones.
struct QueryValue {
    QString name;   // "QXZT"
    QString label;  // "取相状态"
    Value value;
    bool condition = true;  // a condition of the run, also written into TJ ("取相状态：已审核")
};

class QueryCriteria {
public:
    QString title;      // BT: the window's caption
    QString dateLabel;  // "开单日期"; empty for a window without a date range
    bool ran = false;   // false: the rows are those before the first run (every date)
    QDate from, to;     // KSRQ, JSRQ: the range of the run
    QList<QueryValue> values;
    QString filter;     // GL: the text the rows shown are narrowed by

    // RQFW: "2024-01-01 至 2024-01-31", "全部" before the first run, empty without a date range.
    QString rangeText() const;
    // TJ: "开单日期：2024-01-01 至 2024-01-31  取相状态：已审核  过滤：王".
    QString text() const;
    // One row: BT, KSRQ, JSRQ, RQFW, the window's values, GL, TJ.
    MemoryDataSet dataSet() const;
};
