/*
 * Drives row sets against a real database file and checks both what the set shows and what SQL
 * finds in the tables. A row set reads rows from a table or a query, takes typed values into the
 * current row and posts them when told to or when the cursor leaves. In immediate mode a post
 * writes at once; in held mode changes wait for applyUpdates, and commitUpdates drops them from
 * the pending list once the caller's transaction is committed. Further tests cover number and date
 * patterns and the exchange of rows with the SQLCipher shell.
 */
#include "db/display_format.h"
#include "db/row_set.h"
#include "db/row_set_save.h"
#include "db/schema.h"
#include "support/sqlcipher_shell.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// GoogleTest finds PrintTo by the argument's namespace. QString lives in the global one, so this
// has to stay outside the unnamed namespace below, or failures would not print the text readably.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

// GoogleTest builds a new fixture object for each test, so no test sees another's rows. The
// directory is declared before the database and therefore destroyed after it: the file is closed
// before its folder is removed.
class RowSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.open(dir.filePath("t.db"), QString(), true);
        Schema::create(db, {});
        const QString addItem = "INSERT INTO bm_zcdxm (BM, MC) VALUES (?, ?)";
        db.exec(addItem, {"01", QStringLiteral("房租")});
        db.exec(addItem, {"02", QStringLiteral("水电")});
        db.exec(addItem, {"03", QStringLiteral("Film 胶卷")});
        // An older file whose products hold a duplicate code (no unique index on bm_cc.BM).
        db.execScript("DROP INDEX bm_cc_bm; CREATE INDEX bm_cc_bm ON bm_cc(BM);");
        // The three products get rowids 1 to 3, and the two sharing code "5" differ in name and
        // prices. Later totals rest on these numbers: JJ adds up to 6.5 and DJ to 42.125.
        const QString addProduct = "INSERT INTO bm_cc (BM, CC, JJ, DJ) VALUES (?, ?, ?, ?)";
        db.exec(addProduct, {"5", QStringLiteral("5寸"), Decimal::of("1.5"), Decimal::of("10")});
        db.exec(addProduct, {"5", QStringLiteral("5寸 重复编码"), Decimal::of("2"), Decimal::of("12")});
        db.exec(addProduct, {"7", QStringLiteral("7寸"), Decimal::of("3"), Decimal::of("20.125")});
    }

    // Reads the first column straight from the database, so it shows what is stored and not what a
    // row set still holds.
    QStringList column(const QString& sql)
    {
        QStringList out;
        Query q = db.query(sql);
        while (q.next()) out << q.text(0);
        return out;
    }
    // Lists one field over the visible rows in their order, so filters, held edits and held
    // deletes all show in the result.
    QStringList shown(const RowSet& rs, const QString& name)
    {
        QStringList out;
        for (int r = 0; r < rs.rowCount(); ++r) out << rs.value(r, name).toText();
        return out;
    }
    // The held save sequence a screen runs.
    void save(RowSet& rs)
    {
        // The order matters. post closes the row in edit, applyUpdates writes inside the
        // transaction, and commitUpdates comes only after the commit. If anything throws before
        // that, the transaction rolls back on leaving the scope and the set still has its changes
        // for another try.
        Transaction tx(db);
        rs.post();
        rs.applyUpdates();
        tx.commit();
        rs.commitUpdates();
    }

    QTemporaryDir dir;
    Database db;
};

TEST_F(RowSetTest, OpensOneTableWithTypedFieldsAndNoRowid)
{
    RowSet rs(db);
    // Two products share a code, so rowid is needed as a second sort key to fix which row stands
    // at index 0 and which at 1.
    rs.openTable("bm_cc", {}, "bm, rowid");
    ASSERT_EQ(rs.fieldCount(), 10);
    // The rowid can sort the rows but does not appear as a field, so it is not counted among the
    // ten either.
    EXPECT_EQ(rs.fieldIndex("rowid"), -1);
    EXPECT_EQ(rs.fieldIndex("sj1"), 4);  // names without letter case
    const Field& bm = rs.field(rs.fieldIndex("BM"));
    EXPECT_EQ(bm.label, "BM");
    EXPECT_EQ(bm.type, FieldType::Text);
    EXPECT_EQ(bm.width, 20);
    const Field& dj = rs.field(rs.fieldIndex("DJ"));
    EXPECT_EQ(dj.type, FieldType::Decimal);
    EXPECT_EQ(dj.scale, 3);
    EXPECT_TRUE(dj.alignment & Qt::AlignRight);
    EXPECT_EQ(rs.field(rs.fieldIndex("JJ")).scale, 2);
    EXPECT_EQ(rs.rowCount(), 3);
    EXPECT_EQ(rs.currentRow(), 0);
    EXPECT_EQ(rs.value(2, "DJ").toDecimal(), Decimal::of("20.125"));
    // 1.5 + 2 + 3 = 6.5, added as decimals without any binary rounding.
    EXPECT_EQ(rs.sum(rs.fieldIndex("JJ")), Decimal::of("6.5"));
    EXPECT_FALSE(rs.isReadOnly());

    RowSet empty(db);
    empty.openTable("bm_txlb");
    EXPECT_EQ(empty.rowCount(), 0);
    // With no rows the current row is -1, not 0, so callers must check before using it as an
    // index.
    EXPECT_EQ(empty.currentRow(), -1);
    EXPECT_TRUE(empty.isEmpty());
}

// A refused value must leave three things behind: a message naming the field by its label, the old
// value, and a row that has not gone into edit.
TEST_F(RowSetTest, SetValueRefusesWhatTheFieldCannotHold)
{
    db.exec("INSERT INTO bm_kh (BM, MC, SR) VALUES ('100', 'a', '2001-05-06')");
    RowSet rs(db);
    rs.openTable("bm_kh", "BM = ?", {}, {"100"});
    ASSERT_EQ(rs.rowCount(), 1);
    // Labels are changed from the plain column names so that the expected messages prove the label
    // is what gets shown.
    rs.field(rs.fieldIndex("SR")).label = QStringLiteral("生日");
    rs.field(rs.fieldIndex("XB")).label = QStringLiteral("姓别");

    RowSet cc(db);
    cc.openTable("bm_cc");
    cc.field(cc.fieldIndex("DJ")).label = QStringLiteral("原价");

    struct Case { RowSet* rs; const char* field; QString input; QString error; };
    // The long number needs about 1e21 units at four decimal places, while a qint64 ends near
    // 9.2e18, so it is too large and not malformed. The dates show that the whole input must
    // match: "1990-05-031" and a date with a time or letters behind it are refused, not cut to a
    // valid start.
    const Case cases[] = {
        {&cc, "DJ", "12a", QStringLiteral("“原价”只能输入数字，“12a”不是有效的数值")},
        {&cc, "DJ", QStringLiteral("１２元"), QStringLiteral("“原价”只能输入数字，“１２元”不是有效的数值")},
        {&cc, "DJ", "99999999999999999", QStringLiteral("“原价”的数值太大：“99999999999999999”")},
        {&rs, "SR", "2023-02-30", QStringLiteral("“生日”中的“2023-02-30”不是有效的日期，请按“2024-03-07”的格式输入")},
        {&rs, "SR", QStringLiteral("明天"), QStringLiteral("“生日”中的“明天”不是有效的日期，请按“2024-03-07”的格式输入")},
        {&rs, "SR", "1990-05-031", QStringLiteral("“生日”中的“1990-05-031”不是有效的日期，请按“2024-03-07”的格式输入")},
        {&rs, "SR", "1990-05-03abc", QStringLiteral("“生日”中的“1990-05-03abc”不是有效的日期，请按“2024-03-07”的格式输入")},
        {&rs, "SR", "1990-05-03 10:00:00",
         QStringLiteral("“生日”中的“1990-05-03 10:00:00”不是有效的日期，请按“2024-03-07”的格式输入")},
        {&rs, "XB", QStringLiteral("男女人"), QStringLiteral("“姓别”最多只能输入2个字，现在是3个字")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        const Value before = c.rs->fieldValue(c.field);
        QString error;
        EXPECT_FALSE(c.rs->setValue(c.field, c.input, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(c.rs->fieldValue(c.field), before);
        // These refusals have to run before the accepted inputs below, because an accepted value
        // opens an edit and this check would then fail.
        EXPECT_FALSE(c.rs->isEditing());
    }

    // Accepted input is converted to the field's type.
    EXPECT_TRUE(rs.setValue("SR", "2024/2/29"));
    EXPECT_EQ(rs.fieldValue("SR").toDate(), QDate(2024, 2, 29));
    // Dots, slashes, dashes and eight bare digits all lead to the same date.
    for (const char* typed : {"1990.05.03", "1990/05/03", "19900503", "1990-05-03"}) {
        SCOPED_TRACE(typed);
        EXPECT_TRUE(rs.setValue("SR", typed));
        EXPECT_EQ(rs.fieldValue("SR").toDate(), QDate(1990, 5, 3));
    }
    EXPECT_TRUE(rs.setValue("XB", QStringLiteral("男")));
    // Blanks around a number are ignored.
    EXPECT_TRUE(cc.setValue("DJ", " 12.5 "));
    EXPECT_EQ(cc.fieldValue("DJ").toDecimal(), Decimal::of("12.5"));
    // Clearing the input stores null and not zero, so an empty price stays distinct from a price
    // of 0.
    EXPECT_TRUE(cc.setValue("DJ", ""));
    EXPECT_TRUE(cc.fieldValue("DJ").isNull());
}

TEST_F(RowSetTest, FullWidthNumbersAndDatesReadAsTheirAsciiForms)
{
    db.exec("INSERT INTO bm_kh (BM, MC) VALUES ('100', 'a')");
    RowSet kh(db);
    kh.openTable("bm_kh", "BM = ?", {}, {"100"});
    RowSet cc(db);
    cc.openTable("bm_cc");
    // The new row only gives the DJ cases somewhere to put their values. This set is not passed to
    // the save below, so the row never reaches the table.
    cc.append();
    struct Case { RowSet* rs; const char* field; QString typed; Value stored; };
    // Full-width digits, signs, slashes and dashes count as their ASCII forms, and the ideographic
    // full stop serves as a decimal point: "＋１２。５０" is read as +12.50 and equals 12.5. Only number
    // and date fields convert, so "５寸" in a text field keeps its wide digit.
    const Case cases[] = {
        {&cc, "DJ", QStringLiteral("２５．５"), Value(Decimal::of("25.5"))},
        {&cc, "DJ", QStringLiteral("－３"), Value(Decimal(-3))},
        {&cc, "DJ", QStringLiteral("＋１２。５０"), Value(Decimal::of("12.5"))},
        {&kh, "SR", QStringLiteral("２０２４／０２／２９"), Value(QDate(2024, 2, 29))},
        {&kh, "SR", QStringLiteral("１９９０－０５－０３"), Value(QDate(1990, 5, 3))},
        {&kh, "MC", QStringLiteral("５寸"), Value(QStringLiteral("５寸"))},  // a text keeps what was typed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QString error;
        EXPECT_TRUE(c.rs->setValue(c.field, c.typed, &error)) << error.toStdString();
        EXPECT_EQ(c.rs->fieldValue(c.field), c.stored);
    }
    // The row is still in edit here, and the save takes it along without an explicit post.
    RowSetSave::save(db, {&kh});
    EXPECT_EQ(db.scalar("SELECT SR FROM bm_kh WHERE BM = '100'").toText(), "1990-05-03");
}

// Follows one new, one edited and one deleted row through held mode: first visible in the set
// alone, then written together, then edited once more after the save.
TEST_F(RowSetTest, HeldChangesReachTheTableOnlyThroughTheSave)
{
    RowSet rs(db);
    rs.openTable("bm_zcdxm", {}, "bm");
    // The spies are attached after the open, so they count just the signals of the steps below.
    QSignalSpy appended(&rs, &RowSet::appended), edits(&rs, &RowSet::editStarted), removed(&rs, &RowSet::removed);

    rs.setCurrentRow(0);
    rs.append();  // at the end, not at the cursor
    // Three rows were read at indexes 0 to 2, so the new one is at index 3 even though the cursor
    // stood on 0.
    EXPECT_EQ(rs.currentRow(), 3);
    EXPECT_TRUE(rs.isAppending());
    rs.setValue("BM", "00");
    rs.setValue("MC", QStringLiteral("杂费"));
    rs.setCurrentRow(1);  // posts the new row
    EXPECT_FALSE(rs.isEditing());
    rs.setValue("MC", QStringLiteral("水电费"));
    rs.post();
    rs.first();
    rs.remove();
    // The new row stays at the end although "00" would sort first: the set does not sort again by
    // the opening order when a row is posted.
    EXPECT_EQ(shown(rs, "BM"), QStringList({"02", "03", "00"}));
    // After the first row is deleted the cursor keeps index 0, which is now "02".
    EXPECT_EQ(rs.currentRow(), 0);
    EXPECT_EQ(appended.count(), 1);
    // Just the change to the stored row "02" counts as a started edit; the appended row announces
    // itself through appended instead.
    EXPECT_EQ(edits.count(), 1);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_TRUE(rs.hasPendingChanges());

    // Read from the table, the three original names are still there, although the set already
    // shows its changes.
    EXPECT_EQ(column("SELECT MC FROM bm_zcdxm ORDER BY BM"),
              QStringList({QStringLiteral("房租"), QStringLiteral("水电"), QStringLiteral("Film 胶卷")}));
    save(rs);
    EXPECT_FALSE(rs.hasPendingChanges());
    EXPECT_EQ(column("SELECT BM || MC FROM bm_zcdxm ORDER BY BM"),
              QStringList({QStringLiteral("00杂费"), QStringLiteral("02水电费"), QStringLiteral("03Film 胶卷")}));

    // The new row took its rowid: a later change updates it, not a second copy.
    rs.last();
    rs.setValue("MC", QStringLiteral("杂项"));
    save(rs);
    // Three rows less one deleted plus one added makes three; a second insert of "00" would have
    // made four or hit the unique code.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM bm_zcdxm").toInteger(), 3);
    EXPECT_EQ(db.scalar("SELECT MC FROM bm_zcdxm WHERE BM = '00'").toText(), QStringLiteral("杂项"));
}

// Two rows with the same code must not be mixed up when one is changed or deleted, so a write has
// to address its row by rowid. A condition on BM would hit both products.
TEST_F(RowSetTest, RowsAreIdentifiedByRowidNotByCode)
{
    RowSet rs(db);
    rs.setWriteMode(WriteMode::Immediate);
    rs.openTable("bm_cc", {}, "bm, rowid");
    rs.setCurrentRow(1);  // the second product with code "5"
    rs.setValue("DJ", "13");
    rs.post();
    // Only the second product moves from 12 to 13; its twin keeps 10.
    EXPECT_EQ(column("SELECT DJ FROM bm_cc WHERE BM = '5' ORDER BY rowid"), QStringList({"10", "13"}));
    rs.setCurrentRow(0);
    rs.remove();
    EXPECT_EQ(column("SELECT CC FROM bm_cc WHERE BM = '5'"), QStringList({QStringLiteral("5寸 重复编码")}));
}

// Mixes an edit, a delete and two new rows, the last of which breaks the unique code. The save
// must undo the changes that went through before the failure, and the set must still hold all four
// for the next try.
TEST_F(RowSetTest, FailedHeldSaveWritesNothingAndKeepsEveryChange)
{
    RowSet rs(db);
    rs.openTable("bm_zcdxm", {}, "bm");
    rs.first();
    rs.setValue("MC", QStringLiteral("房租改"));
    // Moving on posts the edit of "01", just as the second append below posts the row "04".
    rs.next();
    rs.remove();  // "02"
    rs.append();
    rs.setValue("BM", "04");
    rs.setValue("MC", QStringLiteral("新项目"));
    rs.append();
    rs.setValue("BM", "01");  // duplicate code
    rs.setValue("MC", QStringLiteral("重复"));
    const QStringList before = column("SELECT BM || MC FROM bm_zcdxm ORDER BY BM");

    EXPECT_THROW(save(rs), DbError);
    // Leaving save through the exception destroyed the transaction object, which rolled back, so
    // nothing is left open to disturb the next save.
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(column("SELECT BM || MC FROM bm_zcdxm ORDER BY BM"), before);
    // The set still shows the state the user left: "02" stays deleted and both new rows stay,
    // including the refused one.
    EXPECT_EQ(shown(rs, "BM"), QStringList({"01", "03", "04", "01"}));
    EXPECT_EQ(rs.value(0, "MC").toText(), QStringLiteral("房租改"));
    EXPECT_TRUE(rs.hasPendingChanges());

    // Also when the database took the rows but the caller's transaction is rolled back.
    rs.last();
    rs.setValue("BM", "05");
    {
        Transaction tx(db);
        rs.applyUpdates();
        // Three rows less "02" plus "04" and "05" gives four. The corrected row was not posted
        // first, so applyUpdates itself takes in the row still in edit. There is no commit, and
        // the closing brace rolls everything back.
        EXPECT_EQ(db.scalar("SELECT count(*) FROM bm_zcdxm").toInteger(), 4);
    }
    EXPECT_EQ(column("SELECT BM || MC FROM bm_zcdxm ORDER BY BM"), before);
    // Applying alone does not clear the pending changes; without commitUpdates they stay and can
    // be written again.
    EXPECT_TRUE(rs.hasPendingChanges());

    // The corrected changes all go in with the next save, each once.
    save(rs);
    // Each change appears once even though it had already been sent to the database in two earlier
    // attempts.
    EXPECT_EQ(column("SELECT BM || MC FROM bm_zcdxm ORDER BY BM"),
              QStringList({QStringLiteral("01房租改"), QStringLiteral("03Film 胶卷"), QStringLiteral("04新项目"),
                           QStringLiteral("05重复")}));
    EXPECT_FALSE(rs.hasPendingChanges());
}

// In immediate mode leaving a row is itself a write and can fail. The cursor must then stay on the
// refused row with the typed values in place, so the user can correct or cancel them.
TEST_F(RowSetTest, ImmediateModeWritesPostedRowsAndKeepsARefusedRowInEdit)
{
    RowSet rs(db);
    rs.setWriteMode(WriteMode::Immediate);
    rs.openTable("bm_zcdxm", {}, "bm");
    rs.append();
    rs.setValue("BM", "09");
    rs.setValue("MC", QStringLiteral("押金"));
    rs.first();  // leaving the row writes it
    EXPECT_EQ(db.scalar("SELECT MC FROM bm_zcdxm WHERE BM = '09'").toText(), QStringLiteral("押金"));

    rs.setValue("BM", "02");  // duplicate of the second row
    // Moving away tries to post the row, the unique code refuses it, and the move does not happen.
    EXPECT_THROW(rs.next(), DbError);
    EXPECT_EQ(rs.currentRow(), 0);
    EXPECT_TRUE(rs.isEditing());
    EXPECT_EQ(rs.fieldValue("BM").toText(), "02");
    // A plain try block is used because the exception itself is examined: it must be marked as a
    // constraint error and carry a message.
    try {
        rs.post();
        ADD_FAILURE() << "duplicate accepted";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isConstraint());
        EXPECT_FALSE(e.message().isEmpty());
    }
    // Cancel brings back "01", the value before the edit; the refused "02" was never stored, so
    // one row with that code remains.
    rs.cancel();
    EXPECT_EQ(rs.fieldValue("BM").toText(), "01");
    EXPECT_EQ(db.scalar("SELECT count(*) FROM bm_zcdxm WHERE BM = '02'").toInteger(), 1);

    // The last row is the "09" appended earlier, which is already stored, so the delete has a
    // table row to remove.
    rs.last();
    rs.remove();  // at once
    EXPECT_EQ(db.scalar("SELECT count(*) FROM bm_zcdxm WHERE BM = '09'").toInteger(), 0);
    EXPECT_FALSE(rs.hasPendingChanges());
}

// Written decimals take the scale of their column, two places for JJ and three for DJ, and the set
// must afterwards show the same rounded value as the table.
TEST_F(RowSetTest, DecimalsAreRoundedToTheColumnScaleWhenWritten)
{
    RowSet rs(db);
    rs.setWriteMode(WriteMode::Immediate);
    // A condition that is never true gives the fields of the table without any rows.
    rs.openTable("bm_cc", "1 = 0");
    struct Case { const char* jj; const char* dj; const char* storedJj; const char* storedDj; };
    // Halves round away from zero in both directions: 1.005 becomes 1.01 and -1.005 becomes -1.01,
    // while 1.0049 falls to 1.
    const Case cases[] = {
        {"1.005", "2.0005", "1.01", "2.001"},
        {"-1.005", "-2.0005", "-1.01", "-2.001"},
        {"1.0049", "2.0004", "1", "2"},
    };
    for (const Case& c : cases) {
        rs.append();
        // The JJ text doubles as the code, which gives each case a distinct key to look its row up
        // by.
        rs.setValue("BM", QString::fromLatin1(c.jj));
        rs.setValue("JJ", QString::fromLatin1(c.jj));
        rs.setValue("DJ", QString::fromLatin1(c.dj));
        EXPECT_EQ(rs.fieldValue("JJ").toDecimal(), Decimal::of(c.jj));  // kept exactly until written
        rs.post();
        // The post also puts the rounded value into the set, so screen and table agree without
        // another read.
        EXPECT_EQ(rs.fieldValue("JJ").toDecimal(), Decimal::of(c.storedJj));
        Query q = db.query("SELECT JJ, DJ FROM bm_cc WHERE BM = ?", {QString::fromLatin1(c.jj)});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.decimal(0), Decimal::of(c.storedJj)) << c.jj;
        EXPECT_EQ(q.decimal(1), Decimal::of(c.storedDj)) << c.dj;
    }

    // The same rounding applies to held rows, where it happens on the way through applyUpdates and
    // not on post in immediate mode.
    RowSet held(db);
    held.openTable("xsd_mx", "1 = 0");
    held.append();
    held.setValue("JE", "0.125");
    save(held);
    EXPECT_EQ(db.scalar("SELECT JE FROM xsd_mx").toDecimal(), Decimal::of("0.13"));
    EXPECT_EQ(held.fieldValue("JE").toDecimal(), Decimal::of("0.13"));
}

// Handlers of valueChanged may call back into the set while setValue is still running, to fill
// other fields or even delete the row. The outer call must survive both and still report success.
TEST_F(RowSetTest, RulesRunOnValueChangedAndMayChangeOrDeleteTheRow)
{
    RowSet rs(db);
    rs.openTable("xsd_mx", "1 = 0");
    const int dj = rs.fieldIndex("DJ"), sl = rs.fieldIndex("SL"), bm = rs.fieldIndex("BM");
    QStringList seen;
    QObject::connect(&rs, &RowSet::valueChanged, [&](int row, int f) {
        seen << rs.field(f).name;
        if (f == dj || f == sl) {
            // The line rule: amount follows price and quantity.
            rs.setValue("JE", rs.value(row, dj).toDecimal() * rs.value(row, sl).toDecimal());
            // The same text is set on each price or quantity change; since an equal value gives no
            // signal, MC shows up just once in the list below.
            rs.setValue("MC", "priced");
        } else if (f == bm && rs.value(row, bm).toText() == "unknown") {
            // The row disappears in the middle of the setValue that triggered the rule, so nothing
            // after the signal may still rely on its index.
            rs.remove();
        }
    });
    rs.append();
    rs.setValue("SL", "1");
    rs.setValue("DJ", "12.5");
    EXPECT_TRUE(rs.setValue("SL", "3"));
    EXPECT_EQ(rs.fieldValue("JE").toDecimal(), Decimal::of("37.5"));
    // SL=1 signals SL, JE and MC. DJ=12.5 signals DJ and JE, with MC already "priced". SL=3
    // signals SL and JE, which becomes 3 × 12.5 = 37.5.
    EXPECT_EQ(seen, QStringList({"SL", "JE", "MC", "DJ", "JE", "SL", "JE"}));

    rs.post();
    rs.append();
    EXPECT_EQ(rs.rowCount(), 2);
    EXPECT_TRUE(rs.setValue("BM", "unknown"));  // the rule deletes the new line
    EXPECT_EQ(rs.rowCount(), 1);
    // With the new line gone, the cursor falls back to the one row left and no edit stays open.
    EXPECT_EQ(rs.currentRow(), 0);
    EXPECT_FALSE(rs.isEditing());

    // A rule that never settles is stopped instead of recursing forever.
    RowSet loop(db);
    loop.openTable("bm_zcdxm");
    QObject::connect(&loop, &RowSet::valueChanged, [&](int row, int f) {
        loop.setValue(f, loop.value(row, f).toText() + "x");
    });
    QString error;
    // Each nested call adds an "x", so the value would grow without end. The outer call still
    // succeeds, and the text stays below 40 characters.
    EXPECT_TRUE(loop.setValue("MC", "a", &error));
    EXPECT_LT(loop.fieldValue("MC").toText().size(), 40);
}

// Covers the life of a new row: the steps around append, cancelling it, leaving it untouched,
// posting it empty, and dropping it along with the other held changes.
TEST_F(RowSetTest, AppendStepsRunForEveryNewRowAndUntouchedNewRowsAreDropped)
{
    RowSet rs(db);
    rs.openTable("bm_zcdxm", {}, "bm");
    QStringList steps;
    int next = 10;
    // This step runs before the row exists and sees 3 rows; the one after sees the new row as
    // current at index 3, so it can fill in defaults.
    rs.beforeAppend = [&](RowSet& r) { steps << QString("before %1").arg(r.rowCount()); };
    rs.afterAppend = [&](RowSet& r) {
        steps << QString("after %1").arg(r.currentRow());
        r.setValue("BM", QString::number(next++));
    };
    rs.append();
    EXPECT_EQ(rs.fieldValue("BM").toText(), "10");
    rs.cancel();  // a new row that is cancelled disappears
    EXPECT_EQ(rs.rowCount(), 3);
    EXPECT_EQ(steps, QStringList({"before 3", "after 3"}));

    // The following checks need new rows that no step has filled in.
    rs.beforeAppend = nullptr;
    rs.afterAppend = nullptr;
    rs.append();
    rs.first();  // nothing typed: the row goes away
    EXPECT_EQ(rs.rowCount(), 3);
    EXPECT_FALSE(rs.hasPendingChanges());
    rs.append();
    // An explicit post states that the row is wanted, whereas leaving it untouched does not; that
    // is the difference from the case above.
    rs.post();  // posted explicitly: kept even empty
    EXPECT_EQ(rs.rowCount(), 4);
    EXPECT_TRUE(rs.hasPendingChanges());

    // Cancel restores an edited row; cancelUpdates drops every held change.
    rs.first();
    rs.setValue("MC", "x");
    rs.cancel();
    EXPECT_EQ(rs.fieldValue("MC").toText(), QStringLiteral("房租"));
    rs.setValue("MC", "y");
    rs.post();
    // The last row is the empty one posted above, so it has nothing stored to return to. The first
    // is a stored row that was edited and then deleted, and it must come back with the text read
    // from the table, not with "y".
    rs.last();
    rs.remove();
    rs.first();
    rs.remove();
    rs.cancelUpdates();
    EXPECT_EQ(shown(rs, "MC"), QStringList({QStringLiteral("房租"), QStringLiteral("水电"), QStringLiteral("Film 胶卷")}));
    EXPECT_FALSE(rs.hasPendingChanges());
}

// The filter works on the rows in memory as a plain substring search, so signs that are wildcards
// in LIKE or GLOB match only themselves.
TEST_F(RowSetTest, FilterIsLiteralCaseInsensitiveAndSeesHeldChanges)
{
    const QString addItem = "INSERT INTO bm_zcdxm (BM, MC) VALUES (?, ?)";
    db.exec(addItem, {"10", "100%"});
    db.exec(addItem, {"11", "a_b"});
    db.exec(addItem, {"12", "a*b?"});
    RowSet rs(db);
    rs.openTable("bm_zcdxm", {}, "bm");
    const QStringList cols{"bm", "MC"};

    struct Case { QString text; QStringList codes; };
    // "1" finds "01" through the code column, which shows that all the given columns are searched.
    // A lone "[" matches nothing and does not start a character class.
    const Case cases[] = {
        {"", {"01", "02", "03", "10", "11", "12"}},
        {"FILM", {"03"}},
        {"%", {"10"}},
        {"_", {"11"}},
        {"*", {"12"}},
        {"?", {"12"}},
        {"1", {"01", "10", "11", "12"}},
        {QStringLiteral("胶"), {"03"}},
        {"[", {}},
    };
    for (const Case& c : cases) {
        rs.setFilter(c.text, cols);
        EXPECT_EQ(shown(rs, "BM"), c.codes) << c.text.toStdString();
    }

    // Held changes count; the table is not read again.
    rs.setFilter("", cols);
    // This row goes past the set into the table. It contains 水 too, so it would show up below if
    // filtering read the table again.
    db.exec(addItem, {"13", QStringLiteral("水费 直接写入")});
    rs.setCurrentRow(0);
    rs.setValue("MC", QStringLiteral("水费"));
    rs.post();
    rs.setCurrentRow(1);
    rs.remove();  // "02" 水电
    rs.setFilter(QStringLiteral("水"), cols);
    // "01" matches by its held text 水费, "02" is hidden by its held delete, and "13" was never
    // read.
    EXPECT_EQ(shown(rs, "BM"), QStringList({"01"}));
    // Summing a text column takes the number in the text, so "01" counts as 1.
    EXPECT_EQ(rs.sum(rs.fieldIndex("BM")), Decimal(1));

    // Saving with the filter on writes the hidden rows' changes too.
    rs.setFilter("film", cols);
    // Only "03" is visible at this point, yet the changes of "01" and "02" must still be written.
    save(rs);
    EXPECT_EQ(db.scalar("SELECT MC FROM bm_zcdxm WHERE BM = '01'").toText(), QStringLiteral("水费"));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM bm_zcdxm WHERE BM = '02'").toInteger(), 0);
    rs.setFilter("", cols);
    // Six rows were read and one deleted; the directly inserted "13" is still not among them.
    EXPECT_EQ(rs.rowCount(), 5);
}

// A date range beside the text filter: both narrow; a null or other date is outside; a refresh drops the range.
TEST_F(RowSetTest, ADateRangeNarrowsBesideTheTextFilterUntilTheRowsAreReadAgain)
{
    const QString add = "INSERT INTO zcd_zb (ID, XM, RQ, JE) VALUES (?, ?, ?, ?)";
    // The dates sit right at the edges of February: V1 and V4 are one day outside, V2 and V3 fall
    // on the first and last day, and V5 has no date.
    db.exec(add, {"V1", QStringLiteral("房租"), QDate(2026, 1, 31), Decimal(5)});
    db.exec(add, {"V2", QStringLiteral("水电"), QDate(2026, 2, 1), Decimal(7)});
    db.exec(add, {"V3", QStringLiteral("房租"), QDate(2026, 2, 28), Decimal(11)});
    db.exec(add, {"V4", QStringLiteral("房租"), QDate(2026, 3, 1), Decimal(13)});
    db.exec(add, {"V5", QStringLiteral("房租"), Value(), Decimal(17)});
    RowSet rs(db);
    rs.openTable("zcd_zb", {}, "rowid");
    rs.setDateRange("RQ", QDate(2026, 2, 1), QDate(2026, 2, 28));
    EXPECT_EQ(shown(rs, "ID"), QStringList({"V2", "V3"}));
    // Both ends of the range are included, giving 7 + 11 = 18.
    EXPECT_EQ(rs.sum(rs.fieldIndex("JE")), Decimal(18));
    rs.setFilter(QStringLiteral("房租"), {"XM"});
    EXPECT_EQ(shown(rs, "ID"), QStringList({"V3"}));
    // An empty field name lifts the range but leaves the text filter, so V2 stays hidden and the
    // undated V5 returns.
    rs.setDateRange({}, {}, {});
    EXPECT_EQ(shown(rs, "ID"), QStringList({"V1", "V3", "V4", "V5"}));
    rs.setDateRange("RQ", QDate(2026, 1, 1), QDate(2026, 12, 31));
    rs.refresh();
    // The range of the whole year would have hidden V5 for its missing date. Its presence shows
    // that refresh dropped the range, while V2 is still kept out by the text filter.
    EXPECT_EQ(shown(rs, "ID"), QStringList({"V1", "V3", "V4", "V5"}));
}

TEST_F(RowSetTest, SumAndFindRunOverTheRowsShown)
{
    RowSet rs(db);
    rs.openTable("bm_cc", {}, "bm, rowid");
    const int dj = rs.fieldIndex("DJ"), cc = rs.fieldIndex("CC");
    EXPECT_EQ(rs.sum(dj), Decimal::of("42.125"));
    rs.setFilter("5", {"BM"});
    // Only the two products with code "5" are counted: 10 + 12 = 22.
    EXPECT_EQ(rs.sum(dj), Decimal(22));
    rs.setFilter("", {"BM"});
    EXPECT_EQ(rs.findRow(QStringLiteral("重复"), {cc}, 0), 1);
    // The search starts at row 2, finds no match there and goes on from the top to row 0.
    EXPECT_EQ(rs.findRow(QStringLiteral("5寸"), {cc}, 2), 0);  // wraps around
    EXPECT_EQ(rs.findRow("nothing", {cc}, 0), -1);
    rs.field(dj).displayFormat = "##0.00";
    // 20.125 is shown as "20.13" under this pattern, and the search compares that shown text; the
    // stored number does not contain it.
    EXPECT_EQ(rs.findRow("20.13", {dj}, 0), 2);  // what the grid shows
}

TEST_F(RowSetTest, QueryResultsAreReadOnly)
{
    RowSet rs(db);
    // SQLite gives computed columns no declared type, so the caller supplies one by name. "TDJ"
    // finds the alias "tdj" without regard to case.
    rs.openQuery("SELECT BM, sum(DJ) AS tdj, count(*) AS n FROM bm_cc GROUP BY BM ORDER BY BM", {},
                 {{"TDJ", ColumnType{FieldType::Decimal, 0, 3, true}}});
    EXPECT_TRUE(rs.isReadOnly());
    ASSERT_EQ(rs.fieldCount(), 3);
    EXPECT_EQ(rs.field(1).type, FieldType::Decimal);
    EXPECT_EQ(rs.value(0, "tdj").toDecimal(), Decimal(22));
    EXPECT_EQ(rs.value(0, "n").toInteger(), 2);
    QString error;
    // setValue reports the refusal through its return value and message, as it does for bad input,
    // while append and remove below throw.
    EXPECT_FALSE(rs.setValue("BM", "x", &error));
    EXPECT_EQ(error, QStringLiteral("这些数据只能查看，不能修改"));
    EXPECT_THROW(rs.append(), DbError);
    EXPECT_THROW(rs.remove(), DbError);
    EXPECT_EQ(rs.rowCount(), 2);

    RowSet bad(db);
    EXPECT_THROW(bad.openTable("no_such_table"), DbError);
    // A failed open leaves the set closed instead of half set up.
    EXPECT_FALSE(bad.isOpen());
}

TEST_F(RowSetTest, ApplyUpdatesWithoutATransactionIsAllOrNothing)
{
    RowSet rs(db);
    rs.openTable("bm_zcdxm", {}, "bm");
    rs.append();
    rs.setValue("BM", "07");
    rs.append();
    rs.setValue("BM", "03");  // duplicate
    // "07" comes before the failing "03" and would be accepted on its own. The count of 3 below
    // shows that applyUpdates, called outside a transaction, takes it back.
    EXPECT_THROW(rs.applyUpdates(), DbError);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM bm_zcdxm").toInteger(), 3);
    // The cursor is still on the refused row, so this corrects it in place.
    rs.setValue("BM", "08");
    rs.applyUpdates();
    rs.commitUpdates();  // harmless after a self-contained save
    EXPECT_EQ(db.scalar("SELECT count(*) FROM bm_zcdxm").toInteger(), 5);
    EXPECT_FALSE(rs.hasPendingChanges());
}

// A set opened with a column list must neither read nor overwrite the other columns. MM stands for
// such a column: its stored value has to survive an edit of its row in both write modes.
TEST_F(RowSetTest, ChosenColumnsAreTheOnlyOnesReadOrWritten)
{
    // The row "01" is already there from Schema::create; the fixture adds nothing to this table
    // itself.
    db.exec("UPDATE bm_yg SET MM = ? WHERE BM = '01'", {"secret-01"});
    const QStringList columns = {"BM", "MC", "DLMC"};
    for (WriteMode mode : {WriteMode::Immediate, WriteMode::Held}) {
        RowSet rs(db);
        rs.setWriteMode(mode);
        rs.openTable("bm_yg", {}, "bm", {}, columns);
        ASSERT_EQ(rs.fieldCount(), 3);
        EXPECT_EQ(rs.fieldIndex("MM"), -1);
        rs.first();
        ASSERT_EQ(rs.fieldValue("BM").toText(), "01");
        rs.setValue("MC", QStringLiteral("店长"));
        rs.append();
        // Both passes share one database, so each uses its own code for the new row to avoid a
        // duplicate.
        rs.setValue("BM", mode == WriteMode::Held ? "09" : "08");
        rs.post();
        // In immediate mode the post has already written the row. In held mode nothing is stored
        // until this call, which commits on its own without a surrounding transaction.
        if (mode == WriteMode::Held) rs.applyUpdates();
        EXPECT_EQ(db.scalar("SELECT MM FROM bm_yg WHERE BM = '01'").toText(), "secret-01");
        EXPECT_EQ(db.scalar("SELECT MC FROM bm_yg WHERE BM = '01'").toText(), QStringLiteral("店长"));
        // The new row's MM is null because a column outside the list is left out of the insert as
        // well.
        EXPECT_TRUE(db.scalar("SELECT MM FROM bm_yg WHERE BM = ?", {rs.fieldValue("BM")}).isNull());
        rs.refresh();  // read again with the same columns
        EXPECT_EQ(rs.fieldCount(), 3);
    }
    // Without a list every column is read, as before.
    RowSet all(db);
    all.openTable("bm_yg");
    EXPECT_GE(all.fieldIndex("MM"), 0);
}

// Rows read later go among the rows held in order; held edits, deletes and new rows survive.
TEST_F(RowSetTest, AddedRowsJoinInOrderAndKeepHeldChanges)
{
    // The table starts empty, so the five codes get rowids 1 to 5 in this order, which the paging
    // check further down relies on.
    for (const char* code : {"10", "20", "30", "40", "50"}) db.exec("INSERT INTO bm_txlb (BM, MC) VALUES (?, ?)", {code, code});
    RowSet rs(db);
    rs.openTable("bm_txlb", "BM IN ('20', '40')", "BM");
    rs.setCurrentRow(1);
    ASSERT_TRUE(rs.setValue("MC", QStringLiteral("改")));  // held edit of 40, still in edit
    // Moving away posts the edit of "40" before the delete.
    rs.setCurrentRow(0);
    rs.remove();                                            // held delete of 20
    rs.append();
    ASSERT_TRUE(rs.setValue("BM", "05"));                   // a new row, not stored
    rs.setCurrentRow(0);                                    // 40

    // The limit of 0 reads without a limit, and the last argument names the field whose value is
    // returned as lastKey.
    const RowSet::AddedRows got = rs.addRows("BM <> ?", {"30"}, "BM", 0, "BM");
    EXPECT_EQ(got.read, 4);   // 10 20 40 50
    EXPECT_EQ(got.added, 2);  // 20 is held as deleted, 40 as edited
    EXPECT_EQ(got.lastKey.toText(), "50");
    // "10" goes in before "40" and "50" after it, while the unsaved "05" stays at the end instead
    // of being sorted in.
    EXPECT_EQ(shown(rs, "BM"), QStringList({"10", "40", "50", "05"}));
    // The cursor follows its row: "40" moved from index 0 to 1 and is still current.
    EXPECT_EQ(rs.fieldValue("BM").toText(), "40");
    EXPECT_EQ(rs.fieldValue("MC").toText(), QStringLiteral("改"));

    // A page of two in rowid order reads "10" and "20". One is already held and the other held as
    // deleted, so none is added, but lastKey still moves to rowid 2 so that paging can go on from
    // there.
    const RowSet::AddedRows page = rs.addRows({}, {}, "rowid", 2);
    EXPECT_EQ(page.added, 0);
    EXPECT_EQ(page.lastKey.toInteger(), 2);  // by rowid without an order field
    save(rs);
    // coalesce is needed because joining a text with NULL gives NULL, and "05" has no name. "30"
    // was never read and is left as it was.
    EXPECT_EQ(column("SELECT BM || ':' || coalesce(MC, '') FROM bm_txlb ORDER BY BM"),
              QStringList({"05:", "10:10", "30:30", "40:改", "50:50"}));
}

// Rows typed in the shell, in the stored form and in the forms older tools wrote, read right in a
// row set; what the row set writes reads as the stored form in the shell. Plain and encrypted.
TEST(RowSetShellTest, RowsEnteredInTheShellReadRightAndTheReverse)
{
    for (const QString& password : {QString(), QStringLiteral("青禾-pw")}) {
        SCOPED_TRACE(password.toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath("shell.db");
        {
            // The inner scope closes the database before the shell opens the same file.
            Database db;
            db.open(path, password, true);
            Schema::create(db, {});
        }
        SqlcipherShell::run(path,
              QStringLiteral("INSERT INTO bm_kh (BM, MC, SR, SRBZ) VALUES ('1', '张三', '1990-02-28', NULL);\n"
                             "INSERT INTO bm_kh (BM, MC, SR, SRBZ) VALUES ('2', '李四', '1990-2-3', '2001-05-06 08:00:00');\n"
                             "INSERT INTO bm_kh (BM, MC, SR, SRBZ) VALUES ('3', '王五', '1990-02-29', '');\n"
                             "INSERT INTO bm_kh (BM, MC, SR) VALUES ('4', 12, '2024/12/31');"),
                            password);
        Database db;
        db.open(path, password);
        RowSet rs(db);
        rs.openTable("bm_kh", "BM <> '999'", "BM");
        ASSERT_EQ(rs.rowCount(), 4);
        struct Expect { const char* name; QDate sr; QDate srbz; };
        // 1990-02-29 does not exist, so it reads as an empty date, and so does an empty text. The
        // time behind 2001-05-06 is dropped, and the bare number 12 in a text column reads as
        // "12".
        const Expect rows[] = {{"张三", QDate(1990, 2, 28), QDate()},
                               {"李四", QDate(1990, 2, 3), QDate(2001, 5, 6)},
                               {"王五", QDate(), QDate()},
                               {"12", QDate(2024, 12, 31), QDate()}};
        for (int r = 0; r < 4; ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(rs.value(r, "MC").toText(), QString::fromUtf8(rows[r].name));
            EXPECT_EQ(rs.value(r, "SR").toDate(), rows[r].sr);
            EXPECT_EQ(rs.value(r, "SR").isNull(), !rows[r].sr.isValid());
            EXPECT_EQ(rs.value(r, "SRBZ").toDate(), rows[r].srbz);
        }

        rs.setCurrentRow(2);
        ASSERT_TRUE(rs.setValue("SR", "20240229"));
        ASSERT_TRUE(rs.setValue("MC", QStringLiteral("王五 改")));
        // Outside a transaction this commits by itself, so both changes are in the file before it
        // is closed.
        rs.applyUpdates();
        rs.append();
        ASSERT_TRUE(rs.setValue("BM", "5"));
        ASSERT_TRUE(rs.setValue("SRBZ", "2024.3.7"));
        rs.applyUpdates();
        db.close();
        // Compact and dotted input both arrive in the dashed form. Fields without a value print as
        // nothing between the bars.
        EXPECT_EQ(SqlcipherShell::run(path, "SELECT BM, MC, SR, SRBZ FROM bm_kh WHERE BM IN ('3', '5') ORDER BY BM;", password),
                  QStringLiteral("3|王五 改|2024-02-29|\n5|||2024-03-07"));
    }
}

TEST(DisplayFormatTest, NumberPatterns)
{
    struct Case { const char* value; const char* pattern; const char* text; };
    // Rounding comes before the choice of section: -0.004 becomes zero and takes the third
    // section, and a result of zero carries no minus. An empty negative section falls back to the
    // first with a minus, so -5 gives "-5.00". 1.23456 is already 1.2346 as a decimal, hence
    // "1.23460".
    const Case cases[] = {
        {"12.5", "##0.00", "12.50"},     {"0.125", "#0.00", "0.13"},  {"-0.125", "0.00", "-0.13"},
        {"-0.001", "0.00", "0.00"},      {"1234567.5", "#,##0.00", "1,234,567.50"},
        {"7", "0", "7"},                 {"2.5", "0", "3"},           {"1.5", "0.##", "1.5"},
        {"0.5", "#.00", ".50"},          {"3", "¥0.00元", "¥3.00元"}, {"12.5", "", "12.5"},
        // Places beyond the four a decimal holds are zeros; sections for negatives and zero.
        {"0.3333", "0.000000", "0.333300"}, {"1.23456", "0.00000", "1.23460"},
        {"-1234.5", "#,##0.00;(#,##0.00)", "(1,234.50)"}, {"1234.5", "#,##0.00;(#,##0.00)", "1,234.50"},
        {"-0.001", "0.00;(0.00)", "0.00"}, {"0", "0.00;(0.00);-", "-"}, {"-0.004", "0.00;(0.00);零", "零"},
        {"5", "0.00;(0.00);零", "5.00"},   {"-5", "0.00;;零", "-5.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayFormat::number(Decimal::of(c.value), QString::fromUtf8(c.pattern)), QString::fromUtf8(c.text))
            << c.value << " " << c.pattern;
    EXPECT_EQ(DisplayFormat::text(Value(QDate(2024, 3, 7)), FieldType::Date, "yyyy.MM.dd"), "2024.03.07");
    // An empty pattern gives the dashed date form, and the null below shows as empty text, not as
    // 0.00.
    EXPECT_EQ(DisplayFormat::text(Value(QDate(2024, 3, 7)), FieldType::Date, ""), "2024-03-07");
    EXPECT_EQ(DisplayFormat::text(Value(), FieldType::Decimal, "0.00"), "");
}

}  // namespace

// A failed commit does not tell whether the data was stored. The set remembers what it applied so
// that it can be compared with the table later; both outcomes must end in the same final rows,
// with nothing written twice.
TEST_F(RowSetTest, AnApplyWhoseCommitAnswerWasLostIsFoundStoredAndTakenAsStored)
{
    // Changed, deleted and appended rows; the commit reaches the file or not, the caller is told it failed.
    for (const Database::CommitLoss loss : {Database::CommitLoss::Answer, Database::CommitLoss::Request}) {
        SCOPED_TRACE(loss == Database::CommitLoss::Answer ? "answer lost" : "never reached");
        db.exec("DELETE FROM bm_zcdxm");
        db.exec("INSERT INTO bm_zcdxm (BM, MC) VALUES ('01', ?), ('02', ?), ('03', ?)",
                {QStringLiteral("房租"), QStringLiteral("水电"), QStringLiteral("Film 胶卷")});
        RowSet rs(db);
        rs.openTable("bm_zcdxm", {}, "bm");
        rs.first();
        rs.setValue("MC", QStringLiteral("房租改"));
        rs.next();
        rs.remove();  // "02"
        rs.append();
        rs.setValue("BM", "04");
        rs.setValue("MC", QStringLiteral("新项目"));
        rs.post();
        EXPECT_FALSE(rs.hasUnconfirmedUpdates());
        bool once = true;
        // exchange returns true only the first time, so just the first commit is lost; the check
        // and the second save commit normally.
        db.setCommitLoss([&] { return std::exchange(once, false) ? loss : Database::CommitLoss::None; });
        EXPECT_THROW(save(rs), DbError);
        EXPECT_TRUE(rs.hasUnconfirmedUpdates());
        const bool reached = loss == Database::CommitLoss::Answer;
        EXPECT_EQ(column("SELECT BM || MC FROM bm_zcdxm ORDER BY BM"),
                  reached ? QStringList({"01房租改", "03Film 胶卷", "04新项目"}) : QStringList({"01房租", "02水电", "03Film 胶卷"}));
        // Meanwhile the clerk changes the new row and deletes the first one.
        rs.last();
        // "04" is changed again while it is unknown whether its insert was stored, so the set has
        // to keep the applied version apart from the current one.
        rs.setValue("MC", QStringLiteral("新项目二"));
        rs.first();
        rs.remove();
        {
            Transaction tx(db);
            // Compares the table with the rows as they were applied, not with the later edits, and
            // therefore answers true exactly when the commit got through.
            EXPECT_EQ(rs.appliedAreStored("1 = 1", {}), reached);
            tx.commit();
        }
        // Taking the applied rows as stored turns the later change of "04" into an update. When
        // the commit never arrived, "04" is still a new row and must be inserted.
        if (reached) rs.adoptApplied();
        EXPECT_EQ(rs.hasUnconfirmedUpdates(), !reached);
        save(rs);  // no refusal: the rows it writes over are as it left them
        EXPECT_EQ(column("SELECT BM || MC FROM bm_zcdxm ORDER BY BM"), QStringList({"03Film 胶卷", "04新项目二"}));
        EXPECT_EQ(db.scalar("SELECT count(*) FROM bm_zcdxm WHERE BM = '04'").toInteger(), 1);
        EXPECT_FALSE(rs.hasPendingChanges());
        // The hook refers to variables of this loop pass, so it must be removed before they go out
        // of scope.
        db.setCommitLoss({});
    }
}

// Opening a set that is open already replaces its rows in one reset, as if it had been closed first:
// the statement's own fields, no filter, no current row kept; a refused open leaves it closed.
TEST_F(RowSetTest, OpeningAnOpenSetReplacesItsRowsInOneReset)
{
    RowSet rs(db);
    rs.openTable("bm_zcdxm", {}, "rowid");
    rs.field(rs.fieldIndex("MC")).label = QStringLiteral("项目");
    // The label and the filter are set so that the checks below can show that neither survives the
    // next open.
    rs.setFilter(QStringLiteral("水"), {"MC"});
    ASSERT_EQ(rs.rowCount(), 1);
    QStringList seen;  // what listeners see at each signal
    // Written as open flag and row count, so "1:2" means open with two rows.
    auto state = [&rs] { return QString::number(rs.isOpen()) + ':' + QString::number(rs.rowCount()); };
    QObject::connect(&rs, &RowSet::aboutToReset, [&] { seen << "about " + state(); });
    QObject::connect(&rs, &RowSet::reset, [&] { seen << "reset " + state(); });
    QObject::connect(&rs, &RowSet::currentChanged, [&](int row) { seen << "current " + QString::number(row); });

    // The cases build on each other: each "about" shows the rows of the open before it, and
    // "reset" already shows the new ones. The first begins at 1:1 because the filter leaves one
    // row. An empty result sets the current row to -1.
    const struct {
        const char* table;
        const char* where;
        QList<Value> params;
        QStringList expected;
    } cases[] = {
        {"bm_zcdxm", "BM <> ?", {"02"}, {"about 1:1", "reset 1:2", "current 0"}},
        {"bm_cc", "BM = ?", {"5"}, {"about 1:2", "reset 1:2", "current 0"}},
        {"bm_cc", "BM = ?", {"none"}, {"about 1:2", "reset 1:0", "current -1"}},
    };
    for (const auto& c : cases) {
        seen.clear();
        rs.openTable(c.table, c.where, "rowid", c.params);
        EXPECT_EQ(seen, c.expected) << c.table << ' ' << c.params.value(0).toText().toStdString();
    }
    rs.openTable("bm_zcdxm", {}, "rowid");
    EXPECT_EQ(shown(rs, "MC"), QStringList({QStringLiteral("房租"), QStringLiteral("水电"), QStringLiteral("Film 胶卷")}));
    EXPECT_EQ(rs.field(rs.fieldIndex("MC")).label, "MC");
    EXPECT_EQ(rs.filterText(), QString());

    seen.clear();
    EXPECT_THROW(rs.openTable("no_such_table"), DbError);
    // A refused open still goes through the whole reset, so listeners learn that the old rows are
    // gone.
    EXPECT_EQ(seen, QStringList({"about 1:3", "reset 0:0", "current -1"}));
    EXPECT_FALSE(rs.isOpen());

    // A query result the same way.
    rs.openQuery("SELECT BM FROM bm_zcdxm ORDER BY BM");
    seen.clear();
    rs.openQuery("SELECT MC FROM bm_zcdxm WHERE BM = ? ORDER BY BM", {"03"});
    EXPECT_EQ(seen, QStringList({"about 1:3", "reset 1:1", "current 0"}));
    EXPECT_TRUE(rs.isReadOnly());
}
