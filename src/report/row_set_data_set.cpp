/*
 * Maps data-set field numbers to row-set field numbers through fields_ and forwards reads to the
 * row set, which is held by reference and must outlive this object.
 */
#include "report/row_set_data_set.h"

#include "db/row_set.h"

RowSetDataSet::RowSetDataSet(const QString& name, const RowSet& rows, bool visibleOnly)
    : name_(name), rows_(rows)
{
    if (visibleOnly) {
        fields_ = rows.visibleFields();
    } else {
        for (int i = 0; i < rows.fieldCount(); ++i) fields_ << i;
    }
}

int RowSetDataSet::fieldCount() const
{
    return int(fields_.size());
}

ReportField RowSetDataSet::field(int i) const
{
    const Field& f = rows_.field(fields_.at(i));
    return {f.name, f.label.isEmpty() ? f.name : f.label, f.type, f.alignment};
}

int RowSetDataSet::fieldIndex(const QString& name) const
{
    const int f = rows_.fieldIndex(name);
    // A field the row set has but fields_ leaves out, such as a hidden one under visibleOnly, also
    // gives -1, from indexOf.
    return f < 0 ? -1 : int(fields_.indexOf(f));
}

int RowSetDataSet::rowCount() const
{
    return rows_.isOpen() ? rows_.rowCount() : 0;
}

Value RowSetDataSet::value(int row, int field) const
{
    return rows_.value(row, fields_.at(field));
}

QString RowSetDataSet::displayText(int row, int field) const
{
    return rows_.displayText(row, fields_.at(field));
}
