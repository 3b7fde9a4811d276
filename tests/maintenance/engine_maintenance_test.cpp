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

}  // namespace
