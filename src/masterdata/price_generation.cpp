#include "masterdata/price_generation.h"

#include "db/database.h"
#include "db/number_input.h"

#include <QList>
#include <cstdint>

namespace PriceGeneration {

std::optional<QString> targetColumn(const QString& levelText)
{
    static const char* const kLevels[] = {"售价一", "售价二", "售价三", "售价四", "售价五"};
    for (int i = 0; i < 5; ++i)
        if (levelText == QString::fromUtf8(kLevels[i])) return QStringLiteral("SJ%1").arg(i + 1);
    return std::nullopt;
}

namespace {

__extension__ typedef __int128 Wide;

// A factor as typed: digits with an optional sign and point, kept exactly (mantissa × 10^-fraction).
struct Factor {
    Wide mantissa = 0;
    int fraction = 0;
};

constexpr int kMaxFactorDigits = 18;

std::optional<Factor> parseFactor(const QString& text, bool* tooLong)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'+') || t.startsWith(u'-')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    const qsizetype point = t.indexOf(u'.');
    QString whole = point < 0 ? t : t.left(point);
    QString fraction = point < 0 ? QString() : t.mid(point + 1);
    if (whole.isEmpty() && fraction.isEmpty()) return std::nullopt;
    for (const QString* part : {&whole, &fraction})
        for (QChar c : *part)
            if (c < u'0' || c > u'9') return std::nullopt;
    while (fraction.endsWith(u'0')) fraction.chop(1);
    QString digits = whole + fraction;
    while (digits.startsWith(u'0')) digits.remove(0, 1);
    if (digits.size() > kMaxFactorDigits) {
        *tooLong = true;
        return std::nullopt;
    }
    Factor f;
    for (QChar c : digits) f.mantissa = f.mantissa * 10 + (c.unicode() - u'0');
    if (negative) f.mantissa = -f.mantissa;
    f.fraction = int(fraction.size());
    return f;
}

Wide power10(int n)
{
    Wide p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

}  // namespace

QString generate(Database& db, const QString& column, const QString& factorText)
{
    static const QStringList kColumns = {"SJ1", "SJ2", "SJ3", "SJ4", "SJ5"};
    if (!kColumns.contains(column)) return QStringLiteral("无效的售价列：%1").arg(column);
    // Not a number at all: the message every number field gives. Then the factor exactly as typed.
    QString error;
    if (!NumberInput::parse(factorText, QStringLiteral("折扣"), &error)) return error;
    bool tooLong = false;
    const auto factor = parseFactor(NumberInput::normalized(factorText), &tooLong);
    if (tooLong) return QStringLiteral("折扣“%1”的位数太多，最多%2位数字").arg(factorText).arg(kMaxFactorDigits);
    if (!factor) return NumberInput::message(QStringLiteral("折扣"), factorText);

    // The price in units of 1/1000 (the column's scale): DJ × factor exactly, rounded once, half away from zero.
    constexpr int kColumnScale = 3;
    const Wide divisor = power10(Decimal::kScale - kColumnScale + factor->fraction);
    const Wide limit = power10(18);  // DECIMAL(18,3): eighteen digits with the fraction
    struct Row { qint64 rowid; Value price; };
    QList<Row> rows;
    {
        Query q = db.query("SELECT rowid, DJ FROM bm_cc");
        while (q.next()) {
            Value price;
            if (!q.isNull(1)) {
                const Wide product = Wide(q.decimal(1).units()) * factor->mantissa;
                Wide units = product / divisor;
                const Wide rest = product % divisor;
                if (2 * (rest < 0 ? -rest : rest) >= divisor) units += product < 0 ? -1 : 1;
                // A price past what the column holds would be cut or wrap around: refuse before writing anything.
                if (units >= limit || units <= -limit)
                    return QStringLiteral("折扣“%1”太大，生成的售价超出了可以保存的范围").arg(factorText);
                price = Decimal::fromUnits(std::int64_t(units) * 10);
            }
            rows.push_back({q.integer(0), price});
        }
    }
    Transaction tx(db);
    const QString update = QStringLiteral("UPDATE bm_cc SET %1 = ? WHERE rowid = ?").arg(column);
    for (const Row& r : rows) db.exec(update, {r.price, r.rowid});
    tx.commit();
    return {};
}

}  // namespace PriceGeneration
