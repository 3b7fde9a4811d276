/*
 * Tests the price rule without a screen: a sale-price column of bm_cc is filled with the base
 * price DJ times a factor typed as text. generate() returns an empty string on success and a
 * message when it refuses, so each call is judged by that text and by the prices read back
 * afterwards. The cases cover exact multiplication with one rounding to three decimals, and input
 * that must leave the table alone.
 */
#include "masterdata/price_generation.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>

namespace {

class PriceGenerationTest : public ::testing::Test {
protected:
    // The five sale prices start as 1 to 5 and the cost as 9, so a write to the wrong column
    // shows. Product 03 has no base price.
    void SetUp() override
    {
        auto add = [&](const char* bm, Value dj) {
            p.db().exec("INSERT INTO bm_cc (BM, CC, JJ, DJ, SJ1, SJ2, SJ3, SJ4, SJ5) VALUES (?, 'x', ?, ?, ?, ?, ?, ?, ?)",
                        {bm, Decimal(9), dj, Decimal(1), Decimal(2), Decimal(3), Decimal(4), Decimal(5)});
        };
        add("01", Decimal(100));
        add("02", Decimal::of("12.345"));
        add("03", Value());
    }
    // Three decimals, as many as the rule rounds to; NULL becomes "null" so that it differs from
    // 0.000.
    std::string price(const char* bm, const char* column)
    {
        const Value v = p.db().scalar(QStringLiteral("SELECT %1 FROM bm_cc WHERE BM = ?").arg(column), {bm});
        return v.isNull() ? "null" : v.toDecimal().toString(3).toStdString();
    }
    TempProgramDir p;
};

TEST_F(PriceGenerationTest, ChangesOnlyTheChosenColumnOfEveryProduct)
{
    // value_or("") turns an unknown level into a failed comparison instead of access to an empty
    // optional.
    ASSERT_EQ(PriceGeneration::targetColumn(QString::fromUtf8("售价三")).value_or(""), "SJ3");
    EXPECT_EQ(PriceGeneration::generate(p.db(), "SJ3", "0.85"), QString());
    EXPECT_EQ(price("01", "SJ3"), "85.000");
    EXPECT_EQ(price("02", "SJ3"), "10.493");  // 10.49325 rounded half away from zero
    EXPECT_EQ(price("03", "SJ3"), "null");    // no base price, no sale price
    for (const char* other : {"SJ1", "SJ2", "SJ4", "SJ5"}) EXPECT_NE(price("01", other), "85.000") << other;
    EXPECT_EQ(price("01", "DJ"), "100.000");
    EXPECT_EQ(price("01", "JJ"), "9.000");
}

TEST_F(PriceGenerationTest, FactorOneCopiesTheBasePrice)
{
    // Spaces around the factor are accepted.
    EXPECT_EQ(PriceGeneration::generate(p.db(), "SJ1", " 1 "), QString());
    EXPECT_EQ(price("02", "SJ1"), "12.345");
}

// The factor multiplies as typed, with all its digits; only the product is rounded, once.
TEST_F(PriceGenerationTest, FactorIsExactAndOnlyTheProductIsRounded)
{
    struct Case { const char* factor; const char* p01; const char* p02; };
    // The cases share SJ4 without disturbing one another, since every run starts from DJ. 100 ×
    // 0.000049 = 0.0049 gives 0.005; a factor cut to four decimals would give 0. The last factor
    // has 24 digits, yet passes the limit of 18 because leading zeros do not count.
    const Case cases[] = {
        {"0.12345", "12.345", "1.524"},            // 100 × 0.12345; 12.345 × 0.12345 = 1.52399…
        {"0.123456789", "12.346", "1.524"},
        {"0.00005", "0.005", "0.001"},             // 0.00061725 rounds up once, not to 0.0001 first
        {"0.000049", "0.005", "0.001"},
        {"-0.12345", "-12.345", "-1.524"},
        {"1.0000000000", "100.000", "12.345"},
        {"+.5", "50.000", "6.173"},                // 6.1725 half away from zero
        {"000000000000000000000002", "200.000", "24.690"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        EXPECT_EQ(PriceGeneration::generate(p.db(), "SJ4", QString::fromUtf8(c.factor)), QString());
        EXPECT_EQ(price("01", "SJ4"), c.p01);
        EXPECT_EQ(price("02", "SJ4"), c.p02);
    }
    EXPECT_EQ(PriceGeneration::generate(p.db(), "SJ4", "0.1234567890123456789"),
              QString::fromUtf8("折扣“0.1234567890123456789”的位数太多，最多18位数字"));
    // Still the result of the last case in the table, 100 × 2.
    EXPECT_EQ(price("01", "SJ4"), "200.000");
}

TEST_F(PriceGenerationTest, BadFactorOrLevelChangesNothing)
{
    for (const char* factor : {"", "abc", "0,9", "1.2x", "1e0", ".", "--1", "1.2.3"}) {
        SCOPED_TRACE(factor);
        EXPECT_FALSE(PriceGeneration::generate(p.db(), "SJ2", QString::fromUtf8(factor)).isEmpty());
        EXPECT_EQ(price("01", "SJ2"), "2.000");
    }
    // Levels are known by their labels, so even the column name SJ1 is no level.
    for (const char* level : {"售价六", "原价", "", "SJ1"})
        EXPECT_FALSE(PriceGeneration::targetColumn(QString::fromUtf8(level)).has_value()) << level;
    // generate() refuses a column name it does not know; the reads below show that the table is
    // still there.
    EXPECT_FALSE(PriceGeneration::generate(p.db(), "DJ; DROP TABLE bm_cc", "1").isEmpty());
    // A factor whose product a decimal cannot hold changes no product.
    EXPECT_EQ(PriceGeneration::generate(p.db(), "SJ2", "100000000000000"),
              QString::fromUtf8("折扣“100000000000000”太大，生成的售价超出了可以保存的范围"));
    EXPECT_EQ(price("01", "SJ2"), "2.000");
    EXPECT_EQ(price("02", "SJ2"), "2.000");
}

}  // namespace
