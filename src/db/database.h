#pragma once
// Database: the one connection to the SQLCipher database file or the PostgreSQL server, with statements,
// queries and transactions.

#include "db/value.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;
class PgConnection;
class PgResult;
class StatementCache;

// An error of the database layer; message() is the text shown to the user.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, int code = 0, const QString& detail = {}, const QString& sqlState = {})
        : std::runtime_error(message.toStdString()), message_(message), code_(code), detail_(detail), sqlState_(sqlState) {}
    const QString& message() const { return message_; }
    int code() const { return code_; }  // SQLite's result code; 0 for the server
    // The server's five-character error class ("23505"); empty for SQLite.
    const QString& sqlState() const { return sqlState_; }
    // The engine's own text ("UNIQUE constraint failed: bm_cc.BM"), never shown by itself.
    const QString& detail() const { return detail_; }
    bool isConstraint() const;  // unique key violated and the like
    // Why a write failed, in the user's words: 磁盘已满, 数据库只读, 数据库被其他程序锁定 for the
    // common causes, otherwise message().
    QString reason() const;
    // A failure message with the reason on a second line: "保存失败！\n数据库只读".
    QString withReason(const QString& headline) const { return headline + '\n' + reason(); }

    // The statement found the database file replaced by another counter (a restore or a new password)
    // and the connection was opened again on the new file; nothing was read from or written to the old one.
    static QString fileReplacedText() { return QStringLiteral("数据库已被其他收款台恢复或更改密码，已重新打开"); }
    // A statement text that holds a second statement after the first (never run in part).
    static QString severalStatementsText() { return QStringLiteral("一行只能有一条语句"); }
    // The text of a code that is already there (every code column's unique rule).
    static QString duplicateCodeText() { return QStringLiteral("编码存在重复无法保存，请删除重复后重试"); }
    // A Chinese text for a violated constraint, from the engine's text.
    static QString constraintText(const QString& engineText);
    // The same for a unique key violated on the server, named by its column ("bm", "id" …).
    static QString duplicateText(const QString& column);

private:
    QString message_;
    int code_;
    QString detail_;
    QString sqlState_;
};

// How a result column is typed, from its declared type ("VARCHAR(50)", "DECIMAL(18,2)", "DATE" ...).
struct ColumnType {
    FieldType type = FieldType::Text;
    int width = 0;  // characters of a text column; 0 = unlimited
    int scale = 4;  // fraction digits of a decimal column
    bool declared = false;
    static ColumnType fromDeclared(const QString& decl);

private:
    static ColumnType readDeclared(const QString& decl);
};

class Query;

class Database {
public:
    // The embedded SQLCipher file, or a PostgreSQL server shared by several counters.
    enum class Engine { Sqlite, Postgres };

    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing file (or creates it when create is set). An empty password means an
    // unencrypted file. A server URI opens the server's database with password as the server
    // password (empty: none or from the environment); create does not apply there.
    // Throws DbError with a Chinese text on failure; the connection stays closed.
    void open(const QString& path, const QString& password, bool create = false);
    void close();
    bool isOpen() const { return db_ != nullptr || pg_ != nullptr; }
    QString path() const { return path_; }
    Engine engine() const { return pg_ ? Engine::Postgres : Engine::Sqlite; }
    // A libpq URI ("postgresql://user@host:port/dbname") rather than a file path.
    static bool isServerUri(const QString& location);

    // One transaction at a time.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }

    // Runs a statement without result rows; returns the number of rows changed. One statement:
    // a text with another one after it (blanks, semicolons and comments may follow) is refused
    // with DbError::severalStatementsText() before anything runs, on both engines. On SQLite the
    // prepared statement is kept for the next exec or query of the same text (bulk inserts, saves).
    qint64 exec(const QString& sql, const QList<Value>& params = {});
    // Runs a statement with result rows; one statement, as exec.
    Query query(const QString& sql, const QList<Value>& params = {});
    // First column of the first row, or null.
    Value scalar(const QString& sql, const QList<Value>& params = {});
    qint64 lastInsertRowId() const;
    // Runs several statements separated by ';' (trusted, fixed text only).
    void execScript(const QString& sql);

    // The SQLite connection; nullptr on a server.
    sqlite3* handle() const { return db_; }
    // The server connection; nullptr on SQLite.
    PgConnection* server() const { return pg_.get(); }
    // How long a statement waits for another program's lock before it fails (5 s by default).
    void setBusyTimeout(int milliseconds);
    // Empty when the file takes writes; otherwise why not (DbError::reason), found by a write
    // that is rolled back.
    QString writeProblem();
    [[noreturn]] void raise(const QString& context = {}) const;
    // Opens the file again after another counter replaced it (see fileReplacedText); without it, the
    // same path and password are opened again. It may throw; the connection then stays closed.
    void setReopen(std::function<void()> reopen) { reopen_ = std::move(reopen); }

    // Tests: a commit lost with the connection, before it reaches the database (nothing stored) or
    // on its answer's way back (stored, and the caller is told it failed); asked at every commit.
    enum class CommitLoss { None, Request, Answer };
    void setCommitLoss(std::function<CommitLoss()> decide) { commitLoss_ = std::move(decide); }

private:
    friend class Query;
    // After a failed statement: when the file was replaced, opens it again and throws fileReplacedText.
    void reopenWhenReplaced();

    QString key_;
    std::function<void()> reopen_;
    // Prepares one statement (nullptr for a text without any); refuses a second one after it.
    sqlite3_stmt* prepare(const QString& sql);

    std::function<CommitLoss()> commitLoss_;
    std::unique_ptr<StatementCache> kept_;  // prepared statements of exec() and query(), kept for their next use
    sqlite3* db_ = nullptr;
    std::unique_ptr<PgConnection> pg_;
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
    QDateTime dateTime(int i) const;  // whole seconds
    // The statement, for readers that convert cells themselves; nullptr on a server.
    sqlite3_stmt* handle() const { return stmt_; }
    // The server's result, for the same readers; nullptr on a file.
    const PgResult* serverResult() const { return pg_.get(); }

private:
    friend class Database;
    Query(Database* db, sqlite3_stmt* stmt);
    Query(Database* db, std::unique_ptr<PgResult> result);
    // The statement back to the database's cache, or finalized.
    void release();
    Database* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    QByteArray text_;  // the statement's text when the cache keeps it
    bool changesSchema_ = false;
    std::unique_ptr<PgResult> pg_;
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
