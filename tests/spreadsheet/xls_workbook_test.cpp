// The .xls writer read back by an independent reader (xlrd).
#include "spreadsheet/compound_file.h"
#include "spreadsheet/xls_workbook.h"
#include "xls_reader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using XlsReader::cell;

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

QJsonObject firstSheet(const QJsonObject& book) { return book.value("sheets").toArray().at(0).toObject(); }

// The returned path is valid only while dir lives, since QTemporaryDir deletes its folder. A
// second call with the same name replaces the first file.
QString readBack(const XlsWorkbook& book, const QTemporaryDir& dir, const QString& name = "book.xls")
{
    const QString path = dir.filePath(name);
    book.save(path);
    return path;
}

}  // namespace

// Streams around the mini-stream cutoff and past 109 FAT sectors (extra DIFAT sectors).
TEST(CompoundFileTest, StreamSurvivesEverySizeClass)
{
    QTemporaryDir dir;
    // The header of a compound file lists 109 FAT sectors, each with 128 entries for sectors of
    // 512 bytes: 109 * 65536 = 7143424 bytes. The extra 300000 bytes need further FAT sectors,
    // which only a DIFAT sector can list.
    const qsizetype difatSize = qsizetype(109) * 128 * 512 + 300000;
    // Streams below 4096 bytes belong in the mini stream, so 4095, 4096 and 4097 lie around the
    // change. 64 fills exactly one mini sector, and 512 * 128 uses all the entries of one FAT
    // sector for the data alone, leaving none for the other sectors.
    for (qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(64), qsizetype(4095), qsizetype(4096),
                           qsizetype(4097), qsizetype(512 * 128), difatSize}) {
        SCOPED_TRACE(size);
        QByteArray stream(size, Qt::Uninitialized);
        // Fills the whole uninitialised buffer with values that depend on position and size: for
        // size 4097 the first two bytes are 1 and 132.
        for (qsizetype i = 0; i < size; ++i) stream[i] = char((i * 131 + size) & 0xFF);
        const QByteArray file = CompoundFile::build("Workbook", stream);
        // The file consists of whole 512-byte sectors, the header included, even for an empty
        // stream.
        EXPECT_EQ(file.size() % 512, 0);
        const QString path = dir.filePath(QString("s%1.bin").arg(size));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file);
        // Closing flushes the buffered bytes before another process reads the file.
        f.close();
        const QJsonObject read = XlsReader::stream(path);
        EXPECT_EQ(read.value("size").toInteger(), size);
        EXPECT_EQ(read.value("sha256").toString(),
                  QString::fromLatin1(QCryptographicHash::hash(stream, QCryptographicHash::Sha256).toHex()));
    }
}

TEST(XlsWorkbookTest, CellsFormatsAndLayoutReadBack)
{
    QTemporaryDir dir;
    XlsWorkbook book;
    XlsCellFormat title;
    title.font = {QStringLiteral("黑体"), 18};
    title.hAlign = XlsHAlign::Center;
    title.vAlign = XlsVAlign::Center;
    const int titleFormat = book.addFormat(title);
    XlsCellFormat money;
    money.numberFormat = "0.00";
    money.thinBorder = true;
    const int moneyFormat = book.addFormat(money);
    // An equal format is not added twice: the second call returns the index of the first.
    EXPECT_EQ(book.addFormat(money), moneyFormat);
    // Copied from money, so the thin border stays and only the fields set below differ.
    XlsCellFormat text = money;
    text.numberFormat = "@";
    text.hAlign = XlsHAlign::Right;
    text.vAlign = XlsVAlign::Top;
    text.wrap = true;
    const int textFormat = book.addFormat(text);
    XlsCellFormat date = money;
    date.numberFormat = "yyyy.mm.dd";
    const int dateFormat = book.addFormat(date);
    XlsCellFormat time = money;
    time.numberFormat = "hh:mm:ss";
    const int timeFormat = book.addFormat(time);

    XlsSheet& s = book.addSheet(QStringLiteral("订单"));
    s.setText(0, 0, QStringLiteral("销售单查询"), titleFormat);
    // The cells covered by the merge are written as blanks, so each carries the title format; (0,
    // 2) is checked for this below.
    s.setBlank(0, 1, titleFormat);
    s.setBlank(0, 2, titleFormat);
    s.mergeCells(0, 0, 0, 2);
    s.setRowHeight(0, 24);
    // Fractions, negatives, large values and zero. 536870912 is 2^29, one more than the 30-bit
    // signed integer of the compact RK number form of .xls can hold, so it must not be stored as
    // such an integer.
    const double numbers[] = {12.5, 0.07, -3, 1e12, 123456789.25, -0.01, 536870912, 0};
    // The eight values take rows 1 to 8 of column 0.
    for (int i = 0; i < 8; ++i) s.setNumber(1 + i, 0, numbers[i], moneyFormat);
    s.setText(1, 1, "0007", textFormat);
    s.setText(2, 1, QString(), textFormat);
    // Dates and times are plain numbers whose format gives the meaning: 45000 counts days and
    // reads back as 2023-03-15, and 0.5 is half a day, 12:00:00.
    s.setNumber(1, 2, 45000, dateFormat);
    s.setNumber(2, 2, 0.5, timeFormat);
    s.setBlank(3, 2, moneyFormat);
    // Column 255 is the last one a sheet has. This single far cell stretches the sheet to 201 rows
    // and 256 columns, with nothing stored for the gap.
    s.setText(200, 255, QStringLiteral("远处"), XlsWorkbook::kDefaultFormat);
    s.setColumnWidth(1, 12);
    s.select(4, 2);
    book.addSheet("Second").setText(0, 0, "x", XlsWorkbook::kDefaultFormat);

    const QJsonObject read = XlsReader::read(readBack(book, dir));
    const QJsonArray sheets = read.value("sheets").toArray();
    ASSERT_EQ(sheets.size(), 2);
    const QJsonObject sheet = sheets.at(0).toObject();
    EXPECT_EQ(sheet.value("name").toString(), QStringLiteral("订单"));
    EXPECT_EQ(sheets.at(1).toObject().value("name").toString(), "Second");
    EXPECT_EQ(sheet.value("nrows").toInt(), 201);
    EXPECT_EQ(sheet.value("ncols").toInt(), 256);
    // The reader gives first row, end row, first column, end column with the ends exclusive, so
    // mergeCells(0, 0, 0, 2) comes back as 0, 1, 0, 3.
    EXPECT_EQ(sheet.value("merged").toArray(), QJsonArray({QJsonArray{0, 1, 0, 3}}));
    // The file stores widths in 1/256 of a character: 12 characters are 3072.
    EXPECT_EQ(sheet.value("widths").toObject().value("1").toInt(), 12 * 256);
    // Heights are stored in twentieths of a point: 24 * 20 = 480.
    EXPECT_EQ(sheet.value("heights").toObject().value("0").toInt(), 480);
    EXPECT_EQ(sheet.value("selection").toArray(), QJsonArray({4, 2}));

    const QJsonObject t = cell(sheet, 0, 0);
    EXPECT_EQ(t.value("value").toString(), QStringLiteral("销售单查询"));
    EXPECT_EQ(t.value("font").toString(), QStringLiteral("黑体"));
    EXPECT_EQ(t.value("points").toDouble(), 18);
    // The alignment codes of the file format: horizontally 2 is centred and 3 right, vertically 0
    // is top and 1 centred.
    EXPECT_EQ(t.value("halign").toInt(), 2);
    EXPECT_EQ(t.value("valign").toInt(), 1);
    EXPECT_EQ(t.value("border").toArray(), QJsonArray({0, 0, 0, 0}));
    EXPECT_EQ(cell(sheet, 0, 2).value("type").toString(), "blank");

    for (int i = 0; i < 8; ++i) {
        const QJsonObject c = cell(sheet, 1 + i, 0);
        EXPECT_EQ(c.value("type").toString(), "number");
        EXPECT_EQ(c.value("value").toDouble(), numbers[i]) << i;
        EXPECT_EQ(c.value("format").toString(), "0.00");
        EXPECT_EQ(c.value("border").toArray(), QJsonArray({1, 1, 1, 1}));
    }
    const QJsonObject code = cell(sheet, 1, 1);
    EXPECT_EQ(code.value("type").toString(), "text");
    EXPECT_EQ(code.value("value").toString(), "0007");
    EXPECT_EQ(code.value("format").toString(), "@");
    EXPECT_EQ(code.value("halign").toInt(), 3);
    EXPECT_EQ(code.value("valign").toInt(), 0);
    EXPECT_EQ(code.value("wrap").toInt(), 1);
    // The text format never set a font, so this and the next line pin down the default one.
    EXPECT_EQ(code.value("font").toString(), QStringLiteral("宋体"));
    EXPECT_EQ(code.value("points").toDouble(), 12);
    EXPECT_EQ(cell(sheet, 2, 1).value("value").toString(), QString());
    // The cell holds only a number; xlrd calls it a date because of its number format.
    EXPECT_EQ(cell(sheet, 1, 2).value("type").toString(), "date");
    EXPECT_EQ(cell(sheet, 1, 2).value("value").toString(), "2023-03-15 00:00:00");
    EXPECT_EQ(cell(sheet, 1, 2).value("format").toString(), "yyyy.mm.dd");
    EXPECT_EQ(cell(sheet, 2, 2).value("value").toString(), "0000-00-00 12:00:00");  // a time of day
    EXPECT_EQ(cell(sheet, 2, 2).value("format").toString(), "hh:mm:ss");
    EXPECT_EQ(cell(sheet, 3, 2).value("type").toString(), "blank");
    // A blank cell has no value but must keep its border.
    EXPECT_EQ(cell(sheet, 3, 2).value("border").toArray(), QJsonArray({1, 1, 1, 1}));
    EXPECT_EQ(cell(sheet, 200, 255).value("value").toString(), QStringLiteral("远处"));
}

// Enough text to need CONTINUE records, with strings cut at record ends (also wide ones and
// surrogate pairs) and repeated strings shared.
TEST(XlsWorkbookTest, LongSharedStringTableReadsBack)
{
    QTemporaryDir dir;
    XlsWorkbook book;
    XlsSheet& s = book.addSheet("Sheet1");
    QStringList texts;
    // A record holds at most 8224 bytes of data. The first text needs 40000 bytes at two per
    // character, so it spans at least five records; the second, 9000 characters long, exceeds one
    // record even at one byte each.
    texts << QString(20000, QChar(0x5F71)) << QString(9000, 'a') << QString() << QStringLiteral("散客");
    // The fixed seed gives the same texts, and so the same cuts at record ends, on each run.
    QRandomGenerator random(7);
    // Taken apart into code points because U+20BB7 is two UTF-16 units: picking single units could
    // put half a pair into a text.
    const QList<uint> alphabet = QString(QStringLiteral("青禾影楼照相开单收款确认abcXYZ0123 ") + QString::fromUcs4(U"\U00020BB7")).toUcs4();
    for (int i = 0; i < 3000; ++i) {
        QString t;
        // The upper bound is exclusive, so lengths run from 1 to 39.
        const int length = random.bounded(1, 40);
        for (int k = 0; k < length; ++k) {
            const char32_t c = alphabet[random.bounded(int(alphabet.size()))];
            t += QString::fromUcs4(&c, 1);
        }
        texts << t + QString::number(i);
    }
    for (int i = 0; i < texts.size(); ++i) {
        s.setText(i, 0, texts[i], XlsWorkbook::kDefaultFormat);
        // The same text in each row, and once more in column 0 at row 3, so many cells refer to
        // one shared string.
        s.setText(i, 1, QStringLiteral("散客"), XlsWorkbook::kDefaultFormat);
    }
    const QJsonObject sheet = firstSheet(XlsReader::read(readBack(book, dir)));
    ASSERT_EQ(sheet.value("nrows").toInt(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        // ASSERT stops at the first wrong cell: one misplaced cut can shift all later strings, and
        // thousands of failures would follow.
        ASSERT_EQ(cell(sheet, i, 0).value("value").toString(), texts[i]) << i;
        ASSERT_EQ(cell(sheet, i, 1).value("value").toString(), QStringLiteral("散客")) << i;
    }
}

TEST(XlsWorkbookTest, RefusesWhatASheetCannotHold)
{
    XlsWorkbook book;
    XlsSheet& s = book.addSheet("Sheet1");
    const int f = XlsWorkbook::kDefaultFormat;
    struct Case { const char* what; std::function<void()> call; QString message; };
    // Callers count rows and columns from 0, the messages from 1: row 65536 is reported as 65537,
    // and cell (2, 1) as B3. "SHEET1" collides with "Sheet1" because sheet names are compared
    // without regard to case.
    const Case cases[] = {
        {"row past the sheet", [&] { s.setNumber(65536, 0, 1, f); }, QStringLiteral("第65537行超出了Excel工作表的65536行。")},
        {"column past the sheet", [&] { s.setText(0, 256, "x", f); }, QStringLiteral("第257列超出了Excel工作表的256列。")},
        {"text too long", [&] { s.setText(2, 1, QString(32768, 'x'), f); },
         QStringLiteral("单元格B3的文字有32768个字符，Excel单元格最多容纳32767个字符。")},
        {"unknown format", [&] { s.setBlank(0, 0, 99); }, QStringLiteral("单元格格式99不存在。")},
        {"not a number", [&] { s.setNumber(0, 0, std::nan(""), f); }, QStringLiteral("单元格A1的数值无效。")},
        {"duplicate sheet", [&] { book.addSheet("SHEET1"); }, QStringLiteral("工作表名称“SHEET1”重复。")},
        {"bad sheet name", [&] { book.addSheet("a/b"); }, QStringLiteral("工作表名称“a/b”无效。")},
        {"single-cell merge", [&] { s.mergeCells(1, 1, 1, 1); }, QStringLiteral("合并区域B2:B2无效。")},
        {"bad font", [&] { XlsCellFormat x; x.font.name = QString(40, 'F'); book.addFormat(x); },
         QStringLiteral("字体名称“%1”无效。").arg(QString(40, 'F'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            // Reached only when the call did not throw; without it a missing check would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const XlsError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // The arguments are first row, first column, last row, last column. This merges A1:D2; the
    // next call asks for D2:E3, and the shared cell D2 is enough for a refusal.
    s.mergeCells(0, 0, 1, 3);
    EXPECT_THROW(s.mergeCells(1, 3, 2, 4), XlsError);
}

TEST(XlsWorkbookTest, SaveReplacesAFileAndReportsAnUnwritablePlace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("导出.xls"));
    {
        // The block ends the first workbook before the second one saves to the same path.
        XlsWorkbook first;
        first.addSheet("Sheet1").setText(0, 0, "old", XlsWorkbook::kDefaultFormat);
        first.save(path);
    }
    XlsWorkbook second;
    second.addSheet("Sheet1").setText(0, 0, "new", XlsWorkbook::kDefaultFormat);
    second.save(path);
    EXPECT_EQ(cell(firstSheet(XlsReader::read(path)), 0, 0).value("value").toString(), "new");

    // Places where not even root can write.
    QFile blocker(dir.filePath("blocker"));
    // Creates an empty plain file, so "blocker/x.xls" has no folder to go into.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder that already bears the name of the target file cannot be replaced by a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("文件夹.xls")));
    const struct { QString path, reason; } cases[] = {
        {dir.filePath("blocker/x.xls"), QStringLiteral("文件夹“%1”不存在").arg(dir.filePath("blocker"))},
        {dir.filePath("missing/x.xls"), QStringLiteral("文件夹“%1”不存在").arg(dir.filePath("missing"))},
        {dir.filePath(QStringLiteral("文件夹.xls")), QStringLiteral("已有同名的文件夹")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            // The same workbook is used for all the cases, so a failed save must leave it fit for
            // another try.
            second.save(c.path);
            ADD_FAILURE() << "saved";
        } catch (const XlsError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("无法创建文件“%1”：%2").arg(c.path, c.reason));
        }
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("blocker/x.xls")));
}

// A sheet written away early (sealed) gives the very bytes of one held to the end: the row blocks and
// their index are placed right whatever the shared strings and the sheets before them add.
TEST(XlsWorkbookTest, SealedSheetsWriteTheSameFileAsHeldOnes)
{
    // Both workbooks get the same calls in the same order and differ only in seal(), so any
    // difference in the bytes comes from sealing.
    auto fill = [](XlsWorkbook& book, bool seal) {
        XlsCellFormat money;
        money.numberFormat = "0.00";
        money.thinBorder = true;
        const int moneyFormat = book.addFormat(money);
        for (int s = 0; s < 3; ++s) {
            XlsSheet& sheet = book.addSheet(QString("Sheet%1").arg(s + 1));
            sheet.setText(0, 0, QStringLiteral("销售单查询"), XlsWorkbook::kDefaultFormat);
            sheet.setBlank(0, 1, XlsWorkbook::kDefaultFormat);
            sheet.mergeCells(0, 0, 0, 1);
            // The sheets end up with 300, 340 and 380 rows. The format groups rows in blocks of
            // 32, and none of these is a multiple of it: 300 is 9 blocks and 12 rows, so each
            // sheet ends in a partial block.
            for (int r = 1; r < 300 + 40 * s; ++r) {
                // Texts new in each sheet as well as ones the sheets before already hold.
                sheet.setText(r, 0, QStringLiteral("单号%1").arg((r * 7 + s * 1000) % 500), moneyFormat);
                // Each fifth row gets no number, so the rows differ in size and their offsets are
                // not evenly spaced.
                if (r % 5) sheet.setNumber(r, 1, r * 0.25 + s, moneyFormat);
            }
            // Sealed before the next sheet is added, so later sheets still add shared strings
            // after this one's rows are written away.
            if (seal) sheet.seal();
        }
        // Widths and the selection are still taken after the rows are written away.
        for (int s = 0; s < 3; ++s) {
            // Done in a second pass over all the sheets, when in the sealed workbook each is
            // already closed to changes of its cells.
            book.sheet(s).setColumnWidth(0, 10 + s);
            book.sheet(s).select(2, 1);
        }
    };
    XlsWorkbook held, sealed;
    fill(held, false);
    fill(sealed, true);
    EXPECT_EQ(sealed.sheet(2).rowCount(), 380);
    // Compared as a bool, so a failure does not print both files byte by byte.
    EXPECT_TRUE(sealed.toBytes() == held.toBytes());

    QTemporaryDir dir;
    const QJsonArray sheets = XlsReader::read(readBack(sealed, dir)).value("sheets").toArray();
    ASSERT_EQ(sheets.size(), 3);
    const QJsonObject last = sheets.at(2).toObject();
    EXPECT_EQ(last.value("nrows").toInt(), 380);
    // For row 379 of the third sheet: 2653 + 2000 = 4653, and modulo 500 that leaves 153.
    EXPECT_EQ(cell(last, 379, 0).value("value").toString(), QStringLiteral("单号%1").arg((379 * 7 + 2000) % 500));
    // 379 is not a multiple of 5, so the row has a number: 94.75 + 2 = 96.75.
    EXPECT_EQ(cell(last, 379, 1).value("value").toDouble(), 379 * 0.25 + 2);
    EXPECT_EQ(last.value("widths").toObject().value("0").toInt(), 12 * 256);

    XlsSheet& s = sealed.sheet(0);
    const QString refused = QStringLiteral("工作表“Sheet1”已经写完，不能再改动。");
    // Covers an existing cell, a row past the end (400 in a sheet of 300), an empty cell in a
    // written row, and the height and format of a row: each is refused with the same message.
    const std::function<void()> changes[] = {
        [&] { s.setText(1, 0, "x", XlsWorkbook::kDefaultFormat); },
        [&] { s.setNumber(400, 0, 1, XlsWorkbook::kDefaultFormat); },
        [&] { s.setBlank(2, 3, XlsWorkbook::kDefaultFormat); },
        [&] { s.setRowHeight(1, 20); },
        [&] { s.setRowFormat(1, XlsWorkbook::kDefaultFormat); },
    };
    for (const auto& change : changes) {
        try {
            change();
            ADD_FAILURE() << "changed a sealed sheet";
        } catch (const XlsError& e) {
            EXPECT_EQ(e.message(), refused);
        }
    }
    // The refused calls changed nothing, and a sealed workbook can be turned into bytes again
    // after it was saved.
    EXPECT_TRUE(sealed.toBytes() == held.toBytes());
}

// Sealed sheets wait in a spool file in the chosen folder (or the temporary one when there is no such
// folder); it goes with the workbook, and only the saved file stays.
TEST(XlsWorkbookTest, SpoolFileLivesBesideTheTargetOnlyWhileTheWorkbookDoes)
{
    QTemporaryDir dir;
    // The second folder does not exist, so its spool file has to go elsewhere; the target is the
    // same in both rounds.
    for (const QString& folder : {dir.path(), dir.filePath("missing")}) {
        SCOPED_TRACE(folder.toStdString());
        const QString path = dir.filePath(QStringLiteral("导出.xls"));
        {
            // The block destroys the workbook, and with it the spool file, before the folder is
            // listed.
            XlsWorkbook book;
            // Set before the first seal(), which is what needs the spool file.
            book.setSpoolFolder(folder);
            XlsSheet& sheet = book.addSheet("Sheet1");
            for (int r = 0; r < 100; ++r) sheet.setText(r, 0, QStringLiteral("行%1").arg(r), XlsWorkbook::kDefaultFormat);
            sheet.seal();
            book.save(path);
        }
        // Hidden files are listed too, so a leftover with a dot name would be seen.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("导出.xls")});
        EXPECT_EQ(cell(firstSheet(XlsReader::read(path)), 99, 0).value("value").toString(), QStringLiteral("行99"));
        // The next round starts with an empty folder, so the file it finds is its own.
        QFile::remove(path);
    }
}
