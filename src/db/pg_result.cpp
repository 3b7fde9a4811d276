/*
 * Reads query results in libpq's text format, either from one complete result or from a stream
 * fetched row by row. next() goes through the current libpq result, then the pieces in pending_,
 * then the connection, so the rows keep their order even when another statement forced the rest
 * into memory. While open_ is set the connection is still delivering this result. The typed
 * getters read the current row, so next() must have returned true before them, and value() picks
 * its getter by the column types that describe() worked out.
 */
#include "db/pg_result.h"

#include "db/date_text.h"
#include "db/schema.h"
#include "db/stored_decimal.h"

#include <cstdint>
#include <cstdlib>
#include <libpq-fe.h>

namespace {

// Type numbers of the server's built-in types (pg_type.oid, fixed in every release).
enum : unsigned {
    kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26, kFloat4 = 700, kFloat8 = 701,
    kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700,
};

// A column typed by the server: numeric with its scale, varchar with its width.
ColumnType fromServer(unsigned type, int mod)
{
    ColumnType t;
    switch (type) {
    case kBool: case kInt2: case kInt4: case kInt8: case kOid: t.type = FieldType::Integer; break;
    case kNumeric:
        t.type = FieldType::Decimal;
        // The server sends precision * 65536 + scale + 4: numeric(12,2) arrives as 786438, and
        // without the 4 the low 16 bits are 2. A larger scale is cut to 4, which also stands for
        // numeric without a modifier.
        t.scale = mod >= 4 ? std::min(4, (mod - 4) & 0xffff) : 4;
        break;
    case kFloat4: case kFloat8: t.type = FieldType::Decimal; break;
    case kDate: t.type = FieldType::Date; break;
    case kTimestamp: case kTimestampTz: t.type = FieldType::DateTime; break;
    case kVarchar: case kBpchar:
        t.type = FieldType::Text;
        // varchar(20) arrives as 24; without a declared width the modifier is -1 and the width
        // becomes 0.
        t.width = mod >= 4 ? mod - 4 : 0;
        break;
    default: t.type = FieldType::Text; break;
    }
    return t;
}

[[noreturn]] void outOfRange(const QString& shown)
{
    throw DbError(QStringLiteral("数据库中的数值 %1 超出了程序能处理的范围").arg(shown));
}

}  // namespace

PgResult::PgResult(PgConnection& connection) : connection_(&connection), result_(nullptr, PQclear) {}

PgResult::PgResult(PgConnection& connection, PgConnection::ResultPtr result) : PgResult(connection)
{
    // Comes before describe(), which looks up the origin of each table column.
    if (!connection.knowsOrigins(result.get())) connection.learnOrigins(result.get());
    describe(result.get());
    result_ = std::move(result);
}

std::unique_ptr<PgResult> PgResult::stream(PgConnection& connection, const QString& sql, const QList<Value>& params)
{
    try {
        return streamOnce(connection, sql, params);
    } catch (const DbError& e) {
        // One retry only, and only when the kept statement could be dropped; an error from the
        // second attempt goes to the caller. By now the first attempt's PgResult is destroyed and
        // the connection free.
        if (e.sqlState() != QLatin1String("0A000") || !connection.dropStale(sql)) throw;
        return streamOnce(connection, sql, params);
    }
}

std::unique_ptr<PgResult> PgResult::streamOnce(PgConnection& connection, const QString& sql, const QList<Value>& params)
{
    connection.send(sql, params);
    std::unique_ptr<PgResult> r(new PgResult(connection));
    // Set before the first fetch, so that the destructor drains the connection if a later step
    // throws.
    r->open_ = true;
    connection.setStreaming(r.get());
    PgConnection::ResultPtr first = r->fetch();
    if (!first) throw DbError(QStringLiteral("数据库服务器没有返回结果"));
    if (!connection.knowsOrigins(first.get())) {
        // A table not seen yet: the catalog is asked once the connection is free again.
        r->readRest();
        connection.learnOrigins(first.get());
    }
    r->describe(first.get(), sql);
    r->result_ = std::move(first);
    return r;
}

PgResult::~PgResult()
{
    if (!open_) return;
    // The rows nobody read still arrive; the connection is free after the last.
    while (connection_->nextPiece()) {}
    finish();
}

void PgResult::finish()
{
    open_ = false;
    // The comparison keeps this result from unregistering another one that has taken its place.
    if (connection_->streaming() == this) connection_->setStreaming(nullptr);
}

PgConnection::ResultPtr PgResult::fetch()
{
    PgConnection::ResultPtr r = connection_->nextPiece();
    if (!r) {
        finish();
        return r;
    }
    switch (PQresultStatus(r.get())) {
    case PGRES_SINGLE_TUPLE: return r;
    case PGRES_TUPLES_OK:
    case PGRES_COMMAND_OK:
    case PGRES_EMPTY_QUERY:
        // This last piece ends the stream. It still carries the column descriptions, so a query
        // without rows has names and types. libpq must be read to its null result before the
        // connection is free.
        while (connection_->nextPiece()) {}
        finish();
        return r;
    default:
        while (connection_->nextPiece()) {}
        finish();
        // Raised only after draining and finish(), so the connection can take a statement when the
        // caller handles the error.
        connection_->raise(r.get());
    }
}

void PgResult::readRest()
{
    while (open_) {
        try {
            if (PgConnection::ResultPtr r = fetch()) pending_.push_back(std::move(r));
        } catch (const DbError& e) {
            // Kept and not thrown, since another statement may have caused this reading; next()
            // throws it after the stored rows. The loop ends because fetch() has cleared open_
            // before raising.
            error_ = e;
        }
    }
}

namespace {

// The server folds an unquoted alias to lower case ("AS TJE" names "tje"); SQLite keeps it as written.
QString writtenAlias(const QString& sql, const QString& name)
{
    // A name with upper case letters was not folded by the server or already has the schema's
    // spelling, so it is left alone.
    if (sql.isEmpty() || name.isEmpty() || name != name.toLower()) return name;
    auto word = [](QChar c) { return c.isLetterOrNumber() || c == '_'; };
    for (qsizetype at = sql.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;
         at = sql.indexOf(name, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + name.size();
        if (end < sql.size() && word(sql[end])) continue;
        qsizetype k = at;
        if (k == 0 || !sql[k - 1].isSpace()) continue;
        while (k > 0 && sql[k - 1].isSpace()) --k;
        // For "SELECT sum(je) AS TJE" and the name tje, the hit is TJE, the blanks before it lead
        // back to AS, and TJE is returned. The test of the character before AS keeps a word that
        // merely ends in "as" from counting.
        if (k >= 2 && sql.mid(k - 2, 2).compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0 && (k == 2 || !word(sql[k - 3])))
            return sql.mid(at, name.size());
    }
    return name;
}

}  // namespace

void PgResult::describe(const pg_result* r, const QString& sql)
{
    const int n = PQnfields(r);
    names_.reserve(size_t(n));
    types_.reserve(size_t(n));
    for (int c = 0; c < n; ++c) {
        QString name = QString::fromUtf8(PQfname(r, c));
        const unsigned type = PQftype(r, c);
        ColumnType t = fromServer(type, PQfmod(r, c));
        if (const Oid table = PQftable(r, c); table != InvalidOid) {
            const PgConnection::Origin o = connection_->origin(table, PQftablecol(r, c));
            t.declared = true;
            // A column known to the schema takes its declared type; any other table column keeps
            // the type read from the server.
            const QString decl = o.table.isEmpty() ? QString() : Schema::declaredType(o.table, o.column);
            if (!decl.isEmpty()) {
                t = ColumnType::fromDeclared(decl);
                // A studio table's column under its own name: spelt as the schema spells it.
                if (name == o.column) name = o.column.toUpper();
            }
            name = writtenAlias(sql, name);  // the schema's spelling is upper case and stays
        } else {
            t.width = 0;  // computed: as on SQLite, no width of its own
            name = writtenAlias(sql, name);
        }
        names_.push_back(name);
        types_.push_back(t);
        serverTypes_.push_back(type);
    }
}

bool PgResult::next()
{
    ++row_;
    // A loop, because a piece may have no rows: a stream's closing piece has none, so the search
    // goes on to the next source or the end.
    while (!result_ || row_ >= PQntuples(result_.get())) {
        if (!pending_.empty()) {
            result_ = std::move(pending_.front());
            pending_.pop_front();
        } else if (open_) {
            PgConnection::ResultPtr r = fetch();
            if (!r) return false;
            result_ = std::move(r);
        } else {
            if (error_) {
                // Copied and cleared before the throw, so the error is thrown once and a further
                // call returns false.
                const DbError e = *error_;
                error_.reset();
                throw e;
            }
            // Puts row_ back to the row count, so repeated calls after the end keep returning
            // false.
            row_ = result_ ? PQntuples(result_.get()) : 0;
            return false;
        }
        row_ = 0;
    }
    return true;
}

// libpq gives an empty text for commands that count no rows, which atoll turns into 0.
qint64 PgResult::rowsChanged() const { return std::atoll(PQcmdTuples(result_.get())); }

// libpq returns an empty text for a null cell as well, so the getters below have to ask this
// first.
bool PgResult::isNull(int i) const { return PQgetisnull(result_.get(), row_, i); }
const char* PgResult::cell(int i) const { return PQgetvalue(result_.get(), row_, i); }
int PgResult::cellLength(int i) const { return PQgetlength(result_.get(), row_, i); }
QString PgResult::text(int i) const
{
    if (isNull(i)) return {};
    return QString::fromUtf8(cell(i), cellLength(i));
}

qint64 PgResult::integer(int i) const
{
    if (isNull(i)) return 0;
    const char* p = cell(i);
    if (serverTypes_[size_t(i)] == kBool) return p[0] == 't' ? 1 : 0;
    bool ok = false;
    const qint64 v = QByteArray::fromRawData(p, cellLength(i)).toLongLong(&ok);
    if (ok) return v;
    // Text that is no plain whole number, such as 12.50, is left to Value's own conversion.
    return Value(text(i)).toInteger();
}

namespace {

// The server's plain numeric text ("-1234.5600"), rounded to four places half away from zero,
// without a QString; nullopt for any other form (exponents, NaN, too many digits).
std::optional<Decimal> plainNumeric(const char* p, int n)
{
    int k = 0;
    const bool negative = n > 0 && p[0] == '-';
    if (negative) ++k;
    std::int64_t whole = 0;
    int digits = 0;
    for (; k < n && p[k] >= '0' && p[k] <= '9'; ++k) {
        // With four places, 14 whole digits stay below 10^18 units, well inside the int64 range,
        // so the sum below cannot overflow.
        if (++digits > 14) return std::nullopt;  // longer: the general parser checks the range
        whole = whole * 10 + (p[k] - '0');
    }
    std::int64_t frac = 0;
    int places = 0;
    bool roundUp = false;
    if (k < n && p[k] == '.') {
        for (++k; k < n && p[k] >= '0' && p[k] <= '9'; ++k, ++places) {
            // The fifth place alone decides the rounding and later ones are ignored: 0.12345
            // becomes 0.1235 and 0.12344 stays 0.1234.
            if (places < Decimal::kScale) frac = frac * 10 + (p[k] - '0');
            else if (places == Decimal::kScale) roundUp = p[k] >= '5';
        }
    }
    if (k != n || (digits == 0 && places == 0)) return std::nullopt;
    // Fills up the missing places: 1.5 has frac 5 after one place and needs 5000.
    for (int f = std::min(places, int(Decimal::kScale)); f < Decimal::kScale; ++f) frac *= 10;
    // A carry passes into the whole part by itself: 0.99995 gives 9999 + 1 = 10000 units, which is
    // 1. The sign is applied afterwards, so halves move away from zero on both sides.
    const std::int64_t units = whole * Decimal::kUnit + frac + (roundUp ? 1 : 0);
    return Decimal::fromUnits(negative ? -units : units);
}

}  // namespace

Decimal PgResult::decimal(int i) const
{
    if (isNull(i)) return Decimal();
    // The quick parser takes the usual form without building a QString; the steps below are for
    // what it turns down.
    if (const auto d = plainNumeric(cell(i), cellLength(i))) return *d;
    const QString t = text(i);
    if (const auto d = Decimal::parse(t)) return *d;
    const unsigned type = serverTypes_[size_t(i)];
    if (type == kFloat4 || type == kFloat8) {
        if (const auto d = StoredDecimal::fromReal(std::strtod(cell(i), nullptr))) return *d;
        outOfRange(t);
    }
    if (type == kBool) return Decimal(integer(i) != 0 ? 1 : 0);
    // A numeric that neither parser accepts raises an error, where returning 0 would pass for a
    // stored value. Other types that hold no number do give 0.
    if (type == kNumeric) outOfRange(t);
    return Decimal();
}

QDate PgResult::date(int i) const
{
    if (isNull(i)) return {};
    // Only the first ten characters are parsed, so a timestamp cell gives its date.
    if (cellLength(i) >= 10)
        if (const auto d = DateText::parseStoredDate(cell(i), 10)) return *d;
    return Value(text(i)).toDate();
}

QDateTime PgResult::dateTime(int i) const
{
    if (isNull(i)) return {};
    // "2024-03-07 09:15:00[.123456][+08]": whole seconds, as the program keeps them.
    const int n = cellLength(i);
    if (n >= 19)
        if (const auto d = DateText::parseStoredDateTime(cell(i), 19)) return *d;
    // A cell with a date alone gives the start of that day.
    if (n == 10)
        if (const auto d = DateText::parseStoredDate(cell(i), 10)) return d->startOfDay();
    return Value(text(i)).toDateTime();
}

Value PgResult::value(int i) const
{
    if (isNull(i)) return Value();
    // Goes by the described type, which may differ from the server's: a text column the schema
    // declares as a date is parsed as one.
    switch (types_[size_t(i)].type) {
    case FieldType::Text: return Value(text(i));
    case FieldType::Integer: return Value(integer(i));
    case FieldType::Decimal: return Value(decimal(i));
    // A cell that does not parse as a date becomes null, so no invalid QDate gets into a Value.
    case FieldType::Date: { const QDate d = date(i); return d.isValid() ? Value(d) : Value(); }
    case FieldType::DateTime: { const QDateTime d = dateTime(i); return d.isValid() ? Value(d) : Value(); }
    }
    return Value();
}
