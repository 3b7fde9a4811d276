#include "db/row_set.h"
#include "orders/sales_order_document.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>

namespace {

std::string s2(Decimal d) { return d.toString(2).toStdString(); }

class SalesOrderDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString add = "INSERT INTO bm_cc (BM, CC, JJ, DJ, SJ1, SJ2, SJ3, SJ4, SJ5) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
        auto d = [](const char* s) { return Value(Decimal::of(s)); };
        p.db().exec(add, {"A6", QStringLiteral("6寸相片"), d("1.2"), d("6"), d("5"), d("4.5"), d("4"), d("3.5"), d("3")});
        p.db().exec(add, {"B8", QStringLiteral("8寸水晶相框"), d("15"), d("48"), d("40"), d("38"), d("36"), d("34"), d("30")});
        QObject::connect(&doc, &SalesOrderDocument::lineRefused, [this](const QString& m) { refused << m; });
    }
    // "SS/WF/ZJE" of the held totals.
    std::string totals() const
    {
        const OrderTotals& t = doc.totals();
        return s2(t.received) + "/" + s2(t.outstanding) + "/" + s2(t.amountDue);
    }
    std::string stored(const QString& id)
    {
        Query q = p.db().query("SELECT SS, WF, ZJE FROM xsd_zb WHERE ID = ?", {id});
        if (!q.next()) return "none";
        return s2(q.decimal(0)) + "/" + s2(q.decimal(1)) + "/" + s2(q.decimal(2));
    }
    qint64 count(const QString& sql) { return p.db().scalar(sql).toInteger(); }

    TempProgramDir p;
    SalesOrderDocument doc{p.db()};
    QStringList refused;
};

TEST_F(SalesOrderDocumentTest, TotalsFollowTheLinesAndATypedAmountReceivedStays)
{
    doc.load("2024010100001");
    doc.setProduct("B8");  // a changed line posted: received follows the amount due
    EXPECT_EQ(totals(), "48.00/0.00/48.00");
    doc.setReceived(Decimal(20));
    EXPECT_EQ(totals(), "20.00/28.00/48.00");

    // An empty line appended and posted untouched: nothing resets.
    doc.appendLine();
    doc.postLine();
    EXPECT_EQ(totals(), "20.00/28.00/48.00");

    // A line the clerk changed is posted: the amount received is the amount due again.
    doc.lines().setValue("BM", "A6");
    doc.lines().setValue("SL", Decimal(5));
    EXPECT_EQ(totals(), "20.00/28.00/48.00");  // not posted yet
    doc.postLine();
    EXPECT_EQ(totals(), "78.00/0.00/78.00");

    // Removing a line: totals follow; a typed amount stays, an amount that followed follows.
    doc.lines().setCurrentRow(1);
    doc.removeLine();
    EXPECT_EQ(totals(), "48.00/0.00/48.00");
    doc.setReceived(Decimal(50));
    doc.lines().setCurrentRow(0);
    doc.removeLine();
    EXPECT_EQ(totals(), "50.00/-50.00/0.00");
    EXPECT_TRUE(refused.isEmpty());

    // A refused product takes its line away and says why.
    EXPECT_FALSE(doc.setProduct("ZZ"));
    EXPECT_EQ(refused, QStringList{QStringLiteral("您输入的编码不存！")});
    EXPECT_EQ(doc.lines().rowCount(), 0);
}

TEST_F(SalesOrderDocumentTest, SaveRecomputesFromTheLinesKeepingTheAmountReceived)
{
    // Written by an earlier tool: the header says 50 due, 20 received, 30 outstanding; the lines are worth 54.
    const QString id = "2024010100007";
    p.db().exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, ZJE, SS, WF, SH, QX) VALUES (?, '999', 'x', ?, ?, ?, 'F', 'F')",
                {id, Decimal(50), Decimal(20), Decimal(30)});
    p.db().exec("INSERT INTO xsd_mx (ID, BM, MC, DJ, SL, JE) VALUES (?, 'A6', 'a', ?, ?, ?), (?, 'B8', 'b', ?, ?, ?)",
                {id, Decimal(6), Decimal(1), Decimal(6), id, Decimal(48), Decimal(1), Decimal(48)});
    doc.load(id);
    EXPECT_EQ(totals(), "20.00/30.00/50.00");  // shown as stored
    EXPECT_TRUE(doc.changedFlag());  // a loaded header is in editing
    EXPECT_FALSE(doc.hasEdits());
    doc.save(true);
    EXPECT_EQ(stored(id), "20.00/34.00/54.00");
    EXPECT_FALSE(doc.changedFlag());
}

TEST_F(SalesOrderDocumentTest, NothingIsWrittenOrDeletedWithoutANumber)
{
    const QString id = "2024010100003";
    p.db().exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, SH, QX) VALUES (?, '999', 'x', 'F', 'F')", {id});
    p.db().exec("INSERT INTO xsd_mx (ID, BM, MC) VALUES (?, 'A6', 'a')", {id});
    auto untouched = [&] {
        EXPECT_EQ(count("SELECT count(*) FROM xsd_zb"), 1);
        EXPECT_EQ(count("SELECT count(*) FROM xsd_mx WHERE ID = '2024010100003'"), 1);
        EXPECT_EQ(count("SELECT count(*) FROM xsd_mx"), 1);
        EXPECT_FALSE(p.db().inTransaction());
    };

    // No order held.
    EXPECT_THROW(doc.save(true), DbError);
    EXPECT_THROW(doc.remove(), DbError);
    untouched();

    // The store refuses an empty or blank number, and lines under another number, before writing.
    SalesOrderStore store(p.db());
    doc.load(id);
    for (const QString& bad : {QString(), QStringLiteral("  ")}) {
        SalesOrderHeader h = doc.header();
        h.id = bad;
        EXPECT_THROW(store.save(h, doc.lines(), store.loadHeader(id)), DbError);
        EXPECT_THROW(store.remove(bad, store.loadHeader(id), doc.lines()), DbError);
        untouched();
    }
    SalesOrderHeader other = doc.header();
    other.id = "2024010100004";
    EXPECT_THROW(store.save(other, doc.lines(), std::nullopt), DbError);
    untouched();
    EXPECT_EQ(count("SELECT count(*) FROM xsd_zb WHERE ID = '2024010100004'"), 0);
}

}  // namespace

TEST_F(SalesOrderDocumentTest, AStoredOrderPricesNewLinesAtItsCustomersLevelWithoutBeingChanged)
{
    p.db().exec("INSERT INTO bm_kh (BM, MC, JG) VALUES ('0041', ?, ?), ('0042', ?, '')",
                {QStringLiteral("张三"), QStringLiteral("售价二"), QStringLiteral("李四")});
    struct Case { const char* customer; const char* level; const char* price; };
    const Case cases[] = {
        {"0041", "2", "4.50"},  // 售价二: SJ2
        {"0042", "0", "6.00"},  // no level: 原价
        {"0099", "0", "6.00"},  // the customer is gone
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.customer);
        const QString number = QStringLiteral("20240309%1").arg(++n, 5, 10, QChar('0'));
        p.db().exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, SH, QX) VALUES (?, ?, 'x', 'F', 'F')", {number, QString::fromLatin1(c.customer)});
        p.db().exec("INSERT INTO xsd_mx (ID, BM, MC, DJ, SL, JE) VALUES (?, 'B8', 'y', 40, 1, 40)", {number});
        doc.setPriceLevel("5");  // the level of the order shown before
        doc.load(number);
        EXPECT_EQ(doc.priceLevel(), QString::fromLatin1(c.level));
        EXPECT_FALSE(doc.hasEdits());
        doc.appendLine();
        doc.lines().setValue("BM", "A6");
        doc.postLine();
        EXPECT_EQ(s2(doc.lines().value(1, "DJ").toDecimal()), c.price);
    }
    // A new order keeps the level shown until a customer is chosen.
    doc.setPriceLevel("3");
    doc.load("2024030900099");
    EXPECT_EQ(doc.priceLevel(), "3");
}
