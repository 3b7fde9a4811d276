/*
 * Feeds a RowSet page by page, each read continuing after the last order key. start() resets the
 * cursor for a new text and more() reads on until a short page; both go through addRows, which
 * skips rows already held.
 */
#include "db/row_set_pages.h"

#include "db/row_set.h"
#include "db/sql_dialect.h"

namespace {

// A LIKE pattern (escape '\') that matches the text literally anywhere.
QString containsPattern(const QString& text)
{
    QString escaped;
    for (QChar c : text) {
        // The escape character is escaped too; "5%" becomes "%5\%%".
        if (c == u'\\' || c == u'%' || c == u'_') escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

}  // namespace

// At least 1, since addRows takes limit 0 as all rows.
RowSetPages::RowSetPages(RowSet& rows, const QStringList& textColumns, const QString& orderColumn, int pageSize)
    : rows_(rows), textColumns_(textColumns), orderColumn_(orderColumn), pageSize_(qMax(1, pageSize))
{
}

void RowSetPages::start(const QString& text)
{
    text_ = text;
    cursor_ = Value();
    readAll_ = false;
    readPage();
}

void RowSetPages::more()
{
    if (!readAll_) readPage();
}

void RowSetPages::readPage()
{
    QStringList where;
    QList<Value> params;
    if (!text_.isEmpty() && !textColumns_.isEmpty()) {
        QStringList any;
        for (const QString& c : textColumns_) {
            any << SqlDialect::identifier(rows_.database(), c) + QStringLiteral(" LIKE ? ESCAPE '\\'");
            params << containsPattern(text_);
        }
        where << '(' + any.join(QStringLiteral(" OR ")) + ')';
    }
    const QString order = orderColumn_.isEmpty() ? QStringLiteral("rowid") : SqlDialect::identifier(rows_.database(), orderColumn_);
    if (!cursor_.isNull()) {
        where << order + QStringLiteral(" > ?");
        params << cursor_;
    }
    const RowSet::AddedRows got = rows_.addRows(where.join(QStringLiteral(" AND ")), params, order, pageSize_, orderColumn_);
    // An empty page has a null key; keeping the old cursor avoids restarting from the top.
    if (!got.lastKey.isNull()) cursor_ = got.lastKey;
    // With size 100 and 200 matches, a third, empty read ends it.
    readAll_ = got.read < pageSize_;
}
