/*
 * Proposes a new customer's code by counting one up from an existing one. greatestStoredCode
 * supplies the starting text from the database, and after turns it into the next code without
 * touching the database. Plain digits are carried character by character, other decimal numbers go
 * through double.
 */
#include "orders/customer_code_proposal.h"

#include "db/database.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// Digits only: counted up exactly, whatever the length.
QString incrementDigits(const QString& digits)
{
    QString s = digits;
    int i = int(s.size()) - 1;
    for (; i >= 0; --i) {
        if (s[i] == QLatin1Char('9')) { s[i] = QLatin1Char('0'); continue; }
        s[i] = QChar(s[i].unicode() + 1);
        break;
    }
    if (i < 0) s.prepend(QLatin1Char('1'));
    while (s.size() > 1 && s[0] == QLatin1Char('0')) s.remove(0, 1);
    return s;
}

// Any other decimal number (sign, fraction, exponent): plain form with at most 15 significant digits.
QString incrementNumber(double v)
{
    QString s = QString::number(v + 1, 'g', 15);
    if (s.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
        // Rewrites exponent notation with as many decimals as 15 significant digits need: for
        // 0.00001 the logarithm floors to -5, giving 19 decimals before the zeros are trimmed. A
        // sum of 0 never gets here, since 'g' prints it without an exponent.
        s = QString::number(v + 1, 'f', std::max(0, 14 - int(std::floor(std::log10(std::fabs(v + 1))))));
        if (s.contains(QLatin1Char('.'))) {
            while (s.endsWith(QLatin1Char('0'))) s.chop(1);
            if (s.endsWith(QLatin1Char('.'))) s.chop(1);
        }
    }
    return s;
}

}  // namespace

namespace CustomerCodeProposal {

QString after(const QString& previous)
{
    const int width = int(previous.size());
    const QString t = previous.trimmed();
    static const QRegularExpression digitsOnly(QStringLiteral("^\\+?([0-9]+)$"));
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    QString next;
    // Tried before the general pattern, which also matches plain digits but would round long codes
    // to 15 digits.
    if (const auto m = digitsOnly.match(t); m.hasMatch()) {
        next = incrementDigits(m.captured(1));
    } else if (number.match(t).hasMatch()) {
        const double v = t.toDouble();
        if (!std::isfinite(v)) return {};
        next = incrementNumber(v);
    } else {
        return {};
    }
    // The width was taken before trimming, so surrounding spaces count: " 41" has width 3 and
    // gives "042".
    return (QString(width, QLatin1Char('0')) + next).right(width);
}

QString greatestStoredCode(Database& db)
{
    return db.scalar("SELECT max(BM) FROM bm_kh WHERE BM <> '999'").toText();
}

}  // namespace CustomerCodeProposal
