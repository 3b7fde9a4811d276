// Copies of a studio's data between files and a server: values, rowids, refusals, what is left after a failure.
#include "db/schema.h"
#include "services/database_transfer.h"
#include "support/sqlcipher_shell.h"
#include "support/test_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

// One value written into a column with the shell and what the program reads back from every copy.
struct ValueCase {
    const char* table;
    const char* column;
    const char* literal;   // SQL literal as the shell writes it
    Value expected;        // what Query::value gives in the copy
};

const std::vector<ValueCase>& valueCases()
{
    static const std::vector<ValueCase> cases = {
        {"bm_cc", "JJ", "9999999999999.99", Decimal::of("9999999999999.99")},
        {"bm_cc", "JJ", "-9999999999999.99", Decimal::of("-9999999999999.99")},
        {"bm_cc", "JJ", "0.01", Decimal::of("0.01")},
        {"bm_cc", "DJ", "999999999999.999", Decimal::of("999999999999.999")},
        {"bm_cc", "DJ", "-0.005", Decimal::of("-0.005")},
        {"bm_cc", "SJ1", "25", Decimal(25)},
        {"bm_cc", "SJ2", "0", Decimal(0)},
        {"xsd_zb", "SL", "922337203685477", Decimal::of("922337203685477")},
        {"zcd_zb", "JE", "99999999999.9999", Decimal::of("99999999999.9999")},
        {"zcd_zb", "JE", "-0.0001", Decimal::of("-0.0001")},
        {"xsd_mx", "DJ", "1433.5", Decimal::of("1433.5")},
        {"bm_kh", "SR", "'2024-02-29'", Value(QDate(2024, 2, 29))},
        {"bm_kh", "SRBZ", "'1900-01-01'", Value(QDate(1900, 1, 1))},
        {"xsd_zb", "QXRQ", "'2099-12-31'", Value(QDate(2099, 12, 31))},
        {"bm_gsxx", "QXTS", "-7", Value(qint64(-7))},
        {"yg_qd", "Z_SB", "2147483647", Value(qint64(2147483647))},
        {"bm_kh", "MC", "'张三丰𠀀'", Value(QStringLiteral("张三丰𠀀"))},
        {"bm_kh", "DZ", "'O''Brien ? $1 \\n'", Value(QStringLiteral("O'Brien ? $1 \\n"))},
        {"bm_kh", "BZ", "' 两边有空格 '", Value(QStringLiteral(" 两边有空格 "))},
        {"bm_kh", "BZ", "''", Value(QString(""))},
        {"bm_kh", "BZ", "'第一行' || char(10) || '第二行'", Value(QStringLiteral("第一行\n第二行"))},
        {"bm_kh", "LJ", "NULL", Value()},
        {"bm_kh", "DH", "'NULL'", Value(QStringLiteral("NULL"))},
        {"bm_kh", "DW", "'\"引号\" {1,2} \\ NULL'", Value(QStringLiteral("\"引号\" {1,2} \\ NULL"))},
        {"xsd_mx", "BM", "'ab'", Value(QStringLiteral("ab"))},
        {"xsd_mx", "BM", "'AB'", Value(QStringLiteral("AB"))},
        {"gg_dj", "DZ", "'xsd.frf'", Value(QStringLiteral("xsd.frf"))},
        {"bm_tx", "SL", "2.5", Decimal::of("2.5")},
        {"bm_txlb", "MC", "'套系'", Value(QStringLiteral("套系"))},
        {"bm_yg", "MM", "'$argon2id$v=19$m=65536'", Value(QStringLiteral("$argon2id$v=19$m=65536"))},
        {"bm_zcdxm", "MC", "'房租'", Value(QStringLiteral("房租"))},
        {"gg_dlsb", "SJ", "1800000000", Value(qint64(1800000000))},
    };
    return cases;
}

// Unique codes for the rows of the cases, so every row of a coded table is allowed.
QString codeColumn(const QString& table)
{
    if (table == "xsd_zb" || table == "zcd_zb") return "ID";
    if (table.startsWith("bm_") && table != "bm_gsxx") return "BM";
    return {};
}

struct Folder {
    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
};

// A new studio database file with the cases' rows written by the shell (rowids with gaps).
void makeSource(const QString& path, const QString& password = {})
{
    {
        Database db;
        db.open(path, password, true);
        Schema::create(db, {});
    }
    QString sql;
    int n = 0;
    for (const ValueCase& c : valueCases()) {
        const QString code = codeColumn(c.table);
        const QString rowid = QString::number(1000 + 7 * n);
        if (code.isEmpty() || code == c.column)
            sql += QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (%3, %4);\n").arg(c.table, c.column, rowid, c.literal);
        else
            sql += QStringLiteral("INSERT INTO %1 (rowid, %2, %3) VALUES (%4, 'K%5', %6);\n")
                       .arg(c.table, code, c.column, rowid).arg(n).arg(c.literal);
        ++n;
    }
    sql += "DELETE FROM bm_yg WHERE BM = '01';\n";
    EXPECT_EQ(SqlcipherShell::run(path, sql, password), "");
}

// Every row of every studio table as the shell prints it: rowid, each value quoted, its storage class.
QString shellDump(const QString& path, const QString& password = {})
{
    QString sql;
    Database db;
    db.open(path, password);
    for (const QString& t : Schema::tableNames()) {
        QStringList cols;
        Query q = db.query(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(t));
        for (int i = 0; i < q.columnCount(); ++i)
            cols << QStringLiteral("quote(%1) || ':' || typeof(%1)").arg(q.columnName(i));
        sql += QStringLiteral("SELECT '%1', rowid, %2 FROM %1 ORDER BY rowid;\n").arg(t, cols.join(", "));
    }
    sql += "PRAGMA user_version;\n";
    return SqlcipherShell::run(path, sql, password);
}

// The cases' values as the program reads them from a copy.
void expectCaseValues(Database& db, const char* where)
{
    int n = 0;
    for (const ValueCase& c : valueCases()) {
        const Value v = db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(c.column, c.table),
                                  {qint64(1000 + 7 * n)});
        EXPECT_EQ(v, c.expected) << where << ": " << c.table << "." << c.column << " = " << c.literal
                                 << " read as " << v.toText().toStdString();
        ++n;
    }
}

TEST(DatabaseTransfer, FileToFileKeepsEveryValueRowidAndStorageClassAndTheSummaryCountsTheRows)
{
    Folder f;
    makeSource(f.file("studio.db"), "旧密码");
    const TransferSummary s = DatabaseTransfer::run(f.file("studio.db"), "旧密码", f.file("copy.db"), "新密码");
    EXPECT_EQ(shellDump(f.file("copy.db"), "新密码"), shellDump(f.file("studio.db"), "旧密码"));
    Database copy;
    copy.open(f.file("copy.db"), "新密码");
    expectCaseValues(copy, "file copy");
    EXPECT_EQ(SqlcipherShell::run(f.file("copy.db"), "PRAGMA user_version;", "新密码"), "1");
    // A row added afterwards takes the next rowid after the copied ones.
    copy.exec("INSERT INTO bm_kh (BM) VALUES ('新')");
    EXPECT_EQ(copy.scalar("SELECT max(rowid) FROM bm_kh").toInteger(), copy.lastInsertRowId());
    EXPECT_GT(copy.lastInsertRowId(), 1000);
    EXPECT_EQ(s.text(f.file("studio.db"), f.file("copy.db")),
              QStringLiteral("数据库复制完成：%1 → %2\n"
                             "  bm_cc：7 行\n  bm_kh：11 行\n  bm_yg：2 行\n  bm_txlb：1 行\n  bm_tx：1 行\n"
                             "  bm_zcdxm：1 行\n  bm_gsxx：2 行\n  gg_dj：5 行\n  xsd_zb：2 行\n  xsd_mx：3 行\n"
                             "  zcd_zb：2 行\n  yg_qd：1 行\n  gg_dlsb：1 行\n共 39 行")
                  .arg(f.file("studio.db"), f.file("copy.db")));
    EXPECT_EQ(f.entries(), (QStringList{"copy.db", "studio.db"}));
}

TEST(DatabaseTransfer, AnOlderFileWithoutThePackageTablesIsCopiedAndTheSummarySaysSo)
{
    Folder f;
    makeSource(f.file("old.db"));
    SqlcipherShell::run(f.file("old.db"), "DROP TABLE bm_tx; DROP TABLE bm_txlb; PRAGMA user_version = 0;"
                                          "CREATE TABLE 备忘 (x); CREATE TABLE memo (y); ANALYZE;");
    const TransferSummary s = DatabaseTransfer::run(f.file("old.db"), {}, f.file("copy.db"), {});
    QStringList lines = s.text("a", "b").split('\n');
    EXPECT_EQ(lines.mid(4, 2), (QStringList{"  bm_txlb：0 行（原数据库没有此表）", "  bm_tx：0 行（原数据库没有此表）"}));
    EXPECT_EQ(lines.last(), "未复制的数据表（不属于收费系统）：memo、备忘");
    EXPECT_EQ(SqlcipherShell::run(f.file("copy.db"), "SELECT count(*) FROM bm_tx; PRAGMA user_version;"), "0\n1");
}

// What is refused and what stays after it: the message, the target untouched or absent, no partial file.
TEST(DatabaseTransfer, RefusalsLeaveTheTargetAsItWasAndNoPartialFile)
{
    struct Case {
        const char* what;
        QString sourceSql;      // run on the source before the copy
        bool targetExists;      // a studio database already at the target
        QString message;        // the start of the refusal, %1 = source path, %2 = target path
    };
    const Case cases[] = {
        {"existing target", "", true, "目标“%2”已存在，不会覆盖已有的文件；请指定一个新文件。未复制。"},
        {"date that is no date", "UPDATE xsd_zb SET RQ = '2024/13/45' WHERE ID = 'K7';", false,
         "原数据库中有不能照原样复制的值，未复制：xsd_zb 第 1049 行 RQ“2024/13/45”不是日期"},
        // A file of a release before its decimal columns refused text.
        {"text in an amount", "DROP TRIGGER xsd_mx_decimals_update; UPDATE xsd_mx SET JE = '十元' WHERE rowid = 1070;", false,
         "原数据库中有不能照原样复制的值，未复制：xsd_mx 第 1070 行 JE“十元”不是数"},
        {"fraction in a count", "UPDATE yg_qd SET Z_SB = 1.5;", false,
         "原数据库中有不能照原样复制的值，未复制：yg_qd 第 1105 行 Z_SB“1.5”不是整数"},
        {"product codes differing in case where the old file allowed them",
         "DROP INDEX bm_cc_bm; INSERT INTO bm_cc (BM) VALUES ('k0');", false,
         "表 bm_cc 的编码在目标数据库中重复（目标数据库的编码不分大小写）：“K0”与“k0”。请先在原数据库中改正这些编码再复制；未复制。"},
        {"a column the program does not know", "ALTER TABLE xsd_zb ADD COLUMN YHQ VARCHAR(20);", false,
         "原数据库的表 xsd_zb 有本程序不认识的列 YHQ，复制会丢失这些列的数据，未复制。"},
        {"not a studio database", "DROP TABLE xsd_mx;", false,
         "“%1”不是收费系统的数据库（缺少数据表 xsd_mx），未复制。"},
    };
    for (const Case& c : cases) {
        Folder f;
        const QString from = f.file("studio.db");
        const QString to = f.file("target.db");
        makeSource(from);
        if (!c.sourceSql.isEmpty()) SqlcipherShell::run(from, c.sourceSql);
        if (c.targetExists) makeSource(to);
        QFile t(to);
        QByteArray before;
        if (t.open(QIODevice::ReadOnly)) before = t.readAll();
        t.close();
        QString message;
        try {
            DatabaseTransfer::run(from, {}, to, {});
        } catch (const DbError& e) {
            message = e.message();
        }
        EXPECT_TRUE(message.startsWith(QString(c.message).replace("%1", from).replace("%2", to))) << c.what << ": " << message.toStdString();
        EXPECT_EQ(f.entries(), (c.targetExists ? QStringList{"studio.db", "target.db"} : QStringList{"studio.db"})) << c.what;
        if (c.targetExists) {
            QFile after(to);
            ASSERT_TRUE(after.open(QIODevice::ReadOnly));
            EXPECT_EQ(after.readAll(), before) << c.what;
        }
    }
}

TEST(DatabaseTransfer, AZeroByteTargetFileCountsAsNew)
{
    Folder f;
    makeSource(f.file("studio.db"));
    QFile empty(f.file("empty.db"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    DatabaseTransfer::run(f.file("studio.db"), {}, f.file("empty.db"), {});
    EXPECT_EQ(shellDump(f.file("empty.db")), shellDump(f.file("studio.db")));
}

TEST(DatabaseTransfer, FileToServerToFileIsIdenticalAndThePsqlShellReadsTheServersRows)
{
    QINGHE_REQUIRE_TEST_SERVER();
    Folder f;
    makeSource(f.file("studio.db"), "密码");
    TestServer server;
    DatabaseTransfer::run(f.file("studio.db"), "密码", server.uri(), {});
    EXPECT_EQ(server.psql("SELECT JJ FROM bm_cc WHERE rowid = 1000"), "9999999999999.99");
    EXPECT_EQ(server.psql("SELECT SR FROM bm_kh WHERE rowid = 1077"), "2024-02-29");
    EXPECT_EQ(server.psql("SELECT count(*) FROM xsd_mx WHERE BM = 'ab'"), "2");
    {
        Database db;
        db.open(server.uri(), {});
        expectCaseValues(db, "server");
        // The next order on the server takes a rowid after the copied ones.
        db.exec("INSERT INTO xsd_zb (ID) VALUES ('2026122100001')");
        EXPECT_EQ(db.scalar("SELECT max(rowid) FROM xsd_zb").toInteger(), db.lastInsertRowId());
        db.exec("DELETE FROM xsd_zb WHERE ID = '2026122100001'");
    }
    DatabaseTransfer::run(server.uri(), {}, f.file("back.db"), "密码");
    EXPECT_EQ(shellDump(f.file("back.db"), "密码"), shellDump(f.file("studio.db"), "密码"));
}

TEST(DatabaseTransfer, TextsWithTabsReturnsBackslashesAndNullMarksReachTheServerAsTheyAre)
{
    QINGHE_REQUIRE_TEST_SERVER();
    Folder f;
    makeSource(f.file("studio.db"), "密码");
    const QStringList texts{QStringLiteral("制表\t回车\r换行\n"), QStringLiteral("\\N"), QStringLiteral("\\"),
                            QStringLiteral("a\\tb\\nc"), QStringLiteral("\t"), QStringLiteral("末尾\\")};
    {
        Database source;
        source.open(f.file("studio.db"), "密码");
        for (int i = 0; i < texts.size(); ++i)
            source.exec("INSERT INTO bm_kh (BM, BZ, JG) VALUES (?, ?, ?)", {QStringLiteral("TAB%1").arg(i), texts[i], Value()});
        source.exec("INSERT INTO bm_cc (BM, JJ, DJ) VALUES ('TAB', ?, ?)", {Decimal::of("-1234567.01"), Decimal::of("-0.5")});
    }
    TestServer server;
    DatabaseTransfer::run(f.file("studio.db"), "密码", server.uri(), {});
    Database db;
    db.open(server.uri(), {});
    for (int i = 0; i < texts.size(); ++i) {
        Query q = db.query("SELECT BZ, JG FROM bm_kh WHERE BM = ?", {QStringLiteral("TAB%1").arg(i)});
        ASSERT_TRUE(q.next()) << i;
        EXPECT_EQ(q.text(0), texts[i]) << i;
        EXPECT_TRUE(q.isNull(1)) << i;
    }
    EXPECT_EQ(server.psql("SELECT JJ || ' ' || DJ FROM bm_cc WHERE BM = 'TAB'"), "-1234567.01 -0.500");
}

TEST(DatabaseTransfer, ACopyOfAServerHoldsOneStateWhileAnotherCounterSavesAnOrder)
{
    QINGHE_REQUIRE_TEST_SERVER();
    Folder f;
    makeSource(f.file("studio.db"));
    TestServer server;
    DatabaseTransfer::run(f.file("studio.db"), {}, server.uri(), {});
    Database counter;
    Database other;
    counter.open(server.uri(), {});
    other.open(server.uri(), {});
    // The other counter saves a whole order after the headers were read, before the lines are.
    DatabaseTransfer::toFile(counter, f.file("copy.db"), {}, [&](int, int, const QString& table) {
        if (table != "xsd_mx") return;
        Transaction tx(other);
        other.exec("INSERT INTO xsd_zb (ID) VALUES ('2026122100009')");
        other.exec("INSERT INTO xsd_mx (ID, BM) VALUES ('2026122100009', '001')");
        tx.commit();
    });
    EXPECT_EQ(SqlcipherShell::run(f.file("copy.db"), "SELECT count(*) FROM xsd_zb; SELECT count(*) FROM xsd_mx;"), "2\n3");
    EXPECT_EQ(server.psql("SELECT count(*) FROM xsd_mx"), "4");
}

TEST(DatabaseTransfer, ReplacingAServersRowsKeepsOtherCountersWritesOutUntilItIsDone)
{
    QINGHE_REQUIRE_TEST_SERVER();
    Folder f;
    makeSource(f.file("studio.db"));
    TestServer server;
    DatabaseTransfer::run(f.file("studio.db"), {}, server.uri(), {});
    Database backup;
    backup.open(f.file("studio.db"), {});
    Database counter;
    Database other;
    counter.open(server.uri(), {});
    other.open(server.uri(), {});
    other.setBusyTimeout(200);
    QString refused;
    DatabaseTransfer::replaceRows(backup, counter, [&](int, int, const QString& table) {
        if (table != "xsd_mx") return;
        try {
            other.exec("INSERT INTO xsd_zb (ID) VALUES ('2026122100009')");
        } catch (const DbError& e) {
            refused = e.message();
        }
    });
    // What the other clerk's save is told while the rows are replaced.
    EXPECT_EQ(refused, "数据库被其他收款台占用，请稍后再试");
    EXPECT_EQ(server.psql("SELECT string_agg(ID, ',' ORDER BY rowid) FROM xsd_zb"), "K7,K13");
    // Afterwards the other counter writes again.
    other.exec("INSERT INTO xsd_zb (ID) VALUES ('2026122100009')");
    EXPECT_EQ(server.psql("SELECT count(*) FROM xsd_zb"), "3");
}

TEST(DatabaseTransfer, AServerDatabaseWithStudioTablesIsRefusedAndKeepsItsRows)
{
    QINGHE_REQUIRE_TEST_SERVER();
    Folder f;
    makeSource(f.file("studio.db"));
    TestServer server;
    DatabaseTransfer::run(f.file("studio.db"), {}, server.uri(), {});
    const QString before = server.psql("SELECT count(*), sum(JE) FROM zcd_zb");
    QString message;
    try {
        DatabaseTransfer::run(f.file("studio.db"), {}, server.uri(), {});
    } catch (const DbError& e) {
        message = e.message();
    }
    EXPECT_TRUE(message.startsWith("目标数据库已有收费系统的数据表（bm_cc、bm_kh")) << message.toStdString();
    EXPECT_EQ(server.psql("SELECT count(*), sum(JE) FROM zcd_zb"), before);
}

TEST(DatabaseTransfer, AFailedCopyToAServerLeavesItsDatabaseEmpty)
{
    QINGHE_REQUIRE_TEST_SERVER();
    Folder f;
    makeSource(f.file("studio.db"));
    // Accepted by the file (its letter case rule is ASCII only), refused by the server's.
    SqlcipherShell::run(f.file("studio.db"), "INSERT INTO bm_kh (BM) VALUES ('Ä1'), ('ä1');");
    TestServer server;
    QString message;
    try {
        DatabaseTransfer::run(f.file("studio.db"), {}, server.uri(), {});
    } catch (const DbError& e) {
        message = e.message();
    }
    EXPECT_EQ(message, "表 bm_kh 的编码在目标数据库中重复（目标数据库的编码不分大小写）：“Ä1”与“ä1”。"
                       "请先在原数据库中改正这些编码再复制；未复制。");
    EXPECT_EQ(server.psql("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()"), "0");
}

}  // namespace
