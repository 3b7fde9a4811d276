#pragma once
// SqlcipherShell: Debian's sqlcipher command-line shell as an independent reader and writer of a database file.

#include <QString>

namespace SqlcipherShell {

// Runs the statements on the file (on a server database, a postgresql:// location, through psql
// with the same output form) and returns what the shell prints (rows as "a|b", one a line,
// no headers). An error of the shell fails the current test and is returned after "error: ".
QString run(const QString& file, const QString& sql, const QString& password = {});

}  // namespace SqlcipherShell
