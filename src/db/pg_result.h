#pragma once
// PgResult: the rows of one statement on the server, walked as a cursor, columns named and typed
// as the program sees them on SQLite.

#include "db/database.h"
#include "db/pg_connection.h"

#include <vector>

class PgResult {
public:
    PgResult(PgConnection& connection, PgConnection::ResultPtr result);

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
    PgConnection::ResultPtr result_;
    int rows_ = 0;
    int row_ = -1;
    std::vector<QString> names_;
    std::vector<ColumnType> types_;
    std::vector<unsigned> serverTypes_;
};
