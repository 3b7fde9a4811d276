// Receipts drawn as an image (打印方式 图像): the printer bytes decoded back and compared with the same
// receipt drawn directly, the columns of the text mode, long lines wrapped, the cut, the longest image.
#include "orders/receipt_printing.h"
#include "orders/receipt_raster.h"
#include "orders/receipt_test_page.h"
#include "raster_receipt_decoder.h"
#include "receipt_sample_order.h"
#include "services/text_codec.h"
#include "support/temp_program_dir.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QByteArray shippedFormat()
{
    return readAll(QStringLiteral(QINGHE_TEST_SOURCE_DIR "/resources/program/PrintFormat/xpjqh.piv"));
}

// The lines of a receipt printed as text: FS &, GBK lines each ended by CR LF, FS .
QStringList textLines(QByteArray bytes)
{
    // EXPECT only records a failure and goes on, so a receipt with a wrong frame still returns
    // lines, which then fail the caller's comparison too.
    EXPECT_TRUE(bytes.startsWith("\x1C\x26") && bytes.endsWith("\x1C\x2E"));
    bytes = bytes.mid(2, bytes.size() - 4);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    bytes.chop(2);
    return TextCodec::fromGbk(bytes).value_or(QStringLiteral("<not GBK>")).split(QStringLiteral("\r\n"));
}

// The rows drawn directly with the raster's font: each character at the column its GBK bytes give it.
QImage drawnDirectly(const ReceiptRaster& raster, const QStringList& rows)
{
    QImage gray(raster.paperDots(), int(rows.size()) * raster.lineDots(), QImage::Format_Grayscale8);
    // A new QImage holds undefined pixels; without the white fill, random dots would count as ink.
    gray.fill(255);
    QPainter p(&gray);
    p.setFont(raster.font());
    p.setPen(Qt::black);
    for (int r = 0; r < rows.size(); ++r) {
        int column = 0;
        // This steps through UTF-16 units, so the rows given here must not hold characters outside
        // the basic plane, which would be split into two halves.
        for (const QChar c : rows[r]) {
            const ReceiptRaster::Placement at = raster.place(c, column, r);
            p.save();
            // Translating before scaling keeps the position in whole printer dots; the scale then
            // squeezes or stretches only the glyph's width. save() and restore() stop both from
            // adding up over the characters.
            p.translate(at.x, at.baseline);
            p.scale(at.scale, 1.0);
            p.drawText(QPointF(0, 0), QString(c));
            p.restore();
            column += int(TextCodec::toGbk(QString(c)).size());
        }
    }
    p.end();
    QImage mono(gray.size(), QImage::Format_Mono);
    // Index 1 is black, the meaning of ink in the helpers below.
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Gray edges from smooth drawing become pure dots: 127 is printed, 128 stays white. The limit
    // must equal the raster's own, or the comparison for zero differing dots fails.
    for (int y = 0; y < gray.height(); ++y)
        for (int x = 0; x < gray.width(); ++x) mono.setPixel(x, y, qGray(gray.pixel(x, y)) < 128 ? 1 : 0);
    return mono;
}

bool inked(const QImage& image, const QRect& r)
{
    // The rectangle has to lie within the image, as pixelIndex() is only valid there.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixelIndex(x, y) == 1) return true;
    return false;
}

int differing(const QImage& a, const QImage& b)
{
    // Loops over the size of the first image, so the second must be at least as large; the sizes
    // are compared before this is called.
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixelIndex(x, y) != b.pixelIndex(x, y);
    return n;
}

// Every character's cells carry ink when the character is not blank, and there is no ink elsewhere.
void expectTextInItsCells(const ReceiptRaster& raster, const QStringList& rows, QImage image)
{
    // The image is taken by value because checked cells are erased from it; the caller's copy
    // stays unchanged.
    const int cw = raster.columnDots();
    const int lh = raster.lineDots();
    for (int r = 0; r < rows.size(); ++r) {
        int column = 0;
        for (const QChar c : rows[r]) {
            const int cells = int(TextCodec::toGbk(QString(c)).size());
            // With 12 dots per column, a Chinese character at column 4 covers columns 4 and 5,
            // that is dots 48 to 71.
            const QRect cell(column * cw, r * lh, cells * cw, lh);
            // Only the ASCII blank counts as blank; a full-width space in a row would be expected
            // to carry ink.
            EXPECT_EQ(inked(image, cell), c != u' ') << "row " << r << " column " << column << " " << QString(c).toStdString();
            // Erasing each cell after its check leaves only ink that belongs to no character,
            // which the last check of this function then finds.
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x) image.setPixel(x, y, 0);
            column += cells;
        }
        EXPECT_LE(column, raster.columns()) << rows[r].toStdString();
    }
    EXPECT_FALSE(inked(image, image.rect())) << "ink outside the characters' cells";
}

}  // namespace

TEST(ReceiptRaster, AReceiptAsAnImageDecodesToTheSameReceiptDrawnDirectly)
{
    struct Case {
        const char* name;
        int chars;
        int paperDots;
        QByteArray format;  // GBK
        QStringList rows;   // empty: the lines of the same receipt printed as text
    };
    // In the third case the first row has 31 columns, and the comma needs two, so it moves on
    // whole. In the second line 十寸水晶相框| takes 13 columns, so 19 of the 25 blanks before 12.50 fit
    // and 6 go on.
    const Case cases[] = {
        {"the shipped format on 58 mm paper", 32, 384, shippedFormat(), {}},
        {"the shipped format on 80 mm paper", 48, 576, shippedFormat(), {}},
        {"a line longer than the paper goes on in the next row; a Chinese character never split", 32, 384,
         TextCodec::toGbk(QStringLiteral("[Title]\nCount=2\nT0=顾客：[khmc]，单号：[id]，收银：[czybm]\nT1=[spmc]|[je,30]\n")),
         {QStringLiteral("顾客：张三，单号：2024111800001"), QStringLiteral("，收银：007"),
          QStringLiteral("十寸水晶相框|") + QString(19, ' '), QStringLiteral("      12.50")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramDir p(false);
        p.writeFile("PrintFormat/xpjqh.piv", c.format);
        p.writeFile("text", {});
        p.writeFile("image", {});
        IniFile& ini = p.dm().settings();
        ini.writeString("xsd", "lptzs", QString::number(c.chars));

        // No lptms yet: text, as before.
        ini.writeString("xsd", "lpt", p.file("text"));
        QString error;
        ASSERT_TRUE(ReceiptPrinting::PrintXP(p.dm(), sampleReceiptOrder(), &error)) << error.toStdString();
        // The text print supplies the expected rows, so both modes must show the same content.
        // Text lines are not wrapped by the program, so this works only while none exceeds the
        // paper; the long-line case names its rows itself.
        const QStringList rows = c.rows.isEmpty() ? textLines(readAll(p.file("text"))) : c.rows;

        // Prints append to the device, so the image needs a file of its own.
        ini.writeString("xsd", "lpt", p.file("image"));
        ini.writeString("xsd", "lptms", "1");
        ASSERT_TRUE(ReceiptPrinting::PrintXP(p.dm(), sampleReceiptOrder(), &error)) << error.toStdString();
        const DecodedRaster d = decodeRaster(readAll(p.file("image")));
        ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
        EXPECT_EQ(d.before, QByteArray("\x1B\x40"));                          // ESC @
        // The length is given because the last byte is zero; without it the array would end one
        // byte early.
        EXPECT_EQ(d.after, QByteArray("\x1B\x64\x03\x1D\x56\x42\x00", 7));    // ESC d 3, GS V 66 0: fed and cut
        const ReceiptRaster raster(c.paperDots, c.chars);
        // Both papers give the same column: 384 / 32 = 576 / 48 = 12 dots.
        EXPECT_EQ(raster.columnDots(), 12);
        ASSERT_EQ(d.image.width(), c.paperDots);
        ASSERT_EQ(d.image.height(), rows.size() * raster.lineDots());
        int sum = 0;
        for (int i = 0; i < d.bandHeights.size(); ++i) {
            // All bands but the last are full; the last takes what remains, so the heights also
            // have to add up to the whole image.
            EXPECT_EQ(d.bandHeights[i], i + 1 < d.bandHeights.size() ? ReceiptRaster::kBandRows : d.image.height() - sum);
            sum += d.bandHeights[i];
        }

        EXPECT_EQ(differing(d.image, drawnDirectly(raster, rows)), 0);
        // The direct drawing takes its positions from the same raster, so a wrong position would
        // match in both images. This check works from columns and line height alone and would
        // notice it.
        expectTextInItsCells(raster, rows, d.image);
        // With this variable set, the images are kept in the temporary directory for viewing; the
        // number at the end of the name is the case's index in the array.
        if (qEnvironmentVariableIsSet("QINGHE_KEEP_RECEIPT_IMAGE"))
            d.image.save(QDir::temp().filePath(QStringLiteral("receipt-%1-%2.png").arg(c.paperDots).arg(&c - cases)));
    }
}

TEST(ReceiptRaster, RowsAsThePrinterWrapsText)
{
    struct Case {
        const char* name;
        QStringList lines;
        QStringList rows;
    };
    // One character but two UTF-16 units: wrapping must keep the pair together. After 15 letters
    // only one column is left, so it moves to the next row whole.
    const QString emoji = QString::fromUcs4(U"\U0001F4F7");
    const Case cases[] = {
        {"exactly the paper's width stays one row", {"0123456789abcdef"}, {"0123456789abcdef"}},
        {"one more goes on", {"0123456789abcdefG"}, {"0123456789abcdef", "G"}},
        {"Chinese characters two columns each", {QStringLiteral("一二三四五六七八九")}, {QStringLiteral("一二三四五六七八"), QStringLiteral("九")}},
        {"a Chinese character that does not fit whole moves on", {QStringLiteral("0一二三四五六七八")},
         {QStringLiteral("0一二三四五六七"), QStringLiteral("八")}},
        {"an empty line is an empty row; LF starts a row; CR and other control characters take no column",
         {"", "ab\ncd", QStringLiteral("a\r\001b")}, {"", "ab", "cd", "ab"}},
        {"a character outside GBK is drawn too, two columns", {"abcdefghijklmno" + emoji}, {"abcdefghijklmno", emoji}},
    };
    const ReceiptRaster raster(384, 16);
    EXPECT_EQ(raster.columnDots(), 24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(raster.rows(c.lines), c.rows);
        // The height follows the wrapped rows, not the lines given: the case with the LF passes
        // three lines and gets four rows.
        EXPECT_EQ(raster.draw(c.lines).height(), c.rows.size() * raster.lineDots());
    }
}

TEST(ReceiptRaster, AnImageLongerThanThreeMetresIsRefusedWithNothingSent)
{
    TempProgramDir p(false);
    // There are no T0, T1 and so on, so each counted line is printed empty and still takes a full
    // row. At 32 dots a row and 8 dots per mm, 999 rows are 31,968 dots or about 4.0 m.
    p.writeFile("PrintFormat/xpjqh.piv", "[Title]\nCount=999\n");
    p.writeFile("lp0", {});
    IniFile& ini = p.dm().settings();
    ini.writeString("xsd", "lpt", p.file("lp0"));
    ini.writeString("xsd", "lptms", "1");
    QString error;
    EXPECT_FALSE(ReceiptPrinting::PrintXP(p.dm(), sampleReceiptOrder(), &error));
    EXPECT_EQ(error, QStringLiteral("小票共 999 行，画成图像长约 4.0 米，超过 3 米，没有打印。请检查打印格式文件“%1”中的行数（Count）。")
                         .arg(QDir::toNativeSeparators(p.file("PrintFormat/xpjqh.piv"))));
    EXPECT_EQ(readAll(p.file("lp0")), QByteArray());

    // 750 lines are 3 m: printed.
    p.writeFile("PrintFormat/xpjqh.piv", "[Title]\nCount=750\n");
    EXPECT_TRUE(ReceiptPrinting::PrintXP(p.dm(), sampleReceiptOrder(), &error)) << error.toStdString();
    // 750 × 32 = 24,000 dots, exactly the limit, which is still allowed. The refused print left
    // the device empty, so this receipt is the only one to decode.
    EXPECT_EQ(decodeRaster(readAll(p.file("lp0"))).image.height(), 24000);
}

TEST(ReceiptRaster, TheTestPageAsAnImageIsItsTextLinesDrawnThenTheCut)
{
    // A fixed time, because the lines and the printer bytes are built by separate calls and must
    // show the same moment.
    const QDateTime now(QDate(2026, 12, 21), QTime(9, 5, 7));
    for (const int chars : {32, 48}) {
        SCOPED_TRACE(chars);
        ReceiptPrinterSettings s;
        s.port = "/dev/usb/lp0";
        s.charsPerLine = chars;
        s.mode = ReceiptPrinterSettings::Mode::Image;
        const QStringList lines = ReceiptTestPage::lines(QStringLiteral("青禾影楼（旗舰店）"), s, now);
        const DecodedRaster d = decodeRaster(ReceiptTestPage::build(QStringLiteral("青禾影楼（旗舰店）"), s, now));
        ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
        EXPECT_EQ(d.before, ReceiptTestPage::kReset);
        EXPECT_EQ(d.after, ReceiptTestPage::feed(3) + ReceiptTestPage::kCut);
        const ReceiptRaster raster(s.paperDots(), chars);
        EXPECT_EQ(d.image.width(), chars == 32 ? 384 : 576);
        // One row per line: a test page line wider than the paper would wrap, make the image
        // higher and fail here.
        ASSERT_EQ(d.image.height(), lines.size() * raster.lineDots());
        EXPECT_EQ(differing(d.image, drawnDirectly(raster, lines)), 0);
        expectTextInItsCells(raster, lines, d.image);
    }
}
