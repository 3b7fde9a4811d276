/*
 * Composes the receipt printer's test page as bytes ready to send. build gets the text from
 * lines(), then either hands it to ReceiptRaster to be drawn as an image or encodes it in GBK
 * between the switches for Chinese mode. Widths are counted in GBK bytes, since a half-width
 * character takes one byte and a Chinese one two, just as they take columns on the paper.
 */
#include "orders/receipt_test_page.h"

#include "orders/receipt_document.h"
#include "orders/receipt_raster.h"
#include "platform/receipt_port.h"
#include "services/text_codec.h"

namespace ReceiptTestPage {

namespace {

int columns(const QString& text) { return int(TextCodec::toGbk(text).size()); }

// The text cut to the width, never in the middle of a character.
QString fit(const QString& text, int width)
{
    QString out;
    for (const QChar c : text) {
        if (columns(out + c) > width) break;
        out += c;
    }
    return out;
}

// `unit` repeated until the width is full.
QString filled(const QString& unit, int width)
{
    QString out;
    while (columns(out) < width) {
        const QString next = fit(out + unit, width);
        // A two-column character may leave one column over: with width 5 and a Chinese unit, two
        // characters fill 4 columns, fit returns the same text again and the loop ends here. An
        // empty unit ends the same way.
        if (next == out) break;
        out = next;
    }
    return out;
}

}  // namespace

QByteArray feed(int lines) { return QByteArrayLiteral("\x1B\x64") + char(lines); }

QStringList lines(const QString& studioName, const ReceiptPrinterSettings& s, const QDateTime& now)
{
    const int w = s.charsPerLine;
    QString ruler;
    QString units;
    for (int i = 1; i <= w; ++i) {
        // Column 10 shows 1, column 20 shows 2 and column 100 shows 0, since the tens are taken
        // modulo 10; the other multiples of 5 show +.
        ruler += i % 10 == 0 ? QChar(u'0' + (i / 10) % 10) : i % 5 == 0 ? QChar(u'+') : QChar(u'.');
        units += QChar(u'0' + i % 10);
    }
    const QString port = s.port.isEmpty() ? ReceiptPort::defaultPort() : s.port;
    return {
        fit(studioName.isEmpty() ? QStringLiteral("（公司信息中没有公司名称）") : studioName, w),
        fit(QStringLiteral("小票打印机测试页"), w),
        fit(QStringLiteral("端口：") + port, w),
        fit(QStringLiteral("每行字数：%1").arg(w), w),
        filled(QStringLiteral("青禾影楼收费管理系统中文打印"), w),
        filled(QStringLiteral("0123456789"), w),
        ruler,
        units,
        fit(QStringLiteral("时间：") + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), w),
    };
}

QByteArray build(const QString& studioName, const ReceiptPrinterSettings& settings, const QDateTime& now)
{
    const QStringList text = lines(studioName, settings, now);
    if (settings.mode == ReceiptPrinterSettings::Mode::Image) {
        QByteArray out;
        QString unused;  // nine lines are never too long
        ReceiptRaster(settings.paperDots(), settings.charsPerLine).print(text, &out, &unused);
        return out;
    }
    QByteArray out = kReset + ReceiptDocument::kChineseOn;
    for (const QString& l : text) out += TextCodec::toGbk(l) + "\r\n";
    return out + ReceiptDocument::kChineseOff + feed(3) + kCut;
}

}  // namespace ReceiptTestPage
