/*
 * Reads cells by row and field index and turns them into text by the type of the value, with
 * displayText() going through value().
 */
#include "report/memory_data_set.h"

Value MemoryDataSet::value(int row, int field) const
{
    // A row or field outside the set gives a default Value, also when a row holds fewer values
    // than there are fields.
    if (row < 0 || row >= rowCount()) return {};
    const QList<Value>& r = rows_[size_t(row)];
    return field >= 0 && field < r.size() ? r.at(field) : Value();
}

QString MemoryDataSet::displayText(int row, int field) const
{
    const Value v = value(row, field);
    if (v.isDecimal()) return v.toDecimal().toShortString();
    if (v.isDate()) return v.toDate().toString(QString::fromLatin1(kDateStorageFormat));
    if (v.isDateTime()) return v.toDateTime().toString(QString::fromLatin1(kDateTimeStorageFormat));
    return v.toText();
}
