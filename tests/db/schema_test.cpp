/*
 * Tests what opening a database leaves in the file and what it refuses: tables, seed rows, unique
 * codes, indexes, passwords and declared column types. Tests that need a ready database use
 * TempProgramDir's default and work through p.db(); those about the opening itself pass false,
 * prepare settings, credentials or a file, and then call p.dm().openDatabase(). Older files are
 * imitated by closing the connection, changing the file through SqlcipherShell and opening it
 * again.
 */
#include "db/schema.h"
#include "services/password_hash.h"
#include "support/sqlcipher_shell.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>

namespace {
// Reads column 0 of each row in the order the SQL gives, so callers join several columns into one
// text, such as BM || ':' || CC.
QStringList tableRows(Database& db, const QString& sql)
{
    QStringList out;
    Query q = db.query(sql);
    while (q.next()) out << q.text(0);
    return TestServer::plainNumbers(out);
}
}  // namespace

TEST(Schema, NewDatabaseHasTablesAndSeedRows)
{
    QINGHE_FILE_DATABASE_ONLY();
    TempProgramDir p;
    Database& db = p.db();
    for (const QString& t : Schema::tableNames())
        EXPECT_EQ(db.scalar("select count(*) from sqlite_master where type='table' and name=?", {t}).toInteger(), 1)
            << t.toStdString();
    EXPECT_EQ(db.scalar("select count(*) from bm_yg where dlmc in ('sa','001')").toInteger(), 2);
    // The row is asked for as 'SA' here and as 'sa' one line up; both must find it, since login
    // names compare without letter case.
    const QString mm = db.scalar("select mm from bm_yg where dlmc = 'SA'").toText();
    EXPECT_TRUE(PasswordHash::isHashForm(mm));
    // The stored text depends on its own salt, so the plain password goes through check() instead
    // of being hashed again and compared.
    EXPECT_TRUE(PasswordHash::check(TDataModule2::initialPassword(), mm));
    EXPECT_EQ(db.scalar("select count(*) from bm_kh where bm = '999'").toInteger(), 1);
    EXPECT_EQ(db.scalar("select count(*) from bm_gsxx").toInteger(), 1);
    EXPECT_EQ(db.scalar("select count(*) from gg_dj where dm in ('xsd','zcd','bb_xsd')").toInteger(), 3);
}

TEST(Schema, CodesAreUniqueWithoutLetterCase)
{
    TempProgramDir p;
    struct Case { const char* first; const char* second; const char* text; };
    // In the first three pairs the codes differ in letter case alone, as 'k01' and 'K01'. The last
    // pair repeats an order number exactly and expects a message of its own.
    const Case cases[] = {
        {"insert into bm_kh (bm, mc) values ('k01', 'a')", "insert into bm_kh (bm, mc) values ('K01', 'b')",
         "编码存在重复无法保存，请删除重复后重试"},
        {"insert into bm_cc (bm, cc) values ('a6', 'a')", "insert into bm_cc (bm, cc) values ('A6', 'b')",
         "编码存在重复无法保存，请删除重复后重试"},
        {"insert into bm_txlb (bm, mc) values ('T1', 'a')", "insert into bm_txlb (bm, mc) values ('t1', 'b')",
         "编码存在重复无法保存，请删除重复后重试"},
        {"insert into xsd_zb (id) values ('2026122100001')", "insert into xsd_zb (id) values ('2026122100001')",
         "单号已经存在，不能重复保存"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        // Stands outside the try, so that a DbError from the first insert fails the test and
        // cannot pass for the expected refusal.
        p.db().exec(c.first);
        try {
            p.db().exec(c.second);
            ADD_FAILURE() << "a duplicate was written";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.isConstraint());
            EXPECT_EQ(e.message().toStdString(), QString::fromUtf8(c.text).toStdString());
            // The message above is the same on either engine; the detail is the engine's own
            // wording, so it is compared on SQLite alone.
            if (p.db().engine() == Database::Engine::Sqlite) {
                EXPECT_TRUE(e.detail().startsWith("UNIQUE constraint failed"));
            }
        }
    }
}

// An older file whose products already hold duplicate codes opens as it is; new duplicates are
// refused all the same, and once the duplicates are gone the next opening makes the codes unique.
TEST(Schema, OlderFileWithDuplicateProductCodesOpensAndTakesNoNewDuplicate)
{
    QINGHE_FILE_DATABASE_ONLY();
    TempProgramDir p;
    p.db().close();
    const QString file = p.file("data/ZAzudo.mdb");
    // The index comes back under the same name but without UNIQUE, so its name alone does not show
    // that anything is missing. Code '05' then stands twice and '07' once.
    SqlcipherShell::run(file, "DROP INDEX bm_cc_bm; CREATE INDEX bm_cc_bm ON bm_cc(BM);"
                              "INSERT INTO bm_cc (BM, CC, DJ) VALUES ('05', 'a', 5), ('05', 'b', 6), ('07', 'c', 7);");
    p.dm().openDatabase();
    EXPECT_EQ(tableRows(p.db(), "SELECT BM || ':' || CC FROM bm_cc ORDER BY rowid"), QStringList({"05:a", "05:b", "07:c"}));
    // Three ways to a duplicate: a third '05', a second '07', and an update that moves row c from
    // '07' onto '05'.
    for (const char* sql : {"INSERT INTO bm_cc (BM, CC) VALUES ('05', 'x')", "INSERT INTO bm_cc (BM, CC) VALUES ('07', 'x')",
                            "UPDATE bm_cc SET BM = '05' WHERE CC = 'c'"}) {
        SCOPED_TRACE(sql);
        try {
            p.db().exec(QString::fromLatin1(sql));
            ADD_FAILURE() << "a duplicate was written";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("编码存在重复无法保存，请删除重复后重试"));
        }
    }
    // The rows of a duplicate code stay editable; a new code is taken.
    p.db().exec("UPDATE bm_cc SET CC = 'b2', BM = BM WHERE CC = 'b'");
    // Leaves a single row with '05', so the next opening can build the unique index.
    p.db().exec("UPDATE bm_cc SET BM = '06' WHERE CC = 'b2'");
    p.db().exec("INSERT INTO bm_cc (BM, CC) VALUES ('08', 'd')");
    EXPECT_EQ(tableRows(p.db(), "SELECT BM || ':' || CC FROM bm_cc ORDER BY rowid"),
              QStringList({"05:a", "06:b2", "07:c", "08:d"}));
    p.db().close();

    p.dm().openDatabase();
    p.db().close();
    // The fields are sequence, name, unique, origin and partial: 1 means the index is unique now,
    // c that a CREATE INDEX made it. A single line also shows that no second index stayed beside
    // it.
    EXPECT_EQ(SqlcipherShell::run(file, "PRAGMA index_list(bm_cc);"), "0|bm_cc_bm|1|c|0");
    EXPECT_EQ(SqlcipherShell::run(file, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'bm_cc_bm%';"), "0");
}

TEST(Schema, ConfiguredMissingFileIsNotCreated)
{
    TempProgramDir p(false);
    p.dm().settings().writeString("dbdz", "sfdz", "T");
    p.dm().settings().writeString("dbdz", "Tdbdz", p.file("elsewhere/other.mdb"));
    // A configured path without a file is an error; creating one there or in the default place
    // would present an empty database as the configured one.
    EXPECT_THROW(p.dm().openDatabase(), DbError);
    EXPECT_FALSE(QFileInfo::exists(p.file("elsewhere/other.mdb")));
    EXPECT_FALSE(QFileInfo::exists(p.file("data/ZAzudo.mdb")));
    // sfdz "T" without Tdbdz: the path "T" names no file.
    p.dm().settings().deleteKey("dbdz", "Tdbdz");
    EXPECT_EQ(p.dm().databasePath(), "T");
    EXPECT_THROW(p.dm().openDatabase(), DbError);
}

TEST(Schema, ForeignDatabaseIsRefused)
{
    TempProgramDir p(false);
    {
        Database other;
        other.open(p.file("data/ZAzudo.mdb"), QString(), true);
        other.execScript("create table something (a)");
    }
    try {
        p.dm().openDatabase();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith(QString::fromUtf8("不是本系统的数据库文件")));
    }
    EXPECT_FALSE(p.db().isOpen());
}

TEST(Schema, EncryptedNewDatabaseWithPasswordSetting)
{
    TempProgramDir p(false);
    p.credentials.write(TDataModule2::databasePasswordKey(), "pw");
    p.dm().openDatabase();
    p.db().close();
    Database plain;
    EXPECT_THROW(plain.open(p.file("data/ZAzudo.mdb"), QString()), DbError);
    // Changing the entry does not change the file, which still needs "pw", so this opening fails.
    p.credentials.write(TDataModule2::databasePasswordKey(), "other");
    EXPECT_THROW(p.dm().openDatabase(), DbError);
}

// The query screens' look-ups are index searches in a new file and in an older one after its first
// opening, with the planner's statistics; the connection keeps 64 MiB of pages.
TEST(Schema, LookUpsOfTheQueryScreensUseIndexesInNewAndOlderFiles)
{
    QINGHE_FILE_DATABASE_ONLY();
    TempProgramDir p;
    // A negative cache_size counts KiB instead of pages: 65536 KiB are 64 MiB.
    EXPECT_EQ(p.db().scalar("PRAGMA cache_size").toInteger(), -65536);
    {
        // Enough rows for the planner to weigh: 600 customers over 60 years of birthdays, ten
        // years of orders and vouchers.
        Transaction tx(p.db());
        for (int i = 0; i < 3000; ++i) {
            const QString code = QString::number(i % 600).rightJustified(4, '0');
            // Spreads the rows evenly: i = 0 gives 2015-01-01, i = 2999 adds 3648 days and gives
            // 2024-12-27, so the year 2024 queried below has rows. Multiplying first matters, as
            // 3650 / 3000 alone would be cut to 1.
            const QDate day = QDate(2015, 1, 1).addDays(i * 3650 / 3000);
            const QString id = day.toString("yyyyMMdd") + QString::number(i).rightJustified(5, '0');
            // Codes repeat after 600 rows, so each customer is inserted once and gets five orders.
            // Birthdays run from 1950 to 2009, ten customers a year.
            if (i < 600) p.db().exec("INSERT INTO bm_kh (BM, MC, SR) VALUES (?, 'x', ?)", {code, QDate(1950 + i / 10, 1 + i % 12, 1)});
            p.db().exec("INSERT INTO xsd_zb (ID, KHBM, RQ, ZJE) VALUES (?, ?, ?, ?)", {id, code, day, Decimal(10)});
            p.db().exec("INSERT INTO xsd_mx (ID, BM, JE) VALUES (?, 'A6', ?)", {id, Decimal(10)});
            p.db().exec("INSERT INTO zcd_zb (ID, XM, RQ, JE) VALUES (?, 'x', ?, ?)", {id, day, Decimal(-5)});
        }
        tx.commit();
    }
    p.db().close();
    const QString file = p.file("data/ZAzudo.mdb");
    const QString plans = "EXPLAIN QUERY PLAN SELECT * FROM xsd_zb WHERE KHBM = '0001';"
                          "EXPLAIN QUERY PLAN SELECT * FROM xsd_zb WHERE RQ BETWEEN '2024-01-01' AND '2024-12-31';"
                          "EXPLAIN QUERY PLAN SELECT * FROM zcd_zb WHERE RQ BETWEEN '2024-01-01' AND '2024-12-31';"
                          "EXPLAIN QUERY PLAN SELECT * FROM bm_kh WHERE SR BETWEEN '1990-01-01' AND '1990-12-31';"
                          "EXPLAIN QUERY PLAN SELECT * FROM xsd_mx WHERE ID = '2024010100001';";
    // Lists index names in the order of the plan lines, which follows the order of the statements.
    // A look-up whose plan names none of the five adds nothing.
    auto usedIndexes = [&] {
        QStringList used;
        for (const QString& line : SqlcipherShell::run(file, plans).split('\n'))
            for (const char* index : {"xsd_zb_khbm", "xsd_zb_rq", "zcd_zb_rq", "bm_kh_sr", "xsd_mx_id"})
                if (line.contains(QLatin1String(index))) used << index;
        return used;
    };
    const QStringList all = {"xsd_zb_khbm", "xsd_zb_rq", "zcd_zb_rq", "bm_kh_sr", "xsd_mx_id"};
    EXPECT_EQ(usedIndexes(), all) << SqlcipherShell::run(file, plans).toStdString();

    // An older file: without the two later indexes and without statistics.
    SqlcipherShell::run(file, "DROP INDEX xsd_zb_khbm; DROP INDEX bm_kh_sr; DROP TABLE IF EXISTS sqlite_stat1;");
    EXPECT_EQ(usedIndexes(), QStringList({"xsd_zb_rq", "zcd_zb_rq", "xsd_mx_id"}));
    p.dm().openDatabase();
    p.db().close();
    EXPECT_EQ(usedIndexes(), all) << SqlcipherShell::run(file, plans).toStdString();
    EXPECT_EQ(SqlcipherShell::run(file, "SELECT count(*) > 0 FROM sqlite_stat1 WHERE tbl = 'xsd_zb';"), "1");
}

TEST(SchemaDeclaredType, TableColumnsAsCreated)
{
    // Table and column names match in any letter case, as "XSD_ZB" and "dj" show. rowid, though
    // SQLite accepts it in queries, is no declared column and gives an empty type, as does an
    // unknown table.
    const struct { const char* table; const char* column; const char* type; } cases[] = {
        {"bm_cc", "BM", "VARCHAR(20)"}, {"bm_cc", "dj", "DECIMAL(18,3)"}, {"XSD_ZB", "RQ", "DATE"},
        {"zcd_zb", "JE", "CURRENCY"}, {"yg_qd", "Z_SB", "INTEGER"}, {"bm_yg", "MM", "VARCHAR(255)"},
        {"xsd_zb", "SL", "DECIMAL(18,0)"}, {"bm_cc", "rowid", ""}, {"nosuch", "BM", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Schema::declaredType(c.table, c.column), QString::fromLatin1(c.type)) << c.table << "." << c.column;
}
