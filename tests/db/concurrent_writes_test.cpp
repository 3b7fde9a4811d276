// Row set writes over another counter's change: two connections on one database.
#include "db/concurrent_change.h"
#include "db/row_set.h"
#include "db/row_set_save.h"
#include "support/engine_database.h"

#include "db/schema.h"

#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

// Lets gtest print a QString as readable text. It is looked up through the argument's namespace,
// so it has to stay in the global one, outside the unnamed namespace below.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

class ConcurrentWritesTest : public EngineDatabaseTest {
protected:
    void SetUp() override
    {
        EngineDatabaseTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function. Without this
        // check the second connection would be opened on a database that was never set up.
        if (IsSkipped() || HasFatalFailure()) return;
        openAgain(b);
        fill();
    }
    // Two customers as the counters read them.
    void fill()
    {
        // Clears the table first so that a loop can call this again and start each case from the
        // same two rows.
        b.exec("DELETE FROM bm_kh");
        b.exec("INSERT INTO bm_kh (BM, MC, LJ, SR, BZ) VALUES ('0001', ?, 'abc', '2024-03-07', NULL), ('0002', ?, NULL, NULL, 'x')",
               {QStringLiteral("张三"), QStringLiteral("李四")});
    }
    QStringList rows()
    {
        // Reads through b, so it sees only what has been committed, not edits still held in a row
        // set of a. Null is spelled out to keep it apart from empty text.
        QStringList out;
        Query q = b.query("SELECT BM, MC, LJ, DH, BZ FROM bm_kh ORDER BY BM");
        while (q.next()) {
            QStringList r;
            for (int i = 0; i < 5; ++i) r << (q.isNull(i) ? QStringLiteral("null") : q.text(i));
            out << r.join('|');
        }
        return out;
    }
    void openCustomers(RowSet& rs, WriteMode mode)
    {
        rs.setWriteMode(mode);
        // Sorting by BM fixes the row numbers the tests use: row 0 is 0001 and row 1 is 0002.
        rs.openTable("bm_kh", {}, "BM");
    }
    void edit(RowSet& rs, int row, const char* field, const Value& v)
    {
        rs.setCurrentRow(row);
        // A failed assertion leaves only this helper, not the calling test. The post below writes
        // to the database at once in Immediate mode; in Held mode the change waits for save.
        ASSERT_TRUE(rs.setValue(QString::fromLatin1(field), v));
        rs.post();
    }
    // The save sequence; the text of its ConcurrentChangeError, empty when it saved.
    QString save(RowSet& rs)
    {
        try {
            RowSetSave::save(a, {&rs});
        } catch (const ConcurrentChangeError& e) {
            // The refused save must have ended its own transaction, or the next one on this
            // connection could not begin. Errors of other types are not caught and fail the test.
            EXPECT_FALSE(a.inTransaction());
            return e.message();
        }
        return {};
    }

    Database& a = db;  // this counter
    Database b;        // another counter (or the shell)
};

TEST_P(ConcurrentWritesTest, AHeldSaveOverAnotherCountersChangeOrDeletionWritesNothingAndKeepsEveryEdit)
{
    const QString changed = QStringLiteral("该记录已被其他收款台修改，请重新打开");
    const QString deleted = QStringLiteral("该记录已被其他收款台删除，请重新打开");
    struct Case {
        const char* what;
        const char* otherWrite;
        bool deleteInstead;  // this counter deletes the row instead of changing it
        QString text;
    };
    // Each write happens after this counter has read the rows and before it saves. The letter case
    // entry matters because a comparison that ignores case would take 'abc' and 'ABC' for the same
    // value and miss the change.
    const Case cases[] = {
        {"another column of the row", "UPDATE bm_kh SET DH = '13800000000' WHERE BM = '0001'", false, changed},
        {"the same column", "UPDATE bm_kh SET MC = 'x' WHERE BM = '0001'", false, changed},
        {"only the letter case of a text", "UPDATE bm_kh SET LJ = 'ABC' WHERE BM = '0001'", false, changed},
        {"a date", "UPDATE bm_kh SET SR = '2024-03-08' WHERE BM = '0001'", false, changed},
        {"emptied to null", "UPDATE bm_kh SET LJ = NULL WHERE BM = '0001'", false, changed},
        {"the row deleted", "DELETE FROM bm_kh WHERE BM = '0001'", false, deleted},
        {"the row changed, this counter deletes it", "UPDATE bm_kh SET DH = '1' WHERE BM = '0001'", true, changed},
        {"the row deleted, this counter deletes it too", "DELETE FROM bm_kh WHERE BM = '0001'", true, deleted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill();
        RowSet rs(a);
        openCustomers(rs, WriteMode::Held);
        if (c.deleteInstead) {
            rs.setCurrentRow(0);
            rs.remove();
        } else {
            edit(rs, 0, "MC", QStringLiteral("张三（改）"));
        }
        // Once 0001 is removed, 0002 moves up from row 1 to row 0. With the appended 0003 the row
        // set now holds three pending changes, only one of which conflicts, so a partial save
        // would show in the table.
        edit(rs, c.deleteInstead ? 0 : 1, "BZ", "y");
        rs.append();
        rs.setValue("BM", "0003");
        rs.setValue("MC", QStringLiteral("王五"));
        rs.post();
        b.exec(QString::fromLatin1(c.otherWrite));
        // Taken after the other counter's write, so the comparison below proves both that its
        // change survived and that neither the edit of 0002 nor the new 0003 got in.
        const QStringList afterOther = rows();

        EXPECT_EQ(save(rs), c.text);
        EXPECT_EQ(rows(), afterOther);  // nothing of the save, the other counter's write kept
        EXPECT_TRUE(rs.hasPendingChanges());
        // The refused save must leave the row set as the user had it: a removed row stays out of
        // sight and edits and the new row are still there. A null BZ gives empty text, hence the
        // trailing colon.
        QStringList held;
        for (int r = 0; r < rs.rowCount(); ++r) held << rs.value(r, "BM").toText() + ':' + rs.value(r, "MC").toText() + ':' + rs.value(r, "BZ").toText();
        if (c.deleteInstead) EXPECT_EQ(held, (QStringList{QStringLiteral("0002:李四:y"), QStringLiteral("0003:王五:")}));
        else EXPECT_EQ(held, (QStringList{QStringLiteral("0001:张三（改）:"), QStringLiteral("0002:李四:y"), QStringLiteral("0003:王五:")}));
    }
}

TEST_P(ConcurrentWritesTest, WithoutAnotherWriteOfTheSameRowEverySaveGoesThrough)
{
    // Rows in forms another tool writes: a date with slashes, a price with five fraction digits.
    b.exec("INSERT INTO bm_kh (BM, MC, SR) VALUES ('0009', 'shell', '2024/3/7')");
    // The price has more digits than a price normally shows. The Immediate edit at the end changes
    // only CC, and must not take this stored value for someone else's change.
    b.exec("INSERT INTO bm_cc (BM, CC, DJ) VALUES ('P1', 'x', 1.23456)");
    RowSet customers(a);
    openCustomers(customers, WriteMode::Held);
    // 0009 sorts after 0001 and 0002, so it is the last row, index 2.
    const int shellRow = customers.rowCount() - 1;
    ASSERT_EQ(customers.value(shellRow, "BM").toText(), "0009");
    edit(customers, shellRow, "BZ", "a");
    // Another counter changes a row this one holds but did not touch.
    b.exec("UPDATE bm_kh SET DH = '2' WHERE BM = '0002'");
    // The other counter's change is to 0002, which has no edit here, so only 0009 is checked and
    // written.
    EXPECT_EQ(save(customers), QString());
    // The rows this counter wrote are as it saved them: a second save over them is no conflict.
    edit(customers, shellRow, "BZ", "b");
    edit(customers, 0, "MC", QStringLiteral("张三丰"));
    customers.append();
    customers.setValue("BM", "0010");
    customers.post();
    EXPECT_EQ(save(customers), QString());
    // The last row is now 0010, inserted by the previous save. Changing it works only if the row
    // set took over the stored state of its own insert.
    edit(customers, customers.rowCount() - 1, "MC", QStringLiteral("新客户"));
    customers.setCurrentRow(shellRow);
    customers.remove();
    EXPECT_EQ(save(customers), QString());
    // 0009 is gone, and 0002 still has the DH of 2 from the other counter: saving never wrote back
    // the stale copy held here.
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("0001|张三丰|abc|null|null"), QStringLiteral("0002|李四|null|2|x"),
                                   QStringLiteral("0010|新客户|null|null|null")}));

    RowSet products(a);
    products.setWriteMode(WriteMode::Immediate);
    products.openTable("bm_cc");
    ASSERT_EQ(products.rowCount(), 1);
    edit(products, 0, "CC", "y");
    // No save is called; the post inside edit has already written the row, and the other
    // connection sees it.
    EXPECT_EQ(b.scalar("SELECT CC FROM bm_cc").toText(), "y");
}

TEST_P(ConcurrentWritesTest, AnImmediateWriteOverAnotherCountersChangeIsRefusedAndTheRowStaysInEdit)
{
    RowSet rs(a);
    openCustomers(rs, WriteMode::Immediate);
    rs.setCurrentRow(0);
    // The row was read and is in edit before the other counter writes, so post finds a stored MC
    // that differs from the one it read.
    ASSERT_TRUE(rs.setValue("MC", QStringLiteral("张三（改）")));
    b.exec("UPDATE bm_kh SET MC = 'other' WHERE BM = '0001'");
    try {
        rs.post();
        ADD_FAILURE() << "post went through";
    } catch (const ConcurrentChangeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("该记录已被其他收款台修改，请重新打开"));
    }
    EXPECT_TRUE(rs.isEditing());
    EXPECT_EQ(rs.fieldValue("MC").toText(), QStringLiteral("张三（改）"));
    EXPECT_EQ(b.scalar("SELECT MC FROM bm_kh WHERE BM = '0001'").toText(), "other");
    EXPECT_FALSE(a.inTransaction());
    // Ends the refused edit before the test moves to another row.
    rs.cancel();

    // A delete of a row another counter deleted or changed: refused, the row stays shown.
    rs.setCurrentRow(1);
    b.exec("UPDATE bm_kh SET BZ = 'z' WHERE BM = '0002'");
    // In Immediate mode remove goes to the database at once. The refusal must leave both the shown
    // row and the stored one.
    EXPECT_THROW(rs.remove(), ConcurrentChangeError);
    EXPECT_EQ(rs.rowCount(), 2);
    EXPECT_EQ(b.scalar("SELECT count(*) FROM bm_kh").toInteger(), 2);
    rs.refresh();
    rs.setCurrentRow(1);
    rs.remove();  // read again: the delete goes through
    EXPECT_EQ(b.scalar("SELECT count(*) FROM bm_kh").toInteger(), 1);
}

TEST_P(ConcurrentWritesTest, StoredRowsAreTellsRowsAddedChangedOrDeletedByAnotherCounter)
{
    b.exec("INSERT INTO xsd_mx (ID, BM, SL) VALUES ('N1', 'A', 1), ('N1', 'B', 2), ('N2', 'C', 3)");
    struct Case {
        const char* what;
        const char* otherWrite;
        bool same;
    };
    // The first case does write to the table, but only to N2, outside the ID = 'N1' selection, so
    // the stored rows still count as the same.
    const Case cases[] = {
        {"nothing", "UPDATE xsd_mx SET SL = 3 WHERE ID = 'N2'", true},
        {"a line added", "INSERT INTO xsd_mx (ID, BM, SL) VALUES ('N1', 'D', 1)", false},
        {"a line changed", "UPDATE xsd_mx SET SL = 5 WHERE BM = 'B'", false},
        {"a line deleted", "DELETE FROM xsd_mx WHERE BM = 'A'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RowSet lines(a);
        // Opened anew for each case, so the rows remembered for comparison are those from before
        // the other write.
        lines.openTable("xsd_mx", "ID = ?", "rowid", {"N1"});
        edit(lines, 0, "SL", Decimal(9));  // a held change of its own is no difference
        b.exec(QString::fromLatin1(c.otherWrite));
        Transaction tx(a);
        EXPECT_EQ(lines.storedRowsAre("ID = ?", {"N1"}), c.same);
        tx.commit();
        // Puts the three lines back for the next case, as three of the four writes alter N1.
        b.exec("DELETE FROM xsd_mx");
        b.exec("INSERT INTO xsd_mx (ID, BM, SL) VALUES ('N1', 'A', 1), ('N1', 'B', 2), ('N2', 'C', 3)");
    }
}

TEST(SecondCounterOnAFile, OpeningWhileTheOtherCounterCommitsWaitsInsteadOfCallingTheFileDamaged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.db");
    Database a;
    a.open(path, QString(), true);
    Schema::create(a, {});
    // The other counter holds the file as a commit does (no reader gets in) for a moment.
    a.exec("BEGIN EXCLUSIVE");
    a.exec("INSERT INTO bm_kh (BM) VALUES ('0001')");
    // The main thread leaves a alone until join, so the connection is never used by two threads at
    // once. The 300 ms keep the lock held while b tries to open.
    std::thread committer([&a] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        a.exec("COMMIT");
    });
    Database b;
    // EXPECT and not ASSERT: returning early would destroy a thread that is still joinable, which
    // terminates the program.
    EXPECT_NO_THROW(b.open(path, QString(), false));
    committer.join();
    EXPECT_EQ(b.scalar("SELECT count(*) FROM bm_kh WHERE BM = '0001'").toInteger(), 1);
}

// TEST_P bodies run only when their suite is instantiated with parameters, which this line does.
// SecondCounterOnAFile is a plain TEST and runs once.
QINGHE_BOTH_ENGINES(ConcurrentWritesTest);

}  // namespace
