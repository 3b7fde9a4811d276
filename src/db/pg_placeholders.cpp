/*
 * Scans the SQL once from left to right and copies it, numbering each '?' in plain text as $1, $2
 * and so on, while quoted stretches and comments are copied whole. `i` is the first character not
 * yet copied, and each branch appends to `out` and moves `i` past what it took. The same pass
 * notes whether another statement follows a ';', so a semicolon inside quotes or comments does not
 * count.
 */
#include "db/pg_placeholders.h"

namespace PgPlaceholders {

namespace {

bool isTagChar(QChar c) { return c.isLetterOrNumber() || c == '_'; }

}  // namespace

QString rewrite(const QString& sql, int* count, bool* several)
{
    bool ended = false;  // past a ';' outside quotes and comments
    bool second = false;
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    const int size = int(sql.size());
    int i = 0;
    // Copies up to and including the end mark `close`, starting at `from`.
    auto copyUntil = [&](int from, const QString& close) {
        // When the end mark is missing, the whole rest of the statement is copied unchanged.
        const int end = int(sql.indexOf(close, from));
        const int stop = end < 0 ? size : end + int(close.size());
        out += QStringView(sql).mid(i, stop - i);
        i = stop;
    };
    while (i < size) {
        const QChar c = sql[i];
        const bool comment = (c == '-' && i + 1 < size && sql[i + 1] == '-') || (c == '/' && i + 1 < size && sql[i + 1] == '*');
        // In "a; b" the b sets `second`; in "a; ; -- x" nothing does, as semicolons, blanks and
        // comments are passed over.
        if (c == ';') ended = true;
        else if (ended && !comment && !c.isSpace()) second = true;
        if (c == '?') {
            out += '$' + QString::number(++n);
            ++i;
        } else if (c == '\'' || c == '"') {
            // '' and "" inside are doubled marks: the text goes on after them.
            const bool escapes = c == '\'' && i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e')
                                 && (i < 2 || !isTagChar(sql[i - 2]));
            int j = i + 1;
            while (j < size) {
                // In an E'…' text a backslash hides the next character: in E'it\'s ?' the quote
                // after the backslash ends nothing, and the '?' stays text.
                if (escapes && sql[j] == '\\') { j += 2; continue; }
                if (sql[j] == c) {
                    if (j + 1 < size && sql[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            // An unclosed quote leaves j at the end, and a skip of two can carry it one further,
            // so the end is capped.
            const int stop = std::min(size, j + 1);
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
        } else if (c == '-' && i + 1 < size && sql[i + 1] == '-') {
            copyUntil(i, QStringLiteral("\n"));
        } else if (c == '/' && i + 1 < size && sql[i + 1] == '*') {
            copyUntil(i + 2, QStringLiteral("*/"));
        } else if (c == '$' && (i == 0 || !isTagChar(sql[i - 1]))) {
            // $tag$ … $tag$ (a $1 written by hand is no tag: digits do not start one).
            int j = i + 1;
            while (j < size && isTagChar(sql[j]) && !(j == i + 1 && sql[j].isDigit())) ++j;
            if (j < size && sql[j] == '$') {
                const QString tag = sql.mid(i, j - i + 1);
                const int from = j + 1;
                out += tag;
                // copyUntil copies from `i`, so without this step the opening tag would be written
                // twice.
                i = from;
                copyUntil(from, tag);
            } else {
                out += c;
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    if (count) *count = n;
    if (several) *several = second;
    return out;
}

}  // namespace PgPlaceholders
