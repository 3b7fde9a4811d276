/*
 * Checks the two adapters through which reports read database rows: one is a live view of an open
 * RowSet, the other holds the result of a query with bound values. Both are also put into an
 * expression context, since that is how a report reaches their fields. Each case starts from a new
 * database with two order lines, A and B.
 */
#include "db/row_set.h"
#include "db/schema.h"
#include "report/query_data_set.h"
#include "report/report_expression.h"
#include "report/row_set_data_set.h"

#include "report_test_support.h"

#include <QTemporaryDir>

namespace {

class DataSetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.open(dir.filePath("t.db"), QString(), true);
        Schema::create(db, {});
        db.exec("INSERT INTO xsd_mx (ID, MC, SL, JE) VALUES ('A', ?, ?, ?)", {QStringLiteral("5寸"), Decimal(2), Decimal::of("20.5")});
        db.exec("INSERT INTO xsd_mx (ID, MC, SL, JE) VALUES ('B', ?, ?, ?)", {QStringLiteral("相框"), Decimal(1), Decimal(30)});
    }

    QTemporaryDir dir;
    Database db;
};

TEST_F(DataSetsTest, RowSetAdapterFollowsFilterLabelsVisibilityAndDisplayTexts)
{
    RowSet rows(db);
    rows.openTable("xsd_mx", {}, "rowid");
    rows.field(rows.fieldIndex("MC")).label = QStringLiteral("名称");
    rows.field(rows.fieldIndex("JE")).displayFormat = "##0.00";
    rows.field(rows.fieldIndex("BM")).visible = false;
    const RowSetDataSet all("lines", rows);
    // The third argument leaves out hidden fields; without it, as in the set above, BM stays
    // reachable.
    const RowSetDataSet shown("rows", rows, true);
    EXPECT_EQ(all.fieldCount(), rows.fieldCount());
    EXPECT_EQ(shown.fieldCount(), rows.fieldCount() - 1);
    EXPECT_EQ(shown.fieldIndex("BM"), -1);  // a hidden field is not offered to the table print
    // The lower-case name finds the field MC, so the lookup ignores case.
    EXPECT_EQ(shown.field(shown.fieldIndex("mc")).label, QStringLiteral("名称"));
    EXPECT_EQ(all.displayText(0, all.fieldIndex("JE")), "20.50");
    // The display format changes only the text; the value stays the exact decimal 20.5.
    EXPECT_EQ(all.value(0, all.fieldIndex("JE")), Value(Decimal::of("20.5")));

    // The filter is set after the adapter was built, and the adapter must follow it. The sum then
    // covers only the row left: 30.00, not 50.50.
    rows.setFilter(QStringLiteral("相框"), {"MC"});
    ASSERT_EQ(all.rowCount(), 1);
    ReportExpression::Context ctx;
    ctx.dataSets = {&all};
    EXPECT_EQ(ReportExpression::expand("[lines.MC] [SUM(lines.JE):0.00]", ctx), QStringLiteral("相框 30.00"));
    rows.close();
    // The adapter outlives the open table and then reports no rows.
    EXPECT_EQ(all.rowCount(), 0);
}

TEST_F(DataSetsTest, QueryAdapterReadsOneRowWithBoundValues)
{
    const QueryDataSet one("header", db, "SELECT * FROM xsd_mx WHERE ID = ?", {"B"});
    ASSERT_EQ(one.rowCount(), 1);
    EXPECT_EQ(one.field(one.fieldIndex("JE")).type, FieldType::Decimal);
    EXPECT_EQ(one.displayText(0, one.fieldIndex("JE")), "30");
    // A value that would change the statement is only a value: no row, the fields stay known.
    const QueryDataSet none("header", db, "SELECT * FROM xsd_mx WHERE ID = ?", {"B' OR '1'='1"});
    EXPECT_EQ(none.rowCount(), 0);
    ReportExpression::Context ctx;
    ctx.dataSets = {&none};
    // Without a row both fields expand to nothing, even the one with a number format, and only the
    // separator remains. The names still count as known.
    EXPECT_EQ(ReportExpression::expand("[header.MC]|[header.JE:0.00]", ctx), "|");
    EXPECT_TRUE(ReportExpression::unknownNames("[header.MC]", ctx.dataSets).isEmpty());
    // The statement already fails in the constructor, so a bad query shows up before a report is
    // prepared.
    EXPECT_THROW(QueryDataSet("x", db, "SELECT * FROM no_such_table"), DbError);
}

}  // namespace
