/*
 * Holds the money arithmetic of an order, from price level and product to line amounts and order
 * totals. findProduct reads cost and six prices, priceLine picks one of them for a quantity of 1,
 * and computeLine does the rounding and limit checks for a line. totals adds up finished lines,
 * and matches repeats that sum to compare it with given totals. Failures come back as nullopt,
 * with a text where the caller passed an error pointer.
 */
#include "orders/order_pricing.h"

#include "db/database.h"
#include "db/number_input.h"

namespace {
// The index is the price level, so the order must agree with column() and with the prices array.
const char* const kTitles[PriceLevel::kCount] = {"原价", "售价一", "售价二", "售价三", "售价四", "售价五"};

bool withinLimit(Decimal v) { return v <= OrderPricing::kLimit && v >= -OrderPricing::kLimit; }

QString tooLarge() { return QStringLiteral("数值超出允许范围（最大%1）！").arg(OrderPricing::kLimit.toShortString()); }

// The product of two 64-bit unit counts can exceed 64 bits but always fits in 128.
__extension__ typedef __int128 Wide;

// a × b rounded half away from zero to the line places, or nullopt beyond the limit.
std::optional<Decimal> times(Decimal a, Decimal b)
{
    const Wide p = Wide(a.units()) * b.units();  // units² (1e-8)
    const Wide step = Wide(Decimal::kUnit) * 100;  // to 1e-2
    const Wide mag = p < 0 ? -p : p;
    // 0.25 × 0.5 is 2500 × 5000 = 12,500,000; adding half of 1,000,000 and dividing gives 13,
    // which is 1300 units or 0.13. Working on the magnitude makes -0.125 become -0.13.
    const Wide q = (mag + step / 2) / step;
    const Wide units = (p < 0 ? -q : q) * 100;
    // Compared while still wide, because the cast below could cut off a larger value.
    if (units > OrderPricing::kLimit.units() || units < -OrderPricing::kLimit.units()) return std::nullopt;
    return Decimal::fromUnits(std::int64_t(units));
}
}  // namespace

const Decimal OrderPricing::kLimit = Decimal::fromUnits(std::int64_t(1'000'000'000'000) * Decimal::kUnit);

namespace PriceLevel {

std::optional<int> parse(const QString& text)
{
    const QString t = text.trimmed();
    // Exactly one character from 0 to 5 passes, so empty text, "6" and "12" are all refused.
    if (t.size() != 1 || t[0] < QLatin1Char('0') || t[0] > QLatin1Char('5')) return std::nullopt;
    return t[0].unicode() - '0';
}

QString column(int level) { return level == 0 ? QStringLiteral("DJ") : QStringLiteral("SJ%1").arg(level); }

QString title(int level) { return level >= 0 && level < kCount ? QString::fromUtf8(kTitles[level]) : QString(); }

std::optional<QString> fromCustomerPrice(const QString& jg)
{
    for (int i = 0; i < kCount; ++i)
        if (jg == QString::fromUtf8(kTitles[i])) return QString::number(i);
    return std::nullopt;
}

}  // namespace PriceLevel

std::optional<Product> OrderPricing::findProduct(const QString& code) const
{
    // Should a code occur twice, the row with the lowest rowid is used. The column order matters:
    // prices are read by position from index 3.
    Query q = db_.query("SELECT BM, CC, JJ, DJ, SJ1, SJ2, SJ3, SJ4, SJ5 FROM bm_cc WHERE BM = ? ORDER BY rowid LIMIT 1", {code});
    if (!q.next()) return std::nullopt;
    Product p;
    p.code = q.text(0);
    p.name = q.text(1);
    p.cost = q.decimal(2);  // null reads as 0
    for (int i = 0; i < PriceLevel::kCount; ++i) p.prices[size_t(i)] = q.decimal(3 + i);
    return p;
}

std::optional<LineAmounts> OrderPricing::priceLine(const Product& product, const QString& levelText,
                                                   std::optional<Decimal> previousPrice, QString* error)
{
    const auto level = PriceLevel::parse(levelText);
    // An invalid level falls back to the line's previous price; it is an error only when there is
    // none.
    std::optional<Decimal> price = level ? std::optional(product.prices[size_t(*level)]) : previousPrice;
    if (!price) {
        if (error) *error = QStringLiteral("价格等级“%1”无效，只能是0到5！").arg(levelText);
        return std::nullopt;
    }
    return computeLine(*price, Decimal(1), product.cost, error);
}

std::optional<LineAmounts> OrderPricing::computeLine(Decimal price, Decimal quantity, Decimal cost, QString* error)
{
    LineAmounts l;
    l.price = price.rounded(kLinePlaces);
    l.quantity = quantity.rounded(kLinePlaces);
    l.cost = cost.rounded(kLinePlaces);
    const auto amount = times(l.price, l.quantity);
    const auto costAmount = times(l.cost, l.quantity);
    // The factors are tested as well as the products, since a huge price times quantity 0 would
    // pass as amount 0. Both optionals are read only after this test.
    if (!withinLimit(l.price) || !withinLimit(l.quantity) || !withinLimit(l.cost) || !amount || !costAmount) {
        if (error) *error = tooLarge();
        return std::nullopt;
    }
    l.amount = *amount;
    l.costAmount = *costAmount;
    // Taken from the rounded amounts so the three figures agree: 12.50 × 3 = 37.50 less 8.00 × 3 =
    // 24.00 leaves 13.50.
    l.margin = l.amount - l.costAmount;
    return l;
}

OrderTotals OrderPricing::totals(const QList<LineAmounts>& lines)
{
    OrderTotals t;
    for (const LineAmounts& l : lines) {
        t.amountDue += l.amount.rounded(kLinePlaces);
        t.cost += l.costAmount.rounded(kLinePlaces);
        t.quantity += l.quantity.rounded(kLinePlaces);
        t.margin += l.margin.rounded(kLinePlaces);
    }
    // Rounded once after summing: three lines of 0.4 make 1.2 and give 1, where rounding each line
    // would give 0.
    t.quantity = t.quantity.rounded(0);  // the header column has no fraction digits
    // The totals assume full payment, so nothing is outstanding.
    t.received = t.amountDue;
    t.outstanding = Decimal();
    return t;
}

bool OrderPricing::matches(const OrderTotals& t, const QList<LineAmounts>& lines)
{
    const OrderTotals s = totals(lines);
    // Received and outstanding are left out, because totals fills them in as fully paid whatever
    // was really paid.
    return s.amountDue == t.amountDue && s.cost == t.cost && s.quantity == t.quantity && s.margin == t.margin;
}

std::optional<Decimal> OrderPricing::parseAmount(const QString& text, const QString& what, QString* error)
{
    // Blank input counts as 0 and is not an error.
    if (NumberInput::normalized(text).trimmed().isEmpty()) return Decimal();
    const auto d = NumberInput::parse(text, what, error);
    if (!d) return std::nullopt;
    if (!withinLimit(*d)) {
        if (error) *error = tooLarge();
        return std::nullopt;
    }
    return d->rounded(kLinePlaces);
}
