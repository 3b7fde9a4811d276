#pragma once
// SqlDialect: the pieces of statement text that differ between the two engines, kept in one place.

#include "db/database.h"

#include <QString>

namespace SqlDialect {

// "a IS b" on SQLite, "a IS NOT DISTINCT FROM b" on PostgreSQL: equal, NULL equal to NULL.
QString sameValue(const Database& db, const QString& left, const QString& right);

}  // namespace SqlDialect

namespace SqlDialect {

// After rows were inserted with their own rowid: the statement that moves the table's next rowid
// past them (PostgreSQL's identity sequence); empty on SQLite, which takes max(rowid) + 1 by itself.
QString restartRowIds(const Database& db, const QString& table);
// Starts a transaction that reads one consistent state of every table and writes nothing.
QString beginReadSnapshot(const Database& db);

}  // namespace SqlDialect
