#pragma once
// StoredDecimal: decimal cells in natural units — a whole value as INTEGER, any other as REAL.

#include "db/decimal.h"

#include <optional>
#include <sqlcipher/sqlite3.h>

namespace StoredDecimal {

// Whole units as stored; nullopt beyond what a Decimal holds.
std::optional<Decimal> fromInteger(qint64 whole);
// A stored REAL: its first 15 significant digits (what SQLite keeps), rounded to four fraction
// digits half away from zero; nullopt for NaN, infinities and values beyond what a Decimal holds.
std::optional<Decimal> fromReal(double v);
// The nearest double to an exact decimal.
double toReal(Decimal d);

// One cell of a result row: INTEGER and REAL as above, TEXT parsed, NULL as zero.
// Throws DbError for a number beyond what a Decimal holds.
Decimal read(sqlite3_stmt* stmt, int column);
// The same for a function argument (aggregates).
std::optional<Decimal> read(sqlite3_value* value);
// Binds the natural value: INTEGER when whole, REAL otherwise.
void bind(sqlite3_stmt* stmt, int index, Decimal d);

}  // namespace StoredDecimal
