#pragma once
// RowSetPages: reads a table set's rows a page at a time — of the whole table, or of the rows whose
// named columns contain a text — so a set shows what is needed without reading the table whole.

#include "db/value.h"

#include <QStringList>

class RowSet;

class RowSetPages {
public:
    // Pages in the order of orderColumn (a column with unique values, e.g. a code), or of rowid when empty.
    RowSetPages(RowSet& rows, const QStringList& textColumns, const QString& orderColumn, int pageSize);

    // The first page of the rows containing `text` literally (every row when empty). Throws DbError.
    void start(const QString& text);
    // The next page of the same rows; nothing when all were read. Throws DbError.
    void more();
    bool readAll() const { return readAll_; }
    int pageSize() const { return pageSize_; }

private:
    void readPage();

    RowSet& rows_;
    QStringList textColumns_;
    QString orderColumn_;
    int pageSize_;
    QString text_;
    Value cursor_;  // order value of the last row read
    bool readAll_ = false;
};
