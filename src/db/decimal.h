#pragma once
// Decimal: exact fixed-point amount with four fraction digits (money, prices, quantities).

#include <QString>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>

// An operation whose result a Decimal cannot hold; what() is a Chinese text for the user.
class DecimalOverflow : public std::overflow_error {
public:
    DecimalOverflow() : std::overflow_error("数值超出了可以计算的范围") {}
};

// Every operation is checked: a result beyond ±max() throws DecimalOverflow instead of wrapping.
class Decimal {
public:
    static constexpr int kScale = 4;
    static constexpr std::int64_t kUnit = 10000;

    constexpr Decimal() = default;
    constexpr Decimal(int whole) : units_(std::int64_t(whole) * kUnit) {}
    // Units of 1/10000; INT64_MIN has no negative and counts as -max().
    static constexpr Decimal fromUnits(std::int64_t units) { Decimal d; d.units_ = units == INT64_MIN ? -INT64_MAX : units; return d; }
    // The largest and smallest values held (±922337203685477.5807).
    static constexpr Decimal max() { return fromUnits(INT64_MAX); }
    static constexpr Decimal min() { return fromUnits(-INT64_MAX); }

    // Parses "12", "-3.5", "0.125", "+7."; blanks around are allowed, nothing else.
    // More than four fraction digits are rounded half away from zero.
    static std::optional<Decimal> parse(const QString& text);
    // For trusted constants in code and tests; asserts on bad text.
    static Decimal of(const char* text);
    // A double as its 15 significant digits rounded to four places (values coming from outside
    // only); zero for what a Decimal cannot hold.
    static Decimal fromDouble(double v);

    std::int64_t units() const { return units_; }
    double toDouble() const { return double(units_) / kUnit; }
    bool isZero() const { return units_ == 0; }

    // Rounded half away from zero to `places` fraction digits (0..4); throws DecimalOverflow
    // when rounding up passes max().
    Decimal rounded(int places) const;
    std::optional<Decimal> checkedRounded(int places) const;
    // Nearest whole number, half away from zero (never overflows).
    std::int64_t roundedWhole() const;

    // Digits a decimal column keeps exactly: a REAL holds 15 significant digits.
    static constexpr int kColumnDigits = 15;
    // The largest magnitude a column with `scale` fraction digits stores exactly: 15 digits in all
    // (99999999999.9999 at scale 4, 9999999999999.99 at scale 2), at most max() rounded down.
    static Decimal columnLimit(int scale);
    // Rounded to the column's scale and within its limit, or nullopt.
    std::optional<Decimal> forColumn(int scale) const;
    // Fixed number of fraction digits, '.' as separator: "12.50".
    QString toString(int places) const;
    // Shortest form: "2", "1.5", "-0.25".
    QString toShortString() const;

    Decimal operator-() const { return fromUnits(-units_); }  // max() and min() are symmetric
    Decimal operator+(Decimal o) const
    {
        std::int64_t r;
        if (__builtin_add_overflow(units_, o.units_, &r) || r == INT64_MIN) throw DecimalOverflow();
        return fromUnits(r);
    }
    Decimal operator-(Decimal o) const
    {
        std::int64_t r;
        if (__builtin_sub_overflow(units_, o.units_, &r) || r == INT64_MIN) throw DecimalOverflow();
        return fromUnits(r);
    }
    // Product rounded to four places.
    Decimal operator*(Decimal o) const;
    // Quotient rounded to four places; division by zero gives zero.
    Decimal operator/(Decimal o) const;
    Decimal& operator+=(Decimal o) { return *this = *this + o; }
    Decimal& operator-=(Decimal o) { return *this = *this - o; }

    auto operator<=>(const Decimal&) const = default;

private:
    std::int64_t units_ = 0;
};
