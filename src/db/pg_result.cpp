#include "db/pg_result.h"

#include "db/date_text.h"
#include "db/schema.h"
#include "db/stored_decimal.h"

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
        t.scale = mod >= 4 ? std::min(4, (mod - 4) & 0xffff) : 4;
        break;
    case kFloat4: case kFloat8: t.type = FieldType::Decimal; break;
    case kDate: t.type = FieldType::Date; break;
    case kTimestamp: case kTimestampTz: t.type = FieldType::DateTime; break;
    case kVarchar: case kBpchar:
        t.type = FieldType::Text;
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

PgResult::PgResult(PgConnection& connection, PgConnection::ResultPtr result) : result_(std::move(result))
{
    const PGresult* r = result_.get();
    rows_ = PQntuples(r);
    const int n = PQnfields(r);
    bool fromTables = false;
    for (int c = 0; c < n && !fromTables; ++c) fromTables = PQftable(r, c) != InvalidOid;
    if (fromTables) connection.learnOrigins(r);
    names_.reserve(size_t(n));
    types_.reserve(size_t(n));
    for (int c = 0; c < n; ++c) {
        QString name = QString::fromUtf8(PQfname(r, c));
        const unsigned type = PQftype(r, c);
        ColumnType t = fromServer(type, PQfmod(r, c));
        if (const Oid table = PQftable(r, c); table != InvalidOid) {
            const PgConnection::Origin o = connection.origin(table, PQftablecol(r, c));
            t.declared = true;
            const QString decl = o.table.isEmpty() ? QString() : Schema::declaredType(o.table, o.column);
            if (!decl.isEmpty()) {
                t = ColumnType::fromDeclared(decl);
                // A studio table's column under its own name: spelt as the schema spells it.
                if (name == o.column) name = o.column.toUpper();
            }
        } else {
            t.width = 0;  // computed: as on SQLite, no width of its own
        }
        names_.push_back(name);
        types_.push_back(t);
        serverTypes_.push_back(type);
    }
}

bool PgResult::next()
{
    if (row_ + 1 >= rows_) {
        row_ = rows_;
        return false;
    }
    ++row_;
    return true;
}

qint64 PgResult::rowsChanged() const { return std::atoll(PQcmdTuples(result_.get())); }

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
    return Value(text(i)).toInteger();
}

Decimal PgResult::decimal(int i) const
{
    if (isNull(i)) return Decimal();
    const QString t = text(i);
    if (const auto d = Decimal::parse(t)) return *d;
    const unsigned type = serverTypes_[size_t(i)];
    if (type == kFloat4 || type == kFloat8) {
        if (const auto d = StoredDecimal::fromReal(std::strtod(cell(i), nullptr))) return *d;
        outOfRange(t);
    }
    if (type == kBool) return Decimal(integer(i) != 0 ? 1 : 0);
    if (type == kNumeric) outOfRange(t);
    return Decimal();
}

QDate PgResult::date(int i) const
{
    if (isNull(i)) return {};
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
    if (n == 10)
        if (const auto d = DateText::parseStoredDate(cell(i), 10)) return d->startOfDay();
    return Value(text(i)).toDateTime();
}

Value PgResult::value(int i) const
{
    if (isNull(i)) return Value();
    switch (types_[size_t(i)].type) {
    case FieldType::Text: return Value(text(i));
    case FieldType::Integer: return Value(integer(i));
    case FieldType::Decimal: return Value(decimal(i));
    case FieldType::Date: { const QDate d = date(i); return d.isValid() ? Value(d) : Value(); }
    case FieldType::DateTime: { const QDateTime d = dateTime(i); return d.isValid() ? Value(d) : Value(); }
    }
    return Value();
}
