/*
 * Checks that one call verifies a password against either a salted Argon2id hash or a password
 * stored as clear text, with letter case counting in both.
 */
#include "services/password_hash.h"

#include <gtest/gtest.h>

TEST(PasswordHash, HashFormChecksAndIsSalted)
{
    const QString a = PasswordHash::make("abc123");
    const QString b = PasswordHash::make("abc123");
    EXPECT_TRUE(a.startsWith("$argon2id$"));
    EXPECT_TRUE(PasswordHash::isHashForm(a));
    // Equal passwords give different texts because of the salt, so hashes have to be compared
    // through check, never with each other.
    EXPECT_NE(a, b);
    EXPECT_TRUE(PasswordHash::check("abc123", a));
    EXPECT_FALSE(PasswordHash::check("ABC123", a));
    EXPECT_FALSE(PasswordHash::check("", a));
    EXPECT_LE(a.size(), 255);
}

TEST(PasswordHash, ClearTextOfEarlierVersions)
{
    EXPECT_TRUE(PasswordHash::check("Secret", "Secret"));
    EXPECT_FALSE(PasswordHash::check("secret", "Secret"));
    // A null stored password is treated like an empty one.
    EXPECT_TRUE(PasswordHash::check("", QString()));
    EXPECT_TRUE(PasswordHash::check("", ""));
    // Something that only starts like the hash form is clear text.
    EXPECT_FALSE(PasswordHash::isHashForm("$argon2id$broken"));
    EXPECT_TRUE(PasswordHash::check("$argon2id$broken", "$argon2id$broken"));
}
