/*
 * Checks how Decimal parses, prints, calculates and rounds, and what it does at the ends of its
 * range. A value is a whole number of steps of 0.0001, with the largest and smallest equally far
 * from zero. Text outside that range parses to no value, while arithmetic or rounding that leaves
 * it throws DecimalOverflow.
 */
#include "db/decimal.h"

#include <functional>
#include <gtest/gtest.h>

TEST(Decimal, ParsesAndPrints)
{
    struct Case { const char* in; bool ok; const char* two; const char* shortest; };
    // Parsing already rounds to four places: "0.00005" becomes 0.0001, which prints as "0.00" at
    // two places. A negative value that rounds to zero loses its sign, as "-0.004" shows.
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
        // ASSERT ends the test on a mismatch, so an empty optional is never dereferenced below.
        ASSERT_EQ(d.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(d->toString(2).toStdString(), c.two);
        EXPECT_EQ(d->toShortString().toStdString(), c.shortest);
    }
}

TEST(Decimal, SumsStayExact)
{
    Decimal sum;
    // 0.10 has no exact binary form, so a sum kept in doubles could drift over a thousand
    // additions.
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
    // A default Decimal is zero, and dividing by it yields zero instead of throwing.
    EXPECT_EQ((Decimal(1) / Decimal()).toString(2), "0.00");
}

TEST(Decimal, RejectsOverflow)
{
    EXPECT_FALSE(Decimal::parse("99999999999999999999").has_value());
    EXPECT_TRUE(Decimal::parse("900000000000000").has_value());
}

TEST(Decimal, EveryOperationIsCheckedAtTheEdges)
{
    const Decimal max = Decimal::max(), min = Decimal::min(), step = Decimal::fromUnits(1);
    EXPECT_EQ(max.toString(4), "922337203685477.5807");
    EXPECT_EQ((-max).toString(4), "-922337203685477.5807");
    EXPECT_EQ(-min, max);
    EXPECT_EQ((max - step + step), max);
    EXPECT_EQ((min + step - step), min);
    // The operation is wrapped in a function so that it runs inside EXPECT_THROW and not while the
    // table is being built.
    struct Case { const char* what; std::function<Decimal()> op; };
    // Rounding can overflow too: max ends in .5807, which at three places would become .581, above
    // the limit.
    const Case overflows[] = {
        {"max + 0.0001", [&] { return max + step; }},
        {"min - 0.0001", [&] { return min - step; }},
        {"max * 2", [&] { return max * Decimal(2); }},
        {"min * 1.0001", [&] { return min * Decimal::of("1.0001"); }},
        {"max / 0.5", [&] { return max / Decimal::of("0.5"); }},
        {"max rounded to 3", [&] { return max.rounded(3); }},
        {"min rounded to 0", [&] { return min.rounded(0); }},
        {"+= past max", [&] { Decimal d = max; d += Decimal(1); return d; }},
        {"-= past min", [&] { Decimal d = min; d -= Decimal(1); return d; }},
    };
    for (const Case& c : overflows) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(c.op(), DecimalOverflow);
    }
    EXPECT_EQ(max.rounded(2).toString(4), "922337203685477.5800");
    // The rounded whole number exceeds max, yet it fits because roundedWhole does not return it as
    // a Decimal.
    EXPECT_EQ(max.roundedWhole(), 922337203685478);
    EXPECT_EQ(Decimal::parse("922337203685477.5807"), max);
    EXPECT_EQ(Decimal::parse("-922337203685477.5807"), min);
    EXPECT_FALSE(Decimal::parse("922337203685477.5808"));
    EXPECT_FALSE(Decimal::parse("-922337203685477.58075"));  // rounds past the edge
    // INT64_MIN lies one unit below -INT64_MAX and is brought up to min, which keeps negation of
    // every value in range.
    EXPECT_EQ(Decimal::fromUnits(INT64_MIN), min);
}
