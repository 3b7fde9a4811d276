#pragma once
// SqlDialect: the pieces of statement text that differ between the two engines, kept in one place.

#include "db/database.h"

#include <QString>

namespace SqlDialect {

// "a IS b" on SQLite, "a IS NOT DISTINCT FROM b" on PostgreSQL: equal, NULL equal to NULL.
QString sameValue(const Database& db, const QString& left, const QString& right);

// A table or column name as a quoted identifier. The server keeps the unquoted names of the
// statements in lower case (BM is bm there), so the quoted form is in lower case too.
QString identifier(const Database& db, const QString& name);

// Month and day of a date column as text "mm-dd" (null for a null date): strftime on SQLite,
// to_char on the server.
QString monthDay(const Database& db, const QString& dateColumn);

// Whether the database holds a table or an index of that name (tables without letter case).
bool tableExists(Database& db, const QString& table);
bool indexExists(Database& db, const QString& index);

// "CREATE TABLE t (first)"; on the server with the rowid key column every table has there. Without
// a first column the table has its key column alone: rowid (on SQLite the rowid itself, named).
QString createTable(const Database& db, const QString& table, const QString& firstColumn);
// A column definition of a text type ("BM varchar(50)", "BZ memo") made case-insensitive as the
// program's own columns: COLLATE NOCASE on SQLite, citext on the server. Other types as on SQLite,
// with the server's names for the old engine's currency and datetime.
QString columnDefinition(const Database& db, const QString& definition);

}  // namespace SqlDialect

namespace SqlDialect {

// The end of a select that locks the rows it reads until the transaction ends: " FOR UPDATE" on
// PostgreSQL; empty on SQLite, whose write transaction already holds the whole file.
QString lockRows(const Database& db);
// After rows were inserted with their own rowid: the statement that moves the table's next rowid
// past them (PostgreSQL's identity sequence); empty on SQLite, which takes max(rowid) + 1 by itself.
QString restartRowIds(const Database& db, const QString& table);
// Starts a transaction that reads one consistent state of every table and writes nothing.
QString beginReadSnapshot(const Database& db);
// Every table of the database's own (not the engine's catalog), by name.
QString allTablesQuery(const Database& db);
// Inside a transaction: keeps other connections from writing to the tables until it ends (readers
// go on). Empty on SQLite, whose BEGIN IMMEDIATE holds the whole file already.
QString lockAgainstWriters(const Database& db, const QStringList& tables);

}  // namespace SqlDialect
