#pragma once
// QueryDataSet: the first row of a select (bound values only) as a one-row report data set.

#include "report/memory_data_set.h"

class Database;

class QueryDataSet : public MemoryDataSet {
public:
    // Reads the first row at once; with no row the set has its fields and no row. Throws DbError.
    QueryDataSet(const QString& name, Database& db, const QString& sql, const QList<Value>& params = {});
};
