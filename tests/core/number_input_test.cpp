/*
 * Checks that numbers typed in full width, as a Chinese input method gives them, read the same as
 * ASCII ones. Normalising is tested first, then the decimal and whole-number readers. A refused
 * decimal has to give its reason in the same words through parse and through message.
 */
#include "db/number_input.h"

#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup and prints a failing QString as readable
// text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

TEST(NumberInput, FullWidthFormsReadAsAscii)
{
    struct Case { QString typed; QString ascii; };
    const Case cases[] = {
        {QStringLiteral("２５．５"), "25.5"},
        {QStringLiteral("－３"), "-3"},
        {QStringLiteral("＋１，２００。５"), "+1,200.5"},
        {QStringLiteral("２０２４／０３／０７"), "2024/03/07"},
        {QStringLiteral("０９：３０"), "09:30"},
        {QStringLiteral("　１２　"), " 12 "},
        {QStringLiteral("５寸ａ"), QStringLiteral("5寸ａ")},  // letters and words stay as typed
    };
    for (const Case& c : cases) EXPECT_EQ(NumberInput::normalized(c.typed), c.ascii) << c.typed.toStdString();
}

TEST(NumberInput, OneMessageForEachKindOfBadNumber)
{
    struct Case { QString typed; const char* message; };
    // The messages quote the text as typed, not its normalised form, so twenty full-width nines
    // come back in full width. A lone full-width space counts as empty.
    const Case cases[] = {
        {"", "请先输入“单价”"},
        {QStringLiteral("　"), "请先输入“单价”"},
        {"abc", "“单价”只能输入数字，“abc”不是有效的数值"},
        {"12元", "“单价”只能输入数字，“12元”不是有效的数值"},
        {"1e3", "“单价”只能输入数字，“1e3”不是有效的数值"},
        {"99999999999999999999", "“单价”的数值太大：“99999999999999999999”"},
        {QStringLiteral("９９９９９９９９９９９９９９９９９９９９"), "“单价”的数值太大：“９９９９９９９９９９９９９９９９９９９９”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Fresh for each row, so a message left by the row before can't pass for this one.
        QString error;
        EXPECT_FALSE(NumberInput::parse(c.typed, QStringLiteral("单价"), &error));
        EXPECT_EQ(error, QString::fromUtf8(c.message));
        EXPECT_EQ(NumberInput::message(QStringLiteral("单价"), c.typed), QString::fromUtf8(c.message));
    }
    QString error;
    EXPECT_EQ(NumberInput::parse(QStringLiteral("－０．５"), QStringLiteral("单价"), &error), Decimal::of("-0.5"));
    EXPECT_FALSE(NumberInput::parse("", QStringLiteral("单价"), &error, true));
}

TEST(NumberInput, WholeNumbersInEitherWidth)
{
    struct Case { QString typed; std::optional<int> n; };
    // A fraction gives no value instead of being cut to 1, and 99999999999 gives none because it
    // is beyond a 32-bit int. Zero is a value, distinct from nullopt.
    const Case cases[] = {
        {"15", 15},   {QStringLiteral("１５"), 15}, {QStringLiteral("　１００ "), 100}, {QStringLiteral("－１"), -1},
        {"0", 0},     {"", std::nullopt},          {"1.5", std::nullopt},            {QStringLiteral("１．５"), std::nullopt},
        {"x", std::nullopt}, {QStringLiteral("１天"), std::nullopt}, {"99999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberInput::wholeNumber(c.typed), c.n) << c.typed.toStdString();
}
