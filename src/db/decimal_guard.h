#pragma once
// DecimalGuard: triggers of a database file that keep its decimal columns numbers at their scale,
// whatever tool writes them.

#include <QString>
#include <QStringList>

class Database;

namespace DecimalGuard {

// On a file, for every studio table it holds: an insert and an update trigger that refuse a value of
// a decimal column that is no number ("数值列 bm_cc.SJ3 只能存放数字") or past what the column keeps
// (Decimal::columnLimit, "…的值超出范围"), and round one with more fraction digits than the column's
// scale (its declared type in the file) half away from zero, as the program reads and writes it.
// Only built-in functions, so the sqlcipher shell writes through them too. Triggers whose text is
// current are left alone (nothing is written); others are replaced. Nothing on a server, whose
// NUMERIC columns do the same.
void install(Database& db);

// The CREATE TRIGGER statements install() wants for one table of the file (none without decimal columns).
QStringList triggers(Database& db, const QString& table);

}  // namespace DecimalGuard
