// Commits whose answer is lost with the connection: the order reached the database, the counter was
// told the save failed; the next 保存 finds it stored and never stores it twice.
#include "db/concurrent_change.h"
#include "db/row_set.h"
#include "orders/document_number.h"
#include "orders/sales_order_document.h"
#include "support/engine_database.h"

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

using Loss = Database::CommitLoss;
const QString kLost = QStringLiteral("与数据库服务器的连接已断开，请检查网络和服务器后再试");

class LostCommitAnswerTest : public EngineDatabaseTest {
protected:
    void SetUp() override
    {
        EngineDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        openAgain(reader);
        const QString add = "INSERT INTO bm_cc (BM, CC, JJ, DJ) VALUES (?, ?, ?, ?)";
        db.exec(add, {"A6", QStringLiteral("6寸相片"), Decimal::of("1.2"), Decimal::of("6")});
        db.exec(add, {"B8", QStringLiteral("8寸水晶相框"), Decimal::of("15"), Decimal::of("48")});
        db.setCommitLoss([this] {
            ++commits;
            if (lose.isEmpty()) return Loss::None;
            return lose.takeFirst();
        });
    }
    // New as the order form does it: the proposed number, a walk-in order with its remark and lines.
    static void startNew(SalesOrderDocument& doc, const QString& remark, const QStringList& products)
    {
        doc.load(NextDocumentNumber(doc.store().database(), QStringLiteral("xsd_zb")));
        doc.setNumberProposed(true);
        doc.setCustomer("999", QStringLiteral("散客"), {});
        const SalesOrderHeader& h = doc.header();
        doc.takeEdits({h.date, h.time, h.customerCode, h.customerName, h.photographer, remark, h.pickupDate, h.pickupTime});
        for (const QString& code : products) {
            doc.appendLine();
            EXPECT_TRUE(doc.setProduct(code));
        }
    }
    // 保存 as a clerk presses it: again after "保存失败！" (at most five times); the failures' texts.
    static QStringList saveUntilStored(SalesOrderDocument& doc, QString* renumbered = nullptr)
    {
        QStringList failures;
        for (int attempt = 0; attempt < 5; ++attempt) {
            try {
                const QString was = doc.save(true);
                if (renumbered) *renumbered = was;
                return failures;
            } catch (const DbError& e) {
                failures << e.message();
            }
        }
        return failures;
    }
    // Every order as "remark:ID:lines:sum of JE:ZJE:SS", read on another connection.
    QStringList stored()
    {
        QStringList out;
        Query q = reader.query("SELECT z.BZ, z.ID, (SELECT count(*) FROM xsd_mx m WHERE m.ID = z.ID), "
                               "(SELECT sum(JE) FROM xsd_mx m WHERE m.ID = z.ID), z.ZJE, z.SS FROM xsd_zb z ORDER BY z.BZ, z.ID");
        while (q.next())
            out << QStringLiteral("%1:%2:%3:%4:%5:%6").arg(q.text(0), q.text(1)).arg(q.integer(2)).arg(
                       q.decimal(3).toString(2), q.decimal(4).toString(2), q.decimal(5).toString(2));
        return out;
    }
    Database reader;
    QList<Loss> lose;  // what happens to the next commits; then none is lost
    int commits = 0;
};

TEST_P(LostCommitAnswerTest, EveryFifthCommitAnswerLostStoresEachOfTwentyOrdersOnce)
{
    db.setCommitLoss([this] { return ++commits % 5 == 0 ? Loss::Answer : Loss::None; });
    SalesOrderDocument doc(db);
    int failed = 0;
    QStringList expected;
    for (int i = 0; i < 20; ++i) {
        const QString remark = QStringLiteral("单%1").arg(i, 2, 10, QChar('0'));
        startNew(doc, remark, {"A6", "B8"});
        QString renumbered;
        const QStringList failures = saveUntilStored(doc, &renumbered);
        for (const QString& f : failures) EXPECT_EQ(f, kLost) << remark.toStdString();
        failed += int(failures.size());
        EXPECT_EQ(renumbered, QString()) << remark.toStdString();  // no "单号…已被其他收款台使用"
        EXPECT_FALSE(doc.hasUnsavedChanges()) << remark.toStdString();
        expected << QStringLiteral("%1:%2:2:54.00:54.00:54.00").arg(remark, doc.number());
    }
    EXPECT_GE(failed, 4);
    EXPECT_EQ(stored().join('\n'), expected.join('\n'));
}

// After a lost answer the clerk may go on editing; the next save writes over the order stored.
TEST_P(LostCommitAnswerTest, WhatFollowsALostAnswerIsWrittenOverTheOrderStored)
{
    struct Case {
        const char* name;
        bool storedBefore;  // the lost save was an update of a stored order
        Loss loss;
        std::function<void(SalesOrderDocument&)> then;  // the clerk's edits before 保存 again
        const char* lines;
        const char* amount;
    };
    auto quantity = [](const char* qty) {
        return [qty](SalesOrderDocument& d) {
            d.lines().setCurrentRow(0);
            d.lines().setValue("SL", Decimal::of(qty));
            d.postLine();
        };
    };
    auto removeFirst = [](SalesOrderDocument& d) {
        d.lines().setCurrentRow(0);
        d.removeLine();
    };
    auto addLine = [](SalesOrderDocument& d) {
        d.appendLine();
        d.setProduct("A6");
    };
    auto nothing = [](SalesOrderDocument&) {};
    const Case cases[] = {
        {"new order, pressed again", false, Loss::Answer, nothing, "2", "54.00"},
        {"new order, never reached", false, Loss::Request, nothing, "2", "54.00"},
        {"new order, a quantity changed", false, Loss::Answer, quantity("3"), "2", "66.00"},
        {"new order, its first line removed", false, Loss::Answer, removeFirst, "1", "48.00"},
        {"new order, a line added", false, Loss::Answer, addLine, "3", "60.00"},
        {"stored order, pressed again", true, Loss::Answer, nothing, "3", "60.00"},
        {"stored order, never reached", true, Loss::Request, nothing, "3", "60.00"},
        {"stored order, a quantity changed", true, Loss::Answer, quantity("2"), "3", "66.00"},
        {"stored order, its first line removed", true, Loss::Answer, removeFirst, "2", "54.00"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString remark = QStringLiteral("例%1").arg(n++);
        SalesOrderDocument doc(db);
        startNew(doc, remark, {"A6", "B8"});
        if (c.storedBefore) {
            ASSERT_EQ(saveUntilStored(doc), QStringList());
            addLine(doc);  // the change whose answer is lost
        }
        lose = {c.loss};
        EXPECT_THROW(doc.save(true), DbError);
        c.then(doc);
        EXPECT_EQ(saveUntilStored(doc), QStringList());
        const QStringList mine = stored().filter(remark + ":");
        EXPECT_EQ(mine.join('\n'), QStringLiteral("%1:%2:%3:%4:%4:%4").arg(remark, doc.number(), c.lines, c.amount));
        // And the order stays the counter's own: it saves again without a conflict.
        doc.setReceived(Decimal(1));
        EXPECT_EQ(saveUntilStored(doc), QStringList());
        EXPECT_EQ(reader.scalar("SELECT SS FROM xsd_zb WHERE ID = ?", {doc.number()}).toDecimal(), Decimal(1));
    }
}

TEST_P(LostCommitAnswerTest, ALostAnswerAfterTheNumberWasTakenKeepsTheNumberItWasStoredUnder)
{
    // Another counter stores an order under the proposed number; this save renumbers, and its answer is lost.
    SalesOrderDocument other(db), doc(db);
    startNew(doc, QStringLiteral("本台"), {"A6"});
    const QString proposed = doc.number();
    startNew(other, QStringLiteral("他台"), {"B8"});
    ASSERT_EQ(saveUntilStored(other), QStringList());
    ASSERT_EQ(other.number(), proposed);
    lose = {Loss::Answer};
    EXPECT_THROW(doc.save(true), DbError);
    QString renumbered;
    EXPECT_EQ(saveUntilStored(doc, &renumbered), QStringList());
    EXPECT_EQ(renumbered, proposed);
    EXPECT_NE(doc.number(), proposed);
    EXPECT_EQ(stored().join('\n'), QStringLiteral("他台:%1:1:48.00:48.00:48.00\n本台:%2:1:6.00:6.00:6.00").arg(proposed, doc.number()));
}

QINGHE_BOTH_ENGINES(LostCommitAnswerTest);

}  // namespace
