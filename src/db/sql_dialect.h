#pragma once
// SqlDialect: the pieces of statement text that differ between the two engines, kept in one place.

#include "db/database.h"

#include <QString>

namespace SqlDialect {

// "a IS b" on SQLite, "a IS NOT DISTINCT FROM b" on PostgreSQL: equal, NULL equal to NULL.
QString sameValue(const Database& db, const QString& left, const QString& right);

}  // namespace SqlDialect

namespace SqlDialect {

// The end of a select that locks the rows it reads until the transaction ends: " FOR UPDATE" on
// PostgreSQL; empty on SQLite, whose write transaction already holds the whole file.
QString lockRows(const Database& db);

}  // namespace SqlDialect
