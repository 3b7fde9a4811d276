/*
 * Checks how LoginService judges logins and what a login leaves behind, with a temporary program
 * directory of its own for each test. attempt() returns an outcome and counts wrong passwords
 * inside the service object, while recordSuccess() updates the settings under "dl". The role test
 * runs both in that order through logInDirectly and then asks the data module which role applies.
 */
#include "login_test_support.h"
#include "services/login_service.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>
#include <limits>

TEST(LoginService, CounterCountsWrongPasswordsOnly)
{
    TempProgramDir p;
    LoginService s(p.dm());
    using O = LoginService::Outcome;
    EXPECT_EQ(s.attempt("", "x").outcome, O::EmptyName);
    EXPECT_EQ(s.attempt("none", "x").outcome, O::NotFound);
    EXPECT_EQ(s.attempt("sa", "x").outcome, O::WrongPassword);
    EXPECT_EQ(s.attempt("001", "x").outcome, O::WrongPassword);
    // The empty and the unknown name add nothing; the wrong passwords for "sa" and "001" share one
    // counter, hence 2.
    EXPECT_EQ(s.failures(), 2);
    // A right password does not reset the counter.
    EXPECT_EQ(s.attempt("sa", "123").outcome, O::Accepted);
    // The third wrong password: with the 2 kept it gives TooManyFailures instead of WrongPassword.
    EXPECT_EQ(s.attempt("sa", "y").outcome, O::TooManyFailures);
    EXPECT_EQ(s.attempt("sa", "z").outcome, O::TooManyFailures);
}

TEST(LoginService, LoginCountSurvivesAGarbledOrHugeValue)
{
    TempProgramDir p;
    struct Case {
        QString stored;
        QString after;
    };
    // Text that is no number counts as 0 and becomes 1, -3 goes up to -2, and the largest int
    // stays put instead of overflowing.
    const Case cases[] = {{"abc", "1"}, {"-3", "-2"}, {"", "1"},
                          {QString::number(std::numeric_limits<int>::max()), QString::number(std::numeric_limits<int>::max())}};
    for (const Case& c : cases) {
        p.dm().settings().writeString("dl", "cs", c.stored);
        LoginService(p.dm()).recordSuccess("sa", "123", false, true);
        EXPECT_EQ(p.dm().settings().readString("dl", "cs"), c.after) << c.stored.toStdString();
    }
}

TEST(LoginService, RestrictedRoleFollowsTheLoginNameJustUsed)
{
    TempProgramDir p;
    p.dm().settings().writeString("dl", "user", "001");
    // Before a login, the stored name decides the role.
    EXPECT_TRUE(p.dm().restrictedRole());
    ASSERT_TRUE(logInDirectly(p.dm(), "sa", "123"));
    EXPECT_FALSE(p.dm().restrictedRole());
    // Also when Default.ini did not take the name.
    p.dm().settings().writeString("dl", "user", "001");
    EXPECT_FALSE(p.dm().restrictedRole());
    TDataModule2 next(ProgramDir(p.path()), p.prompts, p.credentials);
    ASSERT_TRUE(logInDirectly(next, "001", "123"));
    EXPECT_TRUE(next.restrictedRole());
    // Only exactly "001": the name as typed.
    TDataModule2 other(ProgramDir(p.path()), p.prompts, p.credentials);
    addEmployee(p.db(), "05", "零零一", " 001", QString("x"));
    ASSERT_TRUE(logInDirectly(other, " 001", "x"));
    EXPECT_FALSE(other.restrictedRole());
}
