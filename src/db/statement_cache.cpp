/*
 * Keeps prepared statements between uses and sorts statement texts by their first word. take hands
 * a statement out and removes it, and give puts it back, so one in use is not in the cache and is
 * the caller's to return or finalize. Entries stand in the order of their return, which makes the
 * front the least recently used.
 */
#include "db/statement_cache.h"

#include <sqlcipher/sqlite3.h>

namespace {

// The statement's first word, upper case; leading blanks and comments skipped.
QByteArray firstWord(const QByteArray& text)
{
    // An opening bracket counts as a blank, so "(select 1)" gives SELECT. Text that then starts
    // with no letter gives an empty word, which kindOf treats as Once.
    qsizetype i = 0;
    const qsizetype n = text.size();
    for (;;) {
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '(')) ++i;
        if (i + 1 < n && text[i] == '-' && text[i + 1] == '-') {
            while (i < n && text[i] != '\n') ++i;
        } else if (i + 1 < n && text[i] == '/' && text[i + 1] == '*') {
            const qsizetype end = text.indexOf("*/", i + 2);
            // An unclosed comment runs to the end of the text.
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    qsizetype j = i;
    while (j < n && ((text[j] >= 'A' && text[j] <= 'Z') || (text[j] >= 'a' && text[j] <= 'z'))) ++j;
    return text.mid(i, j - i).toUpper();
}

}  // namespace

StatementCache::Kind StatementCache::kindOf(const QByteArray& text)
{
    static const char* const kKept[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "REPLACE", "WITH", "VALUES",
                                        "BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE"};
    static const char* const kSchema[] = {"CREATE", "DROP", "ALTER", "ATTACH", "DETACH", "VACUUM", "REINDEX", "ANALYZE"};
    const QByteArray word = firstWord(text);
    for (const char* k : kKept)
        if (word == k) return Kind::Kept;
    for (const char* k : kSchema)
        if (word == k) return Kind::ChangesSchema;
    return Kind::Once;
}

bool StatementCache::readsOrWrites(const QByteArray& text)
{
    static const char* const kData[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "REPLACE", "WITH", "VALUES"};
    const QByteArray word = firstWord(text);
    for (const char* k : kData)
        if (word == k) return true;
    return false;
}

sqlite3_stmt* StatementCache::take(const QByteArray& text)
{
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->text.size() == text.size() && it->text == text) {
            sqlite3_stmt* st = it->stmt;
            // A reverse iterator's base() is one element further on, so it.base() alone would
            // point past the entry to erase.
            entries_.erase(std::next(it).base());
            return st;
        }
    }
    return nullptr;
}

void StatementCache::give(const QByteArray& text, sqlite3_stmt* stmt)
{
    // Without the reset an idle statement could keep its read transaction open.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (entries_.size() >= capacity_) {
        sqlite3_finalize(entries_.front().stmt);
        entries_.erase(entries_.begin());
    }
    entries_.push_back({text, stmt});
}

void StatementCache::clear()
{
    for (const Entry& e : entries_) sqlite3_finalize(e.stmt);
    entries_.clear();
}
