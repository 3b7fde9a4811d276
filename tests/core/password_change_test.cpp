/*
 * Tests the password change without its window, calling it directly on a database and judging it
 * by the returned outcome and by what the row then holds. Rows are prepared by login name but
 * changed and read back by code: sa is 01 and 001 is 02.
 */
#include "login_test_support.h"
#include "services/password_change.h"
#include "services/password_hash.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>

using Outcome = PasswordChange::Outcome;

TEST(PasswordChange, RefusalsWriteNothing)
{
    TempProgramDir p;
    setStoredPassword(p.db(), "sa", QString("Old"));
    struct Case {
        const char* code;
        const char* old;
        const char* fresh;
        const char* repeated;
        Outcome outcome;
    };
    // Each row fails for one reason. Comparison is exact, so "abC" and a trailing blank both count
    // as a mismatch. The code with quotes must be taken as a plain value that matches no row;
    // spliced into the SQL text, it would match every row.
    const Case cases[] = {
        {"01", "old", "n", "n", Outcome::WrongOld},       // letter case counts
        {"01", "Old", "", "", Outcome::EmptyNew},
        {"01", "Old", "abc", "abC", Outcome::Mismatch},
        {"01", "Old", "abc", "abc ", Outcome::Mismatch},
        {"99", "Old", "n", "n", Outcome::NoSuchOperator},
        {"01' OR '1'='1", "Old", "n", "n", Outcome::NoSuchOperator},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PasswordChange::change(p.db(), c.code, c.old, c.fresh, c.repeated), c.outcome) << c.code << c.old;
        // The clear text must survive even where the old password was right: a refusal doesn't
        // convert it to the hash form.
        EXPECT_EQ(storedPassword(p.db(), "01"), "Old");
    }
    EXPECT_EQ(storedPassword(p.db(), "02"), p.db().scalar("SELECT MM FROM bm_yg WHERE BM = '02'").toText());
}

TEST(PasswordChange, StoresTheHashFormWithAFreshSaltEachTime)
{
    TempProgramDir p;
    setStoredPassword(p.db(), "sa", QString("clear"));
    ASSERT_EQ(PasswordChange::change(p.db(), "01", "clear", "same", "same"), Outcome::Changed);
    const QString first = storedPassword(p.db(), "01");
    EXPECT_TRUE(PasswordHash::isHashForm(first));
    EXPECT_TRUE(PasswordHash::check("same", first));
    // Changing to the password already in use is allowed, and the new salt makes the stored text
    // differ although both hashes accept "same".
    ASSERT_EQ(PasswordChange::change(p.db(), "01", "same", "same", "same"), Outcome::Changed);
    const QString second = storedPassword(p.db(), "01");
    EXPECT_NE(first, second);
    EXPECT_TRUE(PasswordHash::check("same", second));
    EXPECT_EQ(PasswordChange::change(p.db(), "01", "clear", "x", "x"), Outcome::WrongOld);
}

TEST(PasswordChange, EmptyOrNullStoredPasswordTakesAnEmptyOldOne)
{
    TempProgramDir p;
    for (const Value& stored : {Value(QString("")), Value()}) {
        // Puts the row back for the second pass, because the first one ends with a hash of "new"
        // in it.
        setStoredPassword(p.db(), "001", stored);
        EXPECT_EQ(PasswordChange::change(p.db(), "02", "x", "new", "new"), Outcome::WrongOld);
        EXPECT_EQ(PasswordChange::change(p.db(), "02", "", "new", "new"), Outcome::Changed);
        EXPECT_TRUE(PasswordHash::check("new", storedPassword(p.db(), "02")));
    }
}
