#pragma once
// ReceiptDocument: the bytes a receipt printer gets for an order, from the receipt format file.

#include "orders/receipt_order.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class IniFile;

namespace ReceiptDocument {

// ESC/POS FS & and FS . : Chinese character mode on and off.
inline const QByteArray kChineseOn = QByteArrayLiteral("\x1C\x26");
inline const QByteArray kChineseOff = QByteArrayLiteral("\x1C\x2E");
// Most lines a section may ask for with its Count.
constexpr int kMaxLines = 999;
// Largest format file and largest receipt (printer bytes) that are printed.
constexpr qsizetype kMaxFormatBytes = 1 << 20;
constexpr qsizetype kMaxReceiptBytes = 1 << 20;

struct Built {
    QByteArray bytes;
    QStringList lines;  // the expanded lines the bytes hold, for a receipt drawn as an image
    QString error;  // the whole receipt is refused when set
    bool ok() const { return error.isEmpty(); }
};

// Chinese mode on, the `Title` lines, the `Data` lines once per order line, the `Footer` lines,
// Chinese mode off; each line expanded, encoded as GBK and ended with CR LF. Header and footer see
// the first order line. A missing file gives just the two commands; a missing line key an empty line.
// The file is read once; a file or a receipt beyond its limit is refused with a message.
Built build(const IniFile& format, const ReceiptOrder& order,
            const QString& open = QStringLiteral("["), const QString& close = QStringLiteral("]"));

}  // namespace ReceiptDocument
