#pragma once
// PgResult: the rows of one statement on the server, walked as a cursor (read from the server one at
// a time), columns named and typed as the program sees them on SQLite.

#include "db/database.h"
#include "db/pg_connection.h"

#include <deque>
#include <optional>
#include <vector>

class PgResult {
public:
    // A result received whole.
    PgResult(PgConnection& connection, PgConnection::ResultPtr result);
    // Sends a statement and reads its rows as next() asks for them, so a huge result is never held
    // whole. Throws DbError when the statement fails before its first row.
    static std::unique_ptr<PgResult> stream(PgConnection& connection, const QString& sql, const QList<Value>& params);
    ~PgResult();
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    // Reads the rows not read yet into memory: the connection then takes another statement. An
    // error on the way is thrown by next() after the rows before it.
    void readRest();
    // The connection closes: no more rows come.
    void abandon() { open_ = false; }

    bool next();
    int columnCount() const { return int(names_.size()); }
    QString columnName(int i) const { return names_[size_t(i)]; }
    ColumnType columnType(int i) const { return types_[size_t(i)]; }
    // Rows a statement without result rows changed.
    qint64 rowsChanged() const;

    bool isNull(int i) const;
    // The cell's text as the server sent it (UTF-8).
    const char* cell(int i) const;
    int cellLength(int i) const;
    QString text(int i) const;
    qint64 integer(int i) const;
    Decimal decimal(int i) const;  // exact, rounded to four places half away from zero
    QDate date(int i) const;
    QDateTime dateTime(int i) const;
    Value value(int i) const;

private:
    static std::unique_ptr<PgResult> streamOnce(PgConnection& connection, const QString& sql, const QList<Value>& params);
    explicit PgResult(PgConnection& connection);
    // Names and types of the columns; `sql` gives aliases back the spelling they were written in.
    void describe(const pg_result* r, const QString& sql = {});
    // The next piece from the connection: one row, or the (empty) end; nullptr past the end.
    PgConnection::ResultPtr fetch();
    void finish();

    PgConnection* connection_;
    PgConnection::ResultPtr result_;  // the rows now read from
    std::deque<PgConnection::ResultPtr> pending_;
    std::optional<DbError> error_;
    bool open_ = false;  // the server still sends rows
    int row_ = -1;
    std::vector<QString> names_;
    std::vector<ColumnType> types_;
    std::vector<unsigned> serverTypes_;
};
