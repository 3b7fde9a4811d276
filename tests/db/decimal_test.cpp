#include "db/decimal.h"

#include <gtest/gtest.h>

TEST(Decimal, ParsesAndPrints)
{
    struct Case { const char* in; bool ok; const char* two; const char* shortest; };
    const Case cases[] = {
        {"12.5", true, "12.50", "12.5"},   {"12.50", true, "12.50", "12.5"}, {"-3", true, "-3.00", "-3"},
        {" 7 ", true, "7.00", "7"},         {"+0.125", true, "0.13", "0.125"}, {"0.00005", true, "0.00", "0.0001"},
        {"-0.004", true, "0.00", "-0.004"}, {".5", true, "0.50", "0.5"},       {"abc", false, "", ""},
        {"1.2.3", false, "", ""},           {"", false, "", ""},               {"12a", false, "", ""},
        {"-", false, "", ""},               {"１２", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        auto d = Decimal::parse(QString::fromUtf8(c.in));
        ASSERT_EQ(d.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(d->toString(2).toStdString(), c.two);
        EXPECT_EQ(d->toShortString().toStdString(), c.shortest);
    }
}

TEST(Decimal, SumsStayExact)
{
    Decimal sum;
    for (int i = 0; i < 1000; ++i) sum += Decimal::of("0.10");
    EXPECT_EQ(sum, Decimal(100));
    EXPECT_EQ((Decimal::of("12.50") * Decimal(3)).toString(2), "37.50");
}

TEST(Decimal, RoundsHalfAwayFromZero)
{
    EXPECT_EQ(Decimal::of("2.345").rounded(2).toString(2), "2.35");
    EXPECT_EQ(Decimal::of("-2.345").rounded(2).toString(2), "-2.35");
    EXPECT_EQ(Decimal::of("2.3449").rounded(2).toString(2), "2.34");
    EXPECT_EQ((Decimal::of("10") / Decimal(3)).toString(4), "3.3333");
    EXPECT_EQ((Decimal::of("1.2345") * Decimal::of("1.2")).toString(4), "1.4814");
    EXPECT_EQ((Decimal(1) / Decimal()).toString(2), "0.00");
}

TEST(Decimal, RejectsOverflow)
{
    EXPECT_FALSE(Decimal::parse("99999999999999999999").has_value());
    EXPECT_TRUE(Decimal::parse("900000000000000").has_value());
}
