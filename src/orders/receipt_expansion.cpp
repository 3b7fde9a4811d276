/*
 * Fills the placeholders of a template line by scanning for delimiters and copying the text
 * between them. ConverString finds a placeholder, has parseWidth check the optional width, gets
 * the value and its alignment from lookup, and lets PadText bring it to size. Output goes to a
 * separate string, which is why inserted values are not scanned again. A bad width ends the scan
 * with an error.
 */
#include "orders/receipt_expansion.h"

#include <QRegularExpression>

namespace ReceiptExpansion {

namespace {

struct Placeholder {
    QString value;
    Align align = Align::Left;
    bool known = true;
};

QString amount(Decimal d) { return d.toString(2); }

Placeholder lookup(const QString& name, const ReceiptOrder& order, int currentLine)
{
    // One shared empty line stands in when currentLine is out of range, so the product names below
    // need no check of their own.
    static const ReceiptLine noLine;
    const ReceiptLine& line =
        currentLine >= 0 && currentLine < order.lines.size() ? order.lines[currentLine] : noLine;
    const QDateTime now = order.now.isValid() ? order.now : QDateTime::currentDateTime();

    if (name == u"id") return {order.ID};
    if (name == u"now") return {now.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))};
    if (name == u"czybm") return {order.operatorCode};
    if (name == u"khbm") return {order.KHBM};
    if (name == u"khmc") return {order.KHMC};
    if (name == u"spbm") return {line.BM};
    if (name == u"spmc") return {line.MC};
    if (name == u"sl") return {line.SL.toShortString(), Align::Right};
    if (name == u"dj") return {amount(line.DJ), Align::Right};
    if (name == u"je") return {amount(line.JE), Align::Right};
    if (name == u"bz") return {line.BZ};
    if (name == u"zje") return {amount(order.ZJE), Align::Right};
    if (name == u"ss") return {amount(order.SS), Align::Right};
    if (name == u"wf") return {amount(order.WF), Align::Right};
    if (name == u"qx") return {order.QX};
    // The false flag tells ConverString to print the name as it is, without padding.
    return {name, Align::Left, false};
}

// The width after the comma: decimal digits, blanks before them allowed.
bool parseWidth(const QString& text, int* width, QString* error, const QString& placeholder)
{
    // The pattern lets a sign through so that -5 gets the range message below and not the "not an
    // integer" one. A number too large for int passes the pattern but fails toInt, and ends in the
    // first message.
    static const QRegularExpression digits(QStringLiteral("^ *[+-]?[0-9]+$"));
    bool ok = digits.match(text).hasMatch();
    const int w = ok ? text.trimmed().toInt(&ok) : 0;
    if (!ok) {
        *error = QStringLiteral("占位符“%1”的宽度“%2”不是整数。").arg(placeholder, text);
        return false;
    }
    if (w < 0 || w > kMaxWidth) {
        *error = QStringLiteral("占位符“%1”的宽度 %2 超出范围（0 到 %3）。").arg(placeholder).arg(w).arg(kMaxWidth);
        return false;
    }
    *width = w;
    return true;
}

}  // namespace

QString PadText(const QString& value, int width, Align align)
{
    // Width 0 is also what ConverString passes when the placeholder has no comma.
    if (width <= 0) return value;
    // Count code points so that no character is cut in half.
    QList<uint> chars = value.toUcs4();
    // Adding a full width of blanks first makes padding and cutting the same step. For width 4,
    // left-aligned "AB" grows to six characters and is cut to "AB" plus two blanks, while
    // right-aligned "12.50" loses its front and becomes "2.50".
    const QList<uint> blanks(width, uint(' '));
    if (align == Align::Left) {
        chars += blanks;
        chars.resize(width);
    } else {
        chars = blanks + chars;
        chars = chars.mid(chars.size() - width);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), chars.size());
}

Expanded ConverString(const QString& line, const ReceiptOrder& order, int currentLine,
                      const QString& open, const QString& close)
{
    Expanded out;
    // An empty close would match at pos without consuming anything, and the loop would never
    // advance.
    if (open.isEmpty() || close.isEmpty()) {
        out.text = line;
        return out;
    }
    qsizetype pos = 0;
    while (pos < line.size()) {
        const qsizetype end = line.indexOf(close, pos);
        if (end < 0) break;
        // The open has to end before the close starts, so the backward search begins at end minus
        // its length. The comparison with pos also keeps a negative position out of lastIndexOf,
        // which would count it from the end of the line.
        const qsizetype searchFrom = end - open.size();
        const qsizetype start = searchFrom >= pos ? line.lastIndexOf(open, searchFrom) : -1;
        const qsizetype next = end + close.size();
        if (start < pos) {  // a close without an open: literal text
            out.text += line.mid(pos, next - pos);
            pos = next;
            continue;
        }
        // In "a[b[sl,6]" the close is at 8 and the last open before it at 3, so "a[b" is copied as
        // text and "sl,6" is the token.
        out.text += line.mid(pos, start - pos);
        const QString token = line.mid(start + open.size(), end - start - open.size()).trimmed();
        // Blanks at the ends of the token are trimmed, but one before the comma stays in the name,
        // so "[sl ,6]" is an unknown name.
        const qsizetype comma = token.indexOf(',');
        const QString name = comma < 0 ? token : token.left(comma);
        int width = 0;
        // The width is checked before the name is looked up, so an unknown name with a bad width
        // fails the line too.
        if (comma >= 0 && !parseWidth(token.mid(comma + 1), &width, &out.error, line.mid(start, next - start)))
            return out;
        const Placeholder p = lookup(name, order, currentLine);
        out.text += p.known ? PadText(p.value, width, p.align) : p.value;
        pos = next;
    }
    out.text += line.mid(pos);
    return out;
}

}  // namespace ReceiptExpansion
