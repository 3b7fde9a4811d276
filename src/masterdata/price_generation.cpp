#include "masterdata/price_generation.h"

#include "core/number_input.h"
#include "db/database.h"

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

QString generate(Database& db, const QString& column, const QString& factorText)
{
    static const QStringList kColumns = {"SJ1", "SJ2", "SJ3", "SJ4", "SJ5"};
    if (!kColumns.contains(column)) return QStringLiteral("无效的售价列：%1").arg(column);
    QString error;
    const auto factor = NumberInput::parse(factorText, QStringLiteral("折扣"), &error);
    if (!factor) return error;

    struct Row { qint64 rowid; Value price; };
    QList<Row> rows;
    {
        Query q = db.query("SELECT rowid, DJ FROM bm_cc");
        while (q.next()) {
            Value price;
            if (!q.isNull(1)) {
                // A product past what a decimal holds would wrap around: refuse before writing anything.
                const __int128 units = __int128(q.decimal(1).units()) * factor->units() / Decimal::kUnit;
                if (units > INT64_MAX || units < -INT64_MAX)
                    return QStringLiteral("折扣“%1”太大，生成的售价超出了可以保存的范围").arg(factorText);
                price = (q.decimal(1) * *factor).rounded(3);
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
