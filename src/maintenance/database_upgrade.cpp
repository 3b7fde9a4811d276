/*
 * Turns old upgrade script lines into statements for the present engine and runs them line by
 * line. translate() puts off a create line without columns by noting its table in pending_, and
 * the later alter line then creates it. run() owns the life of that list: it clears it at the
 * start, drops tables once they exist and, at the end, takes back the done mark of create lines
 * whose table never came.
 */
#include "maintenance/database_upgrade.h"

#include "db/database.h"
#include "db/decimal_guard.h"
#include "db/sql_dialect.h"

#include <QHash>
#include <QRegularExpression>

namespace {

bool tableExists(Database& db, const QString& name) { return SqlDialect::tableExists(db, name); }

}  // namespace

// Split at line breaks this gives six lines, since the final break leaves an empty one at the end.
QString DatabaseUpgrade::script()
{
    return QStringLiteral("create table BM_TX\n"
                          "alter table BM_TX add BM varchar(50) ,MC varchar(50) ,SL numeric, LB varchar(50)\n"
                          "\n"
                          "create table BM_TXLB\n"
                          "alter table BM_TXLB add BM varchar(50) ,MC varchar(50)\n");
}

// A comma counts only at depth 0, so the one in numeric(18,2), met at depth 1, stays in its
// column. An empty last piece is dropped but an empty one in between is kept: "A," gives one
// entry, "A,,B" gives three.
QStringList DatabaseUpgrade::splitColumns(const QString& list)
{
    QStringList out;
    QString current;
    int depth = 0;
    for (const QChar c : list) {
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == ',' && depth == 0) {
            out << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty()) out << current.trimmed();
    return out;
}

QStringList DatabaseUpgrade::translate(Database& db, const QString& line, QString* error, const QStringList& later)
{
    static const QRegularExpression bareCreate(QStringLiteral(R"(^\s*create\s+table\s+(\w+)\s*;?\s*$)"),
                                               QRegularExpression::CaseInsensitiveOption);
    // The lazy group leaves a closing semicolon and blanks out of the column list.
    static const QRegularExpression alterAdd(QStringLiteral(R"(^\s*alter\s+table\s+(\w+)\s+add\s+(?:column\s+)?(.+?)\s*;?\s*$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (const auto m = bareCreate.match(line); m.hasMatch()) {
        const QString table = m.captured(1);
        // A pending table counts as existing, so a second create line for it is refused just like
        // one for a table in the database.
        if (tableExists(db, table) || pending_.contains(table, Qt::CaseInsensitive)) {
            if (error) *error = QStringLiteral("数据表 %1 已存在").arg(table);
            return {};
        }
        // The blank demanded after the name keeps BM_TX from matching an alter line for BM_TXLB.
        // All later lines are searched, not just the next.
        const QRegularExpression itsAlter(QStringLiteral(R"(^\s*alter\s+table\s+%1\s+add\s)").arg(table),
                                          QRegularExpression::CaseInsensitiveOption);
        for (const QString& next : later)
            if (itsAlter.match(next).hasMatch()) {
                pending_ << table;
                return {};
            }
        return {SqlDialect::createTable(db, table, {})};
    }
    if (const auto m = alterAdd.match(line); m.hasMatch()) {
        const QString table = m.captured(1);
        QStringList columns = splitColumns(m.captured(2));
        QStringList out;
        // For BM_TX the first column, BM, goes into the create statement, and MC, SL and LB become
        // one ALTER each. The table stays in pending_ here; run() removes it after the commit, so
        // if this line fails a later alter line can still create the table.
        const bool creating = pending_.contains(table, Qt::CaseInsensitive);
        if (creating && !columns.isEmpty())
            out << SqlDialect::createTable(db, table, SqlDialect::columnDefinition(db, columns.takeFirst()));
        for (const QString& c : columns)
            out << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, SqlDialect::columnDefinition(db, c));
        return out;
    }
    // Any other statement goes to the engine unchanged.
    return {line};
}

QList<bool> DatabaseUpgrade::run(Database& db, const QStringList& lines)
{
    QList<bool> marks;
    pending_.clear();
    reasons_.clear();
    QHash<QString, int> createdBy;  // a pending table (upper case) → its create line
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        reasons_ << QString();
        if (line.trimmed().isEmpty()) {
            marks << true;
            continue;
        }
        bool ok = true;
        try {
            QString error;
            // Compared with pending_ afterwards, this copy shows which table the line put off; it
            // also names the tables whose creation was still awaited.
            const QStringList before = pending_;
            const QStringList statements = translate(db, line, &error, lines.mid(i + 1));
            // A refused line takes the same path as one the database rejects: not done, with its
            // reason kept.
            if (!error.isEmpty()) throw DbError(error);
            // The statements of one line stand or fall together.
            Transaction t(db);
            for (const QString& s : statements) db.exec(s);
            t.commit();
            for (const QString& table : pending_)
                if (!before.contains(table)) createdBy.insert(table.toUpper(), i);
            // The database itself is asked, so a table leaves the list only once it is really
            // there.
            for (const QString& table : before)
                if (tableExists(db, table)) pending_.removeAll(table);
        } catch (const DbError& e) {
            ok = false;
            reasons_.last() = e.message();
        }
        marks << ok;
    }
    // The decimal columns of tables made here guard themselves at once, not from the next opening.
    try {
        // Runs in its own transaction after the lines are committed, so a failure here changes
        // neither their work nor their marks.
        Transaction t(db);
        DecimalGuard::install(db);
        t.commit();
    } catch (const DbError&) {
        // The next opening tries again.
    }
    // A create line is done only when its table was made.
    for (const QString& table : pending_) {
        // Until now such a create line stood as done, having had no statements that could fail.
        const int i = createdBy.value(table.toUpper(), -1);
        if (i < 0) continue;
        marks[i] = false;
        reasons_[i] = QStringLiteral("数据表 %1 未建立：其后加列的 alter table 行没有执行成功").arg(table);
    }
    return marks;
}
