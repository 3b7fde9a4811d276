#pragma once
// StatementCache: prepared SQLite statements kept for their next use, keyed by their text; the least
// recently used one goes when the cache is full.

#include <QByteArray>
#include <cstddef>
#include <vector>

struct sqlite3_stmt;

class StatementCache {
public:
    explicit StatementCache(std::size_t capacity = 64) : capacity_(capacity) {}
    ~StatementCache() { clear(); }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // What a statement's text means for the cache, by its first word.
    enum class Kind {
        Kept,          // reads, writes and transaction control: kept after use
        Once,          // anything else (PRAGMA …): finalized after use
        ChangesSchema  // CREATE, DROP, ALTER, ATTACH …: finalized, and every kept statement with it
    };
    static Kind kindOf(const QByteArray& text);
    // A read or a write (SELECT, INSERT, UPDATE, DELETE, WITH, VALUES …), not transaction control.
    static bool readsOrWrites(const QByteArray& text);

    // A kept statement of this text, now the caller's, or nullptr.
    sqlite3_stmt* take(const QByteArray& text);
    // A statement back after use: reset, its values unbound, kept under its text.
    void give(const QByteArray& text, sqlite3_stmt* stmt);
    // Every kept statement finalized.
    void clear();

private:
    struct Entry {
        QByteArray text;
        sqlite3_stmt* stmt;
    };
    std::vector<Entry> entries_;  // most recently given last
    std::size_t capacity_;
};
