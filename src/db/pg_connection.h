#pragma once
// PgConnection: one libpq connection to the studio's PostgreSQL server, statements and their errors.

#include "db/value.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

struct pg_conn;
struct pg_result;
class PgResult;

class PgConnection {
public:
    // Connects to the database named by a libpq URI; the password goes to libpq on its own,
    // never inside the URI. Throws DbError with a Chinese text; nothing stays open then.
    PgConnection(const QString& uri, const QString& password);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    using ResultPtr = std::unique_ptr<pg_result, void (*)(pg_result*)>;
    // Runs one statement with '?' marks and bound values (sent as text, typed by the server).
    // Throws DbError on failure.
    ResultPtr run(const QString& sql, const QList<Value>& params);
    // Sends one statement whose rows are then read one at a time (PgResult::stream).
    void send(const QString& sql, const QList<Value>& params);
    // The next piece of a sent statement's result: a row, the end (no rows), or nullptr after the end.
    ResultPtr nextPiece();
    // The result being read row by row, if any: another statement first reads its rest into memory.
    void setStreaming(PgResult* result) { streaming_ = result; }
    PgResult* streaming() const { return streaming_; }
    // A kept statement that failed because another counter changed its tables' columns (0A000):
    // outside a transaction it is dropped, to be made anew (true); inside one it stays failed.
    bool dropStale(const QString& sql);
    // Runs several statements separated by ';' without values.
    void runScript(const QString& sql);
    // The identity value the session's last insert drew (lastval()); 0 before the first.
    qint64 lastInsertId();
    // After the session was lost (a restart of the server, a dropped network): a new session with
    // the same settings. True when it was lost and is back. Only outside the program's transactions.
    bool reconnectIfLost();
    // How long a statement waits for a lock (SET lock_timeout), kept for a new session.
    void setLockTimeout(int milliseconds);
    // Inside a transaction block (also an aborted one that waits for its rollback).
    bool inTransactionBlock() const;
    // Commits the transaction block. The server ends a block with a failed statement by rolling it
    // back, even on COMMIT: that is a failure here (DbError, nothing saved), never a success.
    void commit();
    // The libpq connection, for readers that walk results themselves (benchmarks).
    pg_conn* handle() const { return conn_; }
    // "127.0.0.1:5432/studio", for messages.
    QString where() const;
    // The database's name on the server.
    QString databaseName() const;

    // The table and column a result column comes from (names as the server keeps them); empty
    // for computed columns. Looked up once per connection.
    struct Origin {
        QString table;
        QString column;
    };
    Origin origin(unsigned tableOid, int column);
    // Looks up every table column of a result not known yet in one catalog query.
    void learnOrigins(const pg_result* result);
    // Whether every table column of a result is known.
    bool knowsOrigins(const pg_result* result) const;

    // A DbError for a failed result (nullptr: the connection's own error).
    [[noreturn]] void raise(const pg_result* result) const;

    // The text a parameter is sent as; null for a null value.
    static QByteArray parameterText(const Value& v);
    // Runs `COPY … FROM STDIN` (fixed text of the caller) with rows in COPY's text format.
    void copyIn(const QString& copy, const QByteArray& rows);
    // A value as one field of COPY's text format appended to rows: \N for null, \ \t \n \r escaped.
    static void appendCopyField(QByteArray& rows, const Value& v);

private:
    // Learns the table and column names of the catalog's columns matching a condition on
    // pg_attribute a / pg_class c (fixed text of this class only).
    void learnColumns(const QString& which);
    // The session's settings: date style, strings, lock timeout, time zone.
    void applySession();
    // Reads the rest of a streamed result, so the connection takes the next statement.
    void settle() const;
    // Reads and writes are named statements of the session, prepared at their first run and kept
    // by their text (at most kPreparedLimit, the least recently used deallocated): the server
    // parses and plans each once. A new session has none; a statement that changes tables and
    // any script drop them all.
    struct Prepared {
        QByteArray name;
        int marks = 0;
        quint64 used = 0;
    };
    static constexpr int kPreparedLimit = 64;
    const Prepared* preparedFor(const QString& sql);
    void forget(const QByteArray& name);
    void forgetAll();
    void deallocateForgotten();
    // Runs one statement, as a named one when `keep` and the text is a read or a write.
    ResultPtr execute(const QString& sql, const QList<Value>& params, bool keep);
    void afterStatement(const QString& sql);

    QHash<QString, Prepared> prepared_;
    QList<QByteArray> forgotten_;  // still to deallocate, when the session takes statements
    quint64 uses_ = 0;
    quint64 names_ = 0;

    pg_conn* conn_ = nullptr;
    PgResult* streaming_ = nullptr;
    bool drawn_ = false;  // lastval() has a value in this session
    int lockTimeout_ = 5000;
    QHash<quint64, Origin> origins_;
};
