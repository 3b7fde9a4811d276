#pragma once
// Decimal: exact fixed-point amount with four fraction digits (money, prices, quantities).

#include <QString>
#include <compare>
#include <cstdint>
#include <optional>

class Decimal {
public:
    static constexpr int kScale = 4;
    static constexpr std::int64_t kUnit = 10000;

    constexpr Decimal() = default;
    constexpr Decimal(int whole) : units_(std::int64_t(whole) * kUnit) {}
    static constexpr Decimal fromUnits(std::int64_t units) { Decimal d; d.units_ = units; return d; }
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

    // Rounded half away from zero to `places` fraction digits (0..4).
    Decimal rounded(int places) const;
    // Fixed number of fraction digits, '.' as separator: "12.50".
    QString toString(int places) const;
    // Shortest form: "2", "1.5", "-0.25".
    QString toShortString() const;

    Decimal operator-() const { return fromUnits(-units_); }
    Decimal operator+(Decimal o) const { return fromUnits(units_ + o.units_); }
    Decimal operator-(Decimal o) const { return fromUnits(units_ - o.units_); }
    // Product rounded to four places.
    Decimal operator*(Decimal o) const;
    // Quotient rounded to four places; division by zero gives zero.
    Decimal operator/(Decimal o) const;
    Decimal& operator+=(Decimal o) { units_ += o.units_; return *this; }
    Decimal& operator-=(Decimal o) { units_ -= o.units_; return *this; }

    auto operator<=>(const Decimal&) const = default;

private:
    std::int64_t units_ = 0;
};
