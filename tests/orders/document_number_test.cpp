/*
 * Checks how the next number of a day is derived from the numbers already stored, and when none
 * can be given. A table of cases fills a fresh database, asks for a number on a fixed day and
 * compares the proposal or the kind of refusal. A number is the date as yyyyMMdd plus a five-digit
 * sequence, one above the greatest stored for that day. A second test pins down the refusal texts
 * and the handling of an unknown table name.
 */
#include "orders/document_number.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>

namespace {

struct NumberingCase {
    const char* name;
    const char* table;              // where the numbers are asked for
    // Passed in explicitly, so the results do not depend on the clock of the machine.
    QDate today;
    std::vector<const char*> orders;    // stored xsd_zb.ID
    std::vector<const char*> vouchers;  // stored zcd_zb.ID
    const char* expected;           // the proposal, or nullptr when refused
    // Ignored when a number is expected. Of the refused cases, only the used-up day has to name
    // another kind.
    DocumentNumberError::Kind refusal = DocumentNumberError::BadSequence;
};

const QDate kDay(2024, 3, 9);

// Ids are compared as text between the day's floor, the date with 00000, and the next day.
// "202403091" has the tail 1, so 00002 follows. "20240309A1" sorts above every digit tail and is
// refused as no integer, while a blank sorts below the floor and is passed over. Of a longer id
// only five characters after the date count: "20240309000071" gives 00007, then 00008.
const NumberingCase kCases[] = {
    {"empty table", "xsd_zb", kDay, {}, {}, "2024030900001"},
    {"rows of other days only", "xsd_zb", kDay, {"2024030800007", "2023123100001"}, {}, "2024030900001"},
    {"after 00009 comes 00010", "xsd_zb", kDay, {"2024030900003", "2024030900009", "2024030800020"}, {}, "2024030900010"},
    {"typed 00000 is not below the floor", "xsd_zb", kDay, {"2024030900000"}, {}, "2024030900001"},
    {"typed date only sorts below the floor", "xsd_zb", kDay, {"20240309"}, {}, "2024030900001"},
    {"typed date and one digit", "xsd_zb", kDay, {"202403091"}, {}, "2024030900002"},
    {"greater numbers of other days do not count", "xsd_zb", kDay, {"2024031099999", "2099010100005", "2024030900002"}, {}, "2024030900003"},
    {"orders and vouchers count apart", "zcd_zb", kDay, {"2024030900005"}, {"2024030900001"}, "2024030900002"},
    {"vouchers empty while orders exist", "zcd_zb", kDay, {"2024030900005"}, {}, "2024030900001"},
    {"table name in any letter case", "ZCD_zb", kDay, {}, {"2024030900041"}, "2024030900042"},
    {"the 99,999th number of the day", "xsd_zb", kDay, {"2024030999998"}, {}, "2024030999999"},
    {"after the 99,999th number", "xsd_zb", kDay, {"2024030999999"}, {}, nullptr, DocumentNumberError::Exhausted},
    {"typed tail with a letter", "xsd_zb", kDay, {"2024030900004", "20240309A1"}, {}, nullptr},
    {"typed blank after the date sorts below the floor", "xsd_zb", kDay, {"20240309 0004"}, {}, "2024030900001"},
    {"typed tail with a sign inside", "xsd_zb", kDay, {"2024030901-01"}, {}, nullptr},
    {"typed number longer than 13", "xsd_zb", kDay, {"20240309000071"}, {}, "2024030900008"},
    {"clock before 1999", "xsd_zb", QDate(1998, 12, 31), {}, {}, nullptr},
    {"first day of 1999", "xsd_zb", QDate(1999, 1, 1), {"1999010100003"}, {}, "1999010100004"},
    {"last day of a year", "xsd_zb", QDate(2024, 12, 31), {"2024123100011", "2025010100001"}, {}, "2024123100012"},
};

TEST(NextDocumentNumber, TableOfCases)
{
    for (const NumberingCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps the rows of one case from raising the numbers of the
        // next.
        TempProgramDir p;
        for (const char* id : c.orders) p.db().exec("INSERT INTO xsd_zb (ID) VALUES (?)", {id});
        for (const char* id : c.vouchers) p.db().exec("INSERT INTO zcd_zb (ID) VALUES (?)", {id});
        if (c.expected) {
            EXPECT_EQ(NextDocumentNumber(p.db(), c.table, c.today).toStdString(), c.expected);
            // Proposing reserves nothing: asking again gives the same number.
            EXPECT_EQ(NextDocumentNumber(p.db(), c.table, c.today).toStdString(), c.expected);
        } else {
            // The returned number is of no interest here; reaching the line after the call is
            // itself the failure.
            try {
                NextDocumentNumber(p.db(), c.table, c.today);
                ADD_FAILURE() << "a number was proposed";
            } catch (const DocumentNumberError& e) {
                EXPECT_EQ(e.kind(), c.refusal);
                EXPECT_FALSE(e.message().isEmpty());
            }
        }
    }
}

TEST(NextDocumentNumber, RefusalTextsAndUnknownTable)
{
    TempProgramDir p;
    p.db().exec("INSERT INTO xsd_zb (ID) VALUES (?)", {"2024030999999"});
    // Each table gets its own cause of refusal: orders have used up the day, vouchers have a tail
    // that is no number.
    p.db().exec("INSERT INTO zcd_zb (ID) VALUES (?)", {"20240309A1"});
    try {
        NextDocumentNumber(p.db(), "xsd_zb", kDay);
        FAIL();
    } catch (const DocumentNumberError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("今天的单号已用完（每天最多99999张），无法再新增单据！"));
    }
    try {
        NextDocumentNumber(p.db(), "zcd_zb", kDay);
        FAIL();
    } catch (const DocumentNumberError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("单号“20240309A1”的序号“A1”不是有效的整数，无法生成新单号"));
    }
    // A table name cannot be bound as a parameter, so a name that is not a known table has to be
    // refused. The count afterwards shows that the orders table and its row are still there.
    EXPECT_THROW(NextDocumentNumber(p.db(), "bm_kh; DROP TABLE xsd_zb", kDay), DbError);
    EXPECT_EQ(p.db().scalar("SELECT count(*) FROM xsd_zb").toInteger(), 1);
}

}  // namespace
