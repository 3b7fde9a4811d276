/*
 * Checks the import of old Access databases from the file header up to the order form. Tests of
 * the import rules feed JetImport from StudioJetSource, which holds tables in memory, so they run
 * without the fetched fixtures; tests of the reader, the command line and the start-up offer use
 * real Access files. An import writes to a target path, with a work file ending in ".importing"
 * beside it, and the failure tests check that neither is left. Where a source file is given, it is
 * compared before and after, since a conversion may not change it.
 */
#include "access_files.h"
#include "db/row_set.h"
#include "db/schema.h"
#include "jet/jet_file.h"
#include "jet/libmdb_output.h"
#include "jet/mdb_jet_source.h"
#include "orders/sales_order_form.h"
#include "services/data_module.h"
#include "services/jet_import.h"
#include "services/login_service.h"
#include "shell/jet_import_offer.h"
#include "shell/login_dialog.h"
#include "support/recording_desktop_services.h"
#include "support/sqlcipher_shell.h"
#include "support/temp_program_dir.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

QString fixture(const char* name)
{
    return QStringLiteral(QINGHE_JET_FIXTURES "/") + QString::fromLatin1(name);
}

// GTEST_SKIP() returns from the function it stands in, so this has to be used in the test's own
// body and not in a helper.
#define REQUIRE_FIXTURES()                                                                    \
    if (!QFile::exists(fixture("node-adodb.mdb")) || !QFile::exists(fixture("fruit.mdb")))   \
    GTEST_SKIP() << "Jet test files missing: scripts/fetch_jet_fixtures.sh fetches them"

// Comparing digests keeps a failure message short where whole files would be printed. A file that
// cannot be opened gives the digest of no bytes.
QByteArray digest(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The assertion needs a function returning void, and it ends only this helper; the test itself
// runs on after a failure.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as empty.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Tables of the studio as an earlier Access installation held them, with Jet's types.
class StudioJetSource : public JetSource {
public:
    // The cells of a row stand in the order of `columns`, as the tests compare and fill them by
    // position.
    struct Table {
        QList<JetColumn> columns;
        QList<JetRow> rows;
    };
    // A list and not a map: the order here is the order of tables(), which the progress tests
    // expect, and some tests reach a table by its index.
    QList<QPair<QString, Table>> data;
    // The key must be spelled as in `data`, so "BM_KH" and not "bm_kh"; a table without an entry
    // reports its real number of rows.
    QHash<QString, qint64> definedRows;  // a row count the definition says, where it differs from the rows

    // This name turns up in the error messages that the refusal tests compare word for word.
    QString fileName() const override { return QStringLiteral("studio.mdb"); }
    QStringList tables() override
    {
        QStringList out;
        for (const auto& t : data) out << t.first;
        return out;
    }
    QList<JetColumn> columns(const QString& table) override { return find(table).columns; }
    void readRows(const QString& table, const std::function<void(const JetRow&)>& row) override
    {
        for (const JetRow& r : find(table).rows) row(r);
    }
    qint64 rowCount(const QString& table) override { return definedRows.value(table, find(table).rows.size()); }

private:
    // Compares names exactly, upper and lower case included, so the import has to ask for a table
    // by the name that tables() gave it. An unknown name throws, as it would be a mistake in the
    // test or the import.
    Table& find(const QString& name)
    {
        for (auto& t : data)
            if (t.first == name) return t.second;
        throw JetError("no table");
    }
};

// A null pointer becomes a missing value, while "" stays an empty text, so the two can be told
// apart in a test.
JetRow row(std::initializer_list<const char*> cells)
{
    JetRow r;
    for (const char* c : cells) r << (c ? std::optional<QString>(QString::fromUtf8(c)) : std::nullopt);
    return r;
}

// A small studio database in which nearly every table carries a special case: a table name in
// capitals, a column and a table the new database does not know, a repeated code, missing dates,
// and amounts with four decimals. Tests change their own copy, and the indexes they use depend on
// the order here.
StudioJetSource studioSource()
{
    using T = JetType;
    StudioJetSource s;
    // The code 0001 comes twice and OLDCOL is unknown, so two of the three rows arrive and the
    // summary has something to report for both.
    s.data.append({"BM_KH", {{{"BM", T::Text}, {"MC", T::Text}, {"JG", T::Text}, {"SR", T::DateTime}, {"OLDCOL", T::Text}},
                             {row({"999", "散客", "原价", nullptr, "x"}),
                              row({"0001", "张三", "售价一", "1990-02-28 00:00:00", "y"}),
                              row({"0001", "张三（重复）", "原价", nullptr, "z"})}}});
    s.data.append({"bm_cc", {{{"BM", T::Text}, {"CC", T::Text}, {"JJ", T::Money}, {"DJ", T::Money}, {"SJ1", T::Double}},
                             {row({"A6", "6寸相片", "1.2000", "6.0000", "5.5"}),
                              row({"B8", "8寸水晶相框", "15.0000", "48.0000", "40.125"})}}});
    // One employee with a login name is the least an import accepts when the table has columns it
    // knows.
    s.data.append({"bm_yg", {{{"BM", T::Text}, {"MC", T::Text}, {"DLMC", T::Text}, {"MM", T::Text}},
                             {row({"01", "老板", "boss", "8888"})}}});
    // 108.1250 lies exactly between two cents, so the test sees how an amount is rounded to two
    // decimals.
    s.data.append({"xsd_zb", {{{"ID", T::Text}, {"KHBM", T::Text}, {"KHMC", T::Text}, {"RQ", T::DateTime},
                               {"SJ", T::Text}, {"QXRQ", T::DateTime}, {"ZJE", T::Money}, {"SS", T::Money},
                               {"WF", T::Money}, {"SH", T::Text}, {"QX", T::Text}, {"SL", T::Double}},
                              {row({"2015061200003", "0001", "张三", "2015-06-12 00:00:00", "14:05:09",
                                    "2015-06-19 00:00:00", "108.1250", "100.0000", "8.1250", "T", "F", "3"})}}});
    // 11.0000 and 97.1250 make 108.1250, the total of the order. Rounded one by one they give
    // 11.00 and 97.13, which still add up to the rounded total of 108.13.
    s.data.append({"xsd_mx", {{{"ID", T::Text}, {"BM", T::Text}, {"MC", T::Text}, {"DJ", T::Money}, {"SL", T::Double},
                               {"JE", T::Money}},
                              {row({"2015061200003", "A6", "6寸相片", "5.5000", "2", "11.0000"}),
                               row({"2015061200003", "B8", "8寸水晶相框", "97.1250", "1", "97.1250"})}}});
    // A negative amount has to keep its sign.
    s.data.append({"zcd_zb", {{{"ID", T::Text}, {"XM", T::Text}, {"RQ", T::DateTime}, {"JE", T::Money}},
                              {row({"2015061200001", "房租", "2015-06-12 00:00:00", "-3500.0000"})}}});
    // No table of this name exists in the new database, so it must be named as skipped and must
    // not count in the progress.
    s.data.append({"MSysTemp", {{{"A", T::Integer}}, {row({"1"})}}});
    return s;
}

}  // namespace

TEST(JetFile, RecognisesJetAndAceHeadersOnly)
{
    QTemporaryDir dir;
    // Lays out just the parts that matter: four bytes, the name from offset 4, and the version at
    // 0x14. "Standard Jet DB" ends at byte 19, so one zero fills the gap. The length 4 is given
    // because the zeros would otherwise end the text.
    auto header = [](const char* magic, char version) {
        QByteArray h("\x00\x01\x00\x00", 4);
        h += magic;
        h += QByteArray(0x14 - h.size(), '\0');
        h += version;
        h += QByteArray(4096 - h.size(), '\0');
        return h;
    };
    // The text file has the right words, but at offset 0 instead of 4, and it is shorter than a
    // header. The empty file has nothing to read at all.
    const struct {
        const char* name;
        QByteArray bytes;
        JetFile::Kind kind;
    } cases[] = {
        {"jet3.mdb", header("Standard Jet DB", 0), JetFile::Kind::Jet3},
        {"jet4.mdb", header("Standard Jet DB", 1), JetFile::Kind::Jet4},
        {"ace.accdb", header("Standard ACE DB", 2), JetFile::Kind::Ace},
        {"sqlite.db", QByteArray("SQLite format 3\0", 16) + QByteArray(100, '\0'), JetFile::Kind::None},
        {"text.mdb", "Standard Jet DB is what this text says", JetFile::Kind::None},
        {"empty.mdb", QByteArray(), JetFile::Kind::None},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(c.name);
        writeBytes(path, c.bytes);
        EXPECT_EQ(JetFile::detect(path), c.kind) << c.name;
    }
    // A file that is not there is answered like a file of another kind, not with an exception.
    EXPECT_EQ(JetFile::detect(dir.filePath("missing.mdb")), JetFile::Kind::None);
}

TEST(MdbJetSource, ReadsFilesWrittenByAccessWithChineseTextsDatesAndFlags)
{
    REQUIRE_FIXTURES();
    MdbJetSource users(fixture("node-adodb.mdb"));
    ASSERT_EQ(users.tables(), QStringList{"Users"});
    const QList<JetColumn> cols = users.columns("Users");
    ASSERT_EQ(cols.size(), 5);
    EXPECT_EQ(cols[1].name, "UserName");
    EXPECT_EQ(cols[3].type, JetType::DateTime);
    EXPECT_EQ(cols[4].type, JetType::Bool);
    QList<JetRow> rows;
    users.readRows("Users", [&](const JetRow& r) { rows << r; });
    // The rows are read by index below, so the test must stop here if there are too few.
    ASSERT_GE(rows.size(), 3);
    // Every cell comes as text: a date with its time of midnight, and a flag as 1 or 0. The import
    // relies on these forms.
    EXPECT_EQ(rows[2], row({"3", "张三", "男", "1986-12-18 00:00:00", "1"}));
    EXPECT_EQ(rows[1], row({"2", "Angela", "Female", "1988-12-18 00:00:00", "0"}));

    MdbJetSource fruit(fixture("fruit.mdb"));
    // Spaces and a slash in table names must come through unchanged.
    EXPECT_EQ(fruit.tables(), (QStringList{"Fruit", "Fruit Salad", "Veggie Salad", "Muffin/Bread", "Dried"}));
    QList<JetRow> fruits;
    fruit.readRows("Fruit", [&](const JetRow& r) { fruits << r; });
    ASSERT_FALSE(fruits.isEmpty());
    EXPECT_EQ(fruits[1], row({"Apricot", "2", "0", "1", "8", "420", "5", "0", "0", "0", "0"}));
}

// Three kinds of damage go through the whole import. The exact message may differ between them,
// but it has to name the file and say either that it is damaged or that it is no Access file.
TEST(MdbJetSource, DamagedFilesAreRefusedWithAClearTextAndLeftUntouched)
{
    REQUIRE_FIXTURES();
    QTemporaryDir dir;
    const QByteArray good = readBytes(fixture("fruit.mdb"));
    const QString truncated = dir.filePath("truncated.mdb");
    // 100000 bytes are 24 pages of 4096 and 1696 bytes more, so the cut falls inside a page.
    writeBytes(truncated, good.left(100000));
    const QString garbage = dir.filePath("garbage.mdb");
    QByteArray noise(200704, '\0');
    // A formula instead of random numbers gives the same noise in each run. The largest product,
    // 200703 times 7919, is about 1.59 billion and still fits an int.
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
    // The first page stays as it was, so the file is still recognised as Jet and the reader itself
    // meets the noise.
    writeBytes(garbage, good.left(4096) + noise);
    const QString text = dir.filePath("text.mdb");
    writeBytes(text, "not a database at all");

    for (const QString& path : {truncated, garbage, text}) {
        const QByteArray before = digest(path);
        const QString target = dir.filePath("new.db");
        try {
            JetImport::runFile(path, target, {});
            // Reached only when runFile() did not throw.
            ADD_FAILURE() << "imported " << path.toStdString();
        } catch (const JetError& e) {
            EXPECT_TRUE(e.message().contains(QFileInfo(path).fileName())) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("损坏") || e.message().contains("不是Access数据库文件")) << e.message().toStdString();
        }
        EXPECT_FALSE(QFile::exists(target));
        // The work file is checked apart from the target, since a failed import could leave the
        // one without the other.
        EXPECT_FALSE(QFile::exists(target + ".importing"));
        EXPECT_EQ(digest(path), before);
    }
}

TEST(LibmdbOutput, WhatACallPrintsOnEitherChannelIsCaughtAndNothingElse)
{
    LibmdbOutput output;
    // Text that earlier tests left in the buffer of standard output would otherwise be written
    // during the call and be caught as its output.
    std::fflush(stdout);
    EXPECT_EQ(output.run([] { return 7; }), 7);
    EXPECT_FALSE(output.printed());
    output.run([] {
        std::printf("Unrecognized format.\n");
        return std::fprintf(stderr, "offset 122880 is beyond EOF\n");
    });
    // Standard error is written at once, standard output when the call ends.
    EXPECT_EQ(output.text(), "offset 122880 is beyond EOF\nUnrecognized format.\n");
    // A call printing far more than the pipe holds does not block.
    output.run([] {
        // One mebibyte is far more than a pipe takes, so the writing call can finish only if the
        // other end is read while it runs.
        const std::string flood(1 << 20, 'w');
        return std::fwrite(flood.data(), 1, flood.size(), stderr);
    });
    // Of the whole flood just 4096 are kept, so a damaged file cannot fill the memory with
    // warnings.
    EXPECT_EQ(output.text().size(), 4096);
}

TEST(LibmdbOutput, ACallThatPrintsAndDoesNotReturnIsToldToTheWatcher)
{
    // The call is still looping when the callback comes, so the flag is read and written at the
    // same time and has to be atomic. `told` is filled before the flag is set, so it is complete
    // once the loop sees the flag.
    static std::atomic<bool> stuck{false};
    static QByteArray told;
    LibmdbOutput::whenStuck = [](int, const QByteArray& printed) {
        told = printed;
        stuck = true;
    };
    {
        // The block ends the object before the callback is taken away below, so it does not change
        // while the object is in use.
        LibmdbOutput output;
        // As libmdb in a loop over a damaged page: it prints, then goes on and on.
        output.run([] {
            std::fprintf(stderr, "warning: page 27 from map doesn't match\n");
            // Ends after 3000 times 10 ms, about 30 seconds, so the test fails instead of hanging
            // when the callback does not come.
            for (int i = 0; i < 3000 && !stuck; ++i) QThread::msleep(10);
            return 0;
        });
    }
    // The callback belongs to all LibmdbOutput objects, so it must not stay set for the tests that
    // follow.
    LibmdbOutput::whenStuck = nullptr;
    EXPECT_TRUE(stuck);
    EXPECT_EQ(told, "warning: page 27 from map doesn't match\n");
}

TEST(JetImport, ALargeTableTellsItsProgressEveryTenThousandRowsAndItsLongListsAreCut)
{
    QTemporaryDir dir;
    StudioJetSource source = studioSource();
    auto& codes = source.data[0].second.rows;
    codes.clear();
    // The codes start again after 24975, so the last 25 of the 25000 rows repeat the codes 0 to 24
    // and are the duplicates counted below.
    for (int i = 0; i < 25000; ++i) codes << row({QString::number(i % 24975).toUtf8().constData(), "客户", "原价", nullptr, nullptr});
    QStringList steps;
    const JetImportSummary summary = JetImport::run(source, dir.filePath("new.db"), {}, [&](int i, int n, const QString& t) {
        steps << QStringLiteral("%1/%2 %3").arg(i + 1).arg(n).arg(t);
    });
    // bm_kh is named three times: once at its start and again at 10000 and 20000 rows. The
    // remaining 5000 rows do not reach another step.
    EXPECT_EQ(steps, (QStringList{"1/6 bm_kh", "1/6 bm_kh", "1/6 bm_kh", "2/6 bm_cc", "3/6 bm_yg", "4/6 xsd_zb",
                                  "5/6 xsd_mx", "6/6 zcd_zb"}));
    // A long list in the summary names its first twenty and how many there are.
    EXPECT_EQ(summary.duplicateRows.size(), 25);
    const QString text = summary.text("old.mdb", "new.db");
    // The duplicates are listed in the order they were read, so the twentieth is code 19 and code
    // 20 is the first one left out.
    EXPECT_TRUE(text.contains(QStringLiteral("、bm_kh 编码“19”……共 25 项"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("编码“20”"))) << text.toStdString();
}

// Runs the whole sample through one import, checks the summary, then opens the new file and looks
// at the special cases that studioSource() sets up.
TEST(JetImport, StudioTablesArriveWithEveryAmountDateAndFlagAndTheSummaryTellsWhatWasLeftOut)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("ZAzudo.mdb");
    StudioJetSource source = studioSource();
    QStringList steps;
    // The index comes counted from 0, so 1 is added to get the "1/6" a user would expect.
    const JetImportSummary summary = JetImport::run(source, target, {}, [&](int i, int n, const QString& t) {
        steps << QStringLiteral("%1/%2 %3").arg(i + 1).arg(n).arg(t);
    });
    // Six steps for seven tables, as the unknown one is not counted. The names are those of the
    // new database, so BM_KH is reported as bm_kh.
    EXPECT_EQ(steps, (QStringList{"1/6 bm_kh", "2/6 bm_cc", "3/6 bm_yg", "4/6 xsd_zb", "5/6 xsd_mx", "6/6 zcd_zb"}));
    EXPECT_EQ(summary.skippedTables, QStringList{"MSysTemp"});
    // Skipped tables and columns keep the spelling of the old file, so the user can find them
    // there.
    EXPECT_EQ(summary.skippedColumns, QStringList{"BM_KH.OLDCOL"});
    // The first row with a code is kept and a later one is left out and named. That is why bm_kh
    // has 2 rows here and not 3.
    EXPECT_EQ(summary.duplicateRows, QStringList{QStringLiteral("bm_kh 编码“0001”")});
    const QString text = summary.text("old.mdb", "new.db");
    EXPECT_TRUE(text.contains(QStringLiteral("bm_kh：2 行"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("未转换的数据表：MSysTemp")));

    Database db;
    db.open(target, {});
    EXPECT_TRUE(Schema::looksLikeStudioDatabase(db));
    // The name without the added remark shows that the first of the two rows with this code won.
    EXPECT_EQ(db.scalar("SELECT MC FROM bm_kh WHERE BM = '0001'").toText(), QStringLiteral("张三"));
    EXPECT_EQ(db.scalar("SELECT SR FROM bm_kh WHERE BM = '0001'").toDate(), QDate(1990, 2, 28));
    // This price keeps its three decimals, unlike the order amounts below, so not all numbers are
    // cut to cents.
    EXPECT_EQ(db.scalar("SELECT SJ1 FROM bm_cc WHERE BM = 'B8'").toDecimal(), Decimal::of("40.125"));
    EXPECT_EQ(db.scalar("SELECT JJ FROM bm_cc WHERE BM = 'A6'").toDecimal(), Decimal::of("1.2"));
    EXPECT_EQ(db.scalar("SELECT ZJE FROM xsd_zb").toDecimal(), Decimal::of("108.13"));  // DECIMAL(18,2)
    EXPECT_EQ(db.scalar("SELECT RQ FROM xsd_zb").toDate(), QDate(2015, 6, 12));
    EXPECT_EQ(db.scalar("SELECT SH || QX FROM xsd_zb").toText(), "TF");
    Query sum = db.query("SELECT SUM(JE) FROM xsd_mx WHERE ID = '2015061200003'");
    ASSERT_TRUE(sum.next());
    // Adds the stored lines, 11.00 and 97.13. It equals the stored total, so the rounding does not
    // make an order disagree with its lines.
    EXPECT_EQ(sum.decimal(0), Decimal::of("108.13"));
    EXPECT_EQ(db.scalar("SELECT JE FROM zcd_zb").toDecimal(), Decimal(-3500));
    // Logins of the old file replace the first-run logins; the clear-text password is kept.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM bm_yg").toInteger(), 1);
    EXPECT_EQ(db.scalar("SELECT MM FROM bm_yg").toText(), "8888");
    // Tables the old file lacks keep what a new database holds.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM gg_dj").toInteger(), 4);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM bm_gsxx").toInteger(), 1);
}

// The target may be somebody's database, so the import has to refuse before it writes a byte, even
// if the file there is no database at all.
TEST(JetImport, ATargetThatExistsIsNeverOverwritten)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("new.db");
    writeBytes(target, "keep me");
    StudioJetSource source = studioSource();
    EXPECT_THROW(JetImport::run(source, target, {}), JetError);
    EXPECT_EQ(readBytes(target), QByteArray("keep me"));
}

// The failure comes late on purpose, when data has already been written, so the clean-up has
// something to remove.
TEST(JetImport, AFailureHalfWayLeavesNoFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("new.db");
    StudioJetSource source = studioSource();
    // Added at the end, so the six studio tables have been read by the time this one fails.
    source.data.append({"bm_tx", {{{"BM", JetType::Text}}, {}}});
    struct Failing : StudioJetSource {
        void readRows(const QString& table, const std::function<void(const JetRow&)>& row) override
        {
            if (table == "bm_tx") throw JetError(QStringLiteral("数据库文件“x.mdb”已损坏或不完整，无法读取。"));
            // All other tables are read as usual; only the one added above throws.
            StudioJetSource::readRows(table, row);
        }
    } failing;
    // Takes over the tables but no row counts, so each table reports the rows it has and only the
    // read error can stop the import.
    failing.data = source.data;
    EXPECT_THROW(JetImport::run(failing, target, {}), JetError);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(target + ".importing"));
}

// Each case spoils one thing in a fresh copy of the sample and expects one exact message. A
// conversion that went through here would lose rows without a word, or give a database that nobody
// can log in to.
TEST(JetImport, RefusesAFileThatWouldLoseRowsOrLoginsAndLeavesNoFile)
{
    using T = JetType;
    // The row count is compared with the rows read, before repeated codes are dropped: BM_KH
    // counts 3 although only 2 would be stored. A difference either way is refused, 2 of 3 as well
    // as 3 of 0.
    const struct {
        const char* name;
        std::function<void(StudioJetSource&)> change;
        QString message;
    } cases[] = {
        {"no studio table",
         [](StudioJetSource& s) { s.data = {{"Users", {{{"UserName", T::Text}}, {row({"x"})}}}, s.data.last()}; },
         QStringLiteral("数据库文件“studio.mdb”中没有本系统的数据表，不是本系统的数据库。")},
        {"fewer rows read than the definition holds", [](StudioJetSource& s) { s.definedRows.insert("xsd_mx", 3); },
         QStringLiteral("数据库文件“studio.mdb”已损坏：数据表 xsd_mx 应有 3 行，只读出 2 行。")},
        {"more rows read than the definition holds", [](StudioJetSource& s) { s.definedRows.insert("BM_KH", 0); },
         QStringLiteral("数据库文件“studio.mdb”已损坏：数据表 BM_KH 应有 0 行，只读出 3 行。")},
        {"employees without login names",
         [](StudioJetSource& s) {
             // One login name is missing and the other is only spaces; neither can be typed at the
             // login, so both count as no name.
             s.data[2].second.rows = {row({"01", "老板", nullptr, "8888"}), row({"02", "店员", "  ", "1"})};
         },
         QStringLiteral("数据库文件“studio.mdb”的员工表（bm_yg）中没有登录名，转换后无法登录，未转换。")},
        {"no employees", [](StudioJetSource& s) { s.data[2].second.rows.clear(); },
         QStringLiteral("数据库文件“studio.mdb”的员工表（bm_yg）中没有登录名，转换后无法登录，未转换。")},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString target = dir.filePath("new.db");
        StudioJetSource source = studioSource();
        // The changes reach the employees by index 2, so a new order in studioSource() has to be
        // noticed here and not as a puzzling message.
        ASSERT_EQ(source.data[2].first, "bm_yg");
        // `source` is made anew for each case, so no change carries over to the next one.
        c.change(source);
        try {
            JetImport::run(source, target, {});
            ADD_FAILURE() << c.name << ": converted";
        } catch (const JetError& e) {
            EXPECT_EQ(e.message(), c.message) << c.name;
        }
        EXPECT_FALSE(QFile::exists(target)) << c.name;
        EXPECT_FALSE(QFile::exists(target + ".importing")) << c.name;
    }
}

// A table whose columns are all unknown differs from one without logins: there is nothing to take
// from it, so the import goes through and the new database keeps its own rows.
TEST(JetImport, ATableWithoutAnyKnownColumnKeepsTheNewDatabasesRowsAndIsNamedInTheSummary)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("new.db");
    StudioJetSource source = studioSource();
    ASSERT_EQ(source.data[2].first, "bm_yg");
    // Neither column name exists in the new bm_yg, so no value of this row has a place to go.
    source.data[2].second = {{{"XINGMING", JetType::Text}, {"KOULING", JetType::Text}}, {row({"老板", "8888"})}};
    const JetImportSummary summary = JetImport::run(source, target, {});
    EXPECT_EQ(summary.keptTables, QStringList{"bm_yg"});
    const QString text = summary.text("old.mdb", "new.db");
    EXPECT_TRUE(text.contains(QStringLiteral("\n没有可转换的列、保留新数据库内容的数据表：bm_yg"))) << text.toStdString();
    // A line with a row count would claim that employees were converted.
    EXPECT_FALSE(text.contains(QStringLiteral("bm_yg："))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("bm_kh：2 行"))) << text.toStdString();
    // These two rows are the logins a new database starts with, so the user can still get in.
    EXPECT_EQ(SqlcipherShell::run(target, "SELECT BM, DLMC FROM bm_yg ORDER BY rowid;"), "01|sa\n02|001");
}

// Runs the real program, so the exit code, the text on standard error and the files on disk are
// checked together, as a calling script would see them.
TEST(JetImportCommand, DamagedAccessFilesAndFilesOfOtherProgramsAreRefusedAndNothingIsWritten)
{
    REQUIRE_ACCESS_FILES();
    const QByteArray employees = AccessFiles::employeesWithLogins();
    // employees() gives an empty array when the fixture does not look as expected; without this
    // check the cases would test an empty file.
    ASSERT_FALSE(employees.isEmpty());
    // The last case renames only the first column to BM. The table then has a column to import but
    // no login name, which is refused, unlike a table with no known column at all.
    const struct {
        const char* file;
        QByteArray bytes;
        QString error;
    } cases[] = {
        // Cut where a page ends: the size alone does not tell.
        {"cut.mdb", AccessFiles::cutAtPage(employees, AccessFiles::kEmployeesDataPage),
         QStringLiteral("错误：数据库文件“cut.mdb”已损坏或不完整，无法读取。")},
        {"fruit-cut.mdb", AccessFiles::cutAtPage(AccessFiles::read(AccessFiles::fixture("fruit.mdb")), 40),
         QStringLiteral("错误：数据库文件“fruit-cut.mdb”已损坏或不完整，无法读取。")},
        // A data page of zeros: libmdb reads no row and says nothing.
        {"zeroed.mdb", AccessFiles::zeroPage(employees, AccessFiles::kEmployeesDataPage),
         QStringLiteral("错误：数据库文件“zeroed.mdb”已损坏：数据表 bm_yg 应有 3 行，只读出 0 行。")},
        {"fruit.mdb", AccessFiles::read(AccessFiles::fixture("fruit.mdb")),
         QStringLiteral("错误：数据库文件“fruit.mdb”中没有本系统的数据表，不是本系统的数据库。")},
        {"codes-only.mdb", AccessFiles::employees({"BM"}),
         QStringLiteral("错误：数据库文件“codes-only.mdb”的员工表（bm_yg）中没有登录名，转换后无法登录，未转换。")},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString old = dir.filePath(c.file);
        AccessFiles::write(old, c.bytes);
        const QString target = dir.filePath("new.db");
        QProcess p;
        p.start(QStringLiteral(QINGHE_EXECUTABLE), {"--import-jet", old, target, "--password-stdin"});
        // The program is told to read a password, so its input must be closed, or it could wait
        // for a line until the time runs out.
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(30000)) << c.file;
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // After a crash the exit code means nothing, so a normal end is checked apart from it.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.file;
        EXPECT_EQ(p.exitCode(), 2) << c.file << "\n" << out.toStdString();
        // The reason must be the first thing on standard error, with no warning of the Access
        // library in front of it.
        EXPECT_TRUE(err.startsWith(c.error + '\n')) << c.file << "\n" << err.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("数据库转换完成"))) << c.file;
        EXPECT_FALSE(QFile::exists(target)) << c.file;
        EXPECT_FALSE(QFile::exists(target + ".importing")) << c.file;
        EXPECT_EQ(AccessFiles::read(old), c.bytes) << c.file;
    }
}

// Converts one file with login names and one in which no column is known, both with a password,
// and reads the rows back with another program than the one that wrote them.
TEST(JetImportCommand, AnAccessFileWithTheEmployeesTableConvertsEveryRow)
{
    REQUIRE_ACCESS_FILES();
    QTemporaryDir dir;
    const struct {
        const char* file;
        QByteArray bytes;
        QString summaryLine;
        QString employees;
    } cases[] = {
        {"logins.mdb", AccessFiles::employeesWithLogins(), QStringLiteral("\n  bm_yg：3 行\n"),
         QStringLiteral("2|Angela|Female|1988-12-18|F\n3|张三|男|1986-12-18|T")},
        {"unknown-columns.mdb", AccessFiles::employees({}), QStringLiteral("\n没有可转换的列、保留新数据库内容的数据表：bm_yg\n"),
         QStringLiteral("01|sa|管理员||\n02|001|前台||")},
    };
    for (const auto& c : cases) {
        const QString old = dir.filePath(c.file);
        AccessFiles::write(old, c.bytes);
        const QString target = old + ".db";
        QProcess p;
        p.start(QStringLiteral(QINGHE_EXECUTABLE), {"--import-jet", old, target, "--password-stdin"});
        // The password is the first line of the input; SqlcipherShell needs the same one below to
        // open the result.
        p.write("pw\n");
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(30000)) << c.file;
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), 0) << c.file << "\n" << out.toStdString() << p.readAllStandardError().toStdString();
        EXPECT_TRUE(out.contains(c.summaryLine)) << c.file << "\n" << out.toStdString();
        // Leaves out the first employee by the code 1. The flag that the reader gives as 1 or 0 is
        // stored as T or F, and the date loses its time. The second file has only the new
        // database's codes 01 and 02, so the condition drops nothing there.
        const QString rows = SqlcipherShell::run(target, "SELECT BM, DLMC, MC, SR, BZ FROM bm_yg WHERE BM <> '1' ORDER BY rowid;", "pw");
        EXPECT_EQ(rows.toStdString(), c.employees.toStdString()) << c.file;
    }
}

TEST(JetImportCommand, ConvertsWithASummaryAndRefusesDamagedFilesByExitCode)
{
    REQUIRE_FIXTURES();
    QTemporaryDir dir;
    // Joins both output channels, as the checks below do not care which one a text came on. A
    // crash gives -1, which equals none of the expected codes.
    auto run = [&](const QStringList& args, QString* out) {
        QProcess p;
        p.start(QStringLiteral(QINGHE_EXECUTABLE), args);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(30000));
        *out = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QString out;
    const QString fruit = dir.filePath("fruit.mdb");
    // One table gets a studio name of the same length, ten bytes in UTF-16, so nothing in the file
    // moves. With it the file counts as a studio database and the other four tables are reported
    // as skipped. The lengths are given because the texts contain zeros.
    writeBytes(fruit, AccessFiles::read(fixture("fruit.mdb")).replace(QByteArray("D\0r\0i\0e\0d\0", 10),
                                                                     QByteArray("b\0m\0_\0y\0g\0", 10)));
    EXPECT_EQ(run({"--import-jet", fruit, dir.filePath("a.db"), "--password-stdin"}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("数据库转换完成"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("未转换的数据表：Fruit、Fruit Salad、Veggie Salad、Muffin/Bread"))) << out.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("a.db")));

    const QString cut = dir.filePath("cut.mdb");
    // 50000 bytes are 12 pages and 848 bytes more, so this file ends inside a page.
    writeBytes(cut, readBytes(fixture("fruit.mdb")).left(50000));
    EXPECT_EQ(run({"--import-jet", cut, dir.filePath("b.db")}, &out), 2);
    EXPECT_TRUE(out.contains(QStringLiteral("错误：数据库文件“cut.mdb”已损坏或不完整，无法读取。"))) << out.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("b.db")));

    // Without a target the call itself is wrong: code 1 and the usage text, while code 2 stands
    // for a file that could not be converted.
    EXPECT_EQ(run({"--import-jet", cut}, &out), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("用法：")));
}

namespace {

// A program directory whose database file is an Access file, with the program beside it.
struct JetStart {
    // Links the real program in but writes no database file; each test puts its own there before
    // the login starts. Another test file has a type of the same name, and the unnamed namespace
    // keeps the two apart.
    JetStart() : p(false)
    {
        QDir().mkpath(p.file("data"));
        QFile::link(QStringLiteral(QINGHE_EXECUTABLE), p.file("qinghe"));
    }
    TempProgramDir p;
    RecordingDesktopServices desktop;
};

}  // namespace

TEST(JetImportOffer, NoLeavesTheFileAndEndsTheStartUp)
{
    REQUIRE_FIXTURES();
    JetStart s;
    QFile::copy(fixture("node-adodb.mdb"), s.p.file("data/ZAzudo.mdb"));
    const QByteArray before = digest(s.p.file("data/ZAzudo.mdb"));
    s.p.prompts.answer(Prompts::No);
    Tdl login(s.p.dm(), s.desktop);
    // run() gives false when the start-up is to end, so no login window is waited for.
    EXPECT_FALSE(login.run());
    const QString path = QFileInfo(s.p.file("data/ZAzudo.mdb")).absoluteFilePath();
    // Exactly two: the question and the notice that the program will end. A third would mean that
    // the start went on after the refusal.
    ASSERT_EQ(s.p.prompts.records.size(), 2);
    EXPECT_EQ(s.p.prompts.records[0].text,
              QStringLiteral("检测到早期版本的数据库文件“%1”，是否转换为本系统的数据库？").arg(path));
    EXPECT_EQ(s.p.prompts.records[0].buttons, Prompts::Yes | Prompts::No);
    EXPECT_EQ(s.p.prompts.records[1].text, QStringLiteral("数据库文件“%1”未转换，程序无法使用它，将退出。").arg(path));
    EXPECT_EQ(digest(s.p.file("data/ZAzudo.mdb")), before);
    // The old file is renamed only by a finished conversion, so after a No there may be no kept
    // copy.
    EXPECT_FALSE(QFile::exists(s.p.file("data/ZAzudo.mdb.jet")));
}

TEST(JetImportOffer, YesConvertsKeepsTheOldFileAndTheLoginOpensTheNewDatabase)
{
    REQUIRE_FIXTURES();
    JetStart s;
    // The fixture as it comes has no studio table and would be refused, so the copy with the
    // renamed employees table is used.
    writeBytes(s.p.file("data/ZAzudo.mdb"), AccessFiles::employeesWithLogins());
    const QByteArray before = digest(s.p.file("data/ZAzudo.mdb"));
    s.p.prompts.answer(Prompts::Yes);
    Tdl login(s.p.dm(), s.desktop);
    login.prepare();
    // At least two, as the start may ask or tell more once the new database is open; only the
    // summary in second place matters here.
    ASSERT_GE(s.p.prompts.records.size(), 2);
    const QString summary = s.p.prompts.records[1].text;
    EXPECT_TRUE(summary.contains(QStringLiteral("数据库转换完成"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("原数据库文件已保留为：ZAzudo.mdb.jet"))) << summary.toStdString();
    EXPECT_EQ(digest(s.p.file("data/ZAzudo.mdb.jet")), before);
    // The new database stands under the old name, so the next start finds it there and has nothing
    // to offer.
    EXPECT_EQ(JetFile::detect(s.p.file("data/ZAzudo.mdb")), JetFile::Kind::None);
    ASSERT_TRUE(s.p.db().isOpen());
    EXPECT_TRUE(Schema::looksLikeStudioDatabase(s.p.db()));
}

TEST(JetImportOffer, ADamagedFileIsReportedAndLeftAsItWas)
{
    REQUIRE_FIXTURES();
    JetStart s;
    QByteArray bytes = readBytes(fixture("fruit.mdb"));
    // Starts after the first two pages, so the header still says Jet and the conversion is
    // offered. Every third byte changes, which spoils each later page but keeps the size.
    for (int i = 8192; i < bytes.size(); i += 3) bytes[i] = char(i % 253);
    writeBytes(s.p.file("data/ZAzudo.mdb"), bytes);
    const QByteArray before = digest(s.p.file("data/ZAzudo.mdb"));
    s.p.prompts.answer(Prompts::Yes);
    Tdl login(s.p.dm(), s.desktop);
    EXPECT_FALSE(login.run());
    ASSERT_EQ(s.p.prompts.records.size(), 2);
    // The reason depends on where the reader stumbles first, so only the closing promise is
    // compared, and the digest below proves it.
    EXPECT_TRUE(s.p.prompts.records[1].text.endsWith(QStringLiteral("\n原数据库文件未作任何修改。")))
        << s.p.prompts.records[1].text.toStdString();
    EXPECT_EQ(digest(s.p.file("data/ZAzudo.mdb")), before);
    EXPECT_FALSE(QFile::exists(s.p.file("data/ZAzudo.mdb.converted")));
}

// Follows one order to the screen: imported, opened by the program, read by the form. It shows
// that the imported values suit the code that uses them and not just the queries of the tests
// above.
TEST(JetImport, TheOrderFormShowsAnImportedOrder)
{
    TempProgramDir p(false);
    QDir().mkpath(p.file("data"));
    StudioJetSource source = studioSource();
    // Written to the place where the program looks for its database, so it must be finished before
    // openDatabase().
    JetImport::run(source, p.file("data/ZAzudo.mdb"), {});
    p.dm().openDatabase();
    LoginService login(p.dm());
    // The old file holds the password as plain text, and the login must accept it as it was
    // brought over.
    EXPECT_EQ(login.attempt("boss", "8888").outcome, LoginService::Outcome::Accepted);
    // The form is opened without the login dialog, so the test names the operator itself.
    p.dm().currentOperator() = {"01", QStringLiteral("老板"), "boss"};

    TXSD form(p.dm());
    form.show();
    form.showOrder("2015061200003");
    ASSERT_TRUE(form.hasOrder());
    EXPECT_EQ(form.header().customerName, QStringLiteral("张三"));
    EXPECT_EQ(form.lines().rowCount(), 2);
    // Row 1 is the second line, whose 97.1250 was rounded to cents on import.
    EXPECT_EQ(form.lines().value(1, "JE").toDecimal(), Decimal::of("97.13"));
    EXPECT_EQ(form.findChild<QLineEdit*>("editDue")->text(), "108.13");
}

TEST(JetImport, TheNewDatabaseTakesTheInstallationsPassword)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("new.db");
    StudioJetSource source = studioSource();
    JetImport::run(source, target, QStringLiteral("影楼密码"));
    Database plain;
    // Opening without a password must throw; if it worked, the file would have been written
    // unencrypted.
    EXPECT_THROW(plain.open(target, {}), DbError);
    Database keyed;
    keyed.open(target, QStringLiteral("影楼密码"));
    // Reading a table proves that the key fits, and the password with Chinese characters shows
    // that it is passed the same way when writing and opening.
    EXPECT_EQ(keyed.scalar("SELECT COUNT(*) FROM xsd_mx").toInteger(), 2);
}
