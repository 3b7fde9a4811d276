// The decimal columns of a file keep numbers at their scale whatever writes them: the sqlcipher shell,
// the program, an older file opened again.
#include "db/database.h"
#include "db/decimal_guard.h"
#include "db/row_set.h"
#include "db/schema.h"
#include "support/read_only_path.h"
#include "support/sqlcipher_shell.h"
#include "support/temp_program_dir.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

QString dbFile(TempProgramDir& p) { return p.file("data/ZAzudo.mdb"); }

// What the shell says when it refuses a statement (empty when everything ran).
QString shellRefusal(const QString& file, const QString& sql)
{
    QProcess shell;
    shell.start("sqlcipher", {"-batch", "-noheader", file});
    shell.write((sql + "\n").toUtf8());
    shell.closeWriteChannel();
    shell.waitForFinished(30000);
    return QString::fromUtf8(shell.readAllStandardError()).trimmed();
}

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QString guardCount(const QString& file)
{
    return SqlcipherShell::run(file, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE '%\\_decimals\\_%' ESCAPE '\\';");
}

// Typed into the shell: what is stored (typeof|value) and what the program reads at the column's scale.
TEST(DecimalGuard, ShellWritesAreRoundedToTheColumnsScaleAndReadRightByTheProgram)
{
    QINGHE_FILE_DATABASE_ONLY();
    TempProgramDir p;
    p.db().exec("INSERT INTO bm_cc (BM, CC) VALUES ('001', '8寸')");
    p.db().exec("INSERT INTO xsd_zb (ID) VALUES ('2026122100001')");
    p.db().exec("INSERT INTO xsd_mx (ID, BM) VALUES ('2026122100001001', '001')");
    p.db().exec("INSERT INTO zcd_zb (ID) VALUES ('2026122100001')");
    p.db().close();
    const struct { const char* table; const char* column; const char* typed; const char* stored; const char* read; } cases[] = {
        {"bm_cc", "SJ4", "25.123456", "real|25.123", "25.123"},
        {"bm_cc", "SJ4", "-25.1235", "real|-25.124", "-25.124"},  // half away from zero
        {"bm_cc", "JJ", "2.675", "real|2.68", "2.68"},            // a decimal half, below it in binary
        {"bm_cc", "JJ", "1.005", "real|1.01", "1.01"},
        {"bm_cc", "JJ", "0.285", "real|0.29", "0.29"},
        {"bm_cc", "JJ", "2.67499999999999", "real|2.67", "2.67"},
        {"bm_cc", "DJ", "100", "integer|100", "100.000"},
        {"bm_cc", "DJ", "100.0004", "integer|100", "100.000"},
        {"bm_cc", "DJ", "'25.5'", "real|25.5", "25.500"},
        {"bm_cc", "DJ", "' 7 '", "integer|7", "7.000"},
        {"bm_cc", "DJ", "NULL", "null|", ""},
        {"xsd_mx", "JE", "0.1 + 0.2", "real|0.3", "0.30"},
        {"xsd_mx", "JE", "9999999999999.99", "real|9999999999999.99", "9999999999999.99"},
        {"xsd_mx", "SL", "1e-20", "integer|0", "0.00"},
        {"xsd_zb", "SL", "2.5", "integer|3", "3"},
        {"xsd_zb", "ZJE", "-0.005", "real|-0.01", "-0.01"},
        {"zcd_zb", "JE", "-1.23456", "real|-1.2346", "-1.2346"},
    };
    for (const auto& c : cases) {
        const QString file = dbFile(p);
        SqlcipherShell::run(file, QString("UPDATE %1 SET %2 = %3;").arg(c.table, c.column, c.typed));
        EXPECT_EQ(SqlcipherShell::run(file, QString("SELECT typeof(%2) || '|' || coalesce(%2, '') FROM %1;").arg(c.table, c.column)),
                  c.stored) << c.table << "." << c.column << " = " << c.typed;
        p.dm().openDatabase();
        const ColumnType type = ColumnType::fromDeclared(Schema::declaredType(c.table, c.column));
        const Value v = p.db().scalar(QString("SELECT %2 FROM %1").arg(c.table, c.column));
        EXPECT_EQ(v.isNull() ? QString() : v.toDecimal().toString(type.scale), c.read) << c.table << "." << c.column << " = " << c.typed;
        p.db().close();
    }
    // An insert goes through the same rule as an update.
    SqlcipherShell::run(dbFile(p), "INSERT INTO xsd_mx (ID, JE, DJ) VALUES ('2026122100001002', 12.345, 3);");
    EXPECT_EQ(SqlcipherShell::run(dbFile(p), "SELECT JE, typeof(DJ) FROM xsd_mx WHERE ID = '2026122100001002';"), "12.35|integer");
}

// What the program would misread is refused by the file itself, with the column named; nothing changes.
TEST(DecimalGuard, TextAndValuesPastTheColumnAreRefusedByTheFile)
{
    QINGHE_FILE_DATABASE_ONLY();
    TempProgramDir p;
    p.db().exec("INSERT INTO bm_cc (BM, SJ3) VALUES ('001', 12.5)");
    p.db().close();
    const struct { const char* sql; const char* refusal; } cases[] = {
        {"UPDATE bm_cc SET SJ3 = 'abc';", "数值列 bm_cc.SJ3 只能存放数字"},
        {"UPDATE bm_cc SET SJ3 = '';", "数值列 bm_cc.SJ3 只能存放数字"},
        {"UPDATE bm_cc SET SJ3 = '1,5';", "数值列 bm_cc.SJ3 只能存放数字"},
        {"UPDATE bm_cc SET SJ3 = x'01';", "数值列 bm_cc.SJ3 只能存放数字"},
        {"UPDATE bm_cc SET SJ3 = 1e300;", "数值列 bm_cc.SJ3 的值超出范围"},
        {"UPDATE bm_cc SET SJ3 = -1e13;", "数值列 bm_cc.SJ3 的值超出范围"},
        {"UPDATE bm_cc SET SJ3 = 9e999;", "数值列 bm_cc.SJ3 的值超出范围"},
        {"INSERT INTO xsd_mx (ID, JE) VALUES ('1', '十元');", "数值列 xsd_mx.JE 只能存放数字"},
        {"INSERT INTO xsd_zb (ID, ZJE) VALUES ('1', 9999999999999.995);", "数值列 xsd_zb.ZJE 的值超出范围"},
        {"INSERT INTO zcd_zb (ID, JE) VALUES ('1', 100000000000);", "数值列 zcd_zb.JE 的值超出范围"},
        {"INSERT INTO bm_tx (BM, SL) VALUES ('1', 'two');", "数值列 bm_tx.SL 只能存放数字"},
    };
    for (const auto& c : cases) {
        const QString refusal = shellRefusal(dbFile(p), c.sql);
        EXPECT_TRUE(refusal.endsWith(QString::fromUtf8(c.refusal))) << c.sql << " → " << refusal.toStdString();
    }
    EXPECT_EQ(SqlcipherShell::run(dbFile(p), "SELECT SJ3 FROM bm_cc; SELECT count(*) FROM xsd_mx; SELECT count(*) FROM xsd_zb;"),
              "12.5\n0\n0");
    // The program's own statements get the same refusal as their reason.
    p.dm().openDatabase();
    try {
        p.db().exec("UPDATE bm_cc SET SJ3 = ?", {QString("abc")});
        ADD_FAILURE() << "text stored";
    } catch (const DbError& e) {
        EXPECT_EQ(e.reason(), "数值列 bm_cc.SJ3 只能存放数字");
    }
}

// An older file gets the triggers at opening, a changed column set gets them anew; a second opening
// writes nothing; a read-only file is left as it is.
TEST(DecimalGuard, OlderFilesGetTheTriggersAtOpeningAndReadOnlyFilesAreLeftAlone)
{
    QINGHE_FILE_DATABASE_ONLY();
    TempProgramDir p;
    EXPECT_EQ(guardCount(dbFile(p)), "10");  // bm_cc, bm_tx, xsd_zb, xsd_mx, zcd_zb: two each
    const qint64 version = p.db().scalar("PRAGMA schema_version").toInteger();
    DecimalGuard::install(p.db());
    EXPECT_EQ(p.db().scalar("PRAGMA schema_version").toInteger(), version) << "current triggers are not rewritten";
    p.db().close();

    // A file of an earlier release: no triggers, and a decimal column added by hand since.
    QString drops;
    for (const QString& name : SqlcipherShell::run(dbFile(p), "SELECT name FROM sqlite_master WHERE type = 'trigger';").split('\n'))
        drops += "DROP TRIGGER " + name + ";";
    SqlcipherShell::run(dbFile(p), drops + "ALTER TABLE bm_tx ADD COLUMN JE DECIMAL(18,2);");
    EXPECT_EQ(guardCount(dbFile(p)), "0");
    EXPECT_EQ(SqlcipherShell::run(dbFile(p), "INSERT INTO bm_cc (BM, SJ1) VALUES ('9', 'abc'); SELECT SJ1 FROM bm_cc;"), "abc");

    {
        ReadOnlyPath lock(dbFile(p));
        if (lock.ok()) {
            const QByteArray before = fileHash(dbFile(p));
            p.dm().openDatabase();
            EXPECT_FALSE(p.dm().databaseWriteProblem().isEmpty());
            p.db().close();
            EXPECT_EQ(fileHash(dbFile(p)), before);
        }
    }
    EXPECT_EQ(guardCount(dbFile(p)), "0");

    p.dm().openDatabase();
    p.db().close();
    EXPECT_EQ(guardCount(dbFile(p)), "10");
    EXPECT_EQ(shellRefusal(dbFile(p), "INSERT INTO bm_tx (BM, JE) VALUES ('1', 'abc');"), "Error: near line 1: 数值列 bm_tx.JE 只能存放数字");
    SqlcipherShell::run(dbFile(p), "INSERT INTO bm_tx (BM, SL, JE) VALUES ('1', 1.255, 2.345);");
    EXPECT_EQ(SqlcipherShell::run(dbFile(p), "SELECT SL, JE FROM bm_tx;"), "1.26|2.35");
}

}  // namespace
