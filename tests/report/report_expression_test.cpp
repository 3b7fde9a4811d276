/*
 * Checks how text with bracketed expressions is expanded for printing, which names in it are
 * reported as unknown, and which typed values single expressions give. The fixture sets up two
 * small data sets and a context with a fixed time, page and page count; expand() only chooses the
 * current row before it calls the code under test. Most tests run through tables of text, row and
 * expected result. Two outcomes of bad input are kept apart throughout: an expression that cannot
 * be computed prints empty, while bracketed text that is no expression prints as written.
 */
#include "report/memory_data_set.h"
#include "report/report_expression.h"

#include "report_test_support.h"

namespace {

using ReportExpression::Context;

class ReportExpressionTest : public ::testing::Test {
protected:
    // The amounts are chosen to agree with each other: 3 * 33.33 = 99.99, 1 * 0.1 = 0.1 and 2 *
    // 0.1 = 0.2, so summing JE and summing SL * DJ both give 100.29.
    ReportExpressionTest()
        : header("header", {{"ID", "单号", FieldType::Text}, {"KHMC", "客户", FieldType::Text},
                            {"ZJE", "金额", FieldType::Decimal}, {"RQ", "日期", FieldType::Date}}),
          lines("lines", {{"MC", "名称", FieldType::Text}, {"SL", "数量", FieldType::Decimal},
                          {"DJ", "单价", FieldType::Decimal}, {"JE", "金额", FieldType::Decimal}})
    {
        header.addRow({"2024061500003", QStringLiteral("王小丫"), Decimal::of("123.45"), QDate(2024, 6, 15)});
        lines.addRow({QStringLiteral("5寸"), Decimal(3), Decimal::of("33.33"), Decimal::of("99.99")});
        lines.addRow({QStringLiteral("相框"), Decimal(1), Decimal::of("0.1"), Decimal::of("0.1")});
        lines.addRow({QStringLiteral("底片"), Decimal(2), Decimal::of("0.1"), Decimal::of("0.2")});
        // The context holds pointers to the two members, so it may be used only as long as the
        // fixture lives.
        ctx.dataSets = {&header, &lines};
        ctx.masterDataSet = "lines";
        ctx.now = QDateTime(QDate(2024, 6, 16), QTime(14, 5, 9));
        ctx.page = 2;
        ctx.totalPages = 5;
    }

    QString expand(const QString& text, int line = 0)
    {
        ctx.rows.insert("lines", line);
        return ReportExpression::expand(text, ctx);
    }

    MemoryDataSet header, lines;
    Context ctx;
};

struct Case {
    const char* text;
    int line;
    const char* expected;
};

TEST_F(ReportExpressionTest, ExpandsFieldsAggregatesArithmeticAndFormats)
{
    // A format starts at the first colon and may hold more of them, as in TIME:HH:mm. Aggregates
    // ignore the current row: the sum is 100.29 on row 2 as well. LINE# counts from one, so row 0
    // prints 1. Some results by hand: AVG is (3 + 1 + 2) / 3 = 2.00, and 123.45 - 100.29 = 23.16.
    const Case cases[] = {
        {"客户：[header.KHMC]", 0, "客户：王小丫"},
        {"[HEADER.khmc]", 0, "王小丫"},  // names without letter case
        {"[lines.MC] [lines.JE]", 1, "相框 0.1"},
        {"[MC]", 2, "底片"},  // a bare name is a field of the master set
        {"[lines.JE:0.00]", 1, "0.10"},
        {"[header.ZJE:#,##0.00]", 0, "123.45"},
        {"[header.RQ:yyyy-MM-dd]", 0, "2024-06-15"},
        {"[header.RQ:yyyy年M月d日]", 0, "2024年6月15日"},
        {"[SUM(lines.JE)]", 0, "100.29"},
        {"[SUM(lines.JE):0.00]", 2, "100.29"},
        {"[SUM(lines.SL * lines.DJ):0.00]", 0, "100.29"},
        {"[COUNT(lines.MC)] [COUNT()]", 0, "3 3"},
        {"[AVG(lines.SL):0.00]", 0, "2.00"},
        {"[MIN(lines.JE)]/[MAX(lines.JE)]", 0, "0.1/99.99"},
        {"[0.1 + 0.2]", 0, "0.3"},  // exact decimals, no binary rounding
        {"[lines.SL * lines.DJ]", 0, "99.99"},
        {"[header.ZJE - SUM(lines.JE)]", 0, "23.16"},
        {"[(1 + 2) * 3 - -1]", 0, "10"},
        {"[10 / 4]", 0, "2.5"},
        {"[((((((((((((1 + 1))))))))))))]", 0, "2"},
        {"[header.KHMC + '女士']", 0, "王小丫女士"},
        {"第[PAGE#]页/共[TOTALPAGES]页", 0, "第2页/共5页"},
        {"[DATE] [TIME]", 0, "2024-06-16 14:05:09"},
        {"[DATE:yyyy.MM.dd] [TIME:HH:mm]", 0, "2024.06.16 14:05"},
        {"[LINE#]", 0, "1"},
        {"[RMB(header.ZJE)]", 0, "壹佰贰拾叁元肆角伍分"},
        {"[RMB(SUM(lines.JE))]", 0, "壹佰元贰角玖分"},
        {"no brackets", 0, "no brackets"},
        {"[lines.JE]元 [lines.JE]元", 2, "0.2元 0.2元"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(QString::fromUtf8(c.text), c.line), QString::fromUtf8(c.expected)) << c.text;
}

TEST_F(ReportExpressionTest, UnknownNamesPrintEmptyAndAreListed)
{
    // Inside an aggregate or a sum too: never a believable 0.
    EXPECT_EQ(expand(QStringLiteral("[header.XYZ]|[nosuch.KHMC]|[FOO]|[SUM(lines.NOPE)]|[SUM(lines.ZJEE):0.00]|"
                                    "[COUNT(lines.NOPE)]|[header.XYZ + 1]|[RMB(SUM(ZJEE))]|[SUM(lines.JE):0.00]")),
              "||||||||100.29");
    // Names are listed in the order of the text, with their set but without the function around
    // them. An unfinished expression is listed whole, as "1 +" shows.
    EXPECT_EQ(ReportExpression::unknownNames(QStringLiteral("[header.XYZ] [header.KHMC] [FOO] [SUM(lines.NOPE)] [1 +]"),
                                             ctx.dataSets),
              QStringList({"header.XYZ", "FOO", "lines.NOPE", "1 +"}));
    EXPECT_TRUE(ReportExpression::unknownNames(QStringLiteral("[PAGE#] [RMB(header.ZJE)] [lines.JE:0.00]"), ctx.dataSets).isEmpty());
}

TEST_F(ReportExpressionTest, HostileExpressionsPrintEmptyWithoutCrashing)
{
    // Twelve nested brackets are computed in the test above, 5000 are not: nesting is cut off
    // before it can use up the stack.
    const QString deep = QString("(").repeated(5000) + "1" + QString(")").repeated(5000);
    const QString deepCalls = QString("RMB(").repeated(200) + "1" + QString(")").repeated(200);
    // This would add up to 100001; it is well formed and still has to print empty because of its
    // size.
    const QString longSum = "[" + QString("1+").repeated(100000) + "1]";
    // The range ends at 922337203685477.5807. In the product inside SUM the factor still fits, but
    // 99.99 times it is near 10^16 and does not. Text can be joined with + but not multiplied, and
    // RMB takes exactly one argument.
    const QStringList hostile = {
        "[" + deep + "]",
        "[" + deepCalls + "]",
        longSum,
        "[" + QString("-").repeated(10000) + "1]",
        "[SUM(SUM(lines.JE))]",  // nested aggregates would read the rows n² times
        "[1/0]",
        "[999999999999999 * 999999999999999]",
        "[SUM(lines.JE * 99999999999999)]",
        "[99999999999999999999999999]",
        "[header.KHMC * 2]",
        "[RMB()]",
        "[RMB(1, 2)]",
    };
    // The message is cut to 60 characters, as some of these inputs are many thousands long.
    for (const QString& h : hostile) EXPECT_EQ(expand(h), QString()) << h.left(60).toStdString();
    // What is no expression at all prints as written.
    for (const char* written : {"[(1 + 2]", "[1 2]", "[)]", "[header.]", "[@#!]", "[]"})
        EXPECT_EQ(expand(QString::fromLatin1(written)), QString::fromLatin1(written)) << written;
    // An opening bracket without its closing one prints as it stands.
    EXPECT_EQ(expand(QStringLiteral("金额[header.ZJE")), QStringLiteral("金额[header.ZJE"));
    EXPECT_EQ(expand(QStringLiteral("['unclosed]")), QStringLiteral("['unclosed]"));
}

// An aggregate needs the value it adds up (only COUNT() counts the master rows): a template error,
// flagged by the designer, printed empty. A value rounded past the range by its format prints empty,
// as 1/0 does. Neither ends the program.
TEST_F(ReportExpressionTest, AnAggregateWithoutArgumentIsATemplateErrorAndAnOverflowPrintsEmpty)
{
    // Rounding to whole numbers gives ...478 and to three places ...477.581, both above the limit
    // of ...477.5807, so they print empty. Two places give ...477.58, which is below it. Only the
    // bracket disappears; the text around it stays.
    const Case cases[] = {
        {"[SUM()]", 0, ""},
        {"[AVG()]|[MIN()]|[MAX()]|[sum()]", 0, "|||"},
        {"[SUM() + 1]", 0, ""},
        {"[RMB(SUM())]", 0, ""},
        {"[COUNT()]", 0, "3"},
        {"[922337203685477.5807:0]", 0, ""},
        {"金额[922337203685477.5807:#,##0.000]元", 0, "金额元"},
        {"[-922337203685477.5807:0]", 0, ""},
        {"[922337203685477.5807:0.00]", 0, "922337203685477.58"},  // rounded down it fits
        {"[922337203685477.5807]", 0, "922337203685477.5807"},  // as it stands it fits
        {"[922337203685477.5807:0.0000]", 0, "922337203685477.5807"},
        {"[SUM(lines.JE):0]", 0, "100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(QString::fromUtf8(c.text), c.line), QString::fromUtf8(c.expected)) << c.text;
    // The listed text is kept as typed, so the blank inside MAX( ) remains.
    EXPECT_EQ(ReportExpression::unknownNames(QStringLiteral("[SUM()] [COUNT()] [MAX( )] [SUM(lines.JE)]"), ctx.dataSets),
              QStringList({"SUM()", "MAX( )"}));
    QString error;
    EXPECT_TRUE(ReportExpression::evaluate("AVG()", ctx, &error).isNull());
    EXPECT_EQ(error, QStringLiteral("AVG 需要一个参数"));
    // The error of the failed call before is still in the variable, so the check after this one
    // shows that a successful call clears it.
    EXPECT_EQ(ReportExpression::evaluate("COUNT()", ctx, &error), Value(3));
    EXPECT_TRUE(error.isEmpty());
}

// "[[" prints a bracket; a text in brackets that is no expression prints as written, one that is an
// expression with an unknown name prints empty (and is asked about before printing).
TEST_F(ReportExpressionTest, LiteralBracketsPrintAsWritten)
{
    // Brackets are read from the left: in [[[header.KHMC]] the first two give one bracket, the
    // third opens the expression, and the last closing bracket is left over as plain text. 元 alone
    // is a valid name that no set has, so it prints empty.
    const Case cases[] = {
        {"单价[[元]", 0, "单价[元]"},
        {"单价[元]", 0, "单价"},
        {"[[header.KHMC] [header.KHMC]", 0, "[header.KHMC] 王小丫"},
        {"[[[header.KHMC]]", 0, "[王小丫]"},
        {"[[[[", 0, "[["},
        {"备注：[见背面!]", 0, "备注：[见背面!]"},
        {"(1) [注 1)] 合计[SUM(lines.JE):0.00]", 0, "(1) [注 1)] 合计100.29"},
        {"[[PAGE#]/[PAGE#]", 0, "[PAGE#]/2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(QString::fromUtf8(c.text), c.line), QString::fromUtf8(c.expected)) << c.text;
    EXPECT_TRUE(ReportExpression::unknownNames(QStringLiteral("单价[[元] [[NOSUCH]"), ctx.dataSets).isEmpty());
    EXPECT_EQ(ReportExpression::unknownNames(QStringLiteral("[[元] [元]"), ctx.dataSets), QStringList{QStringLiteral("元")});
}

// Formats give what they ask for: six places of a third, the negative section in brackets.
TEST_F(ReportExpressionTest, FormatsGiveThePlacesAndSectionsTheyAskFor)
{
    // Values keep four decimal places, so a third is 0.3333 and the format only fills it up with
    // zeros. Semicolons part the formats for positive, negative and zero values; the negative one
    // brings its own brackets and no minus sign is added.
    const Case cases[] = {
        {"[1/3:0.000000]", 0, "0.333300"},
        {"[2/3:0.00]", 0, "0.67"},
        {"[0 - header.ZJE:#,##0.00;(#,##0.00)]", 0, "(123.45)"},
        {"[header.ZJE:#,##0.00;(#,##0.00)]", 0, "123.45"},
        {"[header.ZJE - header.ZJE:0.00;(0.00);—]", 0, "—"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(QString::fromUtf8(c.text), c.line), QString::fromUtf8(c.expected)) << c.text;
}

TEST_F(ReportExpressionTest, EvaluatesToTypedValues)
{
    // evaluate() is called directly here, so the row that expand() would have chosen must be set
    // by hand.
    ctx.rows.insert("lines", 0);
    EXPECT_EQ(ReportExpression::evaluate("SUM(lines.JE)", ctx), Value(Decimal::of("100.29")));
    EXPECT_EQ(ReportExpression::evaluate("header.RQ", ctx), Value(QDate(2024, 6, 15)));
    QString error;
    EXPECT_TRUE(ReportExpression::evaluate("1/0", ctx, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
