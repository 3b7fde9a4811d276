#include "db/sql_dialect.h"

namespace SqlDialect {

QString sameValue(const Database& db, const QString& left, const QString& right)
{
    if (db.engine() == Database::Engine::Postgres) return left + QStringLiteral(" IS NOT DISTINCT FROM ") + right;
    return left + QStringLiteral(" IS ") + right;
}

}  // namespace SqlDialect

namespace SqlDialect {

QString restartRowIds(const Database& db, const QString& table)
{
    if (db.engine() != Database::Engine::Postgres) return {};
    return QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'rowid'), coalesce(max(rowid), 0) + 1, false) FROM %1")
        .arg(table);
}

QString beginReadSnapshot(const Database& db)
{
    if (db.engine() == Database::Engine::Postgres) return QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    return QStringLiteral("BEGIN");
}

}  // namespace SqlDialect
