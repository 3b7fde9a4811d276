#pragma once
// ReceiptTestPage: the bytes of the receipt printer's test page — the studio's name, a line of Chinese
// and one of digits, the width ruler, then the paper is cut.

#include "orders/receipt_printer_settings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace ReceiptTestPage {

// ESC @ (reset), ESC d n (feed n lines), GS V 66 0 (feed to the cutter and cut).
inline const QByteArray kReset = QByteArrayLiteral("\x1B\x40");
inline const QByteArray kCut = QByteArrayLiteral("\x1D\x56\x42\x00");
QByteArray feed(int lines);

// The text lines, each at most charsPerLine columns in GBK (a Chinese character takes two).
QStringList lines(const QString& studioName, const ReceiptPrinterSettings& settings, const QDateTime& now);
// Reset, Chinese mode on, the lines (GBK, CR LF), Chinese mode off, three lines fed, cut; in the mode
// 图像 reset, the lines drawn as an image (ReceiptRaster), three lines fed, cut.
QByteArray build(const QString& studioName, const ReceiptPrinterSettings& settings, const QDateTime& now);

}  // namespace ReceiptTestPage
