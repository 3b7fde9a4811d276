/*
 * Holds the rows of a table or of one statement in memory, where they can be walked, filtered,
 * summed and, for a table, changed and written back. read() fills the set: describe() names the
 * columns, readCell() packs the cells, and rebuildVisible() picks the rows to show. Callers
 * address rows by shown position, which `visible` maps to an index in `rows`. A change runs
 * through edit() or append(), setValue() and post(), which writes at once or only flags the row.
 * Flagged rows go out with applyUpdates() inside a transaction, and commitUpdates() marks them
 * saved after its commit.
 */
#include "db/row_set.h"

#include "db/pg_result.h"

#include "db/concurrent_change.h"
#include "db/date_text.h"
#include "db/display_format.h"
#include "db/number_input.h"
#include "db/pg_result.h"
#include "db/sql_dialect.h"
#include "db/stored_decimal.h"

#include <QRegularExpression>
#include <QSet>
#include <sqlcipher/sqlite3.h>

namespace {

// The flags tell applyUpdates() what to write, and `values` holds what is shown and edited. In
// held mode `original` is meaningful while `changed` is set. A row can carry `inserted` and
// `deleted` together when it was removed after an apply had already inserted it.
struct Row {
    PackedRow values;
    PackedRow original;           // as last read or saved, kept while held changes wait
    qint64 rowid = 0;             // 0: not in the table yet
    qint64 pendingRowid = 0;      // given by applyUpdates, adopted by commitUpdates
    bool inserted = false;        // held: appended and posted, not yet saved
    bool changed = false;         // held: posted changes not yet saved
    bool deleted = false;         // held: deleted, not yet saved
};

// A table or column name as a quoted identifier. The server keeps unquoted names in lower case, as
// the statements of the screens write them (BM is bm there).
QString quoted(const Database& db, const QString& name)
{
    // Only ASCII letters are lowered, so other letters in a name keep their form. A quote inside
    // the name is doubled: on the server A"b becomes "a""b", while SQLite gets "A""b" with its
    // capitals.
    QString n = name;
    if (db.engine() == Database::Engine::Postgres)
        for (QChar& c : n)
            if (c >= 'A' && c <= 'Z') c = c.toLower();
    return '"' + n.replace('"', "\"\"") + '"';
}

// Counts code points by skipping the second half of each surrogate pair, so a character outside
// the basic plane, two units in a QString, counts as one against a column's width.
int characterCount(const QString& s)
{
    int n = 0;
    for (int i = 0; i < s.size(); ++i)
        if (!s[i].isLowSurrogate()) ++n;
    return n;
}

// Appends one result cell to the row being built, converted by the column's type straight from
// the statement; texts that are not in the stored form take the general conversion.
void readCell(const Query& q, sqlite3_stmt* st, int i, const ColumnType& t, PackedRow::Builder& out)
{
    // A null statement handle is the sign that the rows come from the server, so the
    // sqlite3_column calls further down must not be reached with it.
    if (!st) {
        // The server's cells through the query's own typed readers.
        if (q.isNull(i)) return out.addNull();
        if (!t.declared) return out.add(q.value(i));
        switch (t.type) {
        case FieldType::Text: {
            // The server's UTF-8 as it came.
            const PgResult* r = q.serverResult();
            return out.addText(r->cell(i), std::size_t(r->cellLength(i)));
        }
        case FieldType::Integer: return out.addInteger(q.integer(i));
        case FieldType::Decimal: return out.addDecimal(q.decimal(i));
        case FieldType::Date: return out.addDate(q.date(i));
        case FieldType::DateTime: return out.add(Value(q.dateTime(i)));
        }
        return out.addNull();
    }
    // The storage class is read before the text is fetched: once SQLite has converted a cell in
    // place, sqlite3_column_type no longer gives a defined answer for it.
    const int storage = sqlite3_column_type(st, i);
    if (storage == SQLITE_NULL) return out.addNull();
    auto utf8 = [&] {
        // The text must be fetched before its length. sqlite3_column_text may convert the cell to
        // UTF-8, and sqlite3_column_bytes then counts the bytes of that converted form.
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return std::pair<const char*, qsizetype>(p, sqlite3_column_bytes(st, i));
    };
    // Without a declared type the storage of the single cell decides, so one column may give an
    // integer in one row and a text in the next.
    if (!t.declared) {
        if (storage == SQLITE_INTEGER) return out.addInteger(sqlite3_column_int64(st, i));
        if (storage == SQLITE_FLOAT) return out.add(q.value(i));
        const auto [p, n] = utf8();
        return out.addText(p ? p : "", std::size_t(n));
    }
    switch (t.type) {
    case FieldType::Text: {
        const auto [p, n] = utf8();
        return out.addText(p ? p : "", std::size_t(n));
    }
    case FieldType::Integer:
        if (storage == SQLITE_INTEGER) return out.addInteger(sqlite3_column_int64(st, i));
        return out.addInteger(q.integer(i));
    // An integer or real cell is tried with the direct readers first. When they return nothing,
    // and for a cell stored as text, control falls through to q.decimal().
    case FieldType::Decimal:
        // Natural units, as the stored-decimal reader takes them; its errors and texts through it.
        if (storage == SQLITE_INTEGER)
            if (const auto d = StoredDecimal::fromInteger(sqlite3_column_int64(st, i))) return out.addDecimal(*d);
        if (storage == SQLITE_FLOAT)
            if (const auto d = StoredDecimal::fromReal(sqlite3_column_double(st, i))) return out.addDecimal(*d);
        return out.addDecimal(q.decimal(i));
    case FieldType::Date: {
        // A stored "2024-03-07 09:30:00" gives 2024-03-07 from its first ten characters. The
        // length is tested before p[0] is looked at, so an empty text never has its first
        // character read; it goes to the general conversion, as does one with a leading space.
        const auto [p, n] = utf8();
        // The stored form, or its first ten characters as the general conversion takes them.
        if (n >= 10 && p[0] != ' ')
            if (const auto d = DateText::parseStoredDate(p, 10)) return out.addDate(*d);
        return out.addDate(Value(QString::fromUtf8(p, n)).toDate());
    }
    case FieldType::DateTime: {
        // Three attempts in order: the full stored form, then a text of exactly ten characters
        // taken as a date, so that "2024-03-07" becomes the start of that day, and last the
        // general conversion.
        const auto [p, n] = utf8();
        if (const auto d = DateText::parseStoredDateTime(p, n)) return out.addDateTime(*d);
        if (n == 10)
            if (const auto d = DateText::parseStoredDate(p, n)) return out.addDateTime(d->startOfDay());
        return out.addDateTime(Value(QString::fromUtf8(p, n)).toDateTime());
    }
    }
    out.addNull();
}

// One shared empty field, so that the const field() can return a reference even for an index
// outside the columns.
const Field& noField()
{
    static const Field f;
    return f;
}

}  // namespace

// The state behind a RowSet. `current` is a position in `visible`, while `editRow` and the entries
// of `visible` are indices in `rows`; mixing the two kinds works only as long as nothing is
// filtered or deleted. Code that inserts into or erases from `rows` has to bring both index
// holders up to date.
struct RowSet::Impl {
    explicit Impl(Database& database) : db(&database) {}

    Database* db;
    bool open = false;
    bool readOnly = false;
    QString table;
    QString sql;
    QString select;   // table sets: "SELECT rowid, <columns> FROM table"
    // Runs parallel to `fields`. It is kept after the read so that storedRow(), addRows() and the
    // comparing methods convert cells exactly as the first read did.
    std::vector<ColumnType> types;
    QList<Value> params;
    // Types given by the caller of a query, by lower-case column name. describe() consults them
    // just for columns whose type the statement itself does not declare.
    QHash<QString, ColumnType> declaredTypes;
    std::function<void(Field&)> fieldSetup;
    WriteMode mode = WriteMode::Held;

    std::vector<Field> fields;
    QHash<QString, int> fieldByName;  // lower-case name
    std::vector<Row> rows;
    std::vector<int> visible;  // row indices shown, in order
    int current = -1;          // position in `visible`

    int editRow = -1;  // index in `rows` of the row in edit
    bool appending = false;
    bool editModified = false;
    // The values of the row when its edit began. cancel() puts them back, and post() hands them on
    // as the state the stored row is expected to have. Empty while a new row is being appended.
    PackedRow editBackup;
    // How many setValue() calls are nested through valueChanged handlers at the moment.
    int setDepth = 0;

    QString filter;
    QList<int> filterFields;
    int rangeField = -1;
    QDate rangeFrom, rangeTo;
    // Set at the end of a complete applyUpdates() and cleared by whatever settles or discards it:
    // commitUpdates(), adoptApplied(), cancelUpdates(), close() or a new read.
    bool applied = false;
    // What the last applyUpdates wrote, kept until its commit is known (commitUpdates, or
    // adoptApplied after a commit whose answer was lost): rows inserted or changed, as written
    // (by rowid, the new rowid for an inserted row), and the rowids deleted.
    std::vector<std::pair<qint64, PackedRow>> sent;
    std::vector<qint64> sentDeleted;

    int rowAt(int pos) const { return pos >= 0 && pos < int(visible.size()) ? visible[pos] : -1; }
    int currentIndex() const { return rowAt(current); }
    // Searches from the end, where a row just appended is found at the first step. Gives -1 for a
    // row that is filtered out or deleted, so callers test the result before they signal a
    // position.
    int positionOf(int rowIndex) const
    {
        for (int p = int(visible.size()) - 1; p >= 0; --p)
            if (visible[p] == rowIndex) return p;
        return -1;
    }

    // The date range and the text filter must both hold. Both ends of the range belong to it, and
    // a row without a valid date falls outside. The text has to occur in at least one of
    // `filterFields`, so a filter text with no fields to search hides the row.
    bool matches(const Row& r) const
    {
        if (rangeField >= 0) {
            const QDate d = r.values.value(rangeField).toDate();
            if (!d.isValid() || d < rangeFrom || d > rangeTo) return false;
        }
        if (filter.isEmpty()) return true;
        for (int f : filterFields) {
            const Value v = r.values.value(f);
            if (!v.isNull() && v.toText().contains(filter, Qt::CaseInsensitive)) return true;
        }
        return false;
    }

    // The row in edit stays shown even if it no longer matches, since the edit still needs a
    // position. The current row is followed by its index in `rows`, and the first row takes over
    // when it is gone. A caller that has replaced `rows` must set `current` to -1 beforehand, or a
    // stale index would be followed.
    void rebuildVisible()
    {
        const int keep = currentIndex();
        visible.clear();
        visible.reserve(rows.size());
        for (int i = 0; i < int(rows.size()); ++i)
            if (!rows[i].deleted && (i == editRow || matches(rows[i]))) visible.push_back(i);
        current = keep >= 0 ? positionOf(keep) : -1;
        if (current < 0 && !visible.empty()) current = 0;
    }

    // Removes rows[i] from memory and renumbers the indices that follow it.
    void eraseRow(int i)
    {
        // Only indices above i are shifted here. Where row i is still shown, the caller takes its
        // entry out of `visible` first, and row i must not be the row in edit any more.
        rows.erase(rows.begin() + i);
        for (int& v : visible)
            if (v > i) --v;
        if (editRow > i) --editRow;
    }

    // Rounds a decimal to its column's scale on the way to the database: 2.346 for a scale of 2 is
    // sent as 2.35. roundStored() does the same to the copy in memory, so the two agree after a
    // write.
    Value bound(const Value& v, int f) const
    {
        if (v.isDecimal() && fields[f].type == FieldType::Decimal) return Value(v.toDecimal().rounded(fields[f].scale));
        return v;
    }

    void roundStored(Row& r) const
    {
        for (int f = 0; f < int(fields.size()); ++f)
            if (fields[f].type == FieldType::Decimal)
                if (const Value v = r.values.value(f); v.isDecimal()) {
                    const Value rounded(v.toDecimal().rounded(fields[f].scale));
                    if (!(rounded == v)) r.values.set(f, rounded);
                }
    }

    qint64 insertRow(const Row& r)
    {
        QStringList cols, marks;
        QList<Value> vals;
        for (int f = 0; f < int(fields.size()); ++f) {
            // Null fields are left out of the column list, so the table's own defaults apply to
            // them. With no field filled in there is no list at all, hence the DEFAULT VALUES
            // form.
            if (r.values.isNull(f)) continue;
            cols << quoted(*db, fields[f].name);
            marks << QStringLiteral("?");
            vals << bound(r.values.value(f), f);
        }
        if (cols.isEmpty()) db->exec(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(*db, table)));
        else
            db->exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(quoted(*db, table), cols.join(", "), marks.join(", ")),
                     vals);
        return db->lastInsertRowId();
    }

    // Writes just the columns that differ from `before`, so an unchanged column is not sent again.
    // If `before` is empty, nothing can be compared and the columns are all written. With no
    // difference the method returns without touching the database, and without the check for
    // another program's change.
    void updateRow(const Row& r, const PackedRow& before)
    {
        QStringList sets;
        QList<Value> vals;
        for (int f = 0; f < int(fields.size()); ++f) {
            const Value v = r.values.value(f);
            if (f < before.count() && before.value(f) == v) continue;
            sets << quoted(*db, fields[f].name) + QStringLiteral(" = ?");
            vals << bound(v, f);
        }
        if (sets.isEmpty()) return;
        vals << Value(r.rowid);
        // The check and the write must share one transaction, because the lock taken by
        // storedRow() lasts only until it ends. A caller's open transaction is used as it is and
        // left for the caller to commit.
        std::optional<Transaction> tx;
        if (!db->inTransaction()) tx.emplace(*db);
        requireUnchanged(r.rowid, before);
        db->exec(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(quoted(*db, table), sets.join(", ")), vals);
        if (tx) tx->commit();
    }

    void deleteRow(const Row& r, const PackedRow& before)
    {
        std::optional<Transaction> tx;
        if (!db->inTransaction()) tx.emplace(*db);
        requireUnchanged(r.rowid, before);
        db->exec(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoted(*db, table)), {Value(r.rowid)});
        if (tx) tx->commit();
    }

    // The row as it is stored now, read as the set reads its rows and locked until the
    // transaction ends; nullopt when it is gone.
    std::optional<PackedRow> storedRow(qint64 rowid) const
    {
        // Column 0 of `select` is the rowid, so field c is found at result column c + 1.
        Query q = db->query(select + QStringLiteral(" WHERE rowid = ?") + SqlDialect::lockRows(*db), {Value(rowid)});
        if (!q.next()) return std::nullopt;
        const int n = int(fields.size());
        PackedRow::Builder builder;
        builder.start(n);
        for (int c = 0; c < n; ++c) readCell(q, q.handle(), c + 1, types[size_t(c)], builder);
        return builder.finish();
    }

    // Another program (a second counter) may have written the row since it was read: a write over
    // its change or its deletion is refused, inside the write's transaction.
    void requireUnchanged(qint64 rowid, const PackedRow& before) const
    {
        // A copy with another number of columns, such as an empty one, is no record of the stored
        // row, and the check is skipped.
        if (before.count() != int(fields.size())) return;
        const std::optional<PackedRow> now = storedRow(rowid);
        if (!now) throw ConcurrentChangeError(ConcurrentChangeError::Deleted, ConcurrentChangeError::rowDeletedText());
        for (int f = 0; f < int(fields.size()); ++f)
            if (!sameStored(now->value(f), before.value(f)))
                throw ConcurrentChangeError(ConcurrentChangeError::Changed, ConcurrentChangeError::rowChangedText());
    }

    // Equal as stored: a time of day is kept to the second.
    static bool sameStored(const Value& stored, const Value& held)
    {
        // A null matches nothing but another null. An emptied cell therefore counts as a change by
        // another program.
        if (stored.isNull() || held.isNull()) return stored.isNull() && held.isNull();
        if (held.isDateTime() || stored.isDateTime()) return stored.toText() == held.toText();
        return stored == held;
    }

    // The fields and column types of a statement's result from column `first` on.
    void describe(const Query& q, int first, std::vector<Field>* fields, std::vector<ColumnType>* types) const
    {
        // The label starts as the column's name until the field setup or a screen replaces it. A
        // type declared by the statement wins over one from `declaredTypes`. Fields and types are
        // appended in step, which keeps both lists the same length.
        for (int c = first; c < q.columnCount(); ++c) {
            Field f;
            f.name = q.columnName(c);
            f.label = f.name;
            ColumnType t = q.columnType(c);
            if (!t.declared) t = declaredTypes.value(f.name.toLower(), t);
            f.type = t.type;
            f.width = t.width;
            f.scale = t.type == FieldType::Decimal ? t.scale : 0;
            if (t.type == FieldType::Decimal || t.type == FieldType::Integer) f.alignment = Qt::AlignRight | Qt::AlignVCenter;
            fields->push_back(std::move(f));
            types->push_back(t);
        }
    }

    void requireOpen() const
    {
        if (!open) throw DbError(QStringLiteral("数据集没有打开"));
    }
    void requireWritable() const
    {
        requireOpen();
        if (readOnly) throw DbError(QStringLiteral("这些数据只能查看，不能修改"));
    }
};

RowSet::RowSet(Database& db, QObject* parent) : QObject(parent), d(std::make_unique<Impl>(db)) {}
RowSet::~RowSet() = default;

void RowSet::openTable(const QString& table, const QString& where, const QString& orderBy, const QList<Value>& params,
                       const QStringList& columns)
{
    QStringList list;
    for (const QString& c : columns) list << quoted(*d->db, c);
    if (columns.isEmpty() && d->db->engine() == Database::Engine::Postgres) {
        // There "*" holds the table's rowid column too: name the others.
        const Query q = d->db->query(QStringLiteral("SELECT * FROM %1 WHERE false").arg(quoted(*d->db, table)));
        for (int c = 0; c < q.columnCount(); ++c)
            if (q.columnName(c).compare(QLatin1String("rowid"), Qt::CaseInsensitive) != 0) list << quoted(*d->db, q.columnName(c));
    }
    const QString selected = list.isEmpty() ? QStringLiteral("*") : list.join(QStringLiteral(", "));
    // The rowid is put first on purpose: the readers of a table set take it from column 0. For
    // table t, where "a = ?" and order "b", SQLite gets: SELECT rowid, * FROM "t" WHERE a = ?
    // ORDER BY b. Both clauses go in as written, so values belong in `params`.
    const QString select = QStringLiteral("SELECT rowid, %1 FROM %2").arg(selected, quoted(*d->db, table));
    QString sql = select;
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    if (!orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + orderBy;
    d->table = table;
    d->sql = sql;
    // Kept without condition and order, so that later reads can add their own WHERE and still get
    // the same columns in the same places.
    d->select = select;
    d->params = params;
    d->readOnly = false;
    d->declaredTypes.clear();
    reopen();
}

void RowSet::openQuery(const QString& sql, const QList<Value>& params)
{
    openQuery(sql, params, {});
}

void RowSet::openQuery(const QString& sql, const QList<Value>& params, const QHash<QString, ColumnType>& columnTypes)
{
    holdQuery(sql, params, columnTypes);
    reopen();
}

// Closes the set and just holds the statement. Nothing is run until refresh() or streamRows() asks
// for rows.
void RowSet::setQuery(const QString& sql, const QList<Value>& params, const QHash<QString, ColumnType>& columnTypes)
{
    close();
    holdQuery(sql, params, columnTypes);
}

void RowSet::holdQuery(const QString& sql, const QList<Value>& params, const QHash<QString, ColumnType>& columnTypes)
{
    // An empty table name marks the set as a query's: its columns are then read from 0 rather than
    // 1, and no rowid is kept. Such a set is read-only, which keeps the writing methods away from
    // it.
    d->table.clear();
    d->sql = sql;
    d->params = params;
    d->readOnly = true;
    d->declaredTypes.clear();
    for (auto it = columnTypes.begin(); it != columnTypes.end(); ++it) {
        ColumnType t = it.value();
        // Marked as declared, because readCell() otherwise ignores the type and goes by the
        // storage of the cell.
        t.declared = true;
        d->declaredTypes.insert(it.key().toLower(), t);
    }
}

bool RowSet::hasStatement() const { return !d->sql.isEmpty(); }

void RowSet::setFieldSetup(std::function<void(Field&)> setup) { d->fieldSetup = std::move(setup); }

// Runs the statement again and passes its rows on one by one, without storing them or touching the
// rows held here. Unsaved changes are therefore not in the output. `start` gets the fields before
// the first row, even when no row follows, and `each` ends the reading by returning false.
void RowSet::streamRows(const std::function<void(const std::vector<Field>&)>& start,
                        const std::function<bool(const PackedRow&)>& each) const
{
    if (d->sql.isEmpty()) throw DbError(QStringLiteral("数据集没有打开"));
    Query q = d->db->query(d->sql, d->params);
    const int first = d->table.isEmpty() ? 0 : 1;
    std::vector<Field> fields;
    std::vector<ColumnType> types;
    d->describe(q, first, &fields, &types);
    if (d->fieldSetup)
        for (Field& f : fields) d->fieldSetup(f);
    start(fields);
    const int n = int(fields.size());
    sqlite3_stmt* st = q.handle();
    PackedRow::Builder builder;
    while (q.next()) {
        builder.start(n);
        for (int c = 0; c < n; ++c) readCell(q, st, c + first, types[size_t(c)], builder);
        if (!each(builder.finish())) return;
    }
}

void RowSet::refresh()
{
    read(false);
}

void RowSet::reopen()
{
    // As close() and refresh() one after the other, in one reset: a failure leaves the set closed.
    try {
        read(true);
    } catch (...) {
        close();
        throw;
    }
}

// Replaces the rows with those the statement gives now, dropping unsaved changes. A refresh keeps
// the text filter, the fields' settings and, for a table, the current row; a fresh open starts
// without them. The date range is cleared in both cases.
void RowSet::read(bool fresh)
{
    if (d->sql.isEmpty()) throw DbError(QStringLiteral("数据集没有打开"));
    const bool isTable = !d->table.isEmpty();
    // The current row is remembered by rowid, as its index means nothing among the new rows. 0
    // stands for nothing to return to: no current row, an unsaved one, or a query's row.
    const qint64 keepRowid = [&] {
        const int i = fresh ? -1 : d->currentIndex();
        return i >= 0 ? d->rows[i].rowid : 0;
    }();

    // Read everything first: a failing statement leaves the set as it was.
    Query q = d->db->query(d->sql, d->params);
    const int first = isTable ? 1 : 0;
    std::vector<Field> fields;
    std::vector<ColumnType> types;
    d->describe(q, first, &fields, &types);
    if (d->fieldSetup)
        for (Field& f : fields) d->fieldSetup(f);
    std::vector<Row> rows;
    const int n = int(fields.size());
    sqlite3_stmt* st = q.handle();
    PackedRow::Builder builder;
    while (q.next()) {
        Row r;
        if (isTable) r.rowid = st ? sqlite3_column_int64(st, 0) : q.integer(0);
        builder.start(n);
        for (int c = 0; c < n; ++c) readCell(q, st, c + first, types[c], builder);
        r.values = builder.finish();
        rows.push_back(std::move(r));
    }
    rows.shrink_to_fit();

    Q_EMIT aboutToReset();
    // Keep a screen's settings of fields that survive (labels, formats, callbacks); a new open
    // starts from the statement's fields, with no filter.
    if (fresh) {
        d->filter.clear();
        d->filterFields.clear();
    } else if (d->open && d->fields.size() == fields.size()) {
        // The old fields are taken over only when number, names and order all agree. They then
        // replace the new ones whole, including what the field setup has just done to those.
        bool same = true;
        for (size_t i = 0; i < fields.size(); ++i) same = same && fields[i].name == d->fields[i].name;
        if (same) fields = d->fields;
    }
    d->fields = std::move(fields);
    d->fieldByName.clear();
    // Names are looked up in lower case, so "BM" and "bm" find the same field. If two columns
    // share a name, the later one is found.
    for (int i = 0; i < n; ++i) d->fieldByName.insert(d->fields[i].name.toLower(), i);
    d->rows = std::move(rows);
    d->types = std::move(types);
    d->editRow = -1;
    d->appending = false;
    d->editModified = false;
    d->applied = false;
    d->sent.clear();
    d->sentDeleted.clear();
    d->open = true;
    QList<int> ff;
    for (int f : std::as_const(d->filterFields))
        if (f < n) ff << f;
    d->filterFields = ff;
    d->rangeField = -1;
    // Must come before rebuildVisible(), which would otherwise look up the old position in a
    // `visible` list that still belongs to the replaced rows.
    d->current = -1;
    d->rebuildVisible();
    if (keepRowid && isTable)
        for (int p = 0; p < int(d->visible.size()); ++p)
            if (d->rows[d->visible[p]].rowid == keepRowid) { d->current = p; break; }
    Q_EMIT reset();
    Q_EMIT currentChanged(d->current);
}

// The statement and its parameters stay, so refresh() can open the set again. On a set already
// closed the same clearing runs without signals, which lets reopen() call this after any failure.
void RowSet::close()
{
    const bool wasOpen = d->open;
    if (wasOpen) Q_EMIT aboutToReset();
    d->open = false;
    d->fields.clear();
    d->fieldByName.clear();
    d->rows.clear();
    d->visible.clear();
    d->current = -1;
    d->editRow = -1;
    d->appending = false;
    d->editModified = false;
    d->applied = false;
    d->sent.clear();
    d->sentDeleted.clear();
    d->filter.clear();
    d->filterFields.clear();
    if (wasOpen) {
        Q_EMIT reset();
        Q_EMIT currentChanged(-1);
    }
}

bool RowSet::isOpen() const { return d->open; }
bool RowSet::isReadOnly() const { return d->readOnly; }
QString RowSet::tableName() const { return d->table; }
Database& RowSet::database() const { return *d->db; }
WriteMode RowSet::writeMode() const { return d->mode; }
void RowSet::setWriteMode(WriteMode mode) { d->mode = mode; }

int RowSet::fieldCount() const { return int(d->fields.size()); }
const Field& RowSet::field(int i) const { return i >= 0 && i < fieldCount() ? d->fields[i] : noField(); }
Field& RowSet::field(int i)
{
    Q_ASSERT(i >= 0 && i < fieldCount());
    return d->fields[i];
}
int RowSet::fieldIndex(const QString& name) const { return d->fieldByName.value(name.toLower(), -1); }

QList<int> RowSet::visibleFields() const
{
    QList<int> out;
    for (int i = 0; i < fieldCount(); ++i)
        if (d->fields[i].visible) out << i;
    return out;
}

int RowSet::rowCount() const { return int(d->visible.size()); }

// `row` is a shown position, not an index in `rows`. A position or field out of range gives a null
// value, so callers may pass -1 from fieldIndex() or currentRow().
Value RowSet::value(int row, int field) const
{
    const int i = d->rowAt(row);
    if (i < 0 || field < 0 || field >= fieldCount()) return {};
    return d->rows[i].values.value(field);
}

Value RowSet::value(int row, const QString& name) const { return value(row, fieldIndex(name)); }

QString RowSet::displayText(int row, int field) const
{
    const Field& f = this->field(field);
    const Value v = value(row, field);
    if (f.displayText) return f.displayText(v);
    return DisplayFormat::text(v, f.type, f.displayFormat);
}

// Adds up the shown rows only, so the total follows the filter and the date range.
Decimal RowSet::sum(int field) const
{
    Decimal total;
    if (field < 0 || field >= fieldCount()) return total;
    for (int i : d->visible) total += d->rows[i].values.value(field).toDecimal();
    return total;
}

// The smallest and largest value among the shown rows: 5, 2, 9 gives {2, 9}. With no shown rows or
// an unknown field both are default decimals.
std::pair<Decimal, Decimal> RowSet::range(int field) const
{
    if (field < 0 || field >= fieldCount() || d->visible.empty()) return {};
    Decimal low = d->rows[d->visible.front()].values.value(field).toDecimal(), high = low;
    for (int i : d->visible) {
        const Decimal v = d->rows[i].values.value(field).toDecimal();
        if (v < low) low = v;
        else if (high < v) high = v;
    }
    return {low, high};
}

int RowSet::currentRow() const { return d->current; }

void RowSet::setCurrentRow(int row)
{
    if (!d->open || d->visible.empty()) return;
    row = std::clamp(row, 0, rowCount() - 1);
    if (row == d->current) return;
    // Remembered as an index in `rows`, because cancel() or post() can shift or change the shown
    // positions. If cancel() has already made the target current, the check below ends the move
    // without a second signal. A post() that throws leaves the current row where it was.
    const int target = d->visible[row];
    if (d->editRow >= 0) {
        // Leaving a new row nobody filled in drops it, as a data grid does.
        if (d->appending && !d->editModified) cancel();
        else post();
    }
    const int pos = d->positionOf(target);
    if (pos < 0 || pos == d->current) return;
    d->current = pos;
    Q_EMIT currentChanged(pos);
}

void RowSet::first() { setCurrentRow(0); }
void RowSet::prior() { if (d->current > 0) setCurrentRow(d->current - 1); }
void RowSet::next() { if (d->current >= 0 && d->current + 1 < rowCount()) setCurrentRow(d->current + 1); }
void RowSet::last() { setCurrentRow(rowCount() - 1); }

Value RowSet::fieldValue(const QString& name) const { return value(d->current, fieldIndex(name)); }

bool RowSet::isEditing() const { return d->editRow >= 0; }
bool RowSet::isAppending() const { return d->editRow >= 0 && d->appending; }
bool RowSet::isRowModified() const { return d->editRow >= 0 && d->editModified; }

// Does nothing when an edit is already running or there is no current row. The copy taken here
// serves cancel() as well as the check for changes by another program.
void RowSet::edit()
{
    d->requireWritable();
    if (d->editRow >= 0) return;
    const int i = d->currentIndex();
    if (i < 0) return;
    d->editRow = i;
    d->appending = false;
    d->editModified = false;
    d->editBackup = d->rows[i].values;
    Q_EMIT editStarted();
}

void RowSet::append()
{
    d->requireWritable();
    if (d->editRow >= 0) {
        if (d->appending && !d->editModified) cancel();
        else post();
    }
    if (beforeAppend) beforeAppend(*this);
    // Counted after the earlier edit is settled and beforeAppend has run, since either can change
    // the number of shown rows.
    const int pos = rowCount();
    Row r;
    r.values = PackedRow::nulls(int(d->fields.size()));
    Q_EMIT rowAboutToBeInserted(pos);
    d->rows.push_back(std::move(r));
    // Shown at the end whatever the filter says. `visible` is extended directly, not rebuilt, so
    // the one row announced by the signals is the one that appears.
    d->visible.push_back(int(d->rows.size()) - 1);
    d->editRow = int(d->rows.size()) - 1;
    d->appending = true;
    d->editModified = false;
    d->editBackup = {};
    d->current = pos;
    Q_EMIT rowInserted(pos);
    Q_EMIT currentChanged(pos);
    if (afterAppend) afterAppend(*this);
    Q_EMIT appended();
}

// Converts a value to the form its column keeps, without changing the set. An empty optional means
// refused, with the reason in `error`; an optional holding a null Value means accepted and empty.
// The two must not be confused by callers.
std::optional<Value> RowSet::checkValue(int field, const Value& v, QString* error) const
{
    auto fail = [&](const QString& text) -> std::optional<Value> {
        if (error) *error = text;
        return std::nullopt;
    };
    if (!d->open) return fail(QStringLiteral("数据集没有打开"));
    if (d->readOnly) return fail(QStringLiteral("这些数据只能查看，不能修改"));
    if (field < 0 || field >= fieldCount()) return fail(QStringLiteral("没有这一列"));
    const Field& f = d->fields[field];
    const QString label = f.label.isEmpty() ? f.name : f.label;
    if (f.type == FieldType::Text) {
        QString s = v.toText();
        // Empty text is kept as null, so a cleared text field and one never filled in are the
        // same.
        if (v.isNull() || s.isEmpty()) return Value();
        if (f.width > 0 && characterCount(s) > f.width)
            return fail(QStringLiteral("“%1”最多只能输入%2个字，现在是%3个字").arg(label).arg(f.width).arg(characterCount(s)));
        return Value(s);
    }
    // Typed into a number or date field: the full-width forms of an input method as ASCII.
    const auto converted = Value::convert(v.isText() ? Value(NumberInput::normalized(v.toText())) : v, f.type);
    if (!converted) {
        const QString text = v.toText().trimmed();
        switch (f.type) {
        case FieldType::Decimal:
            return fail(NumberInput::message(label, text));
        case FieldType::Integer:
            return fail(QStringLiteral("“%1”只能输入整数，“%2”不是有效的整数").arg(label, text));
        case FieldType::Date:
            return fail(QStringLiteral("“%1”中的“%2”不是有效的日期，请按“2024-03-07”的格式输入").arg(label, text));
        case FieldType::DateTime:
            return fail(QStringLiteral("“%1”中的“%2”不是有效的日期时间，请按“2024-03-07 09:30:00”的格式输入").arg(label, text));
        case FieldType::Text:
            break;
        }
        return fail(QStringLiteral("“%1”的值无效").arg(label));
    }
    // Beyond what the column keeps exactly (also after rounding to its scale): refused.
    if (f.type == FieldType::Decimal && converted->isDecimal() && !converted->toDecimal().forColumn(f.scale))
        return fail(QStringLiteral("“%1”的数值太大：“%2”").arg(label, v.toText().trimmed()));
    return converted;
}

bool RowSet::setValue(const QString& name, const Value& v, QString* error)
{
    const int f = fieldIndex(name);
    if (f < 0) {
        if (error) *error = QStringLiteral("没有“%1”这一列").arg(name);
        return false;
    }
    return setValue(f, v, error);
}

bool RowSet::setValue(int field, const Value& v, QString* error)
{
    const auto converted = checkValue(field, v, error);
    if (!converted) return false;
    const int i = d->currentIndex();
    if (i < 0) {
        if (error) *error = QStringLiteral("没有当前记录");
        return false;
    }
    // Setting the value already there succeeds without starting an edit or a signal. This also
    // ends most chains of handlers that set each other's fields to a settled result.
    if (d->rows[i].values.value(field) == *converted) return true;
    // The outermost call sees a depth of 0, each call nested in its handlers one more. The
    // seventeenth sees 16 and still runs; the eighteenth sees 17 and is refused, which stops
    // handlers that keep changing each other's values.
    if (d->setDepth > 16) {
        if (error) *error = QStringLiteral("数据变化的处理没有结束（循环设置“%1”）").arg(d->fields[field].label);
        return false;
    }
    if (d->editRow < 0) {
        edit();
        // A handler of editStarted may have moved or closed the set.
        if (d->editRow != i) {
            if (error) *error = QStringLiteral("当前记录不能修改");
            return false;
        }
    }
    d->rows[i].values.set(field, *converted);
    d->editModified = true;
    ++d->setDepth;
    // Counts back down when the method is left, also when a handler throws.
    struct Depth { int& n; ~Depth() { --n; } } depth{d->setDepth};
    // Handlers may set other fields of the row, post, or delete it: nothing here runs after them.
    Q_EMIT valueChanged(d->current, field);
    return true;
}

// Ends the edit. In immediate mode the row is written to the database first; in held mode it is
// only flagged for applyUpdates(). The filter is not applied again, so a row that no longer
// matches stays shown until the next rebuild.
void RowSet::post()
{
    if (d->editRow < 0) return;
    const int i = d->editRow;
    Row& r = d->rows[i];
    if (d->mode == WriteMode::Immediate) {
        // A refused row stays in edit: nothing below runs when the database throws.
        if (d->appending || r.rowid == 0) {
            r.rowid = d->insertRow(r);
        } else if (d->editModified) {
            d->updateRow(r, d->editBackup);
        }
        d->roundStored(r);
        r.inserted = false;
        r.changed = false;
        r.original = {};
    } else if (d->appending) {
        r.inserted = true;
    } else if (d->editModified && !r.inserted) {
        // The copy is taken at the first change only. A row read as A, posted as B and then as C
        // keeps A as its original, which is what the stored row is checked against.
        if (!r.changed) r.original = d->editBackup;
        r.changed = true;
    }
    d->editRow = -1;
    d->appending = false;
    d->editModified = false;
    d->editBackup = {};
    const int pos = d->positionOf(i);
    if (d->mode == WriteMode::Immediate && pos >= 0) Q_EMIT rowChanged(pos);
    Q_EMIT posted(pos);
}

void RowSet::cancel()
{
    if (d->editRow < 0) return;
    const int i = d->editRow;
    const int pos = d->positionOf(i);
    if (d->appending) {
        d->editRow = -1;
        d->appending = false;
        d->editModified = false;
        if (pos >= 0) {
            Q_EMIT rowAboutToBeRemoved(pos);
            // `visible` loses the entry before eraseRow() runs, as that renumbers later entries
            // but does not remove this one.
            d->visible.erase(d->visible.begin() + pos);
        }
        d->eraseRow(i);
        if (d->current >= rowCount()) d->current = rowCount() - 1;
        if (pos >= 0) Q_EMIT rowRemoved(pos);
        Q_EMIT currentChanged(d->current);
        return;
    }
    const bool modified = d->editModified;
    d->rows[i].values = d->editBackup;
    d->editRow = -1;
    d->editModified = false;
    d->editBackup = {};
    if (modified && pos >= 0) Q_EMIT rowChanged(pos);
}

// A new row still being appended is simply cancelled. Otherwise the row leaves the screen at once,
// and the mode decides the rest: immediate mode deletes it in the database, held mode keeps it
// flagged until applyUpdates().
void RowSet::remove()
{
    d->requireWritable();
    const int i = d->currentIndex();
    if (i < 0) return;
    if (d->editRow == i && d->appending) {
        cancel();
        return;
    }
    if (d->mode == WriteMode::Immediate && d->rows[i].rowid != 0)  // may throw: nothing changed
        d->deleteRow(d->rows[i], d->editRow == i ? d->editBackup : d->rows[i].values);
    if (d->editRow == i) {
        d->rows[i].values = d->editBackup;
        d->editRow = -1;
        d->editModified = false;
        d->editBackup = {};
    } else if (d->editRow >= 0) {
        post();
    }
    const int pos = d->positionOf(i);
    Q_EMIT rowAboutToBeRemoved(pos);
    d->visible.erase(d->visible.begin() + pos);
    // A row the last apply inserted is kept as deleted until that commit is known.
    const bool sentInsert = d->applied && d->rows[i].inserted && d->rows[i].pendingRowid != 0;
    if (d->mode == WriteMode::Immediate || (d->rows[i].rowid == 0 && !sentInsert)) {
        d->eraseRow(i);
    } else {
        Row& r = d->rows[i];
        // Back to the values as read, so that a held deletion does not carry the unsaved changes
        // along.
        if (r.changed) r.values = r.original;
        r.deleted = true;
    }
    if (d->current >= rowCount()) d->current = rowCount() - 1;
    Q_EMIT rowRemoved(pos);
    Q_EMIT currentChanged(d->current);
    Q_EMIT removed();
}

// A new row being appended counts even before anything is typed into it.
bool RowSet::hasPendingChanges() const
{
    if (d->editRow >= 0 && (d->editModified || d->appending)) return true;
    for (const Row& r : d->rows)
        if (r.deleted || r.inserted || r.changed) return true;
    return false;
}

// Writes the held changes. Without an open transaction it opens one and calls itself inside it,
// then commits and settles the rows. Within a caller's transaction it only writes, and the caller
// calls commitUpdates() after its own commit. Until then the flags stay, so a rollback loses no
// held change.
void RowSet::applyUpdates()
{
    d->requireWritable();
    post();
    if (!d->db->inTransaction()) {
        // Without the caller's transaction the rows still go in all together or not at all.
        Transaction tx(*d->db);
        applyUpdates();
        tx.commit();
        commitUpdates();
        return;
    }
    d->applied = false;
    d->sent.clear();
    d->sentDeleted.clear();
    // Clears the rowids left by an earlier apply that was never confirmed.
    for (Row& r : d->rows) r.pendingRowid = 0;
    // Deletions go first, so that a new row can take over a unique key that a deleted one held.
    for (const Row& r : d->rows)
        if (r.deleted && r.rowid != 0) d->deleteRow(r, r.changed ? r.original : r.values);
    for (const Row& r : d->rows)
        if (r.changed && !r.deleted && r.rowid != 0) d->updateRow(r, r.original);
    for (Row& r : d->rows)
        if (r.inserted && !r.deleted) r.pendingRowid = d->insertRow(r);
    for (const Row& r : d->rows) {
        if (r.deleted && r.rowid != 0) {
            d->sentDeleted.push_back(r.rowid);
        } else if (!r.deleted && (r.inserted || r.changed)) {
            Row written = r;
            // Rounded on a copy: `sent` must show the row as the database has it, while the held
            // row keeps its own values until the commit is known.
            d->roundStored(written);
            d->sent.emplace_back(r.inserted ? r.pendingRowid : r.rowid, written.values);
        }
    }
    d->applied = true;
}

bool RowSet::hasUnconfirmedUpdates() const { return d->open && d->applied; }

// Tells whether the table really holds what the last applyUpdates() wrote. `where` has to select
// the same rows as the set holds, because an additional stored row makes the answer false just as
// a missing or different one does.
bool RowSet::appliedAreStored(const QString& where, const QList<Value>& params) const
{
    d->requireWritable();
    if (!d->applied) return false;
    // The rows as the last applyUpdates left the table: the held rows as read, what it wrote over them.
    QHash<qint64, PackedRow> expected;
    // With rows 1, 2 and 3 read, 2 deleted, 3 changed and a new row stored as 4, the expected rows
    // are 1 as read and 3 and 4 as written.
    for (const Row& r : d->rows)
        if (r.rowid != 0) expected.insert(r.rowid, r.changed ? r.original : r.values);
    for (qint64 rowid : d->sentDeleted) expected.remove(rowid);
    for (const auto& [rowid, values] : d->sent) expected.insert(rowid, values);
    Query q = d->db->query(d->select + QStringLiteral(" WHERE ") + where + QStringLiteral(" ORDER BY rowid"), params);
    const int n = int(d->fields.size());
    PackedRow::Builder builder;
    int seen = 0;
    while (q.next()) {
        const auto it = expected.constFind(q.integer(0));
        if (it == expected.cend() || it->count() != n) return false;
        builder.start(n);
        for (int c = 0; c < n; ++c) readCell(q, q.handle(), c + 1, d->types[size_t(c)], builder);
        const PackedRow now = builder.finish();
        for (int f = 0; f < n; ++f)
            if (!Impl::sameStored(now.value(f), it->value(f))) return false;
        ++seen;
    }
    // The loop has proved that the rows found were expected; the count proves that no expected row
    // is missing.
    return seen == expected.size();
}

// Settles an apply whose commit is found to have happened, although the rows may have been edited
// since. Each row is compared with what was written, where commitUpdates() would take its present
// state as saved.
void RowSet::adoptApplied()
{
    d->requireWritable();
    if (!d->applied) return;
    post();
    QHash<qint64, PackedRow> sent;
    for (const auto& [rowid, values] : d->sent) sent.insert(rowid, values);
    const QSet<qint64> deleted(d->sentDeleted.begin(), d->sentDeleted.end());
    // Runs backwards, so erasing a row does not shift those still to be visited.
    for (int i = int(d->rows.size()) - 1; i >= 0; --i) {
        Row& r = d->rows[i];
        if (r.rowid != 0 && r.deleted && deleted.contains(r.rowid)) {
            d->eraseRow(i);
            continue;
        }
        const qint64 key = r.inserted ? r.pendingRowid : r.rowid;
        const auto it = sent.constFind(key);
        if (key == 0 || it == sent.cend()) continue;
        // Stored as written; what changed since stays a held change over it.
        r.rowid = key;
        r.inserted = false;
        Row rounded = r;
        d->roundStored(rounded);
        // A row deleted after the apply is stored now and still has to be deleted. Marking it
        // changed makes the next applyUpdates() check it against `original`, which is the row as
        // written.
        r.changed = r.deleted || rounded.values != *it;
        r.original = r.changed ? *it : PackedRow();
    }
    d->applied = false;
    d->sent.clear();
    d->sentDeleted.clear();
}

// To be called once the transaction of applyUpdates() is committed; without a finished apply it
// does nothing. It clears the flags without comparing rows with `sent`, so it belongs straight
// after the commit, before further edits.
void RowSet::commitUpdates()
{
    if (!d->applied) return;
    d->applied = false;
    d->sent.clear();
    d->sentDeleted.clear();
    for (int i = int(d->rows.size()) - 1; i >= 0; --i) {
        Row& r = d->rows[i];
        if (r.deleted) {
            d->eraseRow(i);
            continue;
        }
        if (!r.inserted && !r.changed) continue;
        if (r.inserted) r.rowid = r.pendingRowid;
        r.inserted = false;
        r.changed = false;
        r.original = {};
        const PackedRow before = r.values;
        d->roundStored(r);
        // The screen already shows the row's values, so a signal is needed only where rounding
        // altered one.
        if (r.values != before) {
            const int pos = d->positionOf(i);
            if (pos >= 0) Q_EMIT rowChanged(pos);
        }
    }
}

// Compares the stored rows chosen by `where` with the rows held here, going by their state before
// unsaved changes. Rows without a rowid are left out, while rows held as deleted still count,
// since the table should have them yet.
bool RowSet::storedRowsAre(const QString& where, const QList<Value>& params) const
{
    d->requireWritable();
    QHash<qint64, int> held;  // rowid -> row index
    for (int i = 0; i < int(d->rows.size()); ++i)
        if (d->rows[i].rowid != 0) held.insert(d->rows[i].rowid, i);
    Query q = d->db->query(d->select + QStringLiteral(" WHERE ") + where + QStringLiteral(" ORDER BY rowid"), params);
    const int n = int(d->fields.size());
    PackedRow::Builder builder;
    int seen = 0;
    while (q.next()) {
        const auto it = held.constFind(q.integer(0));
        if (it == held.cend()) return false;
        const Row& r = d->rows[size_t(*it)];
        const PackedRow& before = *it == d->editRow && !d->appending ? d->editBackup : r.changed ? r.original : r.values;
        if (before.count() != n) return false;
        builder.start(n);
        for (int c = 0; c < n; ++c) readCell(q, q.handle(), c + 1, d->types[size_t(c)], builder);
        const PackedRow now = builder.finish();
        for (int f = 0; f < n; ++f)
            if (!Impl::sameStored(now.value(f), before.value(f))) return false;
        ++seen;
    }
    return seen == held.size();
}

// Goes back to the rows as last read or saved, from memory alone. Changed rows get their original,
// deleted ones reappear, and those with no rowid are dropped.
void RowSet::cancelUpdates()
{
    if (!d->open) return;
    Q_EMIT aboutToReset();
    // The open edit is undone first, to the state of the last post; the loop below then undoes the
    // posted changes.
    if (d->editRow >= 0 && !d->appending) d->rows[d->editRow].values = d->editBackup;
    d->editRow = -1;
    d->appending = false;
    d->editModified = false;
    d->editBackup = {};
    const int keep = d->currentIndex();
    const qint64 keepRowid = keep >= 0 ? d->rows[keep].rowid : 0;
    std::vector<Row> rows;
    rows.reserve(d->rows.size());
    for (Row& r : d->rows) {
        if (r.rowid == 0) continue;
        if (r.changed) r.values = r.original;
        r.original = {};
        r.changed = r.inserted = r.deleted = false;
        rows.push_back(std::move(r));
    }
    d->rows = std::move(rows);
    d->applied = false;
    d->sent.clear();
    d->sentDeleted.clear();
    d->current = -1;
    d->rebuildVisible();
    for (int p = 0; keepRowid && p < int(d->visible.size()); ++p)
        if (d->rows[d->visible[p]].rowid == keepRowid) d->current = p;
    Q_EMIT reset();
    Q_EMIT currentChanged(d->current);
}

// Reads further rows of the table and merges them in, leaving held rows and an edit in progress as
// they are. `orderBy` has to give the order of `orderField`, or of the rowid when there is none,
// because the merge relies on it. `read` counts the rows the statement gave, `added` those not
// held before.
RowSet::AddedRows RowSet::addRows(const QString& where, const QList<Value>& params, const QString& orderBy, int limit,
                                  const QString& orderField)
{
    d->requireWritable();
    QString sql = d->select;
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    if (!orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + orderBy;
    if (limit > 0) sql += QStringLiteral(" LIMIT %1").arg(limit);

    QSet<qint64> held;
    for (const Row& r : d->rows)
        if (r.rowid) held.insert(r.rowid);
    std::vector<Row> fresh;
    AddedRows result;
    const int key = fieldIndex(orderField);
    {
        Query q = d->db->query(sql, params);
        sqlite3_stmt* st = q.handle();
        const int n = int(d->fields.size());
        // `select` may contain "*", so a table altered since the open can give another number of
        // columns, and `types` would no longer fit them.
        if (q.columnCount() != n + 1) throw DbError(QStringLiteral("数据集的列已经变化，请重新打开"));
        PackedRow::Builder builder;
        while (q.next()) {
            ++result.read;
            const qint64 rowid = st ? sqlite3_column_int64(st, 0) : q.integer(0);
            // The key is taken before the test for held rows, so `lastKey` is that of the last row
            // read even if it was here already. A caller can go on reading from it.
            if (key >= 0) {
                builder.start(1);
                readCell(q, st, key + 1, d->types[size_t(key)], builder);
                result.lastKey = builder.finish().value(0);
            } else {
                result.lastKey = Value(rowid);
            }
            if (held.contains(rowid)) continue;
            Row r;
            r.rowid = rowid;
            builder.start(n);
            for (int c = 0; c < n; ++c) readCell(q, st, c + 1, d->types[size_t(c)], builder);
            r.values = builder.finish();
            fresh.push_back(std::move(r));
        }
    }
    if (fresh.empty()) return result;

    // Each new row goes before the first stored row that sorts after it; rows not stored yet stay last.
    auto before = [&](const Row& a, const Row& b) {
        // Keys are compared as text without regard to case, so a numeric order field would place
        // 10 before 9.
        if (key < 0) return a.rowid < b.rowid;
        return a.values.value(key).toText().compare(b.values.value(key).toText(), Qt::CaseInsensitive) < 0;
    };
    Q_EMIT aboutToReset();
    const int keep = d->currentIndex();
    // The new index of each old row. With rowids 1 and 4 held and 2 and 5 read, the merged order
    // is 1, 2, 4, 5 and `moved` is {0, 2}.
    std::vector<int> moved(d->rows.size());
    std::vector<Row> merged;
    merged.reserve(d->rows.size() + fresh.size());
    size_t j = 0;
    for (size_t i = 0; i < d->rows.size(); ++i) {
        Row& e = d->rows[i];
        while (j < fresh.size() && (e.rowid == 0 || before(fresh[j], e))) merged.push_back(std::move(fresh[j++]));
        moved[i] = int(merged.size());
        merged.push_back(std::move(e));
    }
    while (j < fresh.size()) merged.push_back(std::move(fresh[j++]));
    // Worked out before the assignment below, while d->rows still has its old length.
    result.added = int(merged.size() - d->rows.size());
    d->rows = std::move(merged);
    // Translated before rebuildVisible(), which uses it to keep the row in edit on screen.
    if (d->editRow >= 0) d->editRow = moved[size_t(d->editRow)];
    d->current = -1;
    d->rebuildVisible();
    if (keep >= 0)
        if (const int pos = d->positionOf(moved[size_t(keep)]); pos >= 0) d->current = pos;
    Q_EMIT reset();
    Q_EMIT currentChanged(d->current);
    return result;
}

// An open edit is settled first, so no half-typed row is filtered. Unknown column names are passed
// over. An empty text lifts the filter, though a date range stays in force.
void RowSet::setFilter(const QString& text, const QStringList& columns)
{
    if (!d->open) return;
    if (d->editRow >= 0) {
        if (d->appending && !d->editModified) cancel();
        else post();
    }
    if (beforeFilter) beforeFilter(*this, text);
    QList<int> ff;
    for (const QString& c : columns)
        if (int f = fieldIndex(c); f >= 0) ff << f;
    Q_EMIT aboutToReset();
    d->filter = text;
    d->filterFields = ff;
    d->rebuildVisible();
    Q_EMIT reset();
    Q_EMIT currentChanged(d->current);
}

QString RowSet::filterText() const { return d->filter; }

// Works beside the text filter and does not replace it. An empty or unknown field name switches
// the range off.
void RowSet::setDateRange(const QString& field, QDate from, QDate to)
{
    if (!d->open) return;
    if (d->editRow >= 0) post();
    Q_EMIT aboutToReset();
    d->rangeField = field.isEmpty() ? -1 : fieldIndex(field);
    d->rangeFrom = from;
    d->rangeTo = to;
    d->rebuildVisible();
    Q_EMIT reset();
    Q_EMIT currentChanged(d->current);
}

// Searches the text as displayed, not as stored, and wraps around once: with five rows and a start
// at 3 the order is 3, 4, 0, 1, 2. The starting row itself is included, so a search for the next
// hit has to start one further on.
int RowSet::findRow(const QString& text, const QList<int>& fields, int from) const
{
    const int n = rowCount();
    if (n == 0 || text.isEmpty()) return -1;
    from = std::clamp(from, 0, n - 1);
    for (int k = 0; k < n; ++k) {
        const int row = (from + k) % n;
        for (int f : fields)
            if (displayText(row, f).contains(text, Qt::CaseInsensitive)) return row;
    }
    return -1;
}
