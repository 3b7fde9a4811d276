// Decimal columns in natural units: what the program writes, plain SQL and the sqlcipher shell agree.
#include "db/database.h"
#include "db/row_set.h"
#include "db/schema.h"
#include "support/sqlcipher_shell.h"
#include "support/temp_program_dir.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

QString dbFile(TempProgramDir& p) { return p.file("data/ZAzudo.mdb"); }

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

TEST(NaturalUnits, ValuesWrittenByTheProgramReadBackExactlyAndInNaturalUnitsOutside)
{
    QINGHE_FILE_DATABASE_ONLY();
    struct Case {
        const char* table;
        const char* column;
        const char* typed;   // as typed into a row set
        const char* shown;   // read back by the program, at the column's scale
        const char* shell;   // what the sqlcipher shell prints: typeof and value
    };
    const Case cases[] = {
        {"xsd_mx", "JE", "0.01", "0.01", "real|0.01"},
        {"xsd_mx", "JE", "12.5", "12.50", "real|12.5"},
        {"xsd_mx", "JE", "99999999.99", "99999999.99", "real|99999999.99"},
        {"xsd_mx", "JE", "-0.005", "-0.01", "real|-0.01"},  // half away from zero at the column's two places
        {"xsd_mx", "JE", "250", "250.00", "integer|250"},
        {"zcd_zb", "JE", "1.2345", "1.2345", "real|1.2345"},
        {"zcd_zb", "JE", "-8000", "-8000.0000", "integer|-8000"},
        {"bm_cc", "DJ", "23.4565", "23.457", "real|23.457"},
        {"xsd_zb", "SL", "12", "12", "integer|12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column + " " + c.typed);
        TempProgramDir p;
        RowSet rs(p.db());
        rs.setWriteMode(WriteMode::Immediate);
        rs.openTable(c.table);
        rs.append();
        QString error;
        ASSERT_TRUE(rs.setValue(c.column, QString::fromLatin1(c.typed), &error)) << error.toStdString();
        rs.post();

        const int scale = rs.field(rs.fieldIndex(c.column)).scale;
        Query q = p.db().query(QStringLiteral("SELECT %1 FROM %2").arg(c.column, c.table));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.decimal(0).toString(scale), c.shown);
        rs.refresh();
        EXPECT_EQ(rs.value(0, c.column).toDecimal().toString(scale), c.shown);
        EXPECT_EQ(SqlcipherShell::run(dbFile(p), QStringLiteral("select typeof(%1), %1 from %2;").arg(c.column, c.table)), c.shell);
    }
}

// Plain SQL of a technician (the shell) and the program's bound values see the same numbers.
TEST(NaturalUnits, PlainSqlComparesUpdatesAndSumsInNaturalUnits)
{
    QINGHE_FILE_DATABASE_ONLY();
    TempProgramDir p;
    const QString add = "INSERT INTO xsd_mx (ID, BM, JE) VALUES ('2026010100001', ?, ?)";
    p.db().exec(add, {"A", Decimal::of("99.99")});
    p.db().exec(add, {"B", Decimal::of("100")});
    p.db().exec(add, {"C", Decimal::of("100.01")});
    p.db().exec(add, {"D", Decimal::of("2500.5")});
    p.db().exec("INSERT INTO bm_cc (BM, CC, DJ, SJ1) VALUES ('0001', 'x', ?, ?)", {Decimal(30), Decimal::of("28.5")});
    p.db().close();

    const QString file = dbFile(p);
    EXPECT_EQ(SqlcipherShell::run(file, "select group_concat(bm, ',') from xsd_mx where je > 100;"), "C,D");
    EXPECT_EQ(SqlcipherShell::run(file, "select je from xsd_mx where bm = 'D';"), "2500.5");
    SqlcipherShell::run(file, "update bm_cc set sj1 = 25 where bm = '0001';"
                              "update bm_cc set sj2 = dj * 0.85 where bm = '0001';"
                              "insert into xsd_mx (ID, BM, JE) values ('2026010100002', 'E', 19.9);");
    // Written before the file rounded at the column's scale (its triggers dropped, as an older file).
    SqlcipherShell::run(file, "drop trigger xsd_zb_decimals_insert;"
                              "insert into xsd_zb (ID, ZJE, SS, WF, ML) values ('2026010100003', 0.1 + 0.2 - 0.3, 1e-20, "
                              "9999999999999.99, -0.00005);");

    p.dm().openDatabase();
    EXPECT_EQ(p.db().scalar("SELECT count(*) FROM xsd_mx WHERE JE > ?", {Decimal(100)}).toInteger(), 2);
    EXPECT_EQ(p.db().scalar("SELECT count(*) FROM xsd_mx WHERE JE > 100").toInteger(), 2);
    Query q = p.db().query("SELECT SJ1, SJ2 FROM bm_cc WHERE BM = '0001'");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toDecimal().toString(3), "25.000");
    EXPECT_EQ(q.value(1).toDecimal().toString(3), "25.500");
    EXPECT_EQ(p.db().scalar("SELECT JE FROM xsd_mx WHERE BM = 'E'").toDecimal().toString(2), "19.90");
    EXPECT_EQ(p.db().scalar("SELECT sum(JE) FROM xsd_mx").toDecimal().toString(2), "2820.40");
    // Computed and tiny REALs read as their 15 digits rounded to four places, half away from zero.
    Query z = p.db().query("SELECT ZJE, SS, WF, ML FROM xsd_zb WHERE ID = '2026010100003'");
    ASSERT_TRUE(z.next());
    EXPECT_EQ(z.decimal(0).toString(4), "0.0000");
    EXPECT_EQ(z.decimal(1).toString(4), "0.0000");
    EXPECT_EQ(z.decimal(2).toString(2), "9999999999999.99");
    EXPECT_EQ(z.decimal(3).toString(4), "-0.0001");
}

// The connection's sum() and total() add exactly where the engine's double sum loses cents.
TEST(NaturalUnits, SumsAreExactDecimals)
{
    QINGHE_FILE_DATABASE_ONLY();
    TempProgramDir p;
    auto sum = [&](const char* sql) {
        Query q = p.db().query(QString::fromLatin1(sql));
        EXPECT_TRUE(q.next());
        if (q.isNull(0)) return QStringLiteral("null");
        return q.value(0).isInteger() ? q.text(0) + " int" : q.decimal(0).toString(2);
    };
    // A large amount, a cent and the large amount taken back: the double sum ends at 0.015625.
    p.db().exec("CREATE TABLE t (G INTEGER, JE DECIMAL(18,2), N INTEGER)");
    const QString add = "INSERT INTO t (G, JE, N) VALUES (?, ?, ?)";
    p.db().exec(add, {1, Decimal::of("100000000000000"), 1});
    p.db().exec(add, {1, Decimal::of("0.01"), 2});
    p.db().exec(add, {1, Decimal::of("-100000000000000"), 3});
    {
        Transaction tx(p.db());
        for (int i = 0; i < 1000; ++i) p.db().exec(add, {2, Decimal::of("0.1"), 4});
        tx.commit();
    }
    p.db().exec(add, {3, Value(), 5});
    EXPECT_EQ(p.db().scalar("SELECT sum(JE) FROM t WHERE G = 1").toDecimal().toString(4), "0.0100");
    EXPECT_EQ(p.db().scalar("SELECT total(JE) FROM t WHERE G = 1").toDecimal().toString(4), "0.0100");
    EXPECT_EQ(sum("SELECT sum(JE) FROM t WHERE G = 2"), "100.00");
    EXPECT_EQ(sum("SELECT sum(N) FROM t"), "4011 int");          // whole values stay INTEGER
    EXPECT_EQ(sum("SELECT sum(JE) FROM t WHERE G = 3"), "null");  // nothing to add
    EXPECT_EQ(sum("SELECT total(JE) FROM t WHERE G = 3"), "0.00");
    EXPECT_EQ(sum("SELECT sum(JE * 2) FROM t WHERE G = 1"), "0.02");
    Query grouped = p.db().query("SELECT G, sum(JE) AS tje FROM t GROUP BY G ORDER BY G");
    QStringList rows;
    while (grouped.next()) rows << grouped.text(0) + ":" + grouped.decimal(1).toString(2);
    EXPECT_EQ(rows, QStringList({"1:0.01", "2:100.00", "3:0.00"}));
    // An integer overflow stays an error, as in the engine.
    p.db().exec(add, {4, Value(), qint64(INT64_MAX)});
    p.db().exec(add, {4, Value(), 1});
    EXPECT_THROW(p.db().scalar("SELECT sum(N) FROM t WHERE G = 4"), DbError);
}

TEST(NaturalUnits, LayoutVersionIsRecordedAndANewerFileIsRefusedUntouched)
{
    QINGHE_FILE_DATABASE_ONLY();
    TempProgramDir p;
    EXPECT_EQ(p.db().scalar("PRAGMA user_version").toInteger(), Schema::kLayoutVersion);
    p.db().close();
    EXPECT_EQ(SqlcipherShell::run(dbFile(p), "PRAGMA user_version;"), QString::number(Schema::kLayoutVersion));

    // A file without a version (made elsewhere with the same tables) opens as it is.
    SqlcipherShell::run(dbFile(p), "PRAGMA user_version = 0;");
    p.dm().openDatabase();
    EXPECT_TRUE(p.db().isOpen());
    p.db().close();

    SqlcipherShell::run(dbFile(p), "PRAGMA user_version = 2;");
    const QByteArray before = fileHash(dbFile(p));
    try {
        p.dm().openDatabase();
        ADD_FAILURE() << "a newer file was opened";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("数据库文件由更新版本的程序建立（格式版本 2，本程序只认识到版本 1），"
                                              "为免读错数据，本程序不打开它：%1").arg(dbFile(p)));
    }
    EXPECT_FALSE(p.db().isOpen());
    EXPECT_EQ(fileHash(dbFile(p)), before);
}

}  // namespace

namespace {

// Each scale at plus and minus its largest value: stored and read back exactly (also by the shell),
// one step or a rounding beyond it refused with the row set's message and nothing written.
TEST(NaturalUnits, EachScaleTakesItsLargestValueAndRefusesBeyond)
{
    QINGHE_FILE_DATABASE_ONLY();
    struct Case {
        const char* table;
        const char* column;
        const char* typed;
        const char* stored;  // empty: refused
    };
    const Case cases[] = {
        {"xsd_zb", "SL", "922337203685477", "922337203685477"},        // DECIMAL(18,0): a Decimal's whole range
        {"xsd_zb", "SL", "-922337203685477", "-922337203685477"},
        {"xsd_zb", "SL", "922337203685477.5", ""},                     // rounds to ...478
        {"xsd_mx", "JE", "9999999999999.99", "9999999999999.99"},      // DECIMAL(18,2): 15 digits
        {"xsd_mx", "JE", "-9999999999999.99", "-9999999999999.99"},
        {"xsd_mx", "JE", "9999999999999.995", ""},                     // rounds to 10000000000000.00
        {"xsd_mx", "JE", "-10000000000000", ""},
        {"bm_cc", "DJ", "999999999999.999", "999999999999.999"},       // DECIMAL(18,3)
        {"bm_cc", "DJ", "-999999999999.999", "-999999999999.999"},
        {"bm_cc", "DJ", "1000000000000", ""},
        {"bm_cc", "DJ", "922337203685477.5807", ""},                   // wrapped to a negative price before
        {"zcd_zb", "JE", "99999999999.9999", "99999999999.9999"},      // CURRENCY: four places
        {"zcd_zb", "JE", "-99999999999.9999", "-99999999999.9999"},
        {"zcd_zb", "JE", "100000000000", ""},
        {"zcd_zb", "JE", "99999999999999999999", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column + " " + c.typed);
        TempProgramDir p;
        RowSet rs(p.db());
        rs.setWriteMode(WriteMode::Immediate);
        rs.openTable(c.table);
        rs.append();
        rs.setValue(c.table == std::string("bm_cc") ? "BM" : "BZ", "x");
        QString error;
        const bool taken = rs.setValue(c.column, QString::fromLatin1(c.typed), &error);
        ASSERT_EQ(taken, *c.stored != 0) << error.toStdString();
        rs.post();
        const int scale = rs.field(rs.fieldIndex(c.column)).scale;
        const Value stored = p.db().scalar(QStringLiteral("SELECT %1 FROM %2").arg(c.column, c.table));
        if (!taken) {
            EXPECT_EQ(error, QStringLiteral("“%1”的数值太大：“%2”").arg(rs.field(rs.fieldIndex(c.column)).label, c.typed));
            EXPECT_TRUE(stored.isNull());
            continue;
        }
        EXPECT_EQ(stored.toDecimal().toString(scale), c.stored);
        p.db().close();
        EXPECT_EQ(SqlcipherShell::run(dbFile(p), QStringLiteral("select %1 from %2;").arg(c.column, c.table)).toStdString(),
                  std::string(c.stored).find('.') == std::string::npos ? c.stored : QString(c.stored).remove(QRegularExpression("0+$")).toStdString());
    }
}

}  // namespace
