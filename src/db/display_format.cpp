#include "db/display_format.h"

#include <QRegularExpression>

namespace DisplayFormat {

namespace {

// One section of a pattern; zero tells whether the figure shown is zero.
QString section(Decimal d, const QString& pattern, bool* zero)
{
    static const QRegularExpression digitChars("[0#.,]");
    const int firstDigit = int(pattern.indexOf(digitChars));
    if (firstDigit < 0) {
        *zero = d.isZero();
        return pattern;
    }
    int lastDigit = firstDigit;
    for (int i = firstDigit; i < pattern.size(); ++i)
        if (QStringLiteral("0#.,").contains(pattern[i])) lastDigit = i;
    const QString prefix = pattern.left(firstDigit);
    const QString suffix = pattern.mid(lastDigit + 1);
    const QString body = pattern.mid(firstDigit, lastDigit - firstDigit + 1);
    const int point = int(body.indexOf('.'));
    const QString intPart = point < 0 ? body : body.left(point);
    const QString fracPart = point < 0 ? QString() : body.mid(point + 1);
    const int minInt = int(intPart.count('0'));
    const bool grouping = intPart.contains(',');
    const int minFrac = int(fracPart.count('0'));
    // A decimal has four fraction digits: places asked beyond them are zeros.
    const int maxFrac = std::min<int>(Decimal::kScale, int(fracPart.count('0') + fracPart.count('#')));

    const Decimal r = d.rounded(maxFrac);
    *zero = r.isZero();
    QString digits = r.toString(maxFrac);
    const bool negative = digits.startsWith('-');
    if (negative) digits.remove(0, 1);
    QString whole = digits.section('.', 0, 0);
    QString frac = maxFrac > 0 ? digits.section('.', 1, 1) : QString();
    while (frac.size() > minFrac && frac.endsWith('0')) frac.chop(1);
    while (frac.size() < minFrac) frac.append('0');
    if (whole == QLatin1String("0") && minInt == 0) whole.clear();
    while (whole.size() < minInt) whole.prepend('0');
    if (grouping)
        for (int i = int(whole.size()) - 3; i > 0; i -= 3) whole.insert(i, ',');
    QString out = whole;
    if (!frac.isEmpty()) out += '.' + frac;
    if (out.isEmpty()) out = QStringLiteral("0");
    return prefix + (negative ? QStringLiteral("-") : QString()) + out + suffix;
}

}  // namespace

QString number(Decimal d, const QString& fullPattern)
{
    // "positive;negative;zero": the negative section shows the figure without its sign.
    const QString positive = fullPattern.section(';', 0, 0);
    if (positive.isEmpty()) return d.toShortString();
    const QString negative = fullPattern.section(';', 1, 1), zeroPattern = fullPattern.section(';', 2, 2);
    bool zero = false;
    if (d < Decimal() && !negative.isEmpty()) {
        const QString text = section(-d, negative, &zero);
        if (!zero) return text;
        d = Decimal();  // rounded to nothing: shown as zero
    }
    const QString text = section(d, positive, &zero);
    if (zero && !zeroPattern.isEmpty()) return section(Decimal(), zeroPattern, &zero);
    return text;
}

QString text(const Value& v, FieldType type, const QString& pattern)
{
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
