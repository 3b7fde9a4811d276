#include "db/stored_decimal.h"

#include "db/database.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sqlcipher/sqlite3.h>

namespace StoredDecimal {

std::optional<Decimal> fromInteger(qint64 whole)
{
    if (whole > Decimal::max().units() / Decimal::kUnit || whole < Decimal::min().units() / Decimal::kUnit)
        return std::nullopt;
    return Decimal::fromUnits(whole * Decimal::kUnit);
}

std::optional<Decimal> fromReal(double v)
{
    if (!std::isfinite(v)) return std::nullopt;
    // A value with at most four fraction digits, the usual case, without formatting: its 15 digits
    // are the nearest four-digit decimal when the double lies within its rounding error of it.
    if (std::fabs(v) < 1e11) {
        const long double x = v;
        const long long n = std::llroundl(x * Decimal::kUnit);
        if (std::fabs(x - static_cast<long double>(n) / Decimal::kUnit) <= std::fabs(x) * 2.5e-16L)
            return Decimal::fromUnits(n);
    }
    if (std::fabs(v) >= 1e15) return std::nullopt;
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return Decimal::parse(QString::fromLatin1(text));
}

double toReal(Decimal d)
{
    const std::int64_t u = d.units();
    constexpr std::int64_t exact = std::int64_t(1) << 53;
    if (u < exact && u > -exact) return double(u) / Decimal::kUnit;  // one correctly rounded division
    const QByteArray text = d.toString(Decimal::kScale).toLatin1();
    return std::strtod(text.constData(), nullptr);
}

namespace {
[[noreturn]] void outOfRange(const QString& shown)
{
    throw DbError(QStringLiteral("数据库中的数值 %1 超出了程序能处理的范围").arg(shown));
}
}  // namespace

Decimal read(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(stmt, column);
        if (auto d = fromInteger(v)) return *d;
        outOfRange(QString::number(v));
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(stmt, column);
        if (auto d = fromReal(v)) return *d;
        outOfRange(QString::number(v, 'g', 15));
    }
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return Decimal::parse(QString::fromUtf8(p, sqlite3_column_bytes(stmt, column))).value_or(Decimal());
    }
    default: return Decimal();
    }
}

std::optional<Decimal> read(sqlite3_value* value)
{
    switch (sqlite3_value_numeric_type(value)) {
    case SQLITE_INTEGER: return fromInteger(sqlite3_value_int64(value));
    case SQLITE_FLOAT: return fromReal(sqlite3_value_double(value));
    default: return Decimal();
    }
}

void bind(sqlite3_stmt* stmt, int index, Decimal d)
{
    if (d.units() % Decimal::kUnit == 0) sqlite3_bind_int64(stmt, index, d.units() / Decimal::kUnit);
    else sqlite3_bind_double(stmt, index, toReal(d));
}

}  // namespace StoredDecimal
