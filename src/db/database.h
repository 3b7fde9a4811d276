#pragma once
// Database: the one connection to the SQLCipher database file, with statements, queries and transactions.

#include "db/value.h"

#include <QList>
#include <QString>
#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

// An error of the database layer; message() is the text shown to the user.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, int code = 0)
        : std::runtime_error(message.toStdString()), message_(message), code_(code) {}
    const QString& message() const { return message_; }
    int code() const { return code_; }
    bool isConstraint() const;  // unique key violated and the like

private:
    QString message_;
    int code_;
};

// How a result column is typed, from its declared type ("VARCHAR(50)", "DECIMAL(18,2)", "DATE" ...).
struct ColumnType {
    FieldType type = FieldType::Text;
    int width = 0;  // characters of a text column; 0 = unlimited
    int scale = 4;  // fraction digits of a decimal column
    bool declared = false;
    static ColumnType fromDeclared(const QString& decl);
};

class Query;

class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing file (or creates it when create is set). An empty password means an
    // unencrypted file. Throws DbError with a Chinese text on failure; the connection stays closed.
    void open(const QString& path, const QString& password, bool create = false);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    QString path() const { return path_; }

    // One transaction at a time.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }

    // Runs a statement without result rows; returns the number of rows changed.
    qint64 exec(const QString& sql, const QList<Value>& params = {});
    // Runs a statement with result rows.
    Query query(const QString& sql, const QList<Value>& params = {});
    // First column of the first row, or null.
    Value scalar(const QString& sql, const QList<Value>& params = {});
    qint64 lastInsertRowId() const;
    // Runs several statements separated by ';' (trusted, fixed text only).
    void execScript(const QString& sql);

    sqlite3* handle() const { return db_; }
    [[noreturn]] void raise(const QString& context = {}) const;

private:
    sqlite3* db_ = nullptr;
    QString path_;
    bool inTransaction_ = false;
};

// A forward-only cursor over the rows of one statement.
class Query {
public:
    Query(Query&&) noexcept;
    Query& operator=(Query&&) noexcept;
    ~Query();

    bool next();
    int columnCount() const;
    QString columnName(int i) const;
    ColumnType columnType(int i) const;

    Value value(int i) const;  // typed by the column's declared type
    bool isNull(int i) const;
    QString text(int i) const;
    qint64 integer(int i) const;
    Decimal decimal(int i) const;  // natural units: INTEGER whole, REAL to four places (StoredDecimal)
    QDate date(int i) const;
    // The statement, for readers that convert cells themselves.
    sqlite3_stmt* handle() const { return stmt_; }

private:
    friend class Database;
    Query(const Database* db, sqlite3_stmt* stmt);
    const Database* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    bool done_ = false;
};

// Rolls back on destruction unless committed: no path leaves a transaction open.
class Transaction {
public:
    explicit Transaction(Database& db) : db_(db) { db_.begin(); }
    ~Transaction() { if (!done_) { try { db_.rollback(); } catch (...) {} } }
    void commit() { db_.commit(); done_ = true; }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Database& db_;
    bool done_ = false;
};
