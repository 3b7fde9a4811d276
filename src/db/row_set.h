#pragma once
// RowSet: an editable in-memory copy of rows of one table (or a read-only query result),
// with a field list, a current row, held or immediate writing and a literal contains-filter.

#include "db/database.h"
#include "db/packed_row.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct Field {
    QString name;           // column name (matched without letter case)
    QString label;          // display label: the column title
    FieldType type = FieldType::Text;
    int width = 0;          // characters a text may hold; 0 = unlimited
    int scale = 4;          // fraction digits stored for a decimal
    bool visible = true;    // takes part in grids, export and table print
    bool readOnly = false;  // the grid refuses user edits; the screen's rules may still set it
    QString displayFormat;  // "##0.00", "#0.00", "0.00", "yyyy.MM.dd" ...; empty = plain
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Display text for a stored value (a stored "T" shown as a word); empty function = by format.
    std::function<QString(const Value&)> displayText;
};

enum class WriteMode {
    Held,      // changes wait for applyUpdates() (inside the caller's transaction)
    Immediate  // a posted row and a delete reach the table at once
};

class RowSet : public QObject {
    Q_OBJECT
public:
    explicit RowSet(Database& db, QObject* parent = nullptr);
    ~RowSet() override;

    // Opens every column of one table: "SELECT rowid, * FROM table [WHERE where] [ORDER BY orderBy]",
    // or only the named columns (the others are neither read nor written; new rows leave them empty).
    // Rows are identified by rowid for update and delete. Throws DbError; the set stays closed.
    void openTable(const QString& table, const QString& where = {}, const QString& orderBy = {},
                   const QList<Value>& params = {}, const QStringList& columns = {});
    // Opens a read-only result of any select.
    void openQuery(const QString& sql, const QList<Value>& params = {});
    // As above; result columns without a declared type (sums, expressions) take the type given
    // here by column name (without letter case), e.g. {"tje", ColumnType{FieldType::Decimal, 0, 2, true}}.
    void openQuery(const QString& sql, const QList<Value>& params, const QHash<QString, ColumnType>& columnTypes);
    // Holds a read-only select without reading it: the set stays closed until refresh() (or an
    // export that streams it).
    void setQuery(const QString& sql, const QList<Value>& params = {}, const QHash<QString, ColumnType>& columnTypes = {});
    bool hasStatement() const;
    // A screen's settings (labels, visibility, formats) given to each field as the statement's fields are
    // made: by refresh() and by streamRows(), so a streamed export shows the screen's column labels.
    void setFieldSetup(std::function<void(Field& field)> setup);
    // Runs the statement the set holds and hands each row to `each` without keeping it (false stops);
    // `start` gets the fields first, as refresh() would make them. The set itself does not change.
    // Throws DbError.
    void streamRows(const std::function<void(const std::vector<Field>& fields)>& start,
                    const std::function<bool(const PackedRow& row)>& each) const;
    // Reads the rows again with the statement it was opened with (pending changes are dropped).
    void refresh();
    void close();
    bool isOpen() const;
    bool isReadOnly() const;
    QString tableName() const;
    Database& database() const;

    WriteMode writeMode() const;
    void setWriteMode(WriteMode mode);

    // Fields, in field-list order.
    int fieldCount() const;
    const Field& field(int i) const;
    Field& field(int i);
    int fieldIndex(const QString& name) const;  // -1 when absent
    QList<int> visibleFields() const;

    // Rows that pass the filter (deleted rows excluded), in their order.
    int rowCount() const;
    Value value(int row, int field) const;
    Value value(int row, const QString& name) const;
    QString displayText(int row, int field) const;
    // Sum of a decimal or integer field over the rows shown.
    Decimal sum(int field) const;
    // The least and the greatest value of a decimal or integer field over the rows shown (0, 0 when none).
    std::pair<Decimal, Decimal> range(int field) const;

    // Current row (-1 when there is none).
    int currentRow() const;
    void setCurrentRow(int row);  // posts the row being edited first
    void first();
    void prior();
    void next();
    void last();
    bool isEmpty() const { return rowCount() == 0; }
    // Value of the current row.
    Value fieldValue(const QString& name) const;

    // Editing the current row.
    bool isEditing() const;
    bool isAppending() const;  // the current row is a new row not yet posted
    void edit();
    // Appends an empty row at the end (never at the cursor) and makes it current.
    void append();
    // Sets a field of the current row (puts it into edit). The value is converted to the field's
    // type; a text too long, a letter in an amount or an impossible date is refused with a Chinese
    // text in *error and nothing changes.
    bool setValue(const QString& name, const Value& v, QString* error = nullptr);
    bool setValue(int field, const Value& v, QString* error = nullptr);
    // The value as setValue would store it, or nullopt with the Chinese text in *error; changes nothing.
    std::optional<Value> checkValue(int field, const Value& v, QString* error = nullptr) const;
    // The current edit has changed at least one value.
    bool isRowModified() const;
    // Ends the edit. Immediate mode writes the row at once; a refused row stays in edit (throws DbError).
    void post();
    // Drops the edits of the current row; a row appended and not posted disappears.
    void cancel();
    // Deletes the current row without a question (immediate mode: from the table at once).
    void remove();

    // Held mode: writes every appended, changed and deleted row (also rows hidden by the filter)
    // through the connection; call inside a transaction, then commitUpdates() after the commit.
    // On failure it throws and every held change stays as it was.
    bool hasPendingChanges() const;
    void applyUpdates();
    void commitUpdates();
    // After a commit that failed once applyUpdates was done (its answer may have been lost on the
    // way back): whether an apply waits for its commit to be known; whether the table's rows of
    // "WHERE where" are exactly as that apply wrote them, i.e. the commit reached the database (call
    // inside a transaction); and then taking what it wrote as stored, changes made since kept held.
    bool hasUnconfirmedUpdates() const;
    bool appliedAreStored(const QString& where, const QList<Value>& params) const;
    void adoptApplied();
    // Drops all held changes and shows the rows as last read or saved.
    void cancelUpdates();
    // Table sets, inside the caller's write transaction: whether the table's rows of
    // "WHERE where" are still exactly the rows this set read or last saved (held changes aside),
    // none changed, added or deleted by another program since. Throws DbError.
    bool storedRowsAre(const QString& where, const QList<Value>& params) const;

    // Table sets: reads the rows of "SELECT … WHERE where ORDER BY orderBy LIMIT limit" (the set's
    // columns; limit 0 = all) that the set does not hold yet and puts each before the first stored
    // row whose orderField sorts after it (without letter case; by rowid when orderField is empty);
    // rows not stored yet stay last, held changes and the current row stay.
    // Throws DbError; nothing changes then.
    struct AddedRows {
        int added = 0;  // rows new to the set
        int read = 0;   // rows the statement gave, held ones included
        Value lastKey;  // orderField (or rowid) of the last row read; null when none
    };
    AddedRows addRows(const QString& where, const QList<Value>& params, const QString& orderBy, int limit,
                      const QString& orderField = {});

    // Literal, case-insensitive "contains" over the named columns; empty text shows every row.
    // beforeFilter runs first (a set that holds only some rows reads those the text needs there).
    void setFilter(const QString& text, const QStringList& columns);
    QString filterText() const;
    // Beside the text: only rows whose date in `field` lies within from..to, both included; an
    // empty field shows every date again. A new open or refresh drops it.
    void setDateRange(const QString& field, QDate from, QDate to);
    // First row from `from` on (wrapping around) whose display text of one of the fields contains
    // the text, ignoring letter case; -1 when none.
    int findRow(const QString& text, const QList<int>& fields, int from) const;

    // Steps run for every new row, by whatever appends it.
    std::function<void(RowSet&)> beforeAppend;
    std::function<void(RowSet&)> afterAppend;
    // Step run by setFilter with the new text before the rows are narrowed.
    std::function<void(RowSet&, const QString& text)> beforeFilter;

Q_SIGNALS:
    void aboutToReset();
    void reset();                                   // rows replaced (open, refresh, filter)
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowChanged(int row);                       // values replaced without field rules (cancel, rounding)
    void valueChanged(int row, int field);          // after a successful setValue
    void currentChanged(int row);
    // Data events for a screen's changed flag.
    void editStarted();
    void appended();
    void removed();
    void posted(int row);

private:
    void holdQuery(const QString& sql, const QList<Value>& params, const QHash<QString, ColumnType>& columnTypes);
    void reopen();
    void read(bool fresh);

    struct Impl;
    std::unique_ptr<Impl> d;
};
