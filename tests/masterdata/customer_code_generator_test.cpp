/*
 * Checks which code a new customer row receives when a generator is attached to a RowSet. Rows go
 * straight into bm_kh, load() opens them with writes held, and append() then fills BM without the
 * test asking the generator for it. The base is the last row shown, even where a greater code is
 * held elsewhere.
 */
#include "db/row_set.h"
#include "masterdata/customer_code_generator.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>

namespace {

class CustomerCodeGeneratorTest : public ::testing::Test {
protected:
    void load(const QStringList& codes)
    {
        for (const QString& c : codes) p.db().exec("INSERT INTO bm_kh (BM, MC) VALUES (?, 'x')", {c});
        rows.setWriteMode(WriteMode::Held);
        rows.openTable("bm_kh", "BM <> '999'", "bm");
    }
    QString appended()
    {
        rows.append();
        return rows.fieldValue("BM").toText();
    }
    TempProgramDir p;
    // Declaration order matters: rows is built on p.db() and generator on rows, and destruction
    // runs the other way round.
    RowSet rows{p.db()};
    CustomerCodeGenerator generator{rows};
};

TEST_F(CustomerCodeGeneratorTest, ProposesFromTheLastRowShown)
{
    struct Case { QStringList stored; QStringList proposals; };
    const Case cases[] = {
        {{"0001", "0007"}, {"0008", "0009", "0010"}},
        {{"0099"}, {"0100"}},
        {{"9999"}, {"0000"}},
        {{"998"}, {"999"}},
        {{"0001", "A017"}, {"", ""}},
        {{}, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.join(",").toStdString());
        // 999 stays stored but load() leaves it out, so the last case opens with no row and gets
        // an empty proposal.
        p.db().exec("DELETE FROM bm_kh WHERE BM <> '999'");
        load(c.stored);
        for (const QString& expected : c.proposals) EXPECT_EQ(appended(), expected);
        EXPECT_EQ(generator.rememberedCode(), c.proposals.last());
    }
}

TEST_F(CustomerCodeGeneratorTest, TheFilterDecidesTheLastRowAndSavedRowsStayLast)
{
    load({"0003", "0004", "0010"});
    rows.setFilter("0003", {"BM", "MC"});
    EXPECT_EQ(appended(), "0004");  // a duplicate of a hidden customer
    rows.post();
    rows.setFilter({}, {"BM", "MC"});
    // Rows appended in the window come after the loaded ones, whatever their code.
    EXPECT_EQ(appended(), "0005");
    rows.setValue("MC", "y");
    rows.post();
    EXPECT_THROW(rows.applyUpdates(), DbError);  // 0004 twice
    rows.last();
    // The rows are now 0003, 0004, 0010, 0004, 0005. The last becomes 0020 and the fourth, the
    // duplicate, 0011, so the next proposal is 0021.
    rows.setValue("BM", "0020");
    rows.first();
    rows.next();
    rows.next();
    rows.next();
    rows.setValue("BM", "0011");
    rows.applyUpdates();
    EXPECT_EQ(appended(), "0021");
    // A code typed over the proposal is the base of the next one.
    rows.setValue("BM", "0100");
    EXPECT_EQ(appended(), "0101");
}

}  // namespace
