#include "orders/document_number.h"

#include "db/database.h"

namespace DocumentNumber {

QString following(const QString& last, const QString& day)
{
    const QString floor = day + QLatin1String(kFloorSuffix);
    if (last < floor) return day + QLatin1String(kFirstSuffix);  // ordinal text order
    const QString tail = last.mid(8, 5);
    bool digits = !tail.isEmpty();
    for (QChar c : tail) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!digits)
        throw DocumentNumberError(DocumentNumberError::BadSequence,
                                  QStringLiteral("单号“%1”的序号“%2”不是有效的整数，无法生成新单号").arg(last, tail));
    const int n = tail.toInt();
    if (n >= kMaxSequence)
        throw DocumentNumberError(DocumentNumberError::Exhausted,
                                  QStringLiteral("今天的单号已用完（每天最多%1张），无法再新增单据！").arg(kMaxSequence));
    const QString padded = QLatin1String(kPad) + QString::number(n + 1);
    return day + padded.right(5);
}

}  // namespace DocumentNumber

QString NextDocumentNumber(Database& db, const QString& table, const QDate& today)
{
    const QString t = table.toLower();
    if (t != QLatin1String("xsd_zb") && t != QLatin1String("zcd_zb"))
        throw DbError(QStringLiteral("无法为表“%1”生成单号").arg(table));
    const QString day = today.toString(QStringLiteral("yyyyMMdd"));
    // Today's numbers are a range of the unique index on ID: the greatest is its last entry there,
    // found without reading the table or the day's other numbers. The index compares without
    // letter case; for the digits of generated numbers that is the ordinal order, and a number
    // with letters in its tail is refused in either order. An empty table has no row of today,
    // which is the fallback as well.
    QString above = day;
    above[above.size() - 1] = QChar(above.back().unicode() + 1);  // "...31" -> "...3:"
    const Value tid = db.scalar(QStringLiteral("SELECT ID AS tid FROM %1 WHERE ID >= ? AND ID < ? ORDER BY ID DESC LIMIT 1").arg(t),
                                {day, above});
    const QString last = tid.isNull() ? QString::fromLatin1(DocumentNumber::kFallback) : tid.toText();
    return DocumentNumber::following(last, day);
}
