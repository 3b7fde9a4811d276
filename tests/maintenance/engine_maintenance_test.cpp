// The maintenance tools' statements on both engines: the upgrade script and the SQL tool.

#include "db/row_set.h"
#include "db/sql_dialect.h"
#include "maintenance/database_upgrade.h"
#include "maintenance/sql_tool_runner.h"
#include "support/engine_database.h"

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

class EngineMaintenance : public EngineDatabaseTest {};
QINGHE_BOTH_ENGINES(EngineMaintenance);

// A database without the package tables gets them from the script; their text columns ignore
// letter case and the screens' row sets write them. A second run fails on every create line.
TEST_P(EngineMaintenance, UpgradeScriptCreatesThePackageTablesForThisEngine)
{
    db.execScript("DROP TABLE bm_tx; DROP TABLE bm_txlb");
    const QStringList lines = DatabaseUpgrade::script().split('\n');
    DatabaseUpgrade upgrade;
    const QList<bool> marks = upgrade.run(db, lines);
    EXPECT_FALSE(marks.contains(false));
    EXPECT_TRUE(SqlDialect::tableExists(db, "bm_tx"));
    EXPECT_TRUE(SqlDialect::tableExists(db, "BM_TXLB"));

    RowSet items(db);
    items.openTable("bm_tx", {}, "rowid");
    items.append();
    ASSERT_TRUE(items.setValue("BM", "a6"));
    ASSERT_TRUE(items.setValue("SL", Decimal::parse("2.5").value()));
    ASSERT_TRUE(items.setValue("LB", "T1"));
    items.post();
    {
        Transaction tx(db);
        items.applyUpdates();
        tx.commit();
        items.commitUpdates();
    }
    EXPECT_EQ(db.scalar("SELECT SL FROM bm_tx WHERE BM = 'A6' AND LB = 't1'").toDecimal().toString(2), "2.50");
    db.exec("INSERT INTO bm_txlb (BM, MC) VALUES ('T1', '婚纱套系')");
    EXPECT_EQ(db.scalar("SELECT MC FROM bm_txlb WHERE MC LIKE '婚纱%' AND BM = 't1'").toText(), QStringLiteral("婚纱套系"));

    const QList<bool> again = DatabaseUpgrade().run(db, lines);
    EXPECT_EQ(again, QList<bool>({false, false, true, false, false, true}));
}

TEST(EngineColumnDefinition, TextColumnsIgnoreCaseOnEitherEngine)
{
    // Only the statement text: no connection is needed to write it for SQLite.
    Database file;
    EXPECT_EQ(SqlDialect::columnDefinition(file, "BM varchar(50)"), "BM varchar(50) COLLATE NOCASE");
    EXPECT_EQ(SqlDialect::columnDefinition(file, "SL numeric"), "SL numeric");
    EXPECT_EQ(SqlDialect::columnDefinition(file, "BZ text collate binary"), "BZ text collate binary");
}

// What the user types runs as typed; a failure says why in the engine's words.
TEST_P(EngineMaintenance, SqlToolRunsQueriesExpressionsAndCommandsAndExplainsFailures)
{
    db.exec("INSERT INTO xsd_zb (ID, RQ, ZJE) VALUES ('2026122100001', '2026-12-21', 250.5)");
    db.exec("INSERT INTO bm_kh (BM, MC, XB) VALUES ('K1', '王小二', '男')");
    const QString rule21 = QString(21, '=');
    const struct { const char* statement; SqlToolRunner::Outcome outcome; QString text; } cases[] = {
        {"1+2", SqlToolRunner::Outcome::Appended, "1+2\n=3"},
        {"count(*) from xsd_zb", SqlToolRunner::Outcome::Appended, "count(*) from xsd_zb\n=1"},
        {"select ID, ZJE from xsd_zb where RQ = #2026-12-21# and zje > 100", SqlToolRunner::Outcome::Appended,
         "ID" + QString(12, ' ') + "ZJE" + QString(18, ' ') + "\n" + QString(35, '=') + "\n2026122100001 250.50" + QString(15, ' ')},
        {"select MC from bm_kh where bm = 'k1'", SqlToolRunner::Outcome::Appended,
         "MC" + QString(49, ' ') + "\n" + QString(51, '=') + QStringLiteral("\n王小二") + QString(45, ' ')},
        {"select * from bm_cc", SqlToolRunner::Outcome::NoRows, ""},
        {"update bm_kh set DH = '123' where BM = 'k1'", SqlToolRunner::Outcome::Done, ""},
    };
    for (const auto& c : cases) {
        const SqlToolRunner::Result r = SqlToolRunner::run(db, QString::fromUtf8(c.statement));
        EXPECT_EQ(int(r.outcome), int(c.outcome)) << c.statement;
        EXPECT_EQ(r.text, c.text) << c.statement;
    }
    EXPECT_EQ(db.scalar("SELECT DH FROM bm_kh WHERE BM = 'K1'").toText(), "123");
    // "selec …" has no command word: it runs as "select selec * from …".
    for (const auto& [wrong, words] : {std::pair{"selec * from xsd_zb", "syntax error"}, {"select nosuch from xsd_zb", "nosuch"}}) {
        const SqlToolRunner::Result r = SqlToolRunner::run(db, QString::fromLatin1(wrong));
        EXPECT_EQ(int(r.outcome), int(SqlToolRunner::Outcome::Failed)) << wrong;
        EXPECT_TRUE(r.text.contains(QString::fromLatin1(words))) << r.text.toStdString();
    }
    // After a failure the connection takes the next statement.
    EXPECT_EQ(int(SqlToolRunner::run(db, "1+1").outcome), int(SqlToolRunner::Outcome::Appended));
}

// A text with a second statement never runs in part: refused before anything runs, on exec and
// query alike; what may follow a statement (blanks, semicolons, comments) is no statement.
TEST_P(EngineMaintenance, ASecondStatementOnTheTextIsRefusedBeforeAnythingRuns)
{
    db.exec("INSERT INTO xsd_zb (ID, RQ) VALUES ('2026122100001', '2026-12-21')");
    db.exec("INSERT INTO bm_cc (BM, SJ2) VALUES ('001', 10)");
    const struct { const char* sql; bool refused; const char* bz = nullptr; } cases[] = {
        {"update bm_cc set sj2=99; delete from xsd_zb", true},
        {"update bm_cc set sj2=99;delete from xsd_zb;", true},
        {"update bm_cc set sj2=99; -- 备注\n delete from xsd_zb", true},
        {"update bm_cc set sj2=99 /* x */ ; select 1", true},
        {"update bm_cc set sj2=99; 'text'", true},
        {"update bm_cc set sj2=99", false},
        {"update bm_cc set sj2=99;", false},
        {"update bm_cc set sj2=99 ; ;; \n", false},
        {"update bm_cc set sj2=99; -- 备注", false},
        {"update bm_cc set sj2=99; /* 备注 */ ; -- 还有", false},
        {"update bm_cc set sj2=99, BZ='a;delete from xsd_zb'", false, "a;delete from xsd_zb"},
        {"update bm_cc set sj2=99, BZ='it''s; delete from xsd_zb'", false, "it's; delete from xsd_zb"},
        {"update bm_cc set sj2=99, BZ='x' -- ; delete from xsd_zb", false, "x"},
    };
    for (const auto& c : cases) {
        db.exec("UPDATE bm_cc SET SJ2 = 10, BZ = NULL");
        const QString sql = QString::fromUtf8(c.sql);
        if (c.refused) {
            try {
                db.exec(sql);
                ADD_FAILURE() << "ran: " << c.sql;
            } catch (const DbError& e) {
                EXPECT_EQ(e.message(), "一行只能有一条语句") << c.sql;
            }
            EXPECT_EQ(db.scalar("SELECT SJ2 FROM bm_cc").toInteger(), 10) << c.sql;
        } else {
            EXPECT_NO_THROW(db.exec(sql)) << c.sql;
            EXPECT_EQ(db.scalar("SELECT SJ2 FROM bm_cc").toInteger(), 99) << c.sql;
            if (c.bz) {
                EXPECT_EQ(db.scalar("SELECT BZ FROM bm_cc").toText(), QString::fromUtf8(c.bz)) << c.sql;
            }
        }
        EXPECT_EQ(db.scalar("SELECT count(*) FROM xsd_zb").toInteger(), 1) << c.sql;
    }
    // A query with a second statement: no rows, nothing run.
    EXPECT_THROW(db.query("select count(*) from xsd_zb; delete from xsd_zb"), DbError);
    EXPECT_THROW(db.scalar("select 1; select 2"), DbError);
    EXPECT_EQ(db.scalar("select count(*) from xsd_zb; ").toInteger(), 1);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM xsd_zb").toInteger(), 1);
    // The SQL tool in every mode.
    for (const char* typed : {"update bm_cc set sj2=99; delete from xsd_zb", "select count(*) from xsd_zb; delete from xsd_zb",
                              "1+2; 3+4"}) {
        const SqlToolRunner::Result r = SqlToolRunner::run(db, QString::fromUtf8(typed));
        EXPECT_EQ(int(r.outcome), int(SqlToolRunner::Outcome::Failed)) << typed;
        EXPECT_EQ(r.text, "一行只能有一条语句") << typed;
    }
    EXPECT_EQ(db.scalar("SELECT count(*) FROM xsd_zb").toInteger(), 1);
}

// The old engine's #…# dates become stored dates on either engine; one that is no date is refused.
TEST_P(EngineMaintenance, SqlToolDatesMatchStoredDatesAndNoDateIsRefused)
{
    db.exec("INSERT INTO xsd_zb (ID, RQ) VALUES ('2026010500001', '2026-01-05'), ('2026123100001', '2026-12-31')");
    const struct { const char* statement; QString text; } cases[] = {
        {"count(*) from xsd_zb where RQ = #2026-1-5#", "=1"},
        {"count(*) from xsd_zb where RQ = #2026/1/5#", "=1"},
        {"count(*) from xsd_zb where RQ = #1/5/2026#", "=1"},
        {"count(*) from xsd_zb where RQ between #2026-1-5# and #2026-12-31#", "=2"},
        {"count(*) from xsd_zb where RQ > #2026-1-5 10:30#", "=1"},
    };
    for (const auto& c : cases) {
        const SqlToolRunner::Result r = SqlToolRunner::run(db, QString::fromUtf8(c.statement));
        EXPECT_EQ(int(r.outcome), int(SqlToolRunner::Outcome::Appended)) << c.statement << r.text.toStdString();
        EXPECT_EQ(r.text.section('\n', -1), c.text) << c.statement;
    }
    for (const auto& [typed, literal] : {std::pair{"count(*) from xsd_zb where RQ = #2026-2-30#", "#2026-2-30#"},
                                         {"update xsd_zb set RQ = #2026-13-1# where ID = '2026010500001'", "#2026-13-1#"},
                                         {"select ID from xsd_zb where RQ < #2026-1-5 25:00#", "#2026-1-5 25:00#"}}) {
        const SqlToolRunner::Result r = SqlToolRunner::run(db, QString::fromUtf8(typed));
        EXPECT_EQ(int(r.outcome), int(SqlToolRunner::Outcome::Failed)) << typed;
        EXPECT_EQ(r.text, QString("“%1”不是有效的日期").arg(literal)) << typed;
    }
    EXPECT_EQ(db.scalar("SELECT count(*) FROM xsd_zb WHERE RQ = '2026-01-05'").toInteger(), 1);
}

// A line with two statements is refused with its reason; a bare "create table" with no alter after
// it makes the table with its key column, so the next line's insert finds it.
TEST_P(EngineMaintenance, UpgradeRefusesTwoStatementsAndCreatesABareTableWithItsKey)
{
    db.exec("INSERT INTO xsd_zb (ID) VALUES ('2026122100001')");
    const QStringList lines = {"update bm_gsxx set DH = '1'; delete from xsd_zb", "create table bm_note", "",
                               "alter table bm_note add MC varchar(20)", "create table bm_mark",
                               "insert into bm_mark (rowid) values (7)", "create table bm_late",
                               "alter table bm_late add MC nosuchtype(", ""};
    DatabaseUpgrade upgrade;
    const QList<bool> marks = upgrade.run(db, lines);
    EXPECT_EQ(marks, QList<bool>({false, true, true, true, true, true, false, false, true}));
    EXPECT_EQ(upgrade.reasons().value(0), "一行只能有一条语句");
    EXPECT_EQ(upgrade.reasons().value(6), "数据表 bm_late 未建立：其后加列的 alter table 行没有执行成功");
    EXPECT_FALSE(upgrade.reasons().value(7).isEmpty());
    EXPECT_TRUE(upgrade.reasons().value(1).isEmpty());
    EXPECT_EQ(db.scalar("SELECT count(*) FROM xsd_zb").toInteger(), 1);
    EXPECT_NE(db.scalar("SELECT DH FROM bm_gsxx").toText(), "1");
    EXPECT_EQ(db.scalar("SELECT rowid FROM bm_mark").toInteger(), 7);
    db.exec("INSERT INTO bm_note (MC) VALUES ('a')");
    EXPECT_EQ(db.scalar("SELECT MC FROM bm_note WHERE MC = 'A'").toText(), "a");
    EXPECT_FALSE(SqlDialect::tableExists(db, "bm_late"));
}

}  // namespace
