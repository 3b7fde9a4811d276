// Dates read straight from their stored text agree with Qt's own parsing, and typed dates are whole dates.
#include "db/date_text.h"
#include "db/value.h"

#include <gtest/gtest.h>

namespace {

// Qt's own parser supplies the expected value, so a new input needs no hand-written result: add
// the string and both parsers must agree on it.
TEST(DateTextTest, StoredDatesAgreeWithQDateOnValidAndInvalidDays)
{
    // Several malformed entries, such as "2024/06/01", "20240601xx" and " 2024-06-1", are ten
    // characters long like a real stored date, so a length check alone cannot reject them. 2000 is
    // a leap year because 400 divides it, while 1900 is not.
    const char* const inputs[] = {
        "2024-02-29", "2023-02-29", "2000-02-29", "1900-02-29", "2100-02-28", "2024-13-01", "2024-00-10",
        "2024-06-31", "2024-06-30", "2024-12-31", "2024-01-00", "0001-01-01", "9999-12-31", "",
        "2024/06/01", "2024-6-01x", "20240601xx", "2024-06-0a", " 2024-06-1", "2024-06-01 ",
    };
    for (const char* s : inputs) {
        SCOPED_TRACE(s);
        const QString text = QString::fromLatin1(s);
        const QDate qt = QDate::fromString(text, QString::fromLatin1(kDateStorageFormat));
        const auto direct = DateText::parseStoredDate(s, qsizetype(qstrlen(s)));
        EXPECT_EQ(direct.value_or(QDate()), qt);
        // Checked separately because an optional holding an invalid QDate would pass the
        // comparison above; a refusal must be an empty optional.
        EXPECT_EQ(direct.has_value(), qt.isValid());
    }
}

TEST(DateTextTest, StoredDateTimesAgreeWithQDateTime)
{
    const char* const inputs[] = {
        "2024-02-29 23:59:59", "2023-02-29 10:00:00", "2024-03-07 24:00:00", "2024-03-07 09:60:00",
        "2024-03-07 09:30:61", "2024-03-07T09:30:00", "2024-03-07 9:30:00", "2024-03-07 09:30", "", "2024-03-07",
    };
    for (const char* s : inputs) {
        SCOPED_TRACE(s);
        const QDateTime qt = QDateTime::fromString(QString::fromLatin1(s), QString::fromLatin1(kDateTimeStorageFormat));
        const auto direct = DateText::parseStoredDateTime(s, qsizetype(qstrlen(s)));
        EXPECT_EQ(direct.value_or(QDateTime()), qt);
        EXPECT_EQ(direct.has_value(), qt.isValid());
    }
}

TEST(DateTextTest, TypedDatesAreWholeDatesInTheClerksForms)
{
    struct Case { const char* text; QDate date; };
    // QDate() marks text that must be refused. Unpadded parts and outer spaces are accepted, but
    // both separators must match, so "2024-03/07" fails. Extra characters are not cut off:
    // "1990-05-031" must not become 3 May.
    const Case cases[] = {
        {"2024-03-07", QDate(2024, 3, 7)},   {"2024.03.07", QDate(2024, 3, 7)}, {"2024/03/07", QDate(2024, 3, 7)},
        {"20240307", QDate(2024, 3, 7)},     {" 2024-3-7 ", QDate(2024, 3, 7)}, {"2024/2/29", QDate(2024, 2, 29)},
        {"1990-05-031", QDate()},            {"1990-05-03abc", QDate()},        {"2023-02-29", QDate()},
        {"2024-13-01", QDate()},             {"2024-06-31", QDate()},           {"", QDate()},
        {"2024-03/07", QDate()},             {"202403071", QDate()},            {"2024-03-07 10:00:00", QDate()},
        {"24-03-07", QDate()},               {"2024--3", QDate()},              {"0000-01-01", QDate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DateText::parseTypedDate(QString::fromLatin1(c.text)).value_or(QDate()), c.date);
    }
    // Comparing the optional itself also proves that it holds a value, since an empty one equals
    // no QDateTime.
    EXPECT_EQ(DateText::parseTypedDateTime(u"2024-03-07 09:30:05"), QDateTime(QDate(2024, 3, 7), QTime(9, 30, 5)));
    EXPECT_EQ(DateText::parseTypedDateTime(u"2024-03-07 09:30"), QDateTime(QDate(2024, 3, 7), QTime(9, 30)));
    // A date without a time means the first moment of that day, which startOfDay finds even in a
    // time zone that skips midnight.
    EXPECT_EQ(DateText::parseTypedDateTime(u"2024.03.07"), QDate(2024, 3, 7).startOfDay());
    EXPECT_FALSE(DateText::parseTypedDateTime(u"2024-03-07 09:30:05x"));
    EXPECT_FALSE(DateText::parseTypedDateTime(u"2024-03-07 25:00"));
}

}  // namespace
