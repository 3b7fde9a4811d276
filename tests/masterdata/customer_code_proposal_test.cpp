/*
 * Checks the two steps behind a proposal: finding the greatest stored customer code, and adding
 * one to a code while keeping its width. A result that outgrows the width wraps, so 9999 gives
 * 0000, and text that is not a number gives an empty proposal.
 */
#include "orders/customer_code_proposal.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(CustomerCodeProposal, OneMoreInThePreviousWidth)
{
    struct { const char* previous; const char* proposal; } cases[] = {
        {"0041", "0042"}, {"0007", "0008"}, {"0099", "0100"}, {"9999", "0000"}, {"998", "999"},
        {"1", "2"}, {"9", "0"}, {"000", "001"},
        {"123456789012345678901", "123456789012345678902"},  // counted exactly, not in 15 digits
        {"", ""}, {"A7", ""}, {"A017", ""}, {"12-3", ""}, {"0x1F", ""}, {"一", ""},
        {" 12", "013"},   // the width counts the blanks
        {"1.5", "2.5"}, {"-5", "-4"}, {"1e2", "101"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CustomerCodeProposal::after(QString::fromUtf8(c.previous)).toStdString(), c.proposal) << c.previous;
}

TEST(CustomerCodeProposal, GreatestStoredCodeSkipsTheWalkInCustomer)
{
    TempProgramDir p;
    EXPECT_EQ(CustomerCodeProposal::greatestStoredCode(p.db()), QString());  // only "999" is stored
    // Codes compare as text, so A0 ranks above 0099; once it is deleted, 0099 is the greatest and
    // leads to 0100.
    for (const char* code : {"0099", "0012", "A0"}) p.db().exec("INSERT INTO bm_kh (BM, MC) VALUES (?, 'x')", {code});
    EXPECT_EQ(CustomerCodeProposal::greatestStoredCode(p.db()), "A0");
    p.db().exec("DELETE FROM bm_kh WHERE BM = 'A0'");
    EXPECT_EQ(CustomerCodeProposal::after(CustomerCodeProposal::greatestStoredCode(p.db())), "0100");
}

}  // namespace
