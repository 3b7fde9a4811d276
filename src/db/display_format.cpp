/*
 * Turns values into display text by a pattern. number() takes the split pattern from a per-thread
 * cache, picks the section for the sign and lets section() round the figure and lay it out.
 * Rounding comes before the choice is final, because a figure that rounds to zero is shown as
 * zero, not as a negative. text() sends decimals, and integers that have a pattern, through
 * number(), and formats dates with Qt's own patterns.
 */
#include "db/display_format.h"

#include <QHash>
#include <QRegularExpression>

namespace DisplayFormat {

namespace {

// One section of a pattern, read once.
struct Section {
    bool figures = false;  // without any, the section is shown as it is written
    QString text;          // the section itself
    QString prefix, suffix;
    int minInt = 0, minFrac = 0, maxFrac = 0;
    bool grouping = false;
};

Section parse(const QString& pattern)
{
    Section s;
    s.text = pattern;
    static const QRegularExpression digitChars("[0#.,]");
    const int firstDigit = int(pattern.indexOf(digitChars));
    if (firstDigit < 0) return s;
    s.figures = true;
    // The figure part runs from the first to the last of these characters; what lies outside
    // becomes prefix and suffix. "¥#,##0.00元" gives "¥", "元" and the body "#,##0.00", with one
    // compulsory whole digit, grouping and two compulsory places.
    int lastDigit = firstDigit;
    for (int i = firstDigit; i < pattern.size(); ++i)
        if (QStringLiteral("0#.,").contains(pattern[i])) lastDigit = i;
    s.prefix = pattern.left(firstDigit);
    s.suffix = pattern.mid(lastDigit + 1);
    const QString body = pattern.mid(firstDigit, lastDigit - firstDigit + 1);
    const int point = int(body.indexOf('.'));
    const QString intPart = point < 0 ? body : body.left(point);
    const QString fracPart = point < 0 ? QString() : body.mid(point + 1);
    s.minInt = int(intPart.count('0'));
    s.grouping = intPart.contains(',');
    s.minFrac = int(fracPart.count('0'));
    // A decimal has four fraction digits: places asked beyond them are zeros.
    s.maxFrac = std::min<int>(Decimal::kScale, int(fracPart.count('0') + fracPart.count('#')));
    return s;
}

// "positive;negative;zero".
struct Pattern {
    Section positive, negative, zero;
};

const Pattern& parsed(const QString& full)
{
    // One cache per thread needs no lock. The returned reference holds only until the next call,
    // which may clear or rehash the table.
    thread_local QHash<QString, Pattern> known;
    if (const auto it = known.constFind(full); it != known.cend()) return *it;
    if (known.size() >= 256) known.clear();
    // A section left out comes back as an empty text, which number() takes as not given.
    return *known.insert(full, Pattern{parse(full.section(';', 0, 0)), parse(full.section(';', 1, 1)),
                                       parse(full.section(';', 2, 2))});
}

// A figure by one section; zero tells whether the figure shown is zero.
QString section(Decimal d, const Section& s, bool* zero)
{
    if (!s.figures) {
        *zero = d.isZero();
        return s.text;
    }
    // The zero test uses the rounded figure, so 0.004 under "0.00" counts as zero.
    const Decimal r = d.rounded(s.maxFrac);
    *zero = r.isZero();
    QString digits = r.toString(s.maxFrac);
    // The sign is taken off so that padding and grouping see digits only; it returns after the
    // prefix, as in "¥-5.00".
    const bool negative = digits.startsWith('-');
    if (negative) digits.remove(0, 1);
    const qsizetype point = digits.indexOf('.');
    QString whole = point < 0 ? digits : digits.left(point);
    QString frac = s.maxFrac > 0 && point >= 0 ? digits.mid(point + 1) : QString();
    while (frac.size() > s.minFrac && frac.endsWith('0')) frac.chop(1);
    while (frac.size() < s.minFrac) frac.append('0');
    // "#.##" shows 0.5 as ".5"; for zero both parts end up empty, and the line that appends the
    // whole part puts a single "0" there.
    if (whole == QLatin1String("0") && s.minInt == 0) whole.clear();
    while (whole.size() < s.minInt) whole.prepend('0');
    // Works from the right, so an inserted comma does not shift the positions still to come:
    // 1234567 becomes 1234,567 and then 1,234,567.
    if (s.grouping)
        for (int i = int(whole.size()) - 3; i > 0; i -= 3) whole.insert(i, ',');
    QString out = s.prefix;
    if (negative) out += '-';
    out += whole.isEmpty() && frac.isEmpty() ? QStringLiteral("0") : whole;
    if (!frac.isEmpty()) out += '.' + frac;
    return out + s.suffix;
}

}  // namespace

QString number(Decimal d, const QString& fullPattern)
{
    // "positive;negative;zero": the negative section shows the figure without its sign.
    const Pattern& p = parsed(fullPattern);
    if (p.positive.text.isEmpty()) return d.toShortString();
    bool zero = false;
    if (d < Decimal() && !p.negative.text.isEmpty()) {
        // With "0.00;(0.00)", -5 shows as "(5.00)", while -0.004 rounds to zero and goes on to the
        // positive or zero section.
        const QString text = section(-d, p.negative, &zero);
        if (!zero) return text;
        d = Decimal();  // rounded to nothing: shown as zero
    }
    const QString text = section(d, p.positive, &zero);
    // Applies to figures rounded to zero as well: "0.00;;-" shows "-" for both 0 and 0.004.
    if (zero && !p.zero.text.isEmpty()) return section(Decimal(), p.zero, &zero);
    return text;
}

QString text(const Value& v, FieldType type, const QString& pattern)
{
    // Null stays blank, which keeps it apart from a stored zero.
    if (v.isNull()) return {};
    switch (type) {
    case FieldType::Decimal:
        return number(v.toDecimal(), pattern);
    case FieldType::Integer:
        return pattern.isEmpty() ? QString::number(v.toInteger()) : number(Decimal::fromUnits(v.toInteger() * Decimal::kUnit), pattern);
    case FieldType::Date:
        return v.toDate().toString(pattern.isEmpty() ? QString::fromLatin1(kDateStorageFormat) : pattern);
    case FieldType::DateTime:
        return v.toDateTime().toString(pattern.isEmpty() ? QString::fromLatin1(kDateTimeStorageFormat) : pattern);
    case FieldType::Text:
        break;
    }
    return v.toText();
}

}  // namespace DisplayFormat
