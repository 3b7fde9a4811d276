/*
 * Exercises the Database wrapper on real SQLite files: typed values, the SQL dialect the program
 * uses, statement reuse, transactions, errors, passwords, and files swapped under an open
 * connection. The DatabaseTest cases share a fixture that builds a new three-row table for each
 * test, so they may alter or drop it freely. The DatabaseFile cases create their own files,
 * because they depend on how a file is opened, closed or replaced. The last test needs a database
 * server instead of a file.
 */
#include "db/database.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include "support/test_server.h"
#include <gtest/gtest.h>

namespace {

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.filePath("t.db");
        // The third argument allows the file to be created; opening without it expects an existing
        // file, as the later reopenings do.
        db.open(path, QString(), true);
        db.execScript("CREATE TABLE t (BM VARCHAR(20) COLLATE NOCASE, MC VARCHAR(50) COLLATE NOCASE, "
                      "JE DECIMAL(18,2), RQ DATE, N INTEGER)");
        // Mixed letter case in BM shows whether comparisons ignore it, and the amounts add up to
        // exactly 20.00.
        for (const auto& [bm, mc, je, rq] : std::initializer_list<std::tuple<const char*, const char*, const char*, const char*>>{
                 {"a01", "张三", "12.50", "2026-03-07"}, {"A02", "李四", "0.10", "2026-03-08"},
                 {"b01", "王五", "7.40", "2026-12-31"}}) {
            // The same text runs three times, which leaves one prepared statement behind; the
            // cache test counts from there.
            db.exec("INSERT INTO t (BM, MC, JE, RQ) VALUES (?, ?, ?, ?)",
                    {bm, QString::fromUtf8(mc), Decimal::of(je), QDate::fromString(rq, Qt::ISODate)});
        }
    }
    // Declared before db, so it is destroyed after it: the connection closes before the folder is
    // deleted.
    QTemporaryDir dir;
    QString path;
    Database db;
};

TEST_F(DatabaseTest, TypedValuesRoundTrip)
{
    Query q = db.query("SELECT BM, JE, RQ, N FROM t WHERE MC = ?", {QString::fromUtf8("张三")});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toText(), "a01");
    EXPECT_TRUE(q.value(1).isDecimal());
    EXPECT_EQ(q.value(1).toDecimal().toString(2), "12.50");
    EXPECT_EQ(q.value(2).toDate(), QDate(2026, 3, 7));
    EXPECT_TRUE(q.value(3).isNull());
    // Width and scale come from the declared column types, VARCHAR(20) and DECIMAL(18,2), not from
    // the stored values.
    EXPECT_EQ(q.columnType(0).width, 20);
    EXPECT_EQ(q.columnType(1).scale, 2);
    EXPECT_FALSE(q.next());
}

TEST_F(DatabaseTest, StatementBehaviourTheProgramReliesOn)
{
    // Text = ignores case; names in any case; either quote; like; between inclusive.
    EXPECT_EQ(db.scalar("select count(*) from T where bm = 'A01'").toInteger(), 1);
    // SQLite reads a double-quoted word as text when no column has that name.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM t WHERE Bm = \"a02\"").toInteger(), 1);
    EXPECT_EQ(db.scalar("select count(*) from t where bm like ?", {"a%"}).toInteger(), 2);
    EXPECT_EQ(db.scalar("select count(*) from t where mc like ?", {QString::fromUtf8("%三%")}).toInteger(), 1);
    EXPECT_EQ(db.scalar("select count(*) from t where rq between ? and ?", {QDate(2026, 3, 7), QDate(2026, 12, 31)}).toInteger(), 3);
    // format(date, 'mm-dd')
    EXPECT_EQ(db.scalar("select format(rq, 'mm-dd') from t where bm = 'a01'").toText(), "03-07");
    // 03-07 and 03-08 are inside the range and 12-31 is not, so two rows match.
    EXPECT_EQ(db.scalar("select count(*) from t where format(rq, \"mm-dd\") between '03-07' and '03-08'").toInteger(), 2);
    // ... of a date-time too (minutes after hours), and anything that is no date comes back as it is.
    EXPECT_EQ(db.scalar("select format('2026-03-07 09:05:01', 'yyyy.mm.dd hh:mm:ss')").toText(), "2026.03.07 09:05:01");
    EXPECT_EQ(db.scalar("select format('2024-02-29', 'yy/mm/dd')").toText(), "24/02/29");
    // 2023 is no leap year, so this is not a date and the text comes back unchanged, unlike
    // 2024-02-29 above.
    EXPECT_EQ(db.scalar("select format('2023-02-29', 'mm-dd')").toText(), "2023-02-29");
    EXPECT_EQ(db.scalar("select format('kein Datum', 'mm-dd')").toText(), "kein Datum");
    // Sums of amounts stay exact; max over text; aliases; group by; sub-select; comma join.
    Query s = db.query("select sum(je) as tje, max(bm) as tbm from t");
    ASSERT_TRUE(s.next());
    // 12.50 + 0.10 + 7.40; binary floating point cannot hold 0.10 or 7.40 exactly.
    EXPECT_EQ(s.decimal(0).toString(2), "20.00");
    EXPECT_EQ(s.columnName(1), "tbm");
    EXPECT_EQ(s.text(1), "b01");
    // The first letters a, A and b become A, A and B, so there are two groups.
    EXPECT_EQ(db.scalar("select count(*) from (select upper(substr(bm,1,1)) k, count(*) from t group by k)").toInteger(), 2);
    EXPECT_EQ(db.scalar("select count(*) from t where bm in (select bm from t where je > ?)", {Decimal(1)}).toInteger(), 2);
    EXPECT_EQ(db.scalar("select count(*) from t a, t b where a.bm = b.bm").toInteger(), 3);
}

TEST_F(DatabaseTest, BoundValuesNeverBecomeSql)
{
    const QString evil = "x' or '1'='1";
    // The whole string is compared as one value and matches no row. Pasted into the statement, its
    // OR would match every row.
    EXPECT_EQ(db.scalar("select count(*) from t where bm = ?", {evil}).toInteger(), 0);
    db.exec("insert into t (bm) values (?)", {"'); drop table t; --"});
    // The three fixture rows plus the one whose BM is the odd text; the table was not dropped.
    EXPECT_EQ(db.scalar("select count(*) from t").toInteger(), 4);
}

TEST_F(DatabaseTest, AStatementRunAgainAnswersAsIfNew)
{
    {
        // The same text twice at once: each cursor its own values and rows.
        Query a = db.query("SELECT BM FROM t WHERE BM >= ? ORDER BY rowid", {"a"});
        ASSERT_TRUE(a.next());
        EXPECT_EQ(a.text(0), "a01");
        // The first cursor is still in the middle of its rows, so this one needs a statement of
        // its own. Sharing would rebind the value and move a, which must go on to A02 afterwards.
        Query b = db.query("SELECT BM FROM t WHERE BM >= ? ORDER BY rowid", {"b"});
        ASSERT_TRUE(b.next());
        EXPECT_EQ(b.text(0), "b01");
        ASSERT_TRUE(a.next());
        EXPECT_EQ(a.text(0), "A02");
    }
    // One left half read starts again at its first row, with the values given now.
    for (const auto& [from, first] : std::initializer_list<std::pair<const char*, const char*>>{{"a", "a01"}, {"a02", "A02"}, {"b", "b01"}}) {
        // The cursor is dropped after one row with more rows left. The next round must neither
        // continue from there nor keep the old bound value: from "a02" the first match is A02.
        Query q = db.query("SELECT BM FROM t WHERE BM >= ? ORDER BY rowid", {from});
        ASSERT_TRUE(q.next()) << from;
        EXPECT_EQ(q.text(0), first) << from;
    }
    EXPECT_EQ(db.scalar("SELECT count(*) FROM t WHERE BM >= ?", {"b"}).toInteger(), 1);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM t WHERE BM >= ?", {"a"}).toInteger(), 3);
    // A table changed by a statement or a script: its columns are named anew before the first row.
    EXPECT_EQ(db.query("SELECT * FROM t").columnCount(), 5);
    // The same SELECT * text has just run with five columns. A statement kept from then must not
    // report the old column list.
    db.exec("ALTER TABLE t ADD COLUMN BZ VARCHAR(200)");
    {
        Query q = db.query("SELECT * FROM t");
        ASSERT_EQ(q.columnCount(), 6);
        EXPECT_EQ(q.columnName(5), "BZ");
        EXPECT_EQ(q.columnType(5).width, 200);
    }
    // The script swaps t for a table with the single column BM, under the same name and with the
    // same three rows.
    db.execScript("CREATE TABLE u AS SELECT BM FROM t; DROP TABLE t; ALTER TABLE u RENAME TO t");
    EXPECT_EQ(db.query("SELECT * FROM t").columnCount(), 1);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM t").toInteger(), 3);
    // Closed with a cursor still open, and opened again: the statements of the old connection are gone.
    Query open = db.query("SELECT BM FROM t ORDER BY rowid");
    ASSERT_TRUE(open.next());
    // The cursor above is still in scope and is destroyed only when the test ends, after its
    // connection has been closed and replaced.
    db.close();
    db.open(path, QString());
    EXPECT_EQ(db.scalar("SELECT count(*) FROM t WHERE BM >= ?", {"b"}).toInteger(), 1);
}

// exec and query share one cache of prepared statements: a text is prepared once for both, at most
// 64 are kept, and a statement that changes the tables drops every one of them.
TEST_F(DatabaseTest, ExecAndQueryKeepTheirStatementsInOneBoundedCache)
{
    // Walks SQLite's own list of statements on the connection, so the count does not depend on
    // what the cache says about itself.
    auto prepared = [this] {
        int n = 0;
        for (sqlite3_stmt* st = sqlite3_next_stmt(db.handle(), nullptr); st; st = sqlite3_next_stmt(db.handle(), st)) ++n;
        return n;
    };
    const int before = prepared();  // the fixture's insert
    // Sets BM to itself, so it reports changed rows without altering the data the later counts
    // rely on.
    const QString touch = "UPDATE t SET BM = BM WHERE BM = ?";
    EXPECT_EQ(db.exec(touch, {"a01"}), 1);
    EXPECT_EQ(prepared(), before + 1);
    db.query(touch, {"b01"});
    EXPECT_EQ(db.exec(touch, {"A02"}), 1);
    EXPECT_EQ(prepared(), before + 1);
    // A hundred different texts overflow the limit of 64. Odd rounds count the two rows other than
    // a01 and add i, so i = 5 gives 7. Even rounds update the row with rowid i + 1; rowids are 1
    // to 3, so only i = 0 and i = 2 change a row.
    for (int i = 0; i < 100; ++i) {
        const QString text = QStringLiteral("SELECT count(*) + %1 FROM t WHERE BM <> ?").arg(i);
        if (i % 2) EXPECT_EQ(db.scalar(text, {"a01"}).toInteger(), 2 + i);
        else EXPECT_EQ(db.exec(QStringLiteral("UPDATE t SET BM = BM WHERE rowid = %1 + ?").arg(i), {1}), i <= 2 ? 1 : 0);
    }
    EXPECT_EQ(prepared(), 64);
    db.exec("ALTER TABLE t ADD COLUMN BZ VARCHAR(20)");
    // Zero means the ALTER statement itself is not kept either.
    EXPECT_EQ(prepared(), 0);
    // Puts a statement back into the cache, so that the script has something to drop.
    EXPECT_EQ(db.exec(touch, {"a01"}), 1);
    // This script changes no table structure, yet it empties the cache too.
    db.execScript("UPDATE t SET BZ = 'x'");
    EXPECT_EQ(prepared(), 0);
}

TEST_F(DatabaseTest, TransactionGuardRollsBack)
{
    {
        // The guard leaves its scope without commit, so its destructor undoes the delete and all
        // three rows are back.
        Transaction tx(db);
        db.exec("delete from t");
        EXPECT_TRUE(db.inTransaction());
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(db.scalar("select count(*) from t").toInteger(), 3);
    {
        Transaction tx(db);
        db.exec("delete from t where bm = 'a01'");
        tx.commit();
    }
    EXPECT_EQ(db.scalar("select count(*) from t").toInteger(), 2);
    db.begin();
    // Transactions do not nest. The refused begin leaves the first one open, and rollback ends it.
    EXPECT_THROW(db.begin(), DbError);
    db.rollback();
}

TEST_F(DatabaseTest, ErrorsCarryTheirText)
{
    try {
        db.query("select * from nosuch");
        // Reached only if the query did not throw; FAIL also leaves the test.
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("nosuch"));
    }
    db.execScript("CREATE TABLE u (BM VARCHAR(5) UNIQUE)");
    db.exec("insert into u values ('x')");
    try {
        db.exec("insert into u values ('x')");
        FAIL();
    } catch (const DbError& e) {
        // Lets callers tell a broken uniqueness rule from other database errors without reading
        // the message.
        EXPECT_TRUE(e.isConstraint());
    }
}

// exec keeps a statement for the next run of its text: each run binds its own values, a failed run
// leaves the next one clean, a changed table and a reopened connection are taken in their stride.
TEST_F(DatabaseTest, ARepeatedStatementRunsWithItsOwnValuesEveryTime)
{
    db.execScript("CREATE TABLE u (BM VARCHAR(5) UNIQUE, MC VARCHAR(5))");
    const QString add = "INSERT INTO u (BM, MC) VALUES (?, ?)";
    EXPECT_EQ(db.exec(add, {"x", "1"}), 1);
    EXPECT_THROW(db.exec(add, {"x", "2"}), DbError);
    EXPECT_EQ(db.exec(add, {"y", Value()}), 1);  // no value of the failed run is left bound
    // Two placeholders but one value: this is an error, not an insert with the missing value taken
    // as null.
    EXPECT_THROW(db.exec(add, {"z"}), DbError);
    db.execScript("ALTER TABLE u ADD COLUMN N INTEGER; CREATE TRIGGER u_n AFTER INSERT ON u BEGIN UPDATE u SET N = 7 WHERE rowid = NEW.rowid; END;");
    // The trigger updates the new row as well, but the result counts only the row the statement
    // itself inserted.
    EXPECT_EQ(db.exec(add, {"z", "3"}), 1);
    // x and y were added before column N and its trigger existed, so their N is null and shows as
    // a dash; only z got the 7.
    EXPECT_EQ(db.scalar("SELECT group_concat(BM || ':' || coalesce(MC, '-') || ':' || coalesce(N, '-'), ',') FROM u"), Value("x:1:-,y:-:-,z:3:7"));
    EXPECT_EQ(db.exec("DELETE FROM u WHERE BM = ?", {"x"}), 1);
    EXPECT_EQ(db.exec("DELETE FROM u WHERE BM = ?", {"x"}), 0);
    db.execScript("DROP TABLE u");
    EXPECT_THROW(db.exec(add, {"x", "1"}), DbError);
    db.close();
    db.open(path, QString());
    db.execScript("CREATE TABLE u (BM VARCHAR(5), MC VARCHAR(5))");
    // The text was prepared on the connection that has since been closed; here it has to be
    // prepared afresh on the new one.
    EXPECT_EQ(db.exec(add, {"w", "4"}), 1);
    EXPECT_EQ(db.scalar("SELECT MC FROM u WHERE BM = 'w'").toText(), "4");
}

TEST(DatabaseFile, EncryptedFileNeedsItsPassword)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("enc.db");
    {
        // The inner block closes the database before its raw bytes are read below.
        Database db;
        db.open(path, "s3cret", true);
        db.execScript("CREATE TABLE t (a TEXT); INSERT INTO t VALUES ('秘密');");
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An unencrypted SQLite file starts with this text, so its absence shows that the header is
    // encrypted too.
    EXPECT_FALSE(f.readAll().contains("SQLite format 3"));
    Database db;
    EXPECT_THROW(db.open(path, "wrong"), DbError);
    EXPECT_FALSE(db.isOpen());
    EXPECT_THROW(db.open(path, QString()), DbError);
    // The same object opens normally after two failed attempts, so a failure leaves nothing behind
    // that blocks the next open.
    db.open(path, "s3cret");
    EXPECT_EQ(db.scalar("select a from t").toText(), QString::fromUtf8("秘密"));
}

TEST(DatabaseFile, MissingOrDamagedFileIsAnError)
{
    QTemporaryDir dir;
    Database db;
    try {
        db.open(dir.filePath("none.db"), QString());
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith(QString::fromUtf8("数据库文件不存在")));
    }
    QFile f(dir.filePath("junk.db"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file exists and is large enough to hold pages, so this tests the content check, not the
    // missing-file check above.
    f.write(QByteArray(8192, 'x'));
    f.close();
    EXPECT_THROW(db.open(dir.filePath("junk.db"), QString()), DbError);
    EXPECT_FALSE(db.isOpen());
}

// Another program renamed a new file over the path: the connection never reads or writes the old file
// again; it opens the path again and says so, and the statement after that runs on the new file.
TEST(DatabaseFile, AFileReplacedByAnotherProgramIsOpenedAgainAndTheOldOneNeverUsed)
{
    struct Case {
        const char* what;
        std::function<void(Database&)> statement;
    };
    // One entry for each way into the connection, since each has to notice the replaced file
    // before it touches it.
    const Case cases[] = {
        {"write", [](Database& db) { db.exec("INSERT INTO t VALUES (9)"); }},
        {"read", [](Database& db) { db.scalar("SELECT count(*) FROM t"); }},
        {"begin", [](Database& db) { db.begin(); }},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.db"), other = dir.filePath("b.db");
        // One row in the first file and two in the second, so a later count tells which file was
        // read.
        for (const auto& [file, rows] : {std::pair{path, 1}, std::pair{other, 2}}) {
            Database made;
            made.open(file, "pw", true);
            made.exec("CREATE TABLE t (x)");
            for (int i = 0; i < rows; ++i) made.exec("INSERT INTO t VALUES (?)", {i});
        }
        Database db;
        db.open(path, "pw");
        EXPECT_EQ(db.scalar("SELECT count(*) FROM t").toInteger(), 1);
        // An open file follows the rename, so without a check the connection would go on using
        // what is now a.db.old.
        ASSERT_TRUE(QFile::rename(path, path + ".old") && QFile::rename(other, path));
        try {
            c.statement(db);
            ADD_FAILURE() << c.what << ": ran on the replaced file";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), DbError::fileReplacedText()) << c.what;
        }
        // Matters for begin: the caller got an error, so no transaction may be left open on the
        // new file.
        EXPECT_FALSE(db.inTransaction()) << c.what;
        EXPECT_EQ(db.scalar("SELECT count(*) FROM t").toInteger(), 2) << c.what;
        db.exec("INSERT INTO t VALUES (9)");
        Database old;
        old.open(path + ".old", "pw");
        // Still the one original row, so neither the refused statement nor the insert after it
        // reached the old file. The new file goes from two rows to three.
        EXPECT_EQ(old.scalar("SELECT count(*) FROM t").toInteger(), 1) << c.what << ": nothing went to the old file";
        Database now;
        now.open(path, "pw");
        EXPECT_EQ(now.scalar("SELECT count(*) FROM t").toInteger(), 3) << c.what;
    }
    // A reopening that fails says why and leaves the connection closed.
    QTemporaryDir dir;
    const QString path = dir.filePath("a.db");
    Database db;
    db.open(path, {}, true);
    db.exec("CREATE TABLE t (x)");
    // Takes the place of the normal reopening and always fails, as it would if the new file had
    // another password.
    db.setReopen([] { throw DbError(QStringLiteral("数据库密码错误")); });
    QFile::remove(path);
    { Database made; made.open(path, {}, true); made.exec("CREATE TABLE t (x)"); }
    try {
        db.scalar("SELECT count(*) FROM t");
        ADD_FAILURE() << "ran on the removed file";
    } catch (const DbError& e) {
        // The message joins a fixed opening with the text of the error thrown by the callback, so
        // the user sees the cause.
        EXPECT_EQ(e.message(), QStringLiteral("数据库已被其他收款台恢复或更改密码，重新打开失败：数据库密码错误"));
    }
    EXPECT_FALSE(db.isOpen());
}

}  // namespace

TEST(TestServerSupport, FreshDatabaseTakesStatementsFromTheShell)
{
    // Has to come before TestServer is constructed, since that needs a server to work with.
    QINGHE_REQUIRE_TEST_SERVER();
    TestServer server;
    server.psql("CREATE TABLE t (a integer); INSERT INTO t VALUES (41), (1)");
    // The shell returns text, so the sum of 41 and 1 is compared as a string.
    EXPECT_EQ(server.psql("SELECT sum(a) FROM t"), "42");
}
