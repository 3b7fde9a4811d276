// The schema, its rules and the catalog look-ups on both engines: a file and a database on the server.

#include "db/row_set.h"
#include "db/row_set_pages.h"
#include "db/schema.h"
#include "db/sql_dialect.h"
#include "support/engine_database.h"

#include <gtest/gtest.h>

// GoogleTest finds this printer through the namespace of QString, so it has to stay outside the
// unnamed namespace below; otherwise failures would not show the text readably.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

// Turns each row into one string with its cells joined by '|', so a whole result can be compared
// with a list. A null cell becomes the word NULL, which keeps it apart from empty text; a query
// without rows gives an empty list.
QStringList rows(Database& db, const QString& sql, const QList<Value>& params = {})
{
    QStringList out;
    Query q = db.query(sql, params);
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.columnCount(); ++i) cells << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toText());
        out << cells.join('|');
    }
    return out;
}

// Adds nothing to the base fixture, which supplies db and onServer(); a type of its own gives the
// tests below their own suite.
class EngineSchema : public EngineDatabaseTest {};
QINGHE_BOTH_ENGINES(EngineSchema);

// Every studio table with its columns in order, each typed as declared; the seed rows as on a new file.
TEST_P(EngineSchema, NewDatabaseHasTheStudioTablesColumnsAndSeedRows)
{
    for (const QString& table : Schema::tableNames()) {
        SCOPED_TRACE(table.toStdString());
        // The name is asked for in upper case although the statements here write it in lower case,
        // so the look-up must ignore letter case.
        EXPECT_TRUE(SqlDialect::tableExists(db, table.toUpper()));
        // The condition is never true: only the names and types of the result columns are needed,
        // not rows. With rowid selected first, schema column i is result column i + 1.
        Query q = db.query(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE 1 = 0").arg(Schema::columnList(table), table));
        const QStringList expected = Schema::columns(table);
        // Has to stop the test on a mismatch, because the loop below reads result columns by the
        // positions of the expected list.
        ASSERT_EQ(q.columnCount(), expected.size() + 1);
        EXPECT_EQ(q.columnName(0), "rowid");
        for (int i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(q.columnName(i + 1), expected[i]);
            // The declared type is turned into a ColumnType first, so the comparison does not
            // depend on how an engine spells its types.
            const ColumnType want = ColumnType::fromDeclared(Schema::declaredType(table, expected[i]));
            const ColumnType got = q.columnType(i + 1);
            EXPECT_EQ(int(got.type), int(want.type)) << expected[i].toStdString();
            EXPECT_EQ(got.width, want.width) << expected[i].toStdString();
            if (want.type == FieldType::Decimal) {
                EXPECT_EQ(got.scale, want.scale) << expected[i].toStdString();
            }
        }
    }
    EXPECT_FALSE(SqlDialect::tableExists(db, "nosuch"));
    EXPECT_TRUE(Schema::looksLikeStudioDatabase(db));
    EXPECT_EQ(Schema::layoutVersion(db), Schema::kLayoutVersion);
    EXPECT_EQ(rows(db, "SELECT BM, MC, DLMC FROM bm_yg ORDER BY rowid"),
              QStringList({QStringLiteral("01|管理员|sa"), QStringLiteral("02|前台|001")}));
    EXPECT_EQ(rows(db, "SELECT BM, MC, JG FROM bm_kh"), QStringList{QStringLiteral("999|散客|原价")});
    EXPECT_EQ(rows(db, "SELECT GSMC, QXTS, QXSJ, LOG FROM bm_gsxx"), QStringList{QStringLiteral("青禾影楼|7|下午|image.jpg")});
    EXPECT_EQ(rows(db, "SELECT DM, MC, DZ FROM gg_dj ORDER BY rowid"),
              QStringList({QStringLiteral("xsd|销售单|xsd.frf"), QStringLiteral("zcd|收支单|zcd.frf"),
                           QStringLiteral("bb_xsd|销售单查询|bb_xsd.frf"), QStringLiteral("bb_rb|日报|bb_rb.frf")}));
    for (const char* index : {"bm_cc_bm", "bm_kh_sr", "bm_tx_lb", "xsd_zb_rq", "xsd_zb_khbm", "xsd_mx_id", "zcd_zb_rq", "yg_qd_rq"})
        EXPECT_TRUE(SqlDialect::indexExists(db, QString::fromLatin1(index))) << index;
}

// A database without the studio's tables is told apart, naming what is missing.
TEST_P(EngineSchema, ADatabaseWithoutTheStudioTablesIsNoStudioDatabase)
{
    db.execScript("DROP TABLE xsd_mx; DROP TABLE zcd_zb");
    QStringList missing;
    // The list of missing tables is optional; the test above calls the same check without it.
    EXPECT_FALSE(Schema::looksLikeStudioDatabase(db, &missing));
    EXPECT_EQ(missing, QStringList({"xsd_mx", "zcd_zb"}));
}

TEST_P(EngineSchema, CodesAreUniqueWithoutLetterCase)
{
    // In each pair the first statement must succeed and the second must collide with it. The
    // employee pair collides through an UPDATE, renaming seed row 01 to 'Y1' while 'y1' exists, so
    // changes are covered as well as inserts. The last two pairs use identical numbers and expect
    // the message for document numbers instead of the one for codes.
    const struct { const char* first; const char* second; const char* text; } cases[] = {
        {"INSERT INTO bm_kh (BM, MC) VALUES ('k01', 'a')", "INSERT INTO bm_kh (BM, MC) VALUES ('K01', 'b')",
         "编码存在重复无法保存，请删除重复后重试"},
        {"INSERT INTO bm_cc (BM, CC) VALUES ('a6', 'a')", "INSERT INTO bm_cc (BM, CC) VALUES ('A6', 'b')",
         "编码存在重复无法保存，请删除重复后重试"},
        {"INSERT INTO bm_yg (BM, MC) VALUES ('y1', 'a')", "UPDATE bm_yg SET BM = 'Y1' WHERE BM = '01'",
         "编码存在重复无法保存，请删除重复后重试"},
        {"INSERT INTO bm_zcdxm (BM, MC) VALUES ('z1', 'a')", "INSERT INTO bm_zcdxm (BM, MC) VALUES ('Z1', 'b')",
         "编码存在重复无法保存，请删除重复后重试"},
        {"INSERT INTO xsd_zb (ID) VALUES ('2026122100001')", "INSERT INTO xsd_zb (ID) VALUES ('2026122100001')",
         "单号已经存在，不能重复保存"},
        {"INSERT INTO zcd_zb (ID) VALUES ('2026122100001')", "INSERT INTO zcd_zb (ID) VALUES ('2026122100001')",
         "单号已经存在，不能重复保存"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        // Stays outside the try block, so an error in the preparing statement fails the test and
        // is not taken for the expected refusal.
        db.exec(QString::fromUtf8(c.first));
        try {
            db.exec(QString::fromUtf8(c.second));
            ADD_FAILURE() << "a duplicate was written";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.isConstraint());
            EXPECT_EQ(e.message(), QString::fromUtf8(c.text));
        }
    }
    // Nothing of a refused row was kept.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM bm_kh WHERE BM = 'K01'").toInteger(), 1);
    // The seed row still has its old code, so the refused UPDATE left it unchanged.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM bm_yg WHERE BM = '01'").toInteger(), 1);
}

// Look-ups of codes and names and the pickers' contains-text ignore letter case; % and _ typed by
// the clerk are plain characters.
TEST_P(EngineSchema, LookUpsAndContainsTextIgnoreLetterCase)
{
    for (const auto& [bm, mc] : {std::pair{"K01", "Li Lei"}, {"k02", "li_na"}, {"K03", "100%王"}, {"K04", "LINA"}})
        db.exec("INSERT INTO bm_kh (BM, MC) VALUES (?, ?)", {QString::fromUtf8(bm), QString::fromUtf8(mc)});
    // '%LI%' has to find "Li Lei", "li_na" and "LINA". With the escape, '%\_%' finds only the name
    // containing an underscore; unescaped, the underscore would stand for any character and match
    // every name that is not empty. The BETWEEN bounds are inclusive and differ in case from some
    // stored codes, yet all four added rows count.
    const struct { const char* sql; QList<Value> params; QStringList expected; } cases[] = {
        {"SELECT MC FROM bm_kh WHERE BM = ?", {"k01"}, {"Li Lei"}},
        {"SELECT MC FROM bm_kh WHERE BM = ?", {"K02"}, {"li_na"}},
        {"SELECT BM FROM bm_kh WHERE MC LIKE ? ORDER BY BM", {"%LI%"}, {"K01", "k02", "K04"}},
        {"SELECT BM FROM bm_kh WHERE MC LIKE ? ESCAPE '\\' ORDER BY BM", {"%\\_%"}, {"k02"}},
        {"SELECT BM FROM bm_kh WHERE BM IN (?, ?) ORDER BY BM", {"k03", "K04"}, {"K03", "K04"}},
        {"SELECT count(*) FROM bm_kh WHERE BM BETWEEN ? AND ?", {"k01", "k04"}, {"4"}},
        {"SELECT max(BM) FROM bm_kh WHERE BM <> '999'", {}, {"K04"}},
        {"SELECT MC FROM bm_kh WHERE BM = ?", {"K05"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows(db, QString::fromUtf8(c.sql), c.params), c.expected) << c.sql;

    RowSet picker(db);
    RowSetPages pages(picker, {"BM", "MC"}, "BM", 2);
    // The text is matched against both the code and the name: "k0" is found in codes, "LI" in
    // names. "0%" must find only "100%王"; if % acted as a wildcard, the 0 in K01 to K04 would
    // bring in all four rows.
    const struct { const char* typed; QStringList codes; } typed[] = {
        {"LI", {"K01", "k02", "K04"}}, {"_", {"k02"}}, {"0%", {"K03"}}, {"k0", {"K01", "k02", "K03", "K04"}}, {"x", {}},
    };
    for (const auto& t : typed) {
        // Opens the table with no rows, so each round starts empty and the codes collected below
        // come from this search alone.
        picker.openTable("bm_kh", "1 = 0");
        // The text goes in exactly as typed, without wildcards or escapes, so treating % and _ as
        // plain characters is left to the page reader.
        pages.start(QString::fromUtf8(t.typed));
        while (!pages.readAll()) pages.more();
        QStringList codes;
        for (int r = 0; r < picker.rowCount(); ++r) codes << picker.value(r, "BM").toText();
        EXPECT_EQ(codes, t.codes) << t.typed;
    }
}

// format(value, pattern) as the program knows it, for date columns, bound dates and texts.
TEST_P(EngineSchema, FormatGivesTheDatePartsOfDatesTimesAndDateTexts)
{
    db.exec("INSERT INTO bm_kh (BM, SR) VALUES ('k1', ?)", {QDate(1990, 3, 7)});
    // The letters mm mean the month, but after hh they mean minutes: with month 03 and minute 05
    // in the sample, a mix-up would show. nn gives minutes too, and pattern letters may be in
    // either case. Null stays null. Text that is no real date, such as "下午" or "2024-02-30", comes
    // back unchanged instead of failing.
    const struct { const char* sql; QList<Value> params; const char* expected; } cases[] = {
        {"SELECT format(SR, 'mm-dd') FROM bm_kh WHERE BM = 'k1'", {}, "03-07"},
        {"SELECT format(SR, 'YYYY年MM月DD日') FROM bm_kh WHERE BM = 'k1'", {}, "1990年03月07日"},
        {"SELECT format(SR, 'yy/mm') FROM bm_kh WHERE BM = 'k1'", {}, "90/03"},
        {"SELECT format(SR, 'mm-dd') FROM bm_kh WHERE BM = '999'", {}, "NULL"},
        {"SELECT format(?, 'hh:mm:ss')", {"2024-03-07 09:05:01"}, "09:05:01"},
        {"SELECT format(?, 'yyyy-mm-dd hh:nn')", {"2024-03-07 09:05:01"}, "2024-03-07 09:05"},
        {"SELECT format(?, 'mm-dd')", {"2024/3/7"}, "03-07"},
        {"SELECT format(?, 'dd.mm')", {"2024-12-31"}, "31.12"},
        {"SELECT format(?, 'mm-dd')", {"下午"}, "下午"},
        {"SELECT format(?, 'mm-dd')", {"2024-02-30"}, "2024-02-30"},
        {"SELECT format('2024-03-07', 'mm月')", {}, "03月"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows(db, QString::fromUtf8(c.sql), c.params), QStringList{QString::fromUtf8(c.expected)}) << c.sql;
}

TEST_P(EngineSchema, ADatabaseOfANewerLayoutIsRefusedAndAnOlderOneOpens)
{
    EXPECT_NO_THROW(Schema::checkLayoutVersion(db));
    // Version 0 stands below the program's own layout version and must be accepted; only a higher
    // number is refused.
    Schema::setLayoutVersion(db, 0);
    EXPECT_NO_THROW(Schema::checkLayoutVersion(db));
    Schema::setLayoutVersion(db, Schema::kLayoutVersion + 1);
    EXPECT_EQ(Schema::layoutVersion(db), Schema::kLayoutVersion + 1);
    try {
        Schema::checkLayoutVersion(db);
        ADD_FAILURE() << "a newer database was taken";
    } catch (const DbError& e) {
        // The expected text spells out versions 2 and 1, so it has to change whenever
        // Schema::kLayoutVersion is raised.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("数据库文件由更新版本的程序建立（格式版本 2，本程序只认识到版本 1）")))
            << e.message().toStdString();
    }
}

// An older database: without the later indexes and with duplicate product codes. The upgrade adds
// the indexes, refuses new duplicates while old ones exist and makes the codes unique once they are gone.
TEST_P(EngineSchema, UpgradeAddsTheLaterIndexesAndKeepsProductCodesUnique)
{
    // bm_cc_bm is put back under the same name but without uniqueness, which lets the duplicates
    // below in. The upgrade therefore cannot go by the index name alone to know that codes are
    // protected.
    db.execScript("DROP INDEX xsd_zb_khbm; DROP INDEX bm_kh_sr; DROP INDEX bm_cc_bm; CREATE INDEX bm_cc_bm ON bm_cc(BM)");
    db.exec("INSERT INTO bm_cc (BM, CC) VALUES ('05', 'a'), ('05', 'b'), ('07', 'c')");
    Schema::upgrade(db);
    EXPECT_TRUE(SqlDialect::indexExists(db, "xsd_zb_khbm"));
    EXPECT_TRUE(SqlDialect::indexExists(db, "bm_kh_sr"));
    // Covers a third row for a code that is already doubled, a second row for a code used once,
    // and an UPDATE that moves a row onto a doubled code.
    for (const char* sql : {"INSERT INTO bm_cc (BM, CC) VALUES ('05', 'x')", "INSERT INTO bm_cc (BM, CC) VALUES ('07', 'x')",
                            "UPDATE bm_cc SET BM = '05' WHERE CC = 'c'"}) {
        SCOPED_TRACE(sql);
        try {
            db.exec(QString::fromLatin1(sql));
            ADD_FAILURE() << "a duplicate was written";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("编码存在重复无法保存，请删除重复后重试"));
        }
    }
    // A row that is one of the old duplicates can still be edited as long as its code stays the
    // same. The next statement gives it a code of its own, which removes the last duplicate.
    db.exec("UPDATE bm_cc SET CC = 'b2' WHERE CC = 'b'");
    db.exec("UPDATE bm_cc SET BM = '06' WHERE CC = 'b2'");
    db.exec("INSERT INTO bm_cc (BM, CC) VALUES ('08', 'd')");
    EXPECT_EQ(rows(db, "SELECT BM, CC FROM bm_cc ORDER BY rowid"), QStringList({"05|a", "06|b2", "07|c", "08|d"}));

    // No duplicates remain, so this run can build the unique index that the first upgrade could
    // not.
    Schema::upgrade(db);
    Schema::upgrade(db);  // a second time changes nothing
    try {
        db.exec("INSERT INTO bm_cc (BM, CC) VALUES ('08', 'e')");
        ADD_FAILURE() << "a duplicate was written";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("编码存在重复无法保存，请删除重复后重试"));
    }
    // The unique index does the refusing now, not the guard.
    const QString guards = onServer() ? "SELECT count(*) FROM pg_trigger WHERE tgname LIKE 'bm_cc_bm%'"
                                      : "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'bm_cc_bm%'";
    // Zero triggers named after the index shows that the upgrade also removed the temporary guard.
    EXPECT_EQ(db.scalar(guards).toInteger(), 0);
}

// A database of an earlier release gets the registry rows of the prints delivered since, once.
TEST_P(EngineSchema, UpgradeRegistersTheDailyReportOnceAndKeepsAChosenFile)
{
    db.exec("DELETE FROM gg_dj WHERE DM = 'bb_rb'");
    // Run twice on purpose: the first run adds the missing row, and the second must find it and
    // not add another.
    Schema::upgrade(db);
    Schema::upgrade(db);
    EXPECT_EQ(rows(db, "SELECT DM, MC, DZ FROM gg_dj WHERE DM = 'bb_rb'"), QStringList{QStringLiteral("bb_rb|日报|bb_rb.frf")});
    // The upgrade must go by whether the row exists, not by its content; otherwise it would put
    // bb_rb.frf back over the file chosen here.
    db.exec("UPDATE gg_dj SET DZ = 'my.frf' WHERE DM = 'bb_rb'");
    Schema::upgrade(db);
    EXPECT_EQ(rows(db, "SELECT DZ FROM gg_dj WHERE DM = 'bb_rb'"), QStringList{"my.frf"});
    // Four is the number of seed rows, so repeated upgrades duplicated none of the others either.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM gg_dj").toInteger(), 4);
}

}  // namespace
