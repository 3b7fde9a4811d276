#pragma once
// RowSetDataSet: a RowSet as a report data set: its fields and the rows that pass its filter, in its order.

#include "report/report_data_set.h"

class RowSet;

class RowSetDataSet : public ReportDataSet {
public:
    // visibleOnly: only the row set's visible fields, in field-list order (the table print).
    RowSetDataSet(const QString& name, const RowSet& rows, bool visibleOnly = false);

    QString name() const override { return name_; }
    int fieldCount() const override;
    ReportField field(int i) const override;
    int fieldIndex(const QString& name) const override;
    int rowCount() const override;
    Value value(int row, int field) const override;
    QString displayText(int row, int field) const override;

private:
    QString name_;
    const RowSet& rows_;
    QList<int> fields_;  // row-set field index of each data-set field
};
