#pragma once
// ReceiptExpansion: fills the placeholders of one receipt template line with an order's values.

#include "orders/receipt_order.h"

#include <QString>

namespace ReceiptExpansion {

enum class Align { Left, Right };

// Widest width a placeholder may ask for.
constexpr int kMaxWidth = 2047;

// Width 0: the value unchanged. Left: value then blanks, cut to its first `width` characters;
// right: blanks then value, cut to its last `width` characters. Characters, not bytes, are counted.
QString PadText(const QString& value, int width, Align align);

struct Expanded {
    QString text;
    QString error;  // set when a width is not a usable integer; text is then incomplete
    bool ok() const { return error.isEmpty(); }
};

// Expands "[name]" and "[name,width]" in `line`. `currentLine` indexes order.lines; out of range
// means no line (texts empty, numbers 0). The line is read once from left to right: a placeholder
// runs from the last `open` before a `close` to that `close`; inserted values are never scanned
// again; an `open` without a `close` after it and a `close` without an `open` before it stay as
// literal text. Names match exactly; an unknown name prints itself without the width part.
Expanded ConverString(const QString& line, const ReceiptOrder& order, int currentLine,
                      const QString& open = QStringLiteral("["), const QString& close = QStringLiteral("]"));

}  // namespace ReceiptExpansion
