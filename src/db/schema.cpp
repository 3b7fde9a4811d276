/*
 * Builds a new SQLite database from the creation script, brings an older file's indexes into line
 * and answers questions about the expected layout. create wraps createInTransaction, which runs
 * kTables, stamps the layout version and inserts the seed rows. upgrade settles product-code
 * uniqueness and later indexes in one transaction, then refreshes the planner's statistics.
 * declaredType parses the same kTables text, so the script's formatting matters to it as well as
 * to SQLite.
 */
#include "db/schema.h"

#include "db/database.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// Text columns compare without letter case, as the program's look-ups expect.
const char* const kTables = R"SQL(
CREATE TABLE bm_cc (
  BM VARCHAR(20) COLLATE NOCASE, CC VARCHAR(50) COLLATE NOCASE, JJ DECIMAL(18,2),
  DJ DECIMAL(18,3), SJ1 DECIMAL(18,3), SJ2 DECIMAL(18,3), SJ3 DECIMAL(18,3),
  SJ4 DECIMAL(18,3), SJ5 DECIMAL(18,3), BZ VARCHAR(100) COLLATE NOCASE);
CREATE UNIQUE INDEX bm_cc_bm ON bm_cc(BM);
CREATE TABLE bm_kh (
  BM VARCHAR(50) COLLATE NOCASE UNIQUE, MC VARCHAR(50) COLLATE NOCASE, LJ VARCHAR(50) COLLATE NOCASE,
  XB VARCHAR(2) COLLATE NOCASE, DH VARCHAR(30) COLLATE NOCASE, DW VARCHAR(60) COLLATE NOCASE,
  DZ VARCHAR(60) COLLATE NOCASE, SR DATE, SRBZ DATE, JG VARCHAR(10) COLLATE NOCASE,
  BZ VARCHAR(200) COLLATE NOCASE);
CREATE INDEX bm_kh_sr ON bm_kh(SR);
CREATE TABLE bm_yg (
  BM VARCHAR(50) COLLATE NOCASE UNIQUE, MC VARCHAR(50) COLLATE NOCASE, DLMC VARCHAR(50) COLLATE NOCASE,
  DH VARCHAR(50) COLLATE NOCASE, DZ VARCHAR(50) COLLATE NOCASE, SR DATE, SRBZ DATE,
  BZ VARCHAR(50) COLLATE NOCASE, MM VARCHAR(255));
CREATE TABLE bm_txlb (BM VARCHAR(50) COLLATE NOCASE UNIQUE, MC VARCHAR(50) COLLATE NOCASE);
CREATE TABLE bm_tx (
  BM VARCHAR(50) COLLATE NOCASE, MC VARCHAR(50) COLLATE NOCASE, SL DECIMAL(18,2), LB VARCHAR(50) COLLATE NOCASE);
CREATE INDEX bm_tx_lb ON bm_tx(LB);
CREATE TABLE bm_zcdxm (BM VARCHAR(50) COLLATE NOCASE UNIQUE, MC VARCHAR(50) COLLATE NOCASE);
CREATE TABLE bm_gsxx (
  GSMC VARCHAR(100) COLLATE NOCASE, DH VARCHAR(50) COLLATE NOCASE, DZ VARCHAR(100) COLLATE NOCASE,
  QXTS INTEGER, QXSJ VARCHAR(50) COLLATE NOCASE, LOG VARCHAR(255), BF VARCHAR(255));
CREATE TABLE gg_dj (DM VARCHAR(10) COLLATE NOCASE, MC VARCHAR(50) COLLATE NOCASE, DZ VARCHAR(100));
CREATE TABLE xsd_zb (
  ID VARCHAR(13) COLLATE NOCASE UNIQUE, KHBM VARCHAR(50) COLLATE NOCASE, KHMC VARCHAR(40) COLLATE NOCASE,
  YG VARCHAR(50) COLLATE NOCASE, RQ DATE, SJ VARCHAR(50), QXRQ DATE, QXSJ VARCHAR(50) COLLATE NOCASE,
  SL DECIMAL(18,0), ZCB DECIMAL(18,2), ZJE DECIMAL(18,2), SS DECIMAL(18,2), WF DECIMAL(18,2),
  ML DECIMAL(18,2), SH VARCHAR(1), QX VARCHAR(1), BZ VARCHAR(200) COLLATE NOCASE);
CREATE INDEX xsd_zb_rq ON xsd_zb(RQ);
CREATE INDEX xsd_zb_khbm ON xsd_zb(KHBM);
CREATE TABLE xsd_mx (
  ID VARCHAR(16) COLLATE NOCASE, BM VARCHAR(20) COLLATE NOCASE, MC VARCHAR(50) COLLATE NOCASE,
  JJ DECIMAL(18,2), DJ DECIMAL(18,2), SL DECIMAL(18,2), JE DECIMAL(18,2), CBE DECIMAL(18,2),
  ML DECIMAL(18,2), BZ VARCHAR(200) COLLATE NOCASE);
CREATE INDEX xsd_mx_id ON xsd_mx(ID);
CREATE TABLE zcd_zb (
  ID VARCHAR(13) COLLATE NOCASE UNIQUE, XM VARCHAR(50) COLLATE NOCASE, RQ DATE, JE CURRENCY,
  BZ VARCHAR(200) COLLATE NOCASE);
CREATE INDEX zcd_zb_rq ON zcd_zb(RQ);
CREATE TABLE yg_qd (
  YG VARCHAR(50) COLLATE NOCASE, RQ DATE, Z_SB INTEGER, Z_SBSJ VARCHAR(50), C_SB INTEGER, C_SBSJ VARCHAR(50),
  Z_XB INTEGER, Z_XBSJ VARCHAR(50), C_XB INTEGER, C_XBSJ VARCHAR(50), WC INTEGER, WCSJ VARCHAR(50),
  FH INTEGER, FHSJ VARCHAR(50));
CREATE INDEX yg_qd_rq ON yg_qd(RQ);
)SQL";

// Indexes of the query screens that older files may lack: one customer's orders, birthdays.
const char* const kLaterIndexes[][2] = {
    {"xsd_zb_khbm", "CREATE INDEX IF NOT EXISTS xsd_zb_khbm ON xsd_zb(KHBM)"},
    {"bm_kh_sr", "CREATE INDEX IF NOT EXISTS bm_kh_sr ON bm_kh(SR)"},
};

// Below this many orders the planner's defaults serve better than statistics of a few rows.
constexpr qint64 kAnalyzeFloor = 1000;

// While an older file holds duplicate product codes the unique index cannot be built: these
// triggers refuse new duplicates instead, with the engine's text of a unique index.
const char* const kProductCodeGuard = R"SQL(
CREATE TRIGGER IF NOT EXISTS bm_cc_bm_insert BEFORE INSERT ON bm_cc
  WHEN NEW.BM IS NOT NULL AND EXISTS (SELECT 1 FROM bm_cc WHERE BM = NEW.BM)
  BEGIN SELECT RAISE(ABORT, 'UNIQUE constraint failed: bm_cc.BM'); END;
CREATE TRIGGER IF NOT EXISTS bm_cc_bm_update BEFORE UPDATE OF BM ON bm_cc
  WHEN NEW.BM IS NOT NULL AND NEW.BM IS NOT OLD.BM AND EXISTS (SELECT 1 FROM bm_cc WHERE BM = NEW.BM AND rowid <> OLD.rowid)
  BEGIN SELECT RAISE(ABORT, 'UNIQUE constraint failed: bm_cc.BM'); END;
)SQL";

// Tells a unique index from a plain one of the same name. An index that does not exist also gives
// false, so the caller goes on to build it.
bool indexIsUnique(Database& db, const QString& table, const QString& index)
{
    Query q = db.query(QStringLiteral("PRAGMA index_list(%1)").arg(table));
    while (q.next())
        if (q.text(1).compare(index, Qt::CaseInsensitive) == 0) return q.integer(2) != 0;
    return false;
}

// bm_cc.BM unique like the other code columns: the unique index where the codes allow it,
// otherwise the guard triggers until the duplicates are gone.
void makeProductCodesUnique(Database& db)
{
    if (indexIsUnique(db, "bm_cc", "bm_cc_bm")) {
        db.execScript("DROP TRIGGER IF EXISTS bm_cc_bm_insert; DROP TRIGGER IF EXISTS bm_cc_bm_update;");
        return;
    }
    // Grouping uses the column's own collation, as the unique index will, so with NOCASE a1 and A1
    // are duplicates. NULL codes are left out because a unique index accepts several of them.
    const qint64 duplicates = db.scalar("SELECT count(*) FROM (SELECT BM FROM bm_cc WHERE BM IS NOT NULL "
                                        "GROUP BY BM HAVING count(*) > 1)").toInteger();
    if (duplicates > 0) {
        // IF NOT EXISTS in the script lets this run again at each upgrade while duplicates remain.
        db.execScript(QString::fromUtf8(kProductCodeGuard));
        return;
    }
    // CREATE UNIQUE INDEX fails when the name is taken, so a plain index bm_cc_bm has to go first.
    db.execScript("DROP INDEX IF EXISTS bm_cc_bm; CREATE UNIQUE INDEX bm_cc_bm ON bm_cc(BM);"
                  "DROP TRIGGER IF EXISTS bm_cc_bm_insert; DROP TRIGGER IF EXISTS bm_cc_bm_update;");
}

}  // namespace

namespace Schema {

QStringList tableNames()
{
    // Must match the CREATE TABLE statements in kTables; looksLikeStudioDatabase does not look for
    // a table added there but not here.
    return {"bm_cc", "bm_kh", "bm_yg", "bm_txlb", "bm_tx", "bm_zcdxm",
            "bm_gsxx", "gg_dj", "xsd_zb", "xsd_mx", "zcd_zb", "yg_qd"};
}

QStringList requiredTables()
{
    QStringList t = tableNames();
    t.removeAll("bm_txlb");
    t.removeAll("bm_tx");
    return t;
}

void create(Database& db, const SeedOptions& seed)
{
    Transaction tx(db);
    createInTransaction(db, seed);
    tx.commit();
}

void createInTransaction(Database& db, const SeedOptions& seed)
{
    // The statements have no IF NOT EXISTS, so the script fails on a database that already holds
    // one of the tables.
    db.execScript(QString::fromUtf8(kTables));
    // SQLite keeps user_version under the transaction, so a rollback takes the stamp back together
    // with the tables.
    db.execScript(QStringLiteral("PRAGMA user_version = %1").arg(kLayoutVersion));
    const QString addEmployee = "INSERT INTO bm_yg (BM, MC, DLMC, MM) VALUES (?, ?, ?, ?)";
    // The hash is stored as given: nothing here hashes a plain password, so the caller must pass
    // the finished form.
    db.exec(addEmployee, {"01", QStringLiteral("管理员"), "sa", seed.initialPasswordHash});
    db.exec(addEmployee, {"02", QStringLiteral("前台"), "001", seed.initialPasswordHash});
    db.exec("INSERT INTO bm_kh (BM, MC, JG) VALUES (?, ?, ?)", {"999", QStringLiteral("散客"), QStringLiteral("原价")});
    db.exec("INSERT INTO bm_gsxx (GSMC, DH, DZ, QXTS, QXSJ, LOG, BF) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {QStringLiteral("青禾影楼"), QString(), QString(), 7, QStringLiteral("下午"), "image.jpg", QString()});
    const QString addFormat = "INSERT INTO gg_dj (DM, MC, DZ) VALUES (?, ?, ?)";
    db.exec(addFormat, {"xsd", QStringLiteral("销售单"), "xsd.frf"});
    db.exec(addFormat, {"zcd", QStringLiteral("收支单"), "zcd.frf"});
    db.exec(addFormat, {"bb_xsd", QStringLiteral("销售单查询"), "bb_xsd.frf"});
}

void checkLayoutVersion(Database& db)
{
    const qint64 version = db.scalar("PRAGMA user_version").toInteger();
    // With kLayoutVersion 1, versions 0 and 1 pass and 2 is the first refused. The path is filled
    // in last, so a percent sign in a file name cannot be taken for a marker by a later arg.
    if (version > kLayoutVersion)
        throw DbError(QStringLiteral("数据库文件由更新版本的程序建立（格式版本 %1，本程序只认识到版本 %2），"
                                     "为免读错数据，本程序不打开它：%3")
                          .arg(version).arg(kLayoutVersion).arg(db.path()));
}

void upgrade(Database& db)
{
    bool added = false;
    {
        // Dropping and rebuilding bm_cc_bm must share a transaction, or a failure in between could
        // leave the codes without an index.
        Transaction tx(db);
        makeProductCodesUnique(db);
        for (const auto& [name, sql] : kLaterIndexes) {
            // This look-up is needed although the SQL says IF NOT EXISTS: it tells whether the
            // index is really new, and so whether ANALYZE may be due.
            if (db.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?", {name}).toInteger() > 0) continue;
            db.exec(QString::fromLatin1(sql));
            added = true;
        }
        tx.commit();
    }
    // The planner's statistics once after new indexes on old rows, and again when the orders have
    // grown or shrunk past twice what they were: plans do not depend on luck, nor on the few rows
    // of a new database (which has none, so the indexes are taken).
    const qint64 orders = db.scalar("SELECT max(rowid) FROM xsd_zb").toInteger();
    qint64 analyzed = 0;
    // sqlite_stat1 is created by ANALYZE, and selecting from it before that would be an error. The
    // stat text starts with the row count: "1500 3" gives 1500.
    if (db.scalar("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_stat1'").toInteger() > 0)
        analyzed = db.scalar("SELECT stat FROM sqlite_stat1 WHERE tbl = 'xsd_zb' LIMIT 1").toText().section(' ', 0, 0).toLongLong();
    // max(rowid) stands for the order count; it needs no scan but ignores gaps left by deleted
    // rows. With 1500 analyzed, 3000 orders are not stale and 3001 are; with 5000 analyzed, 2500
    // are not and 2499 are.
    const bool stale = orders >= kAnalyzeFloor && (analyzed == 0 || orders > 2 * analyzed || 2 * orders < analyzed);
    // A new index needs ANALYZE even when the old statistics are still close in size, as they know
    // nothing of it.
    if ((added && orders >= kAnalyzeFloor) || stale) db.exec("ANALYZE");
}

QString declaredType(const QString& table, const QString& column)
{
    // "table.COLUMN" (both upper case) → declared type, read once from the creation text.
    static const QHash<QString, QString> types = [] {
        QHash<QString, QString> t;
        // Table bodies span several lines, hence the dot option. The lazy body ends at the first
        // bracket followed by a semicolon, so the one closing VARCHAR(255) at the end of bm_yg
        // stays inside it.
        static const QRegularExpression tableRe(R"(CREATE TABLE (\w+) \((.*?)\);)",
                                                QRegularExpression::DotMatchesEverythingOption);
        // A word, one space and a listed type make a column, so COLLATE NOCASE is skipped and
        // BM_CC.SJ1 gives DECIMAL(18,3). A column of another type, such as TEXT, would be absent
        // from the result.
        static const QRegularExpression columnRe(R"((\w+) ((?:VARCHAR|DECIMAL)\(\d+(?:,\d+)?\)|DATE|INTEGER|CURRENCY))");
        for (auto m = tableRe.globalMatch(QString::fromUtf8(kTables)); m.hasNext();) {
            const auto tm = m.next();
            const QString name = tm.captured(1).toUpper();
            for (auto c = columnRe.globalMatch(tm.captured(2)); c.hasNext();) {
                const auto cm = c.next();
                t.insert(name + '.' + cm.captured(1).toUpper(), cm.captured(2));
            }
        }
        return t;
    }();
    return types.value(table.toUpper() + '.' + column.toUpper());
}

bool looksLikeStudioDatabase(Database& db, QStringList* missing)
{
    QStringList absent;
    for (const QString& t : requiredTables()) {
        const Value n = db.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE", {t});
        if (n.toInteger() == 0) absent << t;
    }
    // Written even when empty, so names left from an earlier call are cleared.
    if (missing) *missing = absent;
    return absent.isEmpty();
}

}  // namespace Schema
