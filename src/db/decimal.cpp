/*
 * Does the arithmetic on whole counts of 1/10000, with intermediate results in 128 bits so that
 * they cannot wrap before they are tested. Products, quotients and roundings pass through
 * divRound() and, where the result may be too large, checked(). The optional-returning functions
 * hand an overflow back as nullopt, while rounded() and the operators turn it into DecimalOverflow
 * through orThrow().
 */
#include "db/decimal.h"

#include "db/stored_decimal.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {
__extension__ typedef __int128 Wide;

// Quotient rounded half away from zero.
Wide divRound(Wide num, Wide den)
{
    // The sign is set aside because adding half the divisor rounds correctly only on magnitudes:
    // -25 / 10 becomes (25 + 5) / 10 = 3, then -3.
    bool neg = (num < 0) != (den < 0);
    if (num < 0) num = -num;
    if (den < 0) den = -den;
    Wide q = (num + den / 2) / den;
    return neg ? -q : q;
}

Decimal orThrow(std::optional<Decimal> d)
{
    if (!d) throw DecimalOverflow();
    return *d;
}

// The result, or nullopt when it passes ±max().
std::optional<Decimal> checked(Wide units)
{
    // INT64_MIN is refused too, which keeps the range symmetric so that negation cannot overflow.
    if (units > INT64_MAX || units < -INT64_MAX) return std::nullopt;
    return Decimal::fromUnits(std::int64_t(units));
}
}  // namespace



std::optional<Decimal> Decimal::parse(const QString& text)
{
    const QString s = text.trimmed();
    if (s.isEmpty()) return std::nullopt;
    int i = 0;
    bool neg = false;
    if (s[0] == '-' || s[0] == '+') { neg = s[0] == '-'; ++i; }
    Wide whole = 0;
    int wholeDigits = 0;
    // isDigit() also accepts digits of other scripts, such as full-width ones, for which
    // subtracting '0' would give a wrong value.
    for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i) {
        whole = whole * 10 + (s[i].unicode() - '0');
        // Tested at each digit, so a very long number stops here before it could overflow even the
        // wide type.
        if (whole > Wide(INT64_MAX / kUnit)) return std::nullopt;
        ++wholeDigits;
    }
    Wide frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i) {
            int d = s[i].unicode() - '0';
            // The fifth fraction digit alone decides the rounding; later ones are only checked to
            // be digits. "0.12345" keeps 1234 and rounds up to 1235 units.
            if (fracDigits < kScale) { frac = frac * 10 + d; }
            else if (fracDigits == kScale) { roundUp = d >= 5; }
            ++fracDigits;
        }
    }
    if (i != s.size() || (wholeDigits == 0 && fracDigits == 0)) return std::nullopt;
    for (int k = std::min(fracDigits, kScale); k < kScale; ++k) frac *= 10;
    // The carry runs into the whole part by itself: "1.99995" is 10000 + 9999 + 1 = 20000 units,
    // which is 2.
    const Wide units = whole * kUnit + frac + (roundUp ? 1 : 0);
    return checked(neg ? -units : units);
}

Decimal Decimal::of(const char* text)
{
    auto d = parse(QString::fromLatin1(text));
    assert(d);
    return d.value_or(Decimal());
}

Decimal Decimal::fromDouble(double v)
{
    return StoredDecimal::fromReal(v).value_or(Decimal());
}

std::optional<Decimal> Decimal::checkedRounded(int places) const
{
    if (places >= kScale) return *this;
    if (places < 0) places = 0;
    std::int64_t step = 1;
    // For two places the step is 100: 1.2345 is 12345 units, gives 123 steps and comes back as
    // 12300, which is 1.23.
    for (int k = places; k < kScale; ++k) step *= 10;
    return checked(divRound(units_, step) * step);
}

Decimal Decimal::rounded(int places) const { return orThrow(checkedRounded(places)); }

std::int64_t Decimal::roundedWhole() const { return std::int64_t(divRound(units_, kUnit)); }

Decimal Decimal::columnLimit(int scale)
{
    scale = std::clamp(scale, 0, kScale);
    Wide limit = 1;
    for (int k = 0; k < kColumnDigits; ++k) limit *= 10;
    limit -= 1;  // 15 nines at the column's scale
    for (int k = scale; k < kScale; ++k) limit *= 10;
    // Only scale 0 gets here: 15 nines times 10000 pass INT64_MAX, so the limit becomes the
    // largest whole number held, 922337203685477.
    if (limit > INT64_MAX) {
        Wide step = 1;
        for (int k = scale; k < kScale; ++k) step *= 10;
        limit = Wide(INT64_MAX) / step * step;
    }
    return fromUnits(std::int64_t(limit));
}

std::optional<Decimal> Decimal::forColumn(int scale) const
{
    // Rounded before the comparison, because rounding can itself pass the limit: at scale 2,
    // 9999999999999.995 becomes 10000000000000.00 and is refused.
    const auto r = checkedRounded(scale);
    const Decimal limit = columnLimit(scale);
    if (!r || *r > limit || *r < -limit) return std::nullopt;
    return r;
}

QString Decimal::toString(int places) const
{
    const Decimal r = rounded(places);
    std::int64_t u = r.units_;
    const bool neg = u < 0;
    const std::uint64_t a = neg ? std::uint64_t(-(u + 1)) + 1 : std::uint64_t(u);
    QString s = QString::number(a / kUnit);
    if (places > 0) {
        // Padding keeps the leading zeros: 1.05 leaves a remainder of 500, which must read "0500",
        // not "500".
        QString f = QString::number(a % kUnit).rightJustified(kScale, '0');
        s += '.' + f.left(std::min(places, kScale));
        for (int k = kScale; k < places; ++k) s += '0';
    }
    return (neg && r.units_ != 0) ? '-' + s : s;
}

QString Decimal::toShortString() const
{
    QString s = toString(kScale);
    if (s.contains('.')) {
        while (s.endsWith('0')) s.chop(1);
        if (s.endsWith('.')) s.chop(1);
    }
    return s;
}

// The raw product counts 1/100000000, so one kUnit is divided out: 1.5 * 0.25 is 15000 * 2500 /
// 10000 = 3750 units.
Decimal Decimal::operator*(Decimal o) const { return orThrow(checked(divRound(Wide(units_) * o.units_, kUnit))); }

Decimal Decimal::operator/(Decimal o) const
{
    if (o.units_ == 0) return Decimal();
    return orThrow(checked(divRound(Wide(units_) * kUnit, o.units_)));
}
