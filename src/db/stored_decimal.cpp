/*
 * Converts between Decimal's units and SQLite's INTEGER and REAL cells. Reading picks fromInteger
 * or fromReal by the cell's type, and bind picks the type by whether the value is whole. Both
 * conversions give nullopt when out of range; the statement reader turns that into a DbError,
 * while the function-argument reader passes it on.
 */
#include "db/stored_decimal.h"

#include "db/database.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sqlcipher/sqlite3.h>

namespace StoredDecimal {

std::optional<Decimal> fromInteger(qint64 whole)
{
    // The limits are divided instead of the value multiplied, so the product below cannot
    // overflow.
    if (whole > Decimal::max().units() / Decimal::kUnit || whole < Decimal::min().units() / Decimal::kUnit)
        return std::nullopt;
    return Decimal::fromUnits(whole * Decimal::kUnit);
}

std::optional<Decimal> fromReal(double v)
{
    if (!std::isfinite(v) || std::fabs(v) >= 1e15) return std::nullopt;
    // A value with at most four fraction digits, the usual case, without formatting: its 15 digits
    // are the nearest four-digit decimal when the double lies within its rounding error of it.
    const double x = v * Decimal::kUnit;
    const long long n = std::llround(x);
    if (std::fabs(v) < 1e11 && std::fabs(x - double(n)) <= std::fabs(x) * 2.5e-16) return Decimal::fromUnits(n);
    // Otherwise its 15 significant digits (d.dddddddddddddde±XX), rounded to four places.
    char text[40];
    std::snprintf(text, sizeof text, "%.14e", v);
    const bool neg = text[0] == '-';
    __extension__ __int128 digits = 0;
    const char* p = text + (neg ? 1 : 0);
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits = digits * 10 + (*p - '0');
    // For 0.00005 the text is 5.00000000000000e-05: digits is 5 * 10^14, shift is -5 - 14 + 4 =
    // -15, and rounding by 10^15 gives 1 unit, 0.0001.
    const int shift = std::atoi(p + 1) - 14 + Decimal::kScale;  // units = digits * 10^shift
    if (shift >= 0) {
        for (int k = 0; k < shift; ++k) digits *= 10;
    } else if (shift < -20) {
        // digits has 15 places, so so small a shift would round to zero anyway; stopping here
        // keeps d within 128 bits.
        digits = 0;
    } else {
        __extension__ __int128 d = 1;
        for (int k = 0; k < -shift; ++k) d *= 10;
        digits = (digits + d / 2) / d;  // half away from zero (on the magnitude)
    }
    // Values just under 1e15 can still exceed 64 bits once scaled to units.
    if (digits > INT64_MAX) return std::nullopt;
    return Decimal::fromUnits(std::int64_t(neg ? -digits : digits));
}

double toReal(Decimal d)
{
    const std::int64_t u = d.units();
    constexpr std::int64_t exact = std::int64_t(1) << 53;
    // Units below 2^53 are exact as a double; beyond that, conversion and division could each
    // round, so the decimal text goes through strtod.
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
        // Text that does not parse reads as zero, as NULL does.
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
    // 12.0000 is bound as the integer 12, and 12.5 as a REAL.
    if (d.units() % Decimal::kUnit == 0) sqlite3_bind_int64(stmt, index, d.units() / Decimal::kUnit);
    else sqlite3_bind_double(stmt, index, toReal(d));
}

}  // namespace StoredDecimal
