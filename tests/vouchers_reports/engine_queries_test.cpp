// The statements of the query windows on both engines: the same rows, in the same order, with the same sums.

#include "db/row_set.h"
#include "printing/print_format_registry.h"
#include "support/engine_database.h"
#include "vouchers_reports/birthday_range.h"
#include "vouchers_reports/order_query.h"
#include "vouchers_reports/sales_reports.h"

#include <gtest/gtest.h>

// GoogleTest finds this through the namespace of QString, which is the global one, so it has to
// stay outside the unnamed namespace below; otherwise failed comparisons would not show readable
// text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

// Each test starts from the same four orders and three vouchers. The codes mix letter case, k1
// with K1 and a6 with A6, so the engines must agree on treating a6 and A6 as one product.
class EngineQueries : public EngineDatabaseTest {
protected:
    void SetUp() override
    {
        EngineDatabaseTest::SetUp();
        // A skip in the base SetUp leaves just that function, so without this check the inserts
        // would still run.
        if (IsSkipped()) return;
        Transaction tx(db);
        const QString order = "INSERT INTO xsd_zb (ID, KHBM, KHMC, RQ, ZJE, SS, WF, SH, QX) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
        const QString line = "INSERT INTO xsd_mx (ID, BM, MC, DJ, SL, JE) VALUES (?, ?, ?, ?, ?, ?)";
        // Two paid orders in March (one on the range's last day), one unpaid, one outside the range.
        db.exec(order, {"2024030100001", "k1", QStringLiteral("王小二"), QDate(2024, 3, 1), Decimal::parse("120.50").value(),
                        Decimal(100), Decimal::parse("20.50").value(), "T", "F"});
        db.exec(order, {"2024033100001", "K1", QStringLiteral("王小二"), QDate(2024, 3, 31), Decimal(30), Decimal(30), Decimal(0), "T", "T"});
        db.exec(order, {"2024031500001", "k2", QStringLiteral("李四"), QDate(2024, 3, 15), Decimal(99), Decimal(0), Decimal(99), "F", "F"});
        db.exec(order, {"2024040100001", "k2", QStringLiteral("李四"), QDate(2024, 4, 1), Decimal(10), Decimal(10), Decimal(0), "T", "F"});
        db.exec(line, {"2024030100001", "a6", QStringLiteral("六寸"), Decimal::parse("0.35").value(), Decimal(100), Decimal(35)});
        db.exec(line, {"2024030100001", "B1", QStringLiteral("相框"), Decimal::parse("85.50").value(), Decimal(1),
                       Decimal::parse("85.50").value()});
        db.exec(line, {"2024033100001", "A6", QStringLiteral("六寸"), Decimal::parse("0.30").value(), Decimal(100), Decimal(30)});
        db.exec(line, {"2024031500001", "a6", QStringLiteral("六寸"), Decimal::parse("0.99").value(), Decimal(100), Decimal(99)});
        db.exec(line, {"2024040100001", "a6", QStringLiteral("六寸"), Decimal::parse("0.10").value(), Decimal(100), Decimal(10)});
        const QString voucher = "INSERT INTO zcd_zb (ID, XM, RQ, JE) VALUES (?, ?, ?, ?)";
        db.exec(voucher, {"2024022900001", QStringLiteral("房租"), QDate(2024, 2, 29), Decimal(-1000)});
        db.exec(voucher, {"2024030100002", QStringLiteral("相册"), QDate(2024, 3, 1), Decimal::parse("12.3456").value()});
        db.exec(voucher, {"2024033100002", QStringLiteral("电费"), QDate(2024, 3, 31), Decimal::parse("-200.01").value()});
        tx.commit();
    }

    // Every row of a row set, its cells as text.
    static QStringList cells(const RowSet& r, const QStringList& names)
    {
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i) {
            QStringList row;
            for (const QString& n : names) row << r.value(i, n).toText();
            out << row.join('|');
        }
        return out;
    }

    // First and last day, bound in this order to the placeholders of a statement; both days belong
    // to the range.
    const QList<Value> march{QDate(2024, 3, 1), QDate(2024, 3, 31)};
};
QINGHE_BOTH_ENGINES(EngineQueries);

// The summary groups codes without letter case, sums exactly and lists the products by code.
TEST_P(EngineQueries, SalesSummaryAndDetailOfTheDateRange)
{
    // The March orders with SH 'T' count. Their a6 and A6 lines make one row with SL 100 + 100 =
    // 200 and JE 35 + 30 = 65, while the order of 15 March, with SH 'F', and the April one add
    // nothing.
    RowSet summary(db);
    summary.openQuery(SalesReports::summaryStatement(), march, SalesReports::summaryTypes());
    // "a6" and "A6" are one product; which of the spellings names it is the engine's choice.
    EXPECT_EQ(cells(summary, {"BM", "MC", "SL", "JE"}).join('\n').toUpper(),
              QStringLiteral("A6|六寸|200|65\nB1|相框|1|85.5"));
    EXPECT_EQ(summary.fieldIndex("SL"), 2);
    RowSet all(db);
    // Without a range all four orders count, the one with SH 'F' included: SL is 4 × 100 = 400 and
    // JE is 35 + 30 + 99 + 10 = 174.
    all.openQuery(SalesReports::initialSummaryStatement(), {}, SalesReports::summaryTypes());
    EXPECT_EQ(cells(all, {"BM", "SL", "JE"}).join('\n').toUpper(), QStringLiteral("A6|400|174\nB1|1|85.5"));

    RowSet detail(db);
    // Within the first order a6 stands before B1, which plain byte order would turn round, as
    // capitals come first there.
    detail.openQuery(SalesReports::detailStatement(), march);
    EXPECT_EQ(cells(detail, {"ID", "KHMC", "BM", "DJ", "SL", "JE"}),
              QStringList({QStringLiteral("2024030100001|王小二|a6|0.35|100|35"),
                           QStringLiteral("2024030100001|王小二|B1|85.5|1|85.5"),
                           QStringLiteral("2024033100001|王小二|A6|0.3|100|30")}));
}

TEST_P(EngineQueries, OrderQueryByStateAndPaymentAndTheVoucherTotal)
{
    // State and payment narrow the March orders together: 未审核 finds SH 'F', 已取相 finds QX 'T', and
    // 欠款单据 the two with an open WF of 20.50 and 99. The last case needs both conditions, since
    // 2024030100001 has SH 'T' but still owes 20.50.
    const struct { const char* state; const char* payment; QStringList ids; } cases[] = {
        {"全部", "全部", {"2024030100001", "2024031500001", "2024033100001"}},
        {"未审核", "全部", {"2024031500001"}},
        {"已取相", "全部", {"2024033100001"}},
        {"全部", "欠款单据", {"2024030100001", "2024031500001"}},
        {"已审核", "未欠款单据", {"2024033100001"}},
    };
    for (const auto& c : cases) {
        RowSet r(db);
        r.openQuery(OrderQuery::statement(QString::fromUtf8(c.state), QString::fromUtf8(c.payment)), march);
        EXPECT_EQ(cells(r, {"ID"}), c.ids) << c.state << " " << c.payment;
    }
    RowSet initial(db);
    initial.openQuery(OrderQuery::initialStatement());
    EXPECT_EQ(initial.fieldIndex("rowid"), -1);
    EXPECT_EQ(initial.rowCount(), 4);
    // 12.3456 − 200.01 = −187.6644, exact to the fourth place; the −1000 of February lies outside.
    // A range without vouchers gives 0.00, not an empty value.
    EXPECT_EQ(OrderQuery::voucherTotal(db, QDate(2024, 3, 1), QDate(2024, 3, 31)).toString(4), "-187.6644");
    EXPECT_EQ(OrderQuery::voucherTotal(db, QDate(2024, 5, 1), QDate(2024, 5, 31)).toString(2), "0.00");
}

TEST_P(EngineQueries, VouchersOfTheDateRangeByDate)
{
    RowSet r(db);
    // JE < 0 drops the 12.3456 of 1 March. rowid settles the order within a day, which RQ alone
    // would leave to the engine.
    r.openTable("zcd_zb", "RQ BETWEEN ? AND ? AND JE < 0", "RQ, rowid", {QDate(2024, 2, 1), QDate(2024, 3, 31)});
    EXPECT_EQ(cells(r, {"ID", "RQ", "JE"}), QStringList({"2024022900001|2024-02-29|-1000", "2024033100002|2024-03-31|-200.01"}));
}

// Birthdays of today and the next days by month and day, also across the year's end; a customer
// without a birthday is not listed.
TEST_P(EngineQueries, BirthdaysOfTheNextDaysAlsoAcrossTheYearsEnd)
{
    const struct { const char* code; QDate sr; } customers[] = {
        {"c1", QDate(1990, 12, 29)}, {"c2", QDate(1985, 12, 31)}, {"c3", QDate(2000, 1, 1)}, {"c4", QDate(1970, 1, 2)},
        {"c5", QDate(1999, 1, 3)}, {"c6", QDate(2004, 2, 29)}, {"c7", QDate(1990, 3, 1)}, {"c8", QDate()},
    };
    // SR and SRBZ get the same date, so one list of codes serves both columns; c8 has an invalid
    // QDate and must match nothing.
    for (const auto& c : customers) db.exec("INSERT INTO bm_kh (BM, SR, SRBZ) VALUES (?, ?, ?)", {c.code, c.sr, c.sr});
    // 30 December with 4 days runs to 2 January, leaving out c1 on the 29th and c5 on the 3rd. Two
    // days from 28 February end on the 29th in 2024 but on 1 March in 2025, where 02-29 lies
    // between, so c6 and c7 are both listed.
    const struct { QDate today; int days; QStringList codes; } cases[] = {
        {QDate(2024, 12, 30), 4, {"c2", "c3", "c4"}},
        {QDate(2024, 12, 29), 1, {"c1"}},
        {QDate(2025, 1, 1), 2, {"c3", "c4"}},
        {QDate(2024, 2, 28), 2, {"c6"}},
        {QDate(2025, 2, 28), 2, {"c6", "c7"}},
        {QDate(2024, 6, 1), 100, {}},
    };
    for (const auto& c : cases) {
        const BirthdayRange range = BirthdayRange::of(c.today, c.days);
        for (const char* column : {"SR", "SRBZ"}) {
            RowSet r(db);
            // condition() and params() belong together, as the list fills the placeholders of the
            // text; the same pair serves the table and the count.
            const QString where = range.condition(db, QString::fromLatin1(column));
            r.openTable("bm_kh", where, "rowid", range.params());
            EXPECT_EQ(cells(r, {"BM"}), c.codes) << c.today.toString().toStdString() << " " << c.days << " " << column;
            EXPECT_EQ(db.scalar("SELECT count(*) AS js FROM bm_kh WHERE " + where, range.params()).toInteger(), c.codes.size());
        }
    }
}

// The template of a code, found without letter case; the first of two rows under one code.
TEST_P(EngineQueries, PrintFormatRegistryReadsTheFirstRowOfACode)
{
    // Adds the second row of the code; the one with 销售单 and xsd.frf is in the database already.
    // Asking for XSD must give that one, with its code as stored, in small letters.
    db.exec("INSERT INTO gg_dj (DM, MC, DZ) VALUES ('xsd', '销售单二', 'other.frf')");
    const auto entry = PrintFormatRegistry::read(db, "XSD");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->code, "xsd");
    EXPECT_EQ(entry->name, QStringLiteral("销售单"));
    EXPECT_EQ(entry->file, "xsd.frf");
    EXPECT_FALSE(PrintFormatRegistry::read(db, "nosuch"));
}

}  // namespace
