/*
 * Checks how ChineseAmount::capitals() words a money amount in Chinese capitals. A table feeds
 * decimal texts through Decimal::of() and compares the whole wording, covering rounding, zeros and
 * signs. A second case takes both ends of the 64-bit unit range.
 */
#include "report/chinese_amount.h"

#include "report_test_support.h"

namespace {

struct Case {
    const char* amount;
    const char* capitals;
};

TEST(ChineseAmount, PrintsAmountsAsInvoicesDo)
{
    // 整 closes an amount without fen, as in 15.5, while 123.45 ends in 分. Skipped places between
    // digits give a single 零, as in 10001, and trailing zeros give none, as in 100.
    const Case cases[] = {
        {"123.45", "壹佰贰拾叁元肆角伍分"},
        {"0", "零元整"},
        {"0.004", "零元整"},          // below half a fen
        {"0.005", "壹分"},            // rounded half away from zero
        {"100", "壹佰元整"},
        {"10", "壹拾元整"},
        {"15.5", "壹拾伍元伍角整"},
        {"0.5", "伍角整"},
        {"0.05", "伍分"},
        {"0.56", "伍角陆分"},
        {"100.05", "壹佰元零伍分"},
        {"1005", "壹仟零伍元整"},
        {"1050", "壹仟零伍拾元整"},
        {"10001", "壹万零壹元整"},
        {"100000", "壹拾万元整"},
        {"100010", "壹拾万零壹拾元整"},
        {"1010000", "壹佰零壹万元整"},
        {"12345678.9", "壹仟贰佰叁拾肆万伍仟陆佰柒拾捌元玖角整"},
        {"100000000", "壹亿元整"},
        {"100000001", "壹亿零壹元整"},
        {"105000000", "壹亿零伍佰万元整"},
        {"1000000000000", "壹万亿元整"},
        {"-123.45", "负壹佰贰拾叁元肆角伍分"},
        {"-0.5", "负伍角整"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChineseAmount::capitals(Decimal::of(c.amount)), QString::fromUtf8(c.capitals)) << c.amount;
}

TEST(ChineseAmount, LargestAmountsDoNotOverflow)
{
    const Decimal most = Decimal::fromUnits(std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(ChineseAmount::capitals(most).endsWith(QStringLiteral("分")));
    // The smallest 64-bit value has no positive counterpart, so simply negating it would overflow.
    EXPECT_TRUE(ChineseAmount::capitals(Decimal::fromUnits(std::numeric_limits<std::int64_t>::min())).startsWith(QStringLiteral("负")));
}

}  // namespace
