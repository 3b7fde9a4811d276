#pragma once
// OrderPricing: price levels, the product lookup of an order line, line amounts, order totals and
// the outstanding amount. Computed exactly with four fraction digits; every line and header value
// is rounded half away from zero to the two digits it is stored with (the total quantity to none).

#include "db/decimal.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>

class Database;

namespace PriceLevel {
inline constexpr int kCount = 6;
// "0" … "5" (blanks around allowed) → 0 … 5; any other text → nullopt.
std::optional<int> parse(const QString& text);
// The bm_cc column of a level: "DJ", "SJ1" … "SJ5".
QString column(int level);
// Its title: "原价", "售价一" … "售价五".
QString title(int level);
// A customer's JG ("原价", "售价一" …) → the level text "0" … "5"; any other text → nullopt.
std::optional<QString> fromCustomerPrice(const QString& jg);
}  // namespace PriceLevel

// The values of one order line that take part in computing (missing values count as 0).
struct LineAmounts {
    Decimal cost;        // JJ
    Decimal price;       // DJ
    Decimal quantity;    // SL
    Decimal amount;      // JE
    Decimal costAmount;  // CBE
    Decimal margin;      // ML
};

// The header values maintained from the lines.
struct OrderTotals {
    Decimal amountDue;    // ZJE
    Decimal received;     // SS
    Decimal outstanding;  // WF
    Decimal cost;         // ZCB
    Decimal quantity;     // SL
    Decimal margin;       // ML
};

struct Product {
    QString code;  // BM
    QString name;  // CC
    Decimal cost;  // JJ
    std::array<Decimal, PriceLevel::kCount> prices;  // DJ, SJ1 … SJ5
};

class OrderPricing {
public:
    static constexpr int kLinePlaces = 2;
    // Largest magnitude of any price, quantity or amount; beyond it the computation is refused.
    static const Decimal kLimit;

    explicit OrderPricing(Database& db) : db_(db) {}

    // The first bm_cc row with that code (empty prices and cost read as 0); nullopt when there is none.
    std::optional<Product> findProduct(const QString& code) const;

    // A line set to `product` at the level text: name and cost from the product, unit price from
    // the level's column (the line's previous price when the level is not "0"-"5"), quantity 1.
    // Fails (nullopt, *error set) when the level is invalid and the line had no price yet.
    static std::optional<LineAmounts> priceLine(const Product& product, const QString& levelText,
                                                std::optional<Decimal> previousPrice, QString* error = nullptr);

    // JE = DJ × SL, CBE = JJ × SL, ML = JE − CBE, from inputs rounded to two places; nullopt
    // (and *error) when a value is beyond kLimit.
    static std::optional<LineAmounts> computeLine(Decimal price, Decimal quantity, Decimal cost, QString* error = nullptr);

    // Sums of the lines; the amount received is reset to the amount due, outstanding 0.
    static OrderTotals totals(const QList<LineAmounts>& lines);
    // The sums of `lines` agree with the derived header values of `t` (amount due, cost, quantity, margin).
    static bool matches(const OrderTotals& t, const QList<LineAmounts>& lines);

    // WF = ZJE − SS.
    static Decimal outstanding(Decimal amountDue, Decimal received) { return amountDue - received; }

    // Text typed for an amount or quantity: a number within kLimit, rounded to two places;
    // nullopt and *error (naming `what`) otherwise. An empty text is 0.
    static std::optional<Decimal> parseAmount(const QString& text, const QString& what, QString* error = nullptr);

private:
    Database& db_;
};
