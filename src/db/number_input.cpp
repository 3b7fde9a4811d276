/*
 * Turns typed text into numbers: parse() and wholeNumber() first pass it through normalized() and
 * trim it, and parse() takes its error text from message().
 */
#include "db/number_input.h"

#include <QRegularExpression>

namespace NumberInput {

QString normalized(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // One character replaces one, so length and positions stay the same.
        if (u >= 0xFF10 && u <= 0xFF19) c = QChar(u'0' + (u - 0xFF10));  // ０ … ９
        else if (u == 0xFF0E || u == 0x3002) c = u'.';                      // ．。
        else if (u == 0xFF0C) c = u',';                                     // ，
        else if (u == 0xFF0B) c = u'+';                                     // ＋
        else if (u == 0xFF0D || u == 0x2212) c = u'-';                      // － −
        else if (u == 0xFF0F) c = u'/';                                     // ／
        else if (u == 0xFF1A) c = u':';                                     // ：
        else if (u == 0x3000) c = u' ';                                     // ideographic blank
    }
    return out;
}

// Expects text already refused as a decimal: anything shaped like a number is reported as too
// large, so "12" would be too.
QString message(const QString& label, const QString& text)
{
    const QString typed = normalized(text).trimmed();
    if (typed.isEmpty()) return QStringLiteral("请先输入“%1”").arg(label);
    // Matches "12.", ".5" and "-3", but not "." or "1,5".
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    if (number.match(typed).hasMatch()) return QStringLiteral("“%1”的数值太大：“%2”").arg(label, text.trimmed());
    return QStringLiteral("“%1”只能输入数字，“%2”不是有效的数值").arg(label, text.trimmed());
}

std::optional<Decimal> parse(const QString& text, const QString& label, QString* error, bool emptyAllowed)
{
    const QString typed = normalized(text).trimmed();
    // Callers allowing empty text must look at the error to tell it from a refusal, as both give
    // nullopt.
    if (typed.isEmpty() && emptyAllowed) return std::nullopt;
    if (auto d = Decimal::parse(typed)) return d;
    if (error) *error = message(label, text);
    return std::nullopt;
}

std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    const int n = normalized(text).trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return n;
}

}  // namespace NumberInput
