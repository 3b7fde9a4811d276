#include "db/decimal_guard.h"

#include "db/database.h"
#include "db/decimal.h"
#include "db/schema.h"

#include <QHash>

namespace {

struct DecimalColumn {
    QString name;
    int scale = 4;
};

// The decimal columns of a table as the file declares them (the types the program reads them by).
QList<DecimalColumn> decimalColumns(Database& db, const QString& table)
{
    QList<DecimalColumn> out;
    Query q = db.query(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    while (q.next()) {
        const ColumnType t = ColumnType::fromDeclared(q.text(2));
        if (t.declared && t.type == FieldType::Decimal) out.push_back({q.text(1), t.scale});
    }
    return out;
}

QString power10(int scale) { return QStringLiteral("1") + QString(scale, QLatin1Char('0')); }

// A value as the program reads it (15 significant digits) rounded half away from zero: the factor
// lifts a half written in decimal above its binary neighbour and moves no other value past a half.
QString rounded(const QString& value, int scale)
{
    return QStringLiteral("round(%1 * (1 + 5e-16), %2)").arg(value).arg(scale);
}

// True for a value that is no number, has more fraction digits than the scale, or is too large.
// Cheap for the values the program writes: no text is formatted (round to whole units only).
QString needsGuard(const DecimalColumn& c)
{
    const QString v = QStringLiteral("NEW.") + c.name;
    const QString f = power10(c.scale);
    return QStringLiteral("%1 <> %1 + 0 OR abs(%1 * %2 - round(%1 * %2)) > abs(%1) * %2 * 4e-16 OR abs(%1) > %3")
        .arg(v, f, Decimal::columnLimit(c.scale).toString(c.scale));
}

QString trigger(const QString& table, const QList<DecimalColumn>& columns, bool onInsert)
{
    QStringList when, notNumber, tooLarge, set, names;
    for (const DecimalColumn& c : columns) {
        const QString v = QStringLiteral("NEW.") + c.name;
        const QString where = table + '.' + c.name;
        when << '(' + needsGuard(c) + ')';
        notNumber << QStringLiteral("WHEN %1 <> %1 + 0 THEN RAISE(ABORT, '数值列 %2 只能存放数字')").arg(v, where);
        tooLarge << QStringLiteral("WHEN abs(%1) > %2 OR abs(%3) > %2 THEN RAISE(ABORT, '数值列 %4 的值超出范围')")
                        .arg(v, Decimal::columnLimit(c.scale).toString(c.scale), rounded(v, c.scale), where);
        set << QStringLiteral("%1 = %2").arg(c.name, rounded(c.name, c.scale));
        names << c.name;
    }
    const QString event = onInsert ? QStringLiteral("INSERT") : QStringLiteral("UPDATE OF ") + names.join(QStringLiteral(", "));
    return QStringLiteral("CREATE TRIGGER %1_decimals_%2 AFTER %3 ON %1\n"
                          "WHEN %4\n"
                          "BEGIN\n"
                          "  SELECT CASE %5 END;\n"
                          "  SELECT CASE %6 END;\n"
                          "  UPDATE %1 SET %7 WHERE rowid = NEW.rowid;\n"
                          "END")
        .arg(table, onInsert ? QStringLiteral("insert") : QStringLiteral("update"), event, when.join(QStringLiteral(" OR ")),
             notNumber.join(' '), tooLarge.join(' '), set.join(QStringLiteral(", ")));
}

}  // namespace

namespace DecimalGuard {

QStringList triggers(Database& db, const QString& table)
{
    const QList<DecimalColumn> columns = decimalColumns(db, table);
    if (columns.isEmpty()) return {};
    return {trigger(table, columns, true), trigger(table, columns, false)};
}

void install(Database& db)
{
    if (db.engine() != Database::Engine::Sqlite) return;
    QHash<QString, QString> present;  // name → text of the guard triggers the file holds
    {
        Query q = db.query(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND name LIKE '%\\_decimals\\_%' ESCAPE '\\'"));
        while (q.next()) present.insert(q.text(0).toLower(), q.text(1));
    }
    QHash<QString, QString> wanted;
    for (const QString& table : Schema::tableNames()) {
        if (db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"), {table}).toInteger() == 0)
            continue;
        for (const QString& sql : triggers(db, table)) wanted.insert(sql.section(' ', 2, 2).toLower(), sql);
    }
    for (auto it = present.cbegin(); it != present.cend(); ++it)
        if (wanted.value(it.key()) != it.value()) db.exec(QStringLiteral("DROP TRIGGER %1").arg(it.key()));
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        if (present.value(it.key()) != it.value()) db.exec(it.value());
}

}  // namespace DecimalGuard
