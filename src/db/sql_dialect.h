#pragma once
// SqlDialect: the pieces of statement text that differ between the two engines, kept in one place.

#include "db/database.h"

#include <QString>

namespace SqlDialect {

// "a IS b" on SQLite, "a IS NOT DISTINCT FROM b" on PostgreSQL: equal, NULL equal to NULL.
QString sameValue(const Database& db, const QString& left, const QString& right);

}  // namespace SqlDialect
