/*
 * Spells a money amount in Chinese capital numerals by cutting it into yuan, jiao and fen, and the
 * yuan into groups of four digits. capitals() rounds and splits the amount, wholeText() walks the
 * groups from the highest down, and groupText() spells one group. The filler 零 is decided at three
 * levels: within a group, between groups, and between yuan and fen.
 */
#include "report/chinese_amount.h"

#include <QStringList>

namespace ChineseAmount {
namespace {

const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
const QString kPlaces = QStringLiteral(" 拾佰仟");
const QStringList kGroups = {QString(), QStringLiteral("万"), QStringLiteral("亿"), QStringLiteral("万亿")};

// A four-digit group without leading or trailing zeros; inner zeros become one 零.
QString groupText(int g)
{
    QString s;
    bool zero = false;
    for (int place = 3; place >= 0; --place) {
        int div = 1;
        for (int i = 0; i < place; ++i) div *= 10;
        const int d = g / div % 10;
        if (d == 0) {
            // A zero is only remembered, and written when a later digit follows. Leading zeros are
            // dropped because the text is still empty, and trailing ones are never written: 1001
            // gives 壹仟零壹, 1010 gives 壹仟零壹拾, 1000 gives 壹仟.
            zero = !s.isEmpty();
            continue;
        }
        if (zero) s += kDigits[0];
        zero = false;
        s += kDigits[d];
        if (place > 0) s += kPlaces[place];
    }
    return s;
}

QString wholeText(qint64 yuan)
{
    QList<int> groups;  // lowest first
    while (yuan > 0) {
        groups << int(yuan % 10000);
        yuan /= 10000;
    }
    QString s;
    bool pendingZero = false;
    for (qsizetype i = groups.size() - 1; i >= 0; --i) {
        const int g = groups.at(i);
        if (g == 0) {
            // An empty group writes no unit, just a pending 零. 100000005 splits into 1, 0, 5 and
            // gives 壹亿零伍; 10500 splits into 1 and 500, and the missing thousands digit gives
            // 壹万零伍佰.
            pendingZero = !s.isEmpty();
            continue;
        }
        // A gap of zeros before this group (a zero group, or fewer than four digits after a higher one).
        if (!s.isEmpty() && (pendingZero || g < 1000)) s += kDigits[0];
        pendingZero = false;
        s += groupText(g) + kGroups.value(int(i));
    }
    return s;
}

}  // namespace

QString capitals(Decimal amount)
{
    // Units are ten-thousandths, so dividing by 100 leaves fen: 123.45 is 1234500 units and 12345
    // fen.
    const qint64 fen = amount.rounded(2).units() / 100;
    if (fen == 0) return QStringLiteral("零元整");
    const bool negative = fen < 0;
    // Adding one before negating avoids overflow at the smallest qint64, whose positive
    // counterpart does not fit the type.
    const quint64 abs = negative ? quint64(-(fen + 1)) + 1 : quint64(fen);
    const qint64 yuan = qint64(abs / 100);
    const int jiao = int(abs / 10 % 10);
    const int cents = int(abs % 10);

    QString s = negative ? QStringLiteral("负") : QString();
    if (yuan > 0) s += wholeText(yuan) + QStringLiteral("元");
    if (jiao > 0) {
        s += kDigits[jiao] + QStringLiteral("角");
    } else if (cents > 0 && yuan > 0) {
        // 零 marks the skipped jiao only between yuan and fen: 5.03 gives 伍元零叁分, while 0.03 gives
        // just 叁分.
        s += kDigits[0];
    }
    if (cents > 0) s += kDigits[cents] + QStringLiteral("分");
    else s += QStringLiteral("整");
    return s;
}

}  // namespace ChineseAmount
