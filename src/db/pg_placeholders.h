#pragma once
// PgPlaceholders: the statement's '?' marks as the server's numbered $1, $2 … parameters.

#include <QString>

namespace PgPlaceholders {

// Replaces each '?' outside quoted text, quoted identifiers, dollar quotes and comments by $n;
// `count` receives the number of marks replaced; `several` whether another statement follows the
// first one's ';' (blanks, semicolons and comments after it do not count).
QString rewrite(const QString& sql, int* count = nullptr, bool* several = nullptr);

}  // namespace PgPlaceholders
