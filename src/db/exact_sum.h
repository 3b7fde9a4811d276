#pragma once
// ExactSum: sum() and total() of the connection add their values as exact decimals.

struct sqlite3;

namespace ExactSum {

// Replaces the built-in sum(x) and total(x) on this connection. Whole inputs add as integers
// (sum stays INTEGER, an overflow is an error as before); a REAL counts as its first 15 significant
// digits and the exact result is returned as the nearest REAL.
void install(sqlite3* db);

}  // namespace ExactSum
