/*
 * Presents a RowSet to Qt's item views without storing cell values: reads go to the set on demand,
 * and setData() writes through its current row. The set's signals become model notifications, and
 * its about-to signals must be paired with the finished ones because they open and close Qt's
 * begin/end calls. Columns are a list of field indexes with a reverse map, rebuilt together inside
 * a model reset. indicatorRow_ remembers the row whose header mark was last announced, so that it
 * can be redrawn when the cursor leaves.
 */
#include "widgets/row_set_model.h"

#include "db/row_set.h"

namespace {

// Text for the cell editor, without the field's display format. Null gives empty text, and
// setData() turns empty text back into null.
QString plainText(const Value& v, FieldType type)
{
    if (v.isNull()) return {};
    if (type == FieldType::Decimal) return v.toDecimal().toShortString();
    return v.toText();
}

}  // namespace

RowSetModel::RowSetModel(QObject* parent) : QAbstractTableModel(parent) {}

void RowSetModel::setRowSet(RowSet* rows)
{
    beginResetModel();
    // The old set is cut off before the new one is connected, so two sets never report to one
    // model. rows_ must be replaced before rebuildColumns() and connectRows(), which both read it.
    for (const auto& c : std::as_const(connections_)) disconnect(c);
    connections_.clear();
    rows_ = rows;
    indicatorRow_ = -1;
    rebuildColumns();
    connectRows();
    endResetModel();
}

void RowSetModel::connectRows()
{
    if (!rows_) return;
    RowSet* rs = rows_;
    connections_ << connect(rs, &RowSet::aboutToReset, this, [this] { beginResetModel(); });
    connections_ << connect(rs, &RowSet::reset, this, [this] {
        // The fields may differ after a reset, so the columns are rebuilt before endResetModel()
        // lets the views ask for them.
        rebuildColumns();
        indicatorRow_ = rows_ ? rows_->currentRow() : -1;
        endResetModel();
    });
    connections_ << connect(rs, &RowSet::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    connections_ << connect(rs, &RowSet::rowInserted, this, [this](int) { endInsertRows(); });
    connections_ << connect(rs, &RowSet::rowAboutToBeRemoved, this, [this](int row) {
        // Keeps the remembered row on the same record: with 5 remembered, removing row 2 makes it
        // 4. If the remembered row itself goes, -1 says that no old mark is left to redraw.
        if (indicatorRow_ == row) indicatorRow_ = -1;
        else if (indicatorRow_ > row) --indicatorRow_;
        beginRemoveRows({}, row, row);
    });
    connections_ << connect(rs, &RowSet::rowRemoved, this, [this](int) { endRemoveRows(); });
    connections_ << connect(rs, &RowSet::valueChanged, this, [this](int row, int) { rowDataChanged(row); });
    connections_ << connect(rs, &RowSet::rowChanged, this, [this](int row) { rowDataChanged(row); });
    connections_ << connect(rs, &RowSet::currentChanged, this, [this](int) { indicatorChanged(); });
    connections_ << connect(rs, &RowSet::editStarted, this, [this] { indicatorChanged(); });
    connections_ << connect(rs, &RowSet::posted, this, [this](int) { indicatorChanged(); });
    // Only the QObject part of the set is left when destroyed is emitted. setRowSet(nullptr) calls
    // nothing on it, since it disconnects by the stored handles and leaves the model empty.
    connections_ << connect(rs, &RowSet::destroyed, this, [this] { setRowSet(nullptr); });
}

// Announces the whole row even for a single value, so the field index from valueChanged needs no
// translation to a column.
void RowSetModel::rowDataChanged(int row)
{
    if (row < 0 || row >= rowCount() || columns_.isEmpty()) return;
    Q_EMIT dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
    indicatorChanged();
}

// The row the cursor left loses its mark and the current one gets it: a move from 3 to 7 redraws
// both headers. The current row is redrawn even without a move, because starting or ending an edit
// changes its mark in place.
void RowSetModel::indicatorChanged()
{
    const int now = rows_ ? rows_->currentRow() : -1;
    const int n = rowCount();
    if (indicatorRow_ >= 0 && indicatorRow_ < n && indicatorRow_ != now)
        Q_EMIT headerDataChanged(Qt::Vertical, indicatorRow_, indicatorRow_);
    if (now >= 0 && now < n) Q_EMIT headerDataChanged(Qt::Vertical, now, now);
    indicatorRow_ = now;
}

// The names are kept in wanted_, so they can be set before the rows are open. An empty list stands
// for the set's visible fields and is rebuilt even when it was empty before, as those fields may
// have changed.
void RowSetModel::setColumns(const QStringList& fieldNames)
{
    // Named columns are found again at every reset of the rows: the same names change nothing.
    if (!fieldNames.isEmpty() && fieldNames == wanted_) return;
    beginResetModel();
    wanted_ = fieldNames;
    rebuildColumns();
    endResetModel();
}

// Must run between beginResetModel() and endResetModel(), since it changes the column count.
// Wanted names that the set lacks are skipped, and a closed set leaves no columns.
void RowSetModel::rebuildColumns()
{
    columns_.clear();
    columnOfField_.clear();
    if (!rows_ || !rows_->isOpen()) return;
    if (wanted_.isEmpty()) {
        columns_ = rows_->visibleFields();
    } else {
        for (const QString& name : std::as_const(wanted_))
            if (int f = rows_->fieldIndex(name); f >= 0) columns_ << f;
    }
    // The reverse map has an entry for each field, -1 where it is not shown: with 4 fields and
    // columns_ {2, 0} it becomes {1, -1, 0, -1}.
    columnOfField_ = QList<int>(rows_->fieldCount(), -1);
    for (int c = 0; c < columns_.size(); ++c) columnOfField_[columns_[c]] = c;
}

int RowSetModel::fieldAt(int column) const
{
    return column >= 0 && column < columns_.size() ? columns_[column] : -1;
}

int RowSetModel::columnOf(int field) const
{
    return field >= 0 && field < columnOfField_.size() ? columnOfField_[field] : -1;
}

int RowSetModel::columnOf(const QString& fieldName) const
{
    return rows_ ? columnOf(rows_->fieldIndex(fieldName)) : -1;
}

void RowSetModel::setReadOnly(bool on) { readOnly_ = on; }

// Locks are kept by lower-case name, not by index, so they ignore letter case and still fit when
// the field order changes.
void RowSetModel::setFieldReadOnly(const QString& fieldName, bool on)
{
    if (on) readOnlyFields_.insert(fieldName.toLower());
    else readOnlyFields_.remove(fieldName.toLower());
}

// A lock on the model, the row set, the field or the name is enough to refuse. flags() and
// setData() both ask here, so what the view offers and what is accepted agree.
bool RowSetModel::isColumnEditable(int column) const
{
    const int f = fieldAt(column);
    if (f < 0 || readOnly_ || !rows_ || rows_->isReadOnly()) return false;
    const Field& field = rows_->field(f);
    return !field.readOnly && !readOnlyFields_.contains(field.name.toLower());
}

QString RowSetModel::editText(int row, int column) const
{
    const int f = fieldAt(column);
    if (f < 0 || !rows_) return {};
    return plainText(rows_->value(row, f), rows_->field(f).type);
}

int RowSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !rows_ ? 0 : rows_->rowCount();
}

int RowSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant RowSetModel::data(const QModelIndex& index, int role) const
{
    // An index that passes lies within rowCount() and columnCount(), which means that rows_ is set
    // and f is a real field; the cases below rely on this.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const int f = fieldAt(index.column());
    switch (role) {
    case Qt::DisplayRole: return rows_->displayText(index.row(), f);
    case Qt::EditRole: return editText(index.row(), index.column());
    case Qt::TextAlignmentRole: return QVariant::fromValue(rows_->field(f).alignment);
    default: return {};
    }
}

// Both error members are cleared first, so after a false result they describe this call.
// lastErrorDb_ marks a DbError, as opposed to a locked column or a value that setValue() refused.
bool RowSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    lastError_.clear();
    lastErrorDb_ = false;
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return false;
    if (!isColumnEditable(index.column())) {
        lastError_ = QStringLiteral("这一列不能修改");
        return false;
    }
    const int f = fieldAt(index.column());
    const QString text = value.isNull() ? QString() : value.toString();
    try {
        // Values are written to the current row, so the cursor has to move first. Leaving a row in
        // edit can write that row and fail, which is why the move is inside the try.
        if (index.row() != rows_->currentRow()) rows_->setCurrentRow(index.row());
        // The editor gives back what it was given: nothing changed, so no edit starts.
        if (text == editText(index.row(), index.column())) return true;
        QString error;
        if (!rows_->setValue(f, text.isEmpty() ? Value() : Value(text), &error)) {
            lastError_ = error;
            return false;
        }
    } catch (const DbError& e) {
        lastError_ = e.message();
        lastErrorDb_ = true;
        return false;
    }
    return true;
}

QVariant RowSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!rows_) return {};
    if (orientation == Qt::Horizontal) {
        const int f = fieldAt(section);
        if (f < 0) return {};
        if (role == Qt::DisplayRole) {
            const Field& field = rows_->field(f);
            return field.label.isEmpty() ? field.name : field.label;
        }
        return {};
    }
    // Only the current row has a mark; the other row headers stay blank.
    if (role != Qt::DisplayRole || section != rows_->currentRow()) return {};
    // Row indicator: the current row, a new row, a row in edit.
    if (rows_->isAppending()) return QStringLiteral("*");
    // A new row counts as in edit too, so this test has to come after the one for appending.
    if (rows_->isEditing()) return QStringLiteral("I");
    return QStringLiteral("▶");
}

Qt::ItemFlags RowSetModel::flags(const QModelIndex& index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (isColumnEditable(index.column())) f |= Qt::ItemIsEditable;
    return f;
}
