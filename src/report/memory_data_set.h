#pragma once
// MemoryDataSet: a data set held in memory (fields and rows of values); base of the query adapter.

#include "report/report_data_set.h"

#include <QList>
#include <vector>

class MemoryDataSet : public ReportDataSet {
public:
    explicit MemoryDataSet(const QString& name) : name_(name) {}
    MemoryDataSet(const QString& name, const QList<ReportField>& fields) : name_(name), fields_(fields) {}

    void addField(const ReportField& f) { fields_ << f; }
    // Values in field order; missing values are null.
    void addRow(const QList<Value>& values) { rows_.push_back(values); }

    QString name() const override { return name_; }
    int fieldCount() const override { return int(fields_.size()); }
    ReportField field(int i) const override { return fields_.at(i); }
    int rowCount() const override { return int(rows_.size()); }
    Value value(int row, int field) const override;
    // Decimals in their shortest form, dates as yyyy-MM-dd, date-times as yyyy-MM-dd HH:mm:ss.
    QString displayText(int row, int field) const override;

private:
    QString name_;
    QList<ReportField> fields_;
    std::vector<QList<Value>> rows_;
};
