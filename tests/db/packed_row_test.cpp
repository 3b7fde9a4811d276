// Packed rows give back every kind of value exactly, whatever its size.
#include "db/packed_row.h"

#include <gtest/gtest.h>

namespace {

TEST(PackedRowTest, EveryKindAndSizeOfValueComesBackExactly)
{
    // With 70000 characters, even a count of characters no longer fits in 16 bits, so a narrow
    // length or offset would show here.
    const QString longText(70000, QChar(u'影'));  // past 64 KiB of payload
    const QList<Value> values = {
        Value(), Value(qint64(0)), Value(qint64(-128)), Value(qint64(40000)), Value(qint64(-3000000000LL)),
        Value(qint64(INT64_MIN)), Value(Decimal::of("12.5")), Value(Decimal::fromUnits(INT64_MAX)),
        Value(QDate(2024, 2, 29)), Value(QDate(1, 1, 1)), Value(QDateTime(QDate(2024, 3, 7), QTime(9, 30, 5, 120))),
        Value(QString()), Value(QStringLiteral("青禾 Film")), longText, Value(QStringLiteral("尾")),
    };
    PackedRow::Builder b;
    b.start(int(values.size()));
    for (const Value& v : values) b.add(v);
    const PackedRow row = b.finish();
    ASSERT_EQ(row.count(), values.size());
    for (int i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(row.value(i), values[i]);
        // Kind and null state are compared on their own, so the test does not lean on what ==
        // between two values treats as equal.
        EXPECT_EQ(row.value(i).isText(), values[i].isText());
        EXPECT_EQ(row.isNull(i), values[i].isNull());
    }

    // Replacing one value keeps the others; equal values give equal rows.
    PackedRow copy = row;
    EXPECT_EQ(copy, row);
    // Index 3 held the integer 40000 and now takes a decimal. The long text at index 13 lies
    // behind it, so reading that back shows later values are still found after the swap.
    copy.set(3, Value(Decimal::of("7")));
    EXPECT_NE(copy, row);
    EXPECT_EQ(copy.value(3), Value(Decimal::of("7")));
    EXPECT_EQ(copy.value(13), longText);
    copy.set(3, values[3]);
    EXPECT_EQ(copy, row);
    EXPECT_TRUE(PackedRow::nulls(3).isNull(2));
    // An index past the 15 values reads as null instead of failing.
    EXPECT_TRUE(row.value(99).isNull());
}

}  // namespace
