#pragma once
// ReportDataSet: what a template reads from a screen: named fields (label, type, display text) and rows.

#include "db/value.h"

#include <QList>
#include <QString>

struct ReportField {
    QString name;
    QString label;
    FieldType type = FieldType::Text;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

class ReportDataSet {
public:
    virtual ~ReportDataSet() = default;

    // The name templates use: "header", "lines", "company", "rows".
    virtual QString name() const = 0;
    virtual int fieldCount() const = 0;
    virtual ReportField field(int i) const = 0;
    // Without letter case; -1 when absent.
    virtual int fieldIndex(const QString& name) const;
    virtual int rowCount() const = 0;
    virtual Value value(int row, int field) const = 0;
    // The text a screen shows for the value (display format and display words applied).
    virtual QString displayText(int row, int field) const = 0;
};

using ReportDataSets = QList<const ReportDataSet*>;

// The set of that name (without letter case) in the list, or nullptr.
const ReportDataSet* findDataSet(const ReportDataSets& sets, const QString& name);
