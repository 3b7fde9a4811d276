/*
 * Checks how an order line gets its price and how lines add up to an order's totals. A product
 * found in a temporary database is handed to static calculations that need no database: a price
 * level selects the unit price, price, quantity and cost give the line's amounts, and those are
 * summed into the totals. Amounts are rounded to two places, halves away from zero, and a refused
 * value comes back as an empty optional, with the reason in an error text if the caller passes
 * one. The later tests cover typed amounts and the mapping between levels, columns and titles.
 */
#include "orders/order_pricing.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>

namespace {

// Formats to two places, which could hide further digits in a value; the line tests therefore also
// compare the amount with its own rounded(2).
std::string s2(Decimal d) { return d.toString(2).toStdString(); }

class OrderPricingTest : public ::testing::Test {
protected:
    // The index on BM is replaced by one that is not unique before any product is inserted; with
    // the unique index in place the third insert, a6 after A6, could be refused.
    void SetUp() override
    {
        // An older file whose products hold a duplicate code (no unique index on bm_cc.BM).
        p.db().execScript("DROP INDEX bm_cc_bm; CREATE INDEX bm_cc_bm ON bm_cc(BM);");
        const QString add = "INSERT INTO bm_cc (BM, CC, JJ, DJ, SJ1, SJ2, SJ3, SJ4, SJ5) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
        // The reference product: cost 1.20, list price 10, then levels 1 to 5. Level 5 is given
        // three decimals on purpose, to show where rounding happens.
        p.db().exec(add, {"A6", QStringLiteral("6寸相片"), Decimal::of("1.20"), Decimal(10), Decimal(9), Decimal::of("8.50"),
                          Decimal(8), Decimal(7), Decimal::of("12.345")});
        // Value() stores NULL, so this product has a list price of 80 but neither a cost nor any
        // of the prices for levels 1 to 5.
        p.db().exec(add, {"B1", QStringLiteral("水晶相框"), Value(), Decimal(80), Value(), Value(), Value(), Value(), Value()});
        // The duplicate goes in last and differs in name and in every price, so a lookup that
        // lands on it is noticed at once.
        p.db().exec(add, {"a6", QStringLiteral("重复编码"), Decimal(0), Decimal(1), Decimal(1), Decimal(1), Decimal(1), Decimal(1), Decimal(1)});
    }
    TempProgramDir p;
    // Built from p.db(), so it must stay declared after `p`: members are initialised in the order
    // of their declaration.
    OrderPricing pricing{p.db()};
};

TEST_F(OrderPricingTest, ProductLookupAtEachLevel)
{
    const auto a6 = pricing.findProduct("A6");
    ASSERT_TRUE(a6);
    EXPECT_EQ(a6->name, QStringLiteral("6寸相片"));
    // The margin is the price less the cost of 1.20 for one piece. Level 0 gives 10.00 - 1.20 =
    // 8.80; level 5 is rounded first, so 12.35 - 1.20 = 11.15.
    struct { const char* level; const char* price; const char* margin; } cases[] = {
        {"0", "10.00", "8.80"}, {"1", "9.00", "7.80"}, {"2", "8.50", "7.30"},
        {"3", "8.00", "6.80"}, {"4", "7.00", "5.80"},
        {"5", "12.35", "11.15"},  // 12.345 rounded half away from zero to the line's two places
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // The last argument is the price the line had before. There is none here, and the line
        // comes back with quantity 1.
        const auto line = OrderPricing::priceLine(*a6, c.level, std::nullopt);
        ASSERT_TRUE(line);
        EXPECT_EQ(s2(line->price), c.price);
        EXPECT_EQ(s2(line->quantity), "1.00");
        EXPECT_EQ(s2(line->amount), c.price);
        EXPECT_EQ(s2(line->cost), "1.20");
        EXPECT_EQ(s2(line->costAmount), "1.20");
        EXPECT_EQ(s2(line->margin), c.margin);
    }
}

TEST_F(OrderPricingTest, EmptyPricesAndCostCountAsZero)
{
    const auto b1 = pricing.findProduct("b1");  // codes match without letter case
    ASSERT_TRUE(b1);
    // Level 3 is valid but its price is empty, so the result is 0.00. The previous price of 55 is
    // not used to fill the gap; it serves for invalid levels.
    const auto line = OrderPricing::priceLine(*b1, "3", Decimal(55));
    ASSERT_TRUE(line);
    EXPECT_EQ(s2(line->price), "0.00");
    EXPECT_EQ(s2(line->amount), "0.00");
    EXPECT_EQ(s2(line->margin), "0.00");
    EXPECT_EQ(s2(OrderPricing::priceLine(*b1, "0", std::nullopt)->margin), "80.00");
}

TEST_F(OrderPricingTest, FirstRowOfADuplicateCodeAndUnknownCodes)
{
    // The text a6 equals the duplicate's code exactly, yet the row inserted first wins: an exact
    // match in case gets no preference.
    EXPECT_EQ(pricing.findProduct("a6")->name, QStringLiteral("6寸相片"));
    EXPECT_FALSE(pricing.findProduct("ZZ"));
    EXPECT_FALSE(pricing.findProduct(""));
    // The quote is part of the code being looked for and not of the SQL statement, so the text
    // simply matches no product.
    EXPECT_FALSE(pricing.findProduct("A6' OR '1'='1"));
}

TEST_F(OrderPricingTest, InvalidLevelKeepsThePreviousPriceOrFails)
{
    const auto a6 = *pricing.findProduct("A6");
    // The texts 1.0 and 05 would be valid as numbers and are still refused: a level has to be
    // written as a single digit from 0 to 5.
    for (const char* level : {"7", "", "-1", "1.0", "售价一", "05"}) {
        SCOPED_TRACE(level);
        QString error;
        EXPECT_FALSE(OrderPricing::priceLine(a6, QString::fromUtf8(level), std::nullopt, &error));
        EXPECT_EQ(error, QStringLiteral("价格等级“%1”无效，只能是0到5！").arg(QString::fromUtf8(level)));
        // With a previous price the same bad level is no failure: the line keeps 20.00, and the
        // margin is worked out afresh as 20.00 - 1.20 = 18.80.
        const auto kept = OrderPricing::priceLine(a6, QString::fromUtf8(level), Decimal(20));
        ASSERT_TRUE(kept);
        EXPECT_EQ(s2(kept->price), "20.00");
        EXPECT_EQ(s2(kept->margin), "18.80");
    }
}

TEST(OrderLineComputation, AmountsFollowPriceQuantityAndCost)
{
    // Price and quantity are rounded to two places before multiplying, and the products are
    // rounded again. In the last row 2.345 becomes 2.35, so the cost is 2.35 × 1.1 = 2.585, stored
    // as 2.59; the unrounded quantity would have given 2.58. The margin is amount less cost amount
    // and may be negative.
    struct { const char* price; const char* qty; const char* cost; const char* amount; const char* costAmount; const char* margin; } cases[] = {
        {"10", "3", "1.2", "30.00", "3.60", "26.40"},             // quantity 1 → 3 triples
        {"12.35", "1.5", "0.33", "18.53", "0.50", "18.03"},       // 18.525 and 0.495 half away from zero
        {"8.5", "0", "1", "0.00", "0.00", "0.00"},
        {"8.5", "-2", "1", "-17.00", "-2.00", "-15.00"},          // a returned item
        {"0.005", "1", "0", "0.01", "0.00", "0.01"},              // a price with more digits is rounded first
        {"-0.005", "1", "0", "-0.01", "0.00", "-0.01"},
        {"3.333", "3", "0", "9.99", "0.00", "9.99"},              // 3.33 × 3, not 3.333 × 3
        {"0", "2.345", "1.1", "0.00", "2.59", "-2.59"},           // quantity 2.35
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.price) + " x " + c.qty);
        const auto l = OrderPricing::computeLine(Decimal::of(c.price), Decimal::of(c.qty), Decimal::of(c.cost));
        ASSERT_TRUE(l);
        EXPECT_EQ(s2(l->amount), c.amount);
        EXPECT_EQ(s2(l->costAmount), c.costAmount);
        EXPECT_EQ(s2(l->margin), c.margin);
        EXPECT_EQ(l->amount.rounded(2), l->amount);  // stored as computed
    }
}

TEST(OrderLineComputation, ValuesBeyondTheLimitAreRefused)
{
    QString error;
    // The product is 2,000,000,000,000, twice the limit, although each factor alone lies within
    // it.
    EXPECT_FALSE(OrderPricing::computeLine(Decimal(2000000), Decimal(1000000), Decimal(0), &error));
    EXPECT_EQ(error, QStringLiteral("数值超出允许范围（最大1000000000000）！"));
    // The cost is checked as well: price and quantity are 1 here, and the line is still refused.
    EXPECT_FALSE(OrderPricing::computeLine(Decimal(1), Decimal(1), Decimal::fromUnits(INT64_MAX)));
    // Exactly 1,000,000,000,000 is accepted, so the limit itself belongs to the permitted range.
    EXPECT_TRUE(OrderPricing::computeLine(Decimal(1000000), Decimal(1000000), Decimal(1)));
}

TEST(OrderTotalsComputation, SumsResetTheAmountReceived)
{
    // The first line gives 20 × 2 = 40 with cost 6, the second 40 with cost 12.50. Together that
    // is 80 due, 18.50 cost and a margin of 61.50.
    const QList<LineAmounts> lines = {
        *OrderPricing::computeLine(Decimal(20), Decimal(2), Decimal(3)),
        *OrderPricing::computeLine(Decimal::of("40"), Decimal::of("1"), Decimal::of("12.5")),
        LineAmounts{},  // an empty line counts as 0
    };
    // Summing sets the received amount to the full amount due, so whatever was entered as received
    // before has to be applied again afterwards.
    const OrderTotals t = OrderPricing::totals(lines);
    EXPECT_EQ(s2(t.amountDue), "80.00");
    EXPECT_EQ(s2(t.received), "80.00");
    EXPECT_EQ(s2(t.outstanding), "0.00");
    EXPECT_EQ(s2(t.cost), "18.50");
    EXPECT_EQ(s2(t.quantity), "3.00");
    EXPECT_EQ(s2(t.margin), "61.50");
    EXPECT_TRUE(OrderPricing::matches(t, lines));
    // Without the first line the amounts add up to 40 and not 80, so totals and lines no longer
    // agree.
    EXPECT_FALSE(OrderPricing::matches(t, lines.mid(1)));

    EXPECT_EQ(s2(OrderPricing::outstanding(t.amountDue, Decimal(50))), "30.00");
    // Overpayment is not cut off at zero: 80 due and 100 received give -20.
    EXPECT_EQ(s2(OrderPricing::outstanding(t.amountDue, Decimal(100))), "-20.00");
    EXPECT_TRUE(OrderPricing::totals({}).amountDue.isZero());
}

TEST(OrderTotalsComputation, TotalQuantityHasNoFractionDigits)
{
    const QList<LineAmounts> lines = {*OrderPricing::computeLine(Decimal(1), Decimal::of("1.5"), Decimal(0)),
                                      *OrderPricing::computeLine(Decimal(1), Decimal(1), Decimal(0))};
    EXPECT_EQ(OrderPricing::totals(lines).quantity.toShortString(), "3");  // 2.5 half away from zero
}

TEST(OrderTypedAmounts, LettersAndOverlongNumbersAreRefused)
{
    // Empty input counts as zero, surrounding spaces are ignored, a sign and a missing leading
    // digit are accepted, and a third decimal is rounded.
    struct { const char* text; const char* value; } good[] = {{"", "0.00"}, {" 50 ", "50.00"}, {"12.345", "12.35"}, {"-3", "-3.00"}, {"+.5", "0.50"}};
    for (const auto& g : good) {
        QString error;
        const auto d = OrderPricing::parseAmount(g.text, QStringLiteral("实收"), &error);
        ASSERT_TRUE(d) << g.text;
        EXPECT_EQ(s2(*d), g.value);
    }
    // Separators and exponents are refused rather than interpreted, so 1,5 does not turn into 15
    // or 1.5. The last entry consists of digits alone but is too large.
    for (const char* bad : {"abc", "1,5", "5元", "1e3", "12.3.4", "99999999999999999999"}) {
        QString error;
        EXPECT_FALSE(OrderPricing::parseAmount(QString::fromUtf8(bad), QStringLiteral("实收"), &error)) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
    QString error;
    OrderPricing::parseAmount("abc", QStringLiteral("数量"), &error);
    EXPECT_EQ(error, QStringLiteral("“数量”只能输入数字，“abc”不是有效的数值"));
    OrderPricing::parseAmount("99999999999999999999", QStringLiteral("数量"), &error);
    EXPECT_EQ(error, QStringLiteral("“数量”的数值太大：“99999999999999999999”"));
    // Full-width input from a Chinese input method.
    EXPECT_EQ(OrderPricing::parseAmount(QStringLiteral("２５．５"), QStringLiteral("数量"), &error), Decimal::of("25.5"));
    EXPECT_EQ(OrderPricing::parseAmount(QStringLiteral("－３"), QStringLiteral("数量"), &error), Decimal(-3));
    // This number can be read as a decimal, unlike the twenty-digit one above, and fails at the
    // limit instead; that is why the message is a different one.
    OrderPricing::parseAmount("2000000000000", QStringLiteral("数量"), &error);
    EXPECT_EQ(error, QStringLiteral("数值超出允许范围（最大1000000000000）！"));
}

TEST(PriceLevels, LevelsColumnsTitlesAndCustomerPrices)
{
    // The position in both arrays is the price level, so the two lists must stay in the same
    // order.
    const char* titles[] = {"原价", "售价一", "售价二", "售价三", "售价四", "售价五"};
    const char* columns[] = {"DJ", "SJ1", "SJ2", "SJ3", "SJ4", "SJ5"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(PriceLevel::parse(QString::number(i)), i);
        EXPECT_EQ(PriceLevel::column(i), columns[i]);
        EXPECT_EQ(PriceLevel::title(i), QString::fromUtf8(titles[i]));
        // The way back from a title gives the level as text, which is the form priceLine() takes.
        EXPECT_EQ(PriceLevel::fromCustomerPrice(QString::fromUtf8(titles[i])), QString::number(i));
    }
    // A customer's price name has to equal a title exactly: an inner space, a column name or the
    // bare level number gives no level.
    for (const char* jg : {"", "售价六", "原 价", "SJ1", "1"})
        EXPECT_FALSE(PriceLevel::fromCustomerPrice(QString::fromUtf8(jg))) << jg;
}

}  // namespace
