/*
 * Draws receipt lines as a black-and-white image and wraps it in printer commands, for printers
 * that cannot print the characters themselves. rows breaks the lines to the paper's columns,
 * drawRows paints each character into a fixed grid with the help of place, and commands cuts the
 * image into bands. print runs these steps in order and adds the reset, feed and cut. The grid
 * sizes set in the constructor are shared by all the drawing steps.
 */
#include "orders/receipt_raster.h"

#include "orders/receipt_test_page.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cstring>

ReceiptRaster::ReceiptRaster(int paperDots, int columns)
    : paperDots_(paperDots),
      columns_(std::max(1, columns)),
      columnDots_(std::max(1, paperDots / columns_)),
      lineDots_(columnDots_ * 8 / 3)
{
    // A monospaced CJK font first: its half-width characters are exactly one column.
    font_.setFamilies({QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("WenQuanYi Micro Hei Mono"),
                       QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    font_.setPixelSize(2 * columnDots_);
    // The image ends up with one bit per dot, so grey edges would only be rounded away by the
    // threshold in drawRows.
    font_.setStyleStrategy(QFont::NoAntialias);
}

int ReceiptRaster::width(char32_t c)
{
    // Control characters take no space and are dropped by rows; a tab counts as one blank column.
    if (c < 0x20 || c == 0x7F) return c == '\t' ? 1 : 0;
    return c < 0x80 ? 1 : 2;
}

QStringList ReceiptRaster::rows(const QStringList& lines) const
{
    QStringList out;
    for (const QString& line : lines) {
        QString row;
        int used = 0;
        for (const char32_t c : line.toUcs4()) {
            const int w = width(c);
            // A character that does not fit moves to the next row whole. With 32 columns and 31
            // used, a Chinese character would need 33, so the last column stays blank.
            if (c == '\n' || used + w > columns_) {
                out << row;
                row.clear();
                used = 0;
                if (c == '\n') continue;
            }
            if (w == 0) continue;
            row += QString::fromUcs4(&c, 1);
            used += w;
        }
        // Added even when empty, so that a blank template line still takes up a row on paper.
        out << row;
    }
    return out;
}

ReceiptRaster::Placement ReceiptRaster::place(const QString& character, int column, int row) const
{
    const QFontMetricsF metrics(font_);
    const int cells = width(character.toUcs4().value(0)) * columnDots_;
    const qreal advance = metrics.horizontalAdvance(character);
    // A glyph wider than its cells is squeezed: an advance of 15 in a 12-dot cell gives 0.8. A
    // narrower one keeps its shape and is centred by the x computed below.
    const qreal scale = advance > cells ? cells / advance : 1.0;
    // For a 24-pixel font in a 32-dot line the margin is 4 and the rounded ascent 21, so row 0 has
    // its baseline at 25 and row 1 at 57.
    const int em = font_.pixelSize();
    // The ideographic em box (0.88 above the baseline, 0.12 below) centred in the line.
    const int baseline = row * lineDots_ + (lineDots_ - em) / 2 + (em * 88 + 50) / 100;
    return {column * columnDots_ + (cells - advance * scale) / 2, baseline, scale};
}

QImage ReceiptRaster::drawRows(const QStringList& rows) const
{
    QImage gray(paperDots_, int(rows.size()) * lineDots_, QImage::Format_Grayscale8);
    gray.fill(255);
    {
        // The inner block ends the painter before the pixels are read below.
        QPainter p(&gray);
        p.setFont(font_);
        p.setPen(Qt::black);
        for (int r = 0; r < rows.size(); ++r) {
            int column = 0;
            for (const char32_t c : rows[r].toUcs4()) {
                const QString ch = QString::fromUcs4(&c, 1);
                // Blanks and tabs draw nothing but still advance the column.
                if (c > ' ') {
                    const Placement at = place(ch, column, r);
                    if (at.scale == 1.0) {
                        p.drawText(QPointF(at.x, at.baseline), ch);
                    } else {
                        p.save();
                        // Moving the origin to the glyph first means the scaling narrows its shape
                        // without shifting its position.
                        p.translate(at.x, at.baseline);
                        p.scale(at.scale, 1.0);
                        p.drawText(QPointF(0, 0), ch);
                        p.restore();
                    }
                }
                column += width(c);
            }
        }
    }
    QImage mono(gray.width(), gray.height(), QImage::Format_Mono);
    // Index 1 is black, so a set bit is a printed dot, which is how the raster command reads it.
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* in = gray.constScanLine(y);
        uchar* out = mono.scanLine(y);
        std::memset(out, 0, size_t(mono.bytesPerLine()));
        // The leftmost dot is the highest bit: x = 10 goes to byte 1 with mask 0x20.
        for (int x = 0; x < gray.width(); ++x)
            if (in[x] < 128) out[x >> 3] |= uchar(0x80 >> (x & 7));
    }
    return mono;
}

QImage ReceiptRaster::draw(const QStringList& lines) const { return drawRows(rows(lines)); }

QByteArray ReceiptRaster::commands(const QImage& image)
{
    // Rounded up to whole bytes, so 384 dots take 48. Scan lines may be padded beyond that, so
    // just this many bytes of each are sent.
    const int widthBytes = (image.width() + 7) / 8;
    QByteArray out;
    out.reserve(image.height() * widthBytes + (image.height() / kBandRows + 1) * 8);
    for (int top = 0; top < image.height(); top += kBandRows) {
        // The last band may be shorter, and its header must carry the real height, because the
        // printer takes exactly width times height bytes as image data.
        const int band = std::min(kBandRows, image.height() - top);
        // GS v 0 m xL xH yL yH: m = 0 (normal size), the width in bytes and the height in dots.
        out += QByteArrayLiteral("\x1D\x76\x30\x00");
        out += char(widthBytes & 0xFF);
        out += char(widthBytes >> 8);
        out += char(band & 0xFF);
        out += char(band >> 8);
        for (int y = top; y < top + band; ++y) out.append(reinterpret_cast<const char*>(image.constScanLine(y)), widthBytes);
    }
    return out;
}

// *bytes is replaced on success and left untouched on failure.
bool ReceiptRaster::print(const QStringList& lines, QByteArray* bytes, QString* error) const
{
    const QStringList r = rows(lines);
    // Checked before drawing, so an overlong receipt never has its image allocated. At 8 dots per
    // millimetre a metre is 8000 dots: 500 rows of 32 dots are 16000 dots, or 2.0 metres.
    const qint64 dots = qint64(r.size()) * lineDots_;
    if (dots > kMaxDots) {
        *error = QStringLiteral("小票共 %1 行，画成图像长约 %2 米，超过 %3 米，没有打印。")
                     .arg(r.size())
                     .arg(double(dots) / 8000.0, 0, 'f', 1)
                     .arg(kMaxDots / 8000);
        return false;
    }
    *bytes = ReceiptTestPage::kReset + commands(drawRows(r)) + ReceiptTestPage::feed(3) + ReceiptTestPage::kCut;
    return true;
}
