/*
 * Chooses SQL text by the engine of the given Database; operands are joined in as written, so
 * callers must pass finished SQL expressions or placeholders.
 */
#include "db/sql_dialect.h"

namespace SqlDialect {

QString sameValue(const Database& db, const QString& left, const QString& right)
{
    if (db.engine() == Database::Engine::Postgres) return left + QStringLiteral(" IS NOT DISTINCT FROM ") + right;
    return left + QStringLiteral(" IS ") + right;
}

}  // namespace SqlDialect

namespace SqlDialect {

QString lockRows(const Database& db)
{
    if (db.engine() == Database::Engine::Postgres) return QStringLiteral(" FOR UPDATE");
    return {};
}

}  // namespace SqlDialect
