// Two counters on one database: order numbers and saves of the same order.
#include "db/concurrent_change.h"
#include "db/row_set.h"
#include "orders/document_number.h"
#include "orders/sales_order_document.h"
#include "support/engine_database.h"

#include <gtest/gtest.h>

// GoogleTest finds this overload by argument lookup in QString's own namespace, so it stands
// outside the unnamed one. Failed comparisons then print readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

const QString kChanged = QStringLiteral("该单据已被其他收款台修改，请重新打开");
const QString kDeleted = QStringLiteral("该单据已被其他收款台删除，请重新打开");

// Gives each test two connections to one database, dbA and dbB, standing for two counters.
// Products A6 at 6 and B8 at 48 are the source of the totals the tests expect.
class ConcurrentOrdersTest : public EngineDatabaseTest {
protected:
    void SetUp() override
    {
        EngineDatabaseTest::SetUp();
        // A skip or a fatal failure in the base SetUp() returns only from that function, so it has
        // to be checked here before the second connection is opened.
        if (IsSkipped() || HasFatalFailure()) return;
        openAgain(dbB);
        const QString add = "INSERT INTO bm_cc (BM, CC, JJ, DJ) VALUES (?, ?, ?, ?)";
        dbA.exec(add, {"A6", QStringLiteral("6寸相片"), Decimal::of("1.2"), Decimal::of("6")});
        dbA.exec(add, {"B8", QStringLiteral("8寸水晶相框"), Decimal::of("15"), Decimal::of("48")});
    }
    // New on a counter: the proposed number, a walk-in order with lines.
    static QString startNew(SalesOrderDocument& doc, const QStringList& products)
    {
        // Asking for a number reserves nothing, so two counters may be given the same one.
        const QString number = NextDocumentNumber(doc.store().database(), QStringLiteral("xsd_zb"));
        doc.load(number);
        // Marks the number as replaceable: if it is taken by the time of the save, the order moves
        // to the next free one instead of being refused.
        doc.setNumberProposed(true);
        doc.setCustomer("999", QStringLiteral("散客"), {});
        for (const QString& code : products) {
            doc.appendLine();
            EXPECT_TRUE(doc.setProduct(code));
        }
        return number;
    }
    // Every order as "ID:lines:ZJE:sum of JE:SH", read on the other connection.
    QStringList stored()
    {
        QStringList out;
        // ZJE comes from the header and the sum from the lines, so a save that wrote only one of
        // the two would show. An order of one A6 and one B8 reads "<ID>:2:54.00:54.00:F".
        Query q = dbB.query("SELECT z.ID, (SELECT count(*) FROM xsd_mx m WHERE m.ID = z.ID), z.ZJE, "
                            "(SELECT sum(JE) FROM xsd_mx m WHERE m.ID = z.ID), z.SH FROM xsd_zb z ORDER BY z.ID");
        while (q.next())
            out << QStringLiteral("%1:%2:%3:%4:%5").arg(q.text(0)).arg(q.integer(1)).arg(q.decimal(2).toString(2),
                                                                                   q.decimal(3).toString(2), q.text(4));
        return out;
    }
    // Returns the message of a refused save, or a null string when it went through. The number
    // that save() returns for a moved order is dropped, and other exceptions pass on to the test.
    QString saveError(SalesOrderDocument& doc)
    {
        try {
            doc.save(true);
        } catch (const ConcurrentChangeError& e) {
            return e.message();
        }
        return {};
    }

    // The lines of every order in stored order, "BM*SL" each.
    QString lines()
    {
        // For the order made from A6 and B8 this gives "A6*1 B8*1". It catches a changed quantity
        // or line order even where stored() shows the same totals.
        QStringList out;
        Query q = dbB.query("SELECT BM, SL FROM xsd_mx ORDER BY rowid");
        while (q.next()) out << q.text(0) + '*' + q.decimal(1).toString(0);
        return out.join(' ');
    }

    // Another name for the base fixture's connection, so that the tests read as counter A against
    // counter B.
    Database& dbA = db;
    Database dbB;
};

// The date followed by a five-digit sequence: on 9 March 2024, todays(2) is "2024030900002".
QString todays(int n) { return QDate::currentDate().toString("yyyyMMdd") + QString::number(n).rightJustified(5, '0'); }

TEST_P(ConcurrentOrdersTest, TwoCountersPressingNewTogetherStoreTwoOrdersUnderTwoNumbers)
{
    SalesOrderDocument a(dbA), b(dbB);
    EXPECT_EQ(startNew(a, {"A6", "B8"}), todays(1));
    EXPECT_EQ(startNew(b, {"B8"}), todays(1));  // only a proposal: the same on both counters

    // An empty result means the order kept its number. After a move, save() returns the number
    // given up, and number() gives the new one.
    EXPECT_EQ(a.save(true), QString());
    EXPECT_EQ(a.number(), todays(1));
    // The second save finds the number taken and stores the order under the next free one.
    EXPECT_EQ(b.save(true), todays(1));
    EXPECT_EQ(b.number(), todays(2));
    // The lines carry the order number too, so they have to move together with the header.
    EXPECT_EQ(b.lines().value(0, "ID").toText(), todays(2));
    EXPECT_EQ(stored(), (QStringList{todays(1) + ":2:54.00:54.00:F", todays(2) + ":1:48.00:48.00:F"}));
    EXPECT_EQ(SalesOrderDocument::renumberedMessage(todays(1), todays(2)),
              QStringLiteral("单号“%1”已被其他收款台使用，本单已改存为“%2”").arg(todays(1), todays(2)));

    // The moved order is this counter's from now on: saving it again is no conflict.
    b.setReceived(Decimal(40));
    EXPECT_EQ(b.save(true), QString());
    // stored() does not include SS, so its text stays the same; the amount received is read
    // separately.
    EXPECT_EQ(stored().last(), todays(2) + ":1:48.00:48.00:F");
    EXPECT_EQ(dbB.scalar("SELECT SS FROM xsd_zb WHERE ID = ?", {todays(2)}).toDecimal(), Decimal(40));

    // A typed number is the clerk's: taken meanwhile, the save is refused and writes nothing.
    SalesOrderDocument c(dbA), d(dbB);
    // Loaded without setNumberProposed(true), so the number counts as typed and the save may not
    // replace it.
    c.load("A-100");
    d.load("A-100");
    c.setCustomer("999", QStringLiteral("甲"), {});
    d.setCustomer("999", QStringLiteral("乙"), {});
    c.setProduct("A6");
    d.setProduct("B8");
    EXPECT_EQ(saveError(c), QString());
    EXPECT_EQ(saveError(d), kChanged);
    EXPECT_EQ(d.number(), "A-100");
    // "A-100" sorts after numbers that begin with a digit, so it comes last. The total of 6.00 is
    // the first counter's A6, not the second one's B8.
    EXPECT_EQ(stored().last(), "A-100:1:6.00:6.00:F");
    EXPECT_EQ(dbB.scalar("SELECT KHMC FROM xsd_zb WHERE ID = 'A-100'").toText(), QStringLiteral("甲"));
}

TEST_P(ConcurrentOrdersTest, AnOrderChangedOrDeletedOnAnotherCounterIsNotOverwritten)
{
    struct Case {
        const char* what;
        // Runs on the other counter's copy of the order, after both counters have loaded it.
        std::function<void(SalesOrderDocument& other)> change;
        QString text;
    };
    const Case cases[] = {
        {"a header field", [](SalesOrderDocument& o) { o.setCustomer("999", QStringLiteral("另一个名字"), {}); o.save(true); }, kChanged},
        {"the amount received", [](SalesOrderDocument& o) { o.setReceived(Decimal(1)); o.save(true); }, kChanged},
        {"a line's quantity",
         [](SalesOrderDocument& o) {
             o.lines().setCurrentRow(0);
             o.lines().setValue("SL", Decimal(3));
             o.postLine();
             o.save(true);
         },
         kChanged},
        {"a line added", [](SalesOrderDocument& o) { o.appendLine(); o.setProduct("A6"); o.save(true); }, kChanged},
        {"a line removed", [](SalesOrderDocument& o) { o.lines().setCurrentRow(1); o.removeLine(); o.save(true); }, kChanged},
        {"payment confirmed", [](SalesOrderDocument& o) { o.setFlags("T", "F"); o.save(true); }, kChanged},
        {"deleted", [](SalesOrderDocument& o) { o.remove(); }, kDeleted},
        {"deleted and stored again under the number",
         [](SalesOrderDocument& o) {
             // The number exists again at the end, but under it stands a different order. Finding
             // the number is therefore not enough, and the expected text is the one for a changed
             // order.
             o.remove();
             o.load(o.number());
             o.setCustomer("999", QStringLiteral("新单"), {});
             o.setProduct("B8");
             o.save(true);
         },
         kChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Header and lines are separate tables, and both are emptied so that each case starts
        // without orders.
        dbA.exec("DELETE FROM xsd_zb");
        dbA.exec("DELETE FROM xsd_mx");
        SalesOrderDocument first(dbA);
        startNew(first, {"A6", "B8"});
        first.save(true);
        const QString number = first.number();

        // Both counters show the order; the other one saves its change first.
        SalesOrderDocument a(dbA), other(dbB);
        // Both copies are loaded before the change, which leaves a with the state from before it.
        a.load(number);
        other.load(number);
        c.change(other);
        // Taken after the other counter's change. The two saves and the delete refused below must
        // leave exactly this behind.
        const QStringList afterOther = stored();
        const QString linesAfterOther = lines();

        // This counter's save, delete and confirmation are refused and write nothing.
        a.appendLine();
        a.setProduct("B8");
        a.setReceived(Decimal(7));
        EXPECT_EQ(saveError(a), c.text);
        a.setFlags("T", "F");
        EXPECT_EQ(saveError(a), c.text);
        // The refused confirmation stays in the document, so the flags are put back before the
        // delete is tried.
        a.setFlags("F", "F");
        try {
            a.remove();
            ADD_FAILURE() << "deleted";
        } catch (const ConcurrentChangeError& e) {
            EXPECT_EQ(e.message(), c.text);
        }
        EXPECT_EQ(stored(), afterOther);
        EXPECT_EQ(lines(), linesAfterOther);
        // The clerk's edits stay on screen, unsaved.
        EXPECT_EQ(a.lines().rowCount(), 3);
        EXPECT_EQ(a.totals().received, Decimal(7));
        EXPECT_TRUE(a.hasEdits());

        // Opened again, the order saves.
        a.load(number);
        // Loading again takes over the current state, and the next save is compared with that. In
        // the deleted case nothing is stored under the number any more, and this save creates the
        // order anew.
        a.setReceived(Decimal(2));
        EXPECT_EQ(saveError(a), QString());
        EXPECT_EQ(dbB.scalar("SELECT SS FROM xsd_zb WHERE ID = ?", {number}).toDecimal(), Decimal(2));
    }
}

// Every save has to renew the state that the next one is compared with, or a counter would
// conflict with its own earlier save.
TEST_P(ConcurrentOrdersTest, ACountersOwnSavesOneAfterTheOtherAreNoConflict)
{
    SalesOrderDocument a(dbA);
    startNew(a, {"A6"});
    a.save(true);
    for (int i = 0; i < 3; ++i) {
        a.appendLine();
        a.setProduct("B8");
        a.setFlags(i % 2 ? "F" : "T", "F");
        EXPECT_EQ(saveError(a), QString()) << i;
    }
    a.lines().setCurrentRow(0);
    a.removeLine();
    EXPECT_EQ(saveError(a), QString());
    // One A6 and three B8 come to 150; removing the A6 in row 0 leaves three lines and 144. The
    // flag was set to T, F and T in turn, so T is stored.
    EXPECT_EQ(stored(), QStringList{todays(1) + ":3:144.00:144.00:T"});
    a.remove();
    EXPECT_EQ(stored(), QStringList());
}

// Tests written with TEST_P run only once they are instantiated, here for both engines.
QINGHE_BOTH_ENGINES(ConcurrentOrdersTest);

}  // namespace
