#pragma once
// RowSetModel: a Qt table model over a RowSet, one column per chosen field.

#include <QAbstractTableModel>
#include <QPointer>
#include <QSet>

class RowSet;

class RowSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RowSetModel(QObject* parent = nullptr);

    void setRowSet(RowSet* rows);
    RowSet* rowSet() const { return rows_; }
    // Grid columns by field name, in this order; empty = the visible fields in field order.
    void setColumns(const QStringList& fieldNames);
    int fieldAt(int column) const;  // -1 when out of range
    int columnOf(int field) const;  // -1 when the field has no column
    int columnOf(const QString& fieldName) const;

    void setReadOnly(bool on);
    bool isReadOnly() const { return readOnly_; }
    // A field the user may not edit in this grid (the field itself may still be set by code).
    void setFieldReadOnly(const QString& fieldName, bool on);
    bool isColumnEditable(int column) const;

    // Text the editor starts with: the stored value in its plain form (not the display format).
    QString editText(int row, int column) const;
    // The reason the last setData was refused, empty when it was taken.
    QString lastError() const { return lastError_; }
    bool lastErrorFromDatabase() const { return lastErrorDb_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void rebuildColumns();
    void connectRows();
    void rowDataChanged(int row);
    void indicatorChanged();

    QPointer<RowSet> rows_;
    QStringList wanted_;
    QList<int> columns_;   // field per column
    QList<int> columnOfField_;
    QSet<QString> readOnlyFields_;  // lower-case names
    bool readOnly_ = false;
    int indicatorRow_ = -1;
    QString lastError_;
    bool lastErrorDb_ = false;
    QList<QMetaObject::Connection> connections_;
};
