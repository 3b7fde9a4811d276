// TCovExcel: a row set's layout, values and formats in the written file, read back through xlrd.
#include "db/row_set.h"
#include "db/schema.h"
#include "spreadsheet/cov_excel.h"
#include "spreadsheet/xls_error.h"
#include "xls_reader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using XlsReader::cell;

// Lets failed comparisons print readable text. GoogleTest finds PrintTo through the namespace of
// the argument's type, the global one for QString, so this must stay outside the anonymous
// namespace.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

// The join with bm_gsxx has no condition, so there is one line per order only while that table
// holds a single row. The test for an empty set inserts its WHERE before the words ORDER BY, so
// they have to stay in the text.
const char* const kOrderQuery =
    "SELECT z.ID, z.KHBM, z.KHMC, z.RQ, z.SJ, z.ZJE, z.SH, z.QX, z.BZ, g.QXTS "
    "FROM xsd_zb z, bm_gsxx g ORDER BY z.ID";

class CovExcelTest : public ::testing::Test {
protected:
    // The three orders are picked for their edge cases: a customer code with leading zeros, which
    // must stay text; a leap day with a name that mixes wide characters and a space; and an order
    // with neither date nor amount.
    void SetUp() override
    {
        db.open(dir.filePath("t.db"), QString(), true);
        Schema::create(db, {});
        addOrder("2024010100001", "0007", QStringLiteral("张三"), QDate(2024, 1, 1), Decimal::of("12.5"), "T", "F");
        addOrder("2024010100002", "999", QStringLiteral("散客 李四"), QDate(2024, 2, 29), Decimal::of("1234.56"), "F", "T");
        addOrder("2024010100003", "0012", QStringLiteral("王五"), QDate(), Value(), "F", "F");
    }

    // The amount is a Value rather than a Decimal so that it can be missing; an invalid QDate
    // stands for a missing date. Time and remark are the same for all orders.
    void addOrder(const QString& id, const QString& customer, const QString& name, QDate date, const Value& due,
                  const QString& paid, const QString& picked)
    {
        db.exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, RQ, SJ, ZJE, SH, QX, BZ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {id, customer, name, date, QStringLiteral("09:30:00"), due, paid, picked, QStringLiteral("备注")});
    }

    // The order query as a screen holds it: labels, a hidden remark, display words for the flags.
    void openOrders(RowSet& rows, const QString& sql = kOrderQuery)
    {
        rows.openQuery(sql);
        // Labels go by position and match the ten columns of kOrderQuery, so a query passed in
        // here must not return more than ten, and a changed column order needs the same change
        // here.
        const QStringList labels{QStringLiteral("单号"), QStringLiteral("客户编码"), QStringLiteral("客户名称"),
                                 QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("应收金额"),
                                 QStringLiteral("审核"), QStringLiteral("取相"), QStringLiteral("备注"),
                                 QStringLiteral("取相天数")};
        for (int i = 0; i < rows.fieldCount(); ++i) rows.field(i).label = labels[i];
        // Hiding one of ten columns is why the sheets below have nine, with 取相天数 moving up to
        // index 8.
        rows.field(rows.fieldIndex("BZ")).visible = false;
        rows.field(rows.fieldIndex("ZJE")).displayFormat = "##0.00";
        // These display words must not reach the file: the export is expected to write the stored
        // "T" or "F".
        rows.field(rows.fieldIndex("SH")).displayText = [](const Value& v) {
            return v.toText() == "T" ? QStringLiteral("已审核") : QStringLiteral("未审核");
        };
    }

    bool exportTo(RowSet& rows, const QString& path, const QString& title = QStringLiteral("销售单查询"))
    {
        TCovExcel excel;
        excel.DataSet = &rows;
        excel.FileName = path;
        excel.Title = title;
        excel.TitleFont = {QStringLiteral("黑体"), 18};
        return excel.ExportDataSet();
    }

    // Gives an empty object when the sheet does not exist, so a missing sheet shows up as failed
    // value checks and not as a crash.
    static QJsonObject sheetOf(const QJsonObject& book, int i = 0)
    {
        return book.value("sheets").toArray().at(i).toObject();
    }

    // Declared before the database so that it is destroyed after it: the database is closed by the
    // time its folder is removed.
    QTemporaryDir dir;
    Database db;
};

TEST_F(CovExcelTest, LaysOutTitleLabelsAndStoredValues)
{
    RowSet rows(db);
    openOrders(rows);
    // Starts away from the first row to show that the export moves the position: afterwards the
    // set stands on row 0, not back on row 2.
    rows.setCurrentRow(2);
    const QString path = dir.filePath(QStringLiteral("销售单查询.xls"));
    ASSERT_TRUE(exportTo(rows, path));
    EXPECT_EQ(rows.currentRow(), 0);

    const QJsonObject book = XlsReader::read(path);
    ASSERT_EQ(book.value("sheets").toArray().size(), 1);
    const QJsonObject sheet = sheetOf(book);
    EXPECT_EQ(sheet.value("name").toString(), "Sheet1");
    // One title row, one label row and three orders.
    EXPECT_EQ(sheet.value("nrows").toInt(), 5);
    EXPECT_EQ(sheet.value("ncols").toInt(), 9);
    // xlrd gives merged ranges as first row, end row, first column, end column, with the ends
    // exclusive. This one is row 0 across columns 0 to 8.
    EXPECT_EQ(sheet.value("merged").toArray(), QJsonArray({QJsonArray{0, 1, 0, 9}}));
    EXPECT_EQ(sheet.value("selection").toArray(), QJsonArray({0, 0}));

    // The cells under the merge are checked too, since each of the nine carries the title's font
    // and alignment, not just the first.
    for (int c = 0; c < 9; ++c) {
        const QJsonObject t = cell(sheet, 0, c);
        EXPECT_EQ(t.value("font").toString(), QStringLiteral("黑体")) << c;
        EXPECT_EQ(t.value("points").toDouble(), 18) << c;
        EXPECT_EQ(t.value("halign").toInt(), 2) << c;
        EXPECT_EQ(t.value("valign").toInt(), 1) << c;
        EXPECT_EQ(t.value("border").toArray(), QJsonArray({0, 0, 0, 0})) << c;
    }
    EXPECT_EQ(cell(sheet, 0, 0).value("value").toString(), QStringLiteral("销售单查询"));

    const QStringList labels{QStringLiteral("单号"), QStringLiteral("客户编码"), QStringLiteral("客户名称"),
                             QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("应收金额"),
                             QStringLiteral("审核"), QStringLiteral("取相"), QStringLiteral("取相天数")};
    for (int c = 0; c < 9; ++c) {
        const QJsonObject l = cell(sheet, 1, c);
        EXPECT_EQ(l.value("value").toString(), labels[c]);
        EXPECT_EQ(l.value("format").toString(), "General");
        EXPECT_EQ(l.value("halign").toInt(), 0);
        EXPECT_EQ(l.value("valign").toInt(), 2);
        EXPECT_EQ(l.value("border").toArray(), QJsonArray({1, 1, 1, 1}));
        EXPECT_EQ(l.value("font").toString(), QStringLiteral("宋体"));
    }

    // Per column: cell type, value and format of the first order.
    struct Expect { const char* type; QJsonValue value; const char* format; };
    // Listed by visible column. The customer code keeps its zeros because it is written as text.
    // The amount is a real number with format 0.00, not the screen's ##0.00, and the flags are the
    // stored letters. The 7 comes from the company table, not from the order.
    const Expect first[] = {
        {"text", "2024010100001", "@"}, {"text", "0007", "@"}, {"text", QStringLiteral("张三"), "@"},
        {"date", "2024-01-01 00:00:00", "yyyy.mm.dd"}, {"text", "09:30:00", "@"}, {"number", 12.5, "0.00"},
        {"text", "T", "@"}, {"text", "F", "@"}, {"number", 7, "0_ "},
    };
    for (int c = 0; c < 9; ++c) {
        SCOPED_TRACE(c);
        const QJsonObject d = cell(sheet, 2, c);
        EXPECT_EQ(d.value("type").toString(), first[c].type);
        // Compared as JSON values, so the type counts as well: 12.5 written as text would not
        // match.
        EXPECT_EQ(d.value("value"), first[c].value);
        EXPECT_EQ(d.value("format").toString(), first[c].format);
        EXPECT_EQ(d.value("border").toArray(), QJsonArray({1, 1, 1, 1}));
        EXPECT_EQ(d.value("halign").toInt(), 0);
        EXPECT_EQ(d.value("valign").toInt(), 2);
    }
    EXPECT_EQ(cell(sheet, 3, 2).value("value").toString(), QStringLiteral("散客 李四"));
    EXPECT_EQ(cell(sheet, 3, 3).value("value").toString(), "2024-02-29 00:00:00");
    EXPECT_EQ(cell(sheet, 3, 5).value("value").toDouble(), 1234.56);
    EXPECT_EQ(cell(sheet, 3, 6).value("value").toString(), "F");
    EXPECT_EQ(cell(sheet, 3, 7).value("value").toString(), "T");
    // Missing values are empty cells that keep border and format.
    for (int c : {3, 5}) {
        EXPECT_EQ(cell(sheet, 4, c).value("type").toString(), "blank") << c;
        EXPECT_EQ(cell(sheet, 4, c).value("border").toArray(), QJsonArray({1, 1, 1, 1})) << c;
    }
    EXPECT_EQ(cell(sheet, 4, 3).value("format").toString(), "yyyy.mm.dd");

    // Widths fitted to the widest label or value, Chinese characters counting double, plus one.
    const QJsonObject widths = sheet.value("widths").toObject();
    // The file format measures column widths in 1/256 of a character, so 14 characters are stored
    // as 3584.
    EXPECT_EQ(widths.value("0").toInt(), (13 + 1) * 256);  // "2024010100001"
    EXPECT_EQ(widths.value("1").toInt(), (8 + 1) * 256);   // "客户编码"
    EXPECT_EQ(widths.value("2").toInt(), (9 + 1) * 256);   // "散客 李四"
    EXPECT_EQ(widths.value("3").toInt(), (10 + 1) * 256);  // 2024.01.01
    EXPECT_EQ(widths.value("5").toInt(), (8 + 1) * 256);   // "应收金额" beats "1234.56"
    // Row heights are in twentieths of a point, so the title row must be taller than 360, the bare
    // size of its 18-point font.
    EXPECT_GT(sheet.value("heights").toObject().value("0").toInt(), 18 * 20);
}

TEST_F(CovExcelTest, ExportsOnlyTheRowsThatPassTheFilter)
{
    RowSet rows(db);
    openOrders(rows);
    rows.setFilter(QStringLiteral("李四"), {"KHMC"});
    const QString path = dir.filePath("filtered.xls");
    ASSERT_TRUE(exportTo(rows, path));
    const QJsonObject sheet = sheetOf(XlsReader::read(path));
    // The two heading rows and the single match. The filtered order is the second of the three,
    // yet it lands directly under the labels with no gap.
    EXPECT_EQ(sheet.value("nrows").toInt(), 3);
    EXPECT_EQ(cell(sheet, 2, 0).value("value").toString(), "2024010100002");
}

TEST_F(CovExcelTest, EmptyRowSetGivesTitleAndLabelsOnly)
{
    RowSet rows(db);
    openOrders(rows, QString(kOrderQuery).replace("ORDER BY", "WHERE z.ID = 'none' ORDER BY"));
    ASSERT_EQ(rows.rowCount(), 0);
    const QString path = dir.filePath("empty.xls");
    // A title wider than the table must be written whole, while the merge still covers just the
    // nine columns.
    ASSERT_TRUE(exportTo(rows, path, QStringLiteral("一个比整张表宽得多的标题：销售单查询（全部）")));
    const QJsonObject sheet = sheetOf(XlsReader::read(path));
    EXPECT_EQ(sheet.value("nrows").toInt(), 2);
    EXPECT_EQ(sheet.value("merged").toArray(), QJsonArray({QJsonArray{0, 1, 0, 9}}));
    EXPECT_EQ(cell(sheet, 0, 0).value("value").toString(), QStringLiteral("一个比整张表宽得多的标题：销售单查询（全部）"));
    EXPECT_EQ(cell(sheet, 1, 8).value("value").toString(), QStringLiteral("取相天数"));
    EXPECT_EQ(cell(sheet, 1, 8).value("border").toArray(), QJsonArray({1, 1, 1, 1}));
}

// Past 65,536 rows the records go on to the next sheet under the same title and labels.
// Read first or streamed from a set that holds its statement unread: the same sheets either way.
TEST_F(CovExcelTest, LongExportContinuesOnTheNextSheet)
{
    {
        Transaction tx(db);
        // Starts at 4 because the fixture has already added three orders, which makes 70,000 in
        // all. These IDs sort after the fixture's, so i is also the row's position in the export.
        // An amount is i / 100: for i = 70000 it reads back as 700.
        for (int i = 4; i <= 70000; ++i)
            addOrder(QString("20240102%1").arg(i, 5, 10, QChar('0')), "0001", QStringLiteral("客户%1").arg(i),
                     QDate(2024, 1, 2), Decimal::fromUnits(i * 100), "T", "T");
        tx.commit();
    }
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "read first");
        RowSet rows(db);
        const char* sql = "SELECT ID, KHMC, ZJE FROM xsd_zb ORDER BY ID";
        if (streamed) {
            // Only sets the statement and leaves it unread. No fields are known yet to put a label
            // on, so the streamed sheets are headed by the column name ID instead of 单号.
            rows.setQuery(sql);
        } else {
            rows.openQuery(sql);
            rows.field(0).label = QStringLiteral("单号");
            ASSERT_EQ(rows.rowCount(), 70000);
        }
        const QString path = dir.filePath("long.xls");
        int lastReport = 0;
        TCovExcel excel;
        excel.DataSet = &rows;
        excel.FileName = path;
        excel.Title = QStringLiteral("销售单查询");
        // A streamed set cannot give a total in advance and reports 0 until the end; the closing
        // call is exempt from that check. The count may repeat but must not fall, and returning
        // true lets the export go on.
        excel.progress = [&](int done, int total) {
            if (!streamed || done < 70000) {
                EXPECT_EQ(total, streamed ? 0 : 70000);
            }
            EXPECT_GT(done, lastReport - 1);
            lastReport = done;
            return true;
        };
        ASSERT_TRUE(excel.ExportDataSet());
        EXPECT_EQ(lastReport, 70000);
        EXPECT_EQ(rows.isOpen(), !streamed);  // a streamed set is never held

        const QJsonObject book = XlsReader::read(path, 3, 1);
        const QJsonArray sheets = book.value("sheets").toArray();
        ASSERT_EQ(sheets.size(), 2);
        // The title and label rows are repeated on each sheet, leaving 65,534 rows for records.
        // The second sheet takes the other 4,466 and has 4,468 rows with its headings; its first
        // record is number 65,535.
        const int perSheet = 65536 - 2;
        const int counts[] = {65536, 70000 - perSheet + 2};
        const QString firstIds[] = {"2024010100001", QString("20240102%1").arg(perSheet + 1, 5, 10, QChar('0'))};
        for (int s = 0; s < 2; ++s) {
            SCOPED_TRACE(s);
            const QJsonObject sheet = sheets.at(s).toObject();
            EXPECT_EQ(sheet.value("name").toString(), QString("Sheet%1").arg(s + 1));
            EXPECT_EQ(sheet.value("nrows").toInt(), counts[s]);
            EXPECT_EQ(sheet.value("merged").toArray(), QJsonArray({QJsonArray{0, 1, 0, 3}}));
            EXPECT_EQ(cell(sheet, 0, 0).value("value").toString(), QStringLiteral("销售单查询"));
            EXPECT_EQ(cell(sheet, 1, 0).value("value").toString(), streamed ? QStringLiteral("ID") : QStringLiteral("单号"));
            EXPECT_EQ(cell(sheet, 1, 2).value("value").toString(), "ZJE");
            EXPECT_EQ(cell(sheet, 2, 0).value("value").toString(), firstIds[s]);
        }
        const QJsonObject last = sheets.at(1).toObject();
        EXPECT_EQ(cell(last, counts[1] - 1, 0).value("value").toString(), "2024010270000");
        EXPECT_EQ(cell(last, counts[1] - 1, 1).value("value").toString(), QStringLiteral("客户70000"));
        EXPECT_EQ(cell(last, counts[1] - 1, 2).value("value").toDouble(), 700.0);
        // The last possible row of the first sheet holds record 65,534, so nothing is lost or
        // doubled at the break.
        EXPECT_EQ(cell(sheets.at(0).toObject(), 65535, 0).value("value").toString(),
                  QString("20240102%1").arg(perSheet, 5, 10, QChar('0')));
    }
}

TEST_F(CovExcelTest, WritesNothingWithoutRowsOrWhenStopped)
{
    // Without a DataSet there is nothing to do, which counts as success but leaves no file behind.
    TCovExcel none;
    none.FileName = dir.filePath("none.xls");
    EXPECT_TRUE(none.ExportDataSet());
    EXPECT_FALSE(QFile::exists(none.FileName));

    // Stopped half-way: the file that was there stays as it was.
    const QString path = dir.filePath("kept.xls");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("previous export");
    }
    RowSet rows(db);
    openOrders(rows);
    TCovExcel stopped;
    stopped.DataSet = &rows;
    stopped.FileName = path;
    // Refuses at the first report. With only three orders this works because progress is also
    // reported for small sets.
    stopped.progress = [](int, int) { return false; };
    EXPECT_FALSE(stopped.ExportDataSet());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The old content survives, so an export must not touch the target file before it is sure to
    // finish.
    EXPECT_EQ(f.readAll(), "previous export");
}

TEST(CovExcelRulesTest, SerialDaysAndTextWidths)
{
    EXPECT_EQ(TCovExcel::excelSerial(QDate(1900, 1, 1)), 1);
    EXPECT_EQ(TCovExcel::excelSerial(QDate(1900, 2, 28)), 59);
    // The serial jumps from 59 to 61 because Excel counts a 29 February 1900 that never existed.
    // Dates from March 1900 on are therefore one higher than a plain day count.
    EXPECT_EQ(TCovExcel::excelSerial(QDate(1900, 3, 1)), 61);
    EXPECT_EQ(TCovExcel::excelSerial(QDate(2024, 2, 29)), 45351);
    // Days before 1900 have no serial, and -1 marks them.
    EXPECT_EQ(TCovExcel::excelSerial(QDate(1899, 12, 31)), -1);
    // Two wide characters count 4, the space 1 and the two letters 2.
    EXPECT_EQ(TCovExcel::textWidth(QStringLiteral("散客 Li")), 7);
    EXPECT_EQ(TCovExcel::textWidth(QStringLiteral("（全角）")), 8);
    // This character takes two UTF-16 units but is one wide character, so it counts 2, and the x
    // adds 1.
    EXPECT_EQ(TCovExcel::textWidth(QString::fromUcs4(U"\U00020BB7x")), 3);
}

// A number's width is that of its text under the column's format, also where rounding carries or
// leaves a minus before a zero.
TEST(CovExcelRulesTest, NumberWidthsAreThoseOfTheWrittenNumbers)
{
    // Chosen around changes of length: 99.994 gives 99.99 but 99.999 carries to 100.00, one
    // character more; -0.001 gives -0.00 and keeps its sign; 1e15 is where 15 significant digits
    // switch to the short form 1e+15.
    const double values[] = {0, -0.0, 1, 9, 10, 99.99, 99.994, 99.995, 99.999, 9.995, 0.994, 0.996, -0.001, -0.004,
                             -0.006, -0.5, -1, -9.999, -12345.678, 123.456, 1e14, 999999999999999.0, 1e15, 5e15,
                             0.125, 2.675, 1e-20, 48, 123456789.01, 0.5, 1.5, 2.5, -2.5, 7.49999};
    for (const double v : values) {
        EXPECT_EQ(TCovExcel::numberWidth(v, FieldType::Decimal), QString::number(v, 'f', 2).size()) << v;
        // Whole numbers are written with the format "0_ ", whose trailing part leaves a blank
        // after the digits. So 48 needs a width of 3.
        EXPECT_EQ(TCovExcel::numberWidth(v, FieldType::Integer), QString::number(v, 'f', 0).size() + 1) << v;
        EXPECT_EQ(TCovExcel::numberWidth(v, FieldType::Text), QString::number(v, 'g', 15).size()) << v;
    }
}

}  // namespace
