/*
 * Runs the select inside the constructor and copies its columns and first row into the base class,
 * so later reads need no database.
 */
#include "report/query_data_set.h"

#include "db/database.h"

QueryDataSet::QueryDataSet(const QString& name, Database& db, const QString& sql, const QList<Value>& params)
    : MemoryDataSet(name)
{
    Query q = db.query(sql, params);
    // Fields come before the row, which keeps them known when the select finds nothing. The column
    // name serves as both name and label, and decimals and integers are aligned right.
    for (int i = 0; i < q.columnCount(); ++i) {
        const ColumnType t = q.columnType(i);
        const Qt::Alignment a = t.type == FieldType::Decimal || t.type == FieldType::Integer
                                    ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter;
        addField({q.columnName(i), q.columnName(i), t.type, a});
    }
    if (q.next()) {
        QList<Value> row;
        for (int i = 0; i < q.columnCount(); ++i) row << q.value(i);
        addRow(row);
    }
}
