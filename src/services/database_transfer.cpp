/*
 * Copies the studio's tables from one open database to another, with files and servers on either
 * side. Both copyInto (new tables in an empty target) and replaceRows (rows of existing tables)
 * first plan what the source holds, then hold a read snapshot of it while fill empties and refills
 * each target table through a TableCopy. The target's writes lie in one transaction, which is
 * committed after the last table. A new file goes through writeFile, which fills a temporary file
 * beside the target, checks it, flushes it and only then lets a callback give it the final name.
 */
#include "services/database_transfer.h"

#include "db/pg_connection.h"
#include "db/schema.h"
#include "db/sql_dialect.h"
#include "db/system_reason.h"
#include "services/database_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Rows read from the source per statement: a server sends a whole result at once.
constexpr int kReadRows = 5000;
// Problems named in a refusal.
constexpr int kNamedProblems = 10;

// The column of each table that holds a unique code.
const QHash<QString, QString>& uniqueCodes()
{
    // Consulted only after the target has refused a batch, to find the codes to name in the
    // message. A table without an entry gets the general message.
    static const QHash<QString, QString> codes = {
        {"bm_cc", "BM"}, {"bm_kh", "BM"}, {"bm_yg", "BM"}, {"bm_txlb", "BM"},
        {"bm_zcdxm", "BM"}, {"xsd_zb", "ID"}, {"zcd_zb", "ID"},
    };
    return codes;
}

bool hasTable(Database& db, const QString& table) { return SqlDialect::tableExists(db, table); }

// The table's columns as the engine names them, without the row key and the columns each database
// fills itself (Schema::keptByTheDatabase).
QStringList columnsOf(Database& db, const QString& table)
{
    // LIMIT 0 yields the column names without reading a row.
    Query q = db.query(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(table));
    QStringList columns;
    for (int i = 0; i < q.columnCount(); ++i) {
        const QString name = q.columnName(i);
        // The row key is left out because the SELECT, INSERT and COPY texts each put rowid first
        // themselves; listed here too, it would appear twice.
        if (name.compare(QLatin1String("rowid"), Qt::CaseInsensitive) != 0 && !Schema::keptByTheDatabase(table, name))
            columns << name;
    }
    return columns;
}

// Bound values per statement: SQLite 3.15 takes at most 999, a server 65535.
int rowsPerInsert(const Database& target, int valuesPerRow)
{
    const int limit = target.engine() == Database::Engine::Postgres ? 30000 : 999;
    // With 12 columns a row binds 13 values, so a file takes 999 / 13 = 76 rows (988 values) per
    // statement. The lower bound of 1 keeps a very wide table from getting a batch of no rows.
    return std::max(1, std::min(1000, limit / valuesPerRow));
}

// One placeholder for rowid and one per column, repeated for each row: columns A and B with 2 rows
// give "(rowid, A, B) VALUES (?, ?, ?), (?, ?, ?)". The values must be bound in that same order.
QString insertText(const QString& table, const QStringList& columns, int rows)
{
    QString one = QStringLiteral("(?");
    for (int i = 0; i < columns.size(); ++i) one += QStringLiteral(", ?");
    one += ')';
    QStringList values;
    values.reserve(rows);
    for (int i = 0; i < rows; ++i) values << one;
    return QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES %3")
        .arg(table, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
}

// Reads one consistent state of the source for the whole copy; writes nothing.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Database& db) : db_(db)
    {
        // Inside a transaction of the caller nothing is begun, and open_ stays false so that the
        // destructor does not roll back work that belongs to the caller.
        if (db_.inTransaction()) return;
        db_.exec(SqlDialect::beginReadSnapshot(db_));
        open_ = true;
    }
    ~ReadSnapshot()
    {
        if (!open_) return;
        // The transaction only read, so ROLLBACK loses nothing. The error is swallowed because a
        // destructor that throws, perhaps while another exception is under way, would end the
        // program.
        try { db_.exec(QStringLiteral("ROLLBACK")); } catch (const DbError&) {}
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    Database& db_;
    bool open_ = false;
};

// A table the source lacks stays in the plan with inSource false and no columns: fill still
// empties it in the target and the summary still lists it.
struct TablePlan {
    QString name;
    bool inSource = false;
    QStringList sourceColumns;
};

// What the source holds of each studio table; refuses columns the program has no place for.
QList<TablePlan> planOf(Database& source)
{
    QList<TablePlan> plans;
    for (const QString& table : Schema::tableNames()) {
        TablePlan p;
        p.name = table;
        p.inSource = hasTable(source, table);
        if (p.inSource) {
            p.sourceColumns = columnsOf(source, table);
            QStringList unknown;
            // A column without a declared type has no counterpart in the layout. Refusing here,
            // before the target is written, prevents a copy that silently drops its data.
            for (const QString& c : p.sourceColumns)
                if (Schema::declaredType(table, c).isEmpty()) unknown << c;
            if (!unknown.isEmpty())
                throw DbError(QStringLiteral("原数据库的表 %1 有本程序不认识的列 %2，复制会丢失这些列的数据，未复制。")
                                  .arg(table, unknown.join(QStringLiteral("、"))));
        }
        plans << p;
    }
    return plans;
}

// Codes of the source's table that differ only in letter case.
QStringList caseTwins(Database& source, const QString& table, const QString& column)
{
    // Maps the case-folded code to the first spelling met. With "ab1" in row 3 and "AB1" in row 7,
    // the second finds the first and the pair is named; the scan ends after ten pairs.
    QHash<QString, QString> seen;
    QStringList twins;
    Query q = source.query(QStringLiteral("SELECT %1 FROM %2 WHERE %1 IS NOT NULL ORDER BY rowid").arg(column, table));
    while (q.next() && twins.size() < kNamedProblems) {
        const QString code = q.text(0);
        const QString folded = code.toCaseFolded();
        const auto it = seen.constFind(folded);
        if (it == seen.constEnd()) seen.insert(folded, code);
        else twins << QStringLiteral("“%1”与“%2”").arg(*it, code);
    }
    return twins;
}

// Copies the rows of one table, keeping their rowid. The constructor fixes the columns, their
// types and the statement text; run then reads pages, turns each cell into a typed value and
// collects batches for flush. Once a problem is noted nothing more is sent, but reading goes on so
// that the refusal can name several problems at once. An object serves for one run.
class TableCopy {
public:
    TableCopy(Database& source, Database& target, const TablePlan& plan)
        : source_(source), target_(target), plan_(plan)
    {
        // The target's columns the source has, in the source's order; the others stay empty.
        const QStringList targetColumns = columnsOf(target, plan.name);
        // Engines may spell a name in different case, so names are matched without regard to case
        // and the target's spelling is kept. columns_ and types_ grow together: entry i of both
        // describes result column i + 1, after rowid.
        for (int i = 0; i < plan.sourceColumns.size(); ++i) {
            const QString& c = plan.sourceColumns[i];
            for (const QString& t : targetColumns) {
                if (t.compare(c, Qt::CaseInsensitive) != 0) continue;
                columns_ << t;
                types_ << ColumnType::fromDeclared(Schema::declaredType(plan.name, t));
                break;
            }
        }
        // Fewer matches than source columns means that some data would have no place in the
        // target.
        if (columns_.size() != plan.sourceColumns.size())
            throw DbError(QStringLiteral("目标数据库的表 %1 缺少原数据库的列，未复制。").arg(plan.name));
        roundsToScale_ = target.engine() == Database::Engine::Postgres;
        // On a server the rows go by the server's own bulk path, COPY, a batch at a time.
        copies_ = target.engine() == Database::Engine::Postgres;
        // For a server a batch is as large as a page read from the source. For a file it is
        // smaller, so one page is spread over many inserts and a batch may span two pages.
        batchRows_ = copies_ ? kReadRows : rowsPerInsert(target, int(columns_.size()) + 1);
        fullInsert_ = copies_ ? QStringLiteral("COPY %1 (rowid, %2) FROM STDIN").arg(plan.name, columns_.join(QStringLiteral(", ")))
                              : insertText(plan.name, columns_, batchRows_);
    }

    // Reads by key instead of by offset: each page starts after the last rowid seen. A table of
    // 12000 rows takes pages of 5000, 5000 and 2000, and the short page ends the loop; one of
    // 10000 rows needs a third, empty page to end it. Returns the number of rows copied, or
    // throws.
    qint64 run()
    {
        // A server's columns are typed already; a SQLite file can hold a value of another type in
        // almost any column. Refusing right after this check means no row of this table has been
        // written yet.
        if (source_.engine() == Database::Engine::Sqlite) checkFileCells();
        refuseProblems();
        const QString select = QStringLiteral("SELECT rowid, %1 FROM %2").arg(columns_.join(QStringLiteral(", ")), plan_.name);
        // The first page has no lower bound, because a SQLite rowid may be zero or negative and a
        // condition such as rowid > 0 would skip those rows.
        const QString first = select + QStringLiteral(" ORDER BY rowid LIMIT %1").arg(kReadRows);
        const QString after = select + QStringLiteral(" WHERE rowid > ? ORDER BY rowid LIMIT %1").arg(kReadRows);
        qint64 last = 0;
        bool started = false;
        for (;;) {
            Query q = started ? source_.query(after, {last}) : source_.query(first);
            started = true;
            int read = 0;
            while (q.next()) {
                ++read;
                // Serves both as the key of the row being written and as the starting point of the
                // next page, which is why the ORDER BY in both statements is needed.
                last = q.integer(0);
                if (copies_) {
                    copyRows_ += QByteArray::number(last);
                    // The fields must follow the column list in fullInsert_: rowid, then columns_
                    // in order, separated by tabs and ended by a newline.
                    for (int i = 0; i < columns_.size(); ++i) {
                        copyRows_ += '\t';
                        PgConnection::appendCopyField(copyRows_, cell(q, i + 1, i, last));
                    }
                    copyRows_ += '\n';
                } else {
                    pending_ << Value(last);
                    for (int i = 0; i < columns_.size(); ++i) pending_ << cell(q, i + 1, i, last);
                }
                if (++pendingRows_ == batchRows_) flush();
            }
            if (read < kReadRows) break;
        }
        // Sends the last, partly filled batch. The check after it is needed because cell may have
        // noted problems while reading, and flush then dropped the rows without an error.
        flush();
        refuseProblems();
        const QString restart = SqlDialect::restartRowIds(target_, plan_.name);
        // An empty text means there is nothing to run for this engine. This comes after the last
        // flush, when all rows with their copied rowids are in the table.
        if (!restart.isEmpty()) target_.query(restart).next();
        return rows_;
    }

private:
    // The value of one cell as it is stored (the file's cells were checked by checkFileCells).
    Value cell(const Query& q, int at, int column, qint64 rowid)
    {
        // NULL stays NULL and is not turned into an empty text or a zero.
        if (q.isNull(at)) return Value();
        const ColumnType& type = types_[column];
        switch (type.type) {
        case FieldType::Text:
            return Value(q.text(at));
        case FieldType::Integer:
            return Value(q.integer(at));
        case FieldType::Decimal:
            // A value that Decimal cannot represent is noted and replaced by NULL. That NULL does
            // not reach the target, since a noted problem stops flush from sending. For a server,
            // 1.005 in a column of scale 2 is noted as well, because rounding changes it; a file
            // target takes it unchanged.
            try {
                const Decimal d = q.decimal(at);
                // A server's NUMERIC(p,s) would round it.
                if (roundsToScale_ && d.rounded(type.scale) != d)
                    note(rowid, column, q.text(at), QStringLiteral("小数位数超过该列的 %1 位").arg(type.scale));
                return Value(d);
            } catch (const DbError&) {
            } catch (const DecimalOverflow&) {
            }
            note(rowid, column, q.text(at), QStringLiteral("超出了程序能处理的范围"));
            return Value();
        case FieldType::Date:
        case FieldType::DateTime: {
            // Stored as text 'yyyy-MM-dd' on both engines; bound as that text.
            const QString text = q.text(at);
            if (type.type == FieldType::Date && !isStorageDate(text)) note(rowid, column, text, QStringLiteral("不是日期"));
            return Value(text);
        }
        }
        return Value();
    }

    // The pattern is checked before QDate so that the fixed positions exist and hold digits.
    // "2024-1-5" fails on its length, and "2023-02-30" has the right form but is no calendar day.
    static bool isStorageDate(const QString& t)
    {
        if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
        for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
            if (!t[i].isDigit()) return false;
        return QDate(t.left(4).toInt(), t.mid(5, 2).toInt(), t.mid(8, 2).toInt()).isValid();
    }

    // Keeps ten descriptions and then a single "……" to show that there are more; later ones are
    // dropped. The cell's raw text is put in by one arg call together with the texts around it, so
    // a "%5" inside it is not taken for a placeholder.
    void note(qint64 rowid, int column, const QString& raw, const QString& problem)
    {
        if (problems_.size() < kNamedProblems)
            problems_ << QStringLiteral("%1 第 %2 行 %3“%4”%5").arg(plan_.name).arg(rowid).arg(columns_[column], raw, problem);
        else if (problems_.size() == kNamedProblems)
            problems_ << QStringLiteral("……");
    }

    // A file's number and date columns may hold any value: cells a typed column would change or
    // refuse (text in an amount, a fraction in a count, a date that is no date) are named up front.
    void checkFileCells()
    {
        // Each checked column contributes a pair to the result: its condition as 0 or 1, then its
        // value. The same conditions joined by OR select the rows, so that SQLite does the
        // filtering and sound rows are not fetched.
        QStringList flags;
        QStringList conditions;
        QList<int> checked;
        for (int i = 0; i < columns_.size(); ++i) {
            const QString& c = columns_[i];
            QString condition;
            switch (types_[i].type) {
            case FieldType::Decimal:
                condition = QStringLiteral("typeof(%1) NOT IN ('integer', 'real', 'null')").arg(c);
                break;
            case FieldType::Integer:
                // A real that equals its whole part is accepted: 3.0 passes, while 3.5 and the
                // text '3' are flagged.
                condition = QStringLiteral("(typeof(%1) NOT IN ('integer', 'null') AND NOT (typeof(%1) = 'real' AND %1 = CAST(%1 AS INTEGER)))").arg(c);
                break;
            case FieldType::Date:
                // date() returns NULL for text it cannot read, such as '2024-1-5'. IS NOT still
                // gives 1 there, where <> would give NULL and let the cell through.
                condition = QStringLiteral("(%1 IS NOT NULL AND (typeof(%1) <> 'text' OR date(%1) IS NOT %1))").arg(c);
                break;
            case FieldType::DateTime:
                condition = QStringLiteral("(%1 IS NOT NULL AND (typeof(%1) <> 'text' OR datetime(%1) IS NOT %1))").arg(c);
                break;
            case FieldType::Text:
                continue;
            }
            conditions << condition;
            flags << condition << c;
            checked << i;
        }
        if (checked.isEmpty()) return;
        // One row more than can be named is read, so that an eleventh bad row makes note add its
        // "……".
        Query q = source_.query(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %3 ORDER BY rowid LIMIT %4")
                                    .arg(flags.join(QStringLiteral(", ")), plan_.name,
                                         conditions.join(QStringLiteral(" OR ")))
                                    .arg(kNamedProblems + 1));
        while (q.next()) {
            for (int k = 0; k < checked.size(); ++k) {
                // Column 0 is the rowid, so pair k has its flag at 1 + 2k and its value at 2 + 2k:
                // the second checked column uses 3 and 4. One row may be named several times, once
                // per bad column.
                if (q.integer(1 + 2 * k) == 0) continue;
                const int column = checked[k];
                const FieldType t = types_[column].type;
                note(q.integer(0), column, q.text(2 + 2 * k),
                     t == FieldType::Decimal   ? QStringLiteral("不是数")
                     : t == FieldType::Integer ? QStringLiteral("不是整数")
                                               : QStringLiteral("不是日期"));
            }
        }
    }

    void refuseProblems() const
    {
        if (!problems_.isEmpty())
            throw DbError(QStringLiteral("原数据库中有不能照原样复制的值，未复制：%1").arg(problems_.join(QStringLiteral("；"))));
    }

    // Sends the collected batch and empties the buffers. With problems noted the rows are
    // discarded but still counted; that count is never returned, because run throws at its end. An
    // empty table, or one that ended exactly with a full batch, arrives here with nothing pending.
    void flush()
    {
        if (pendingRows_ == 0) return;
        if (problems_.isEmpty()) {
            // The COPY text does not depend on the number of rows. An INSERT has one group of
            // placeholders per row, so a shorter last batch needs a text of its own.
            const QString sql = copies_ || pendingRows_ == batchRows_ ? fullInsert_ : insertText(plan_.name, columns_, pendingRows_);
            try {
                if (copies_) target_.server()->copyIn(sql, copyRows_);
                else target_.exec(sql, pending_);
            } catch (const DbError& e) {
                // Does not return: a constraint error gets its own explanation, and other errors
                // fall through to the general message below. Both keep the original code and
                // detail.
                if (e.isConstraint()) refuseDuplicates(e);
                throw DbError(QStringLiteral("复制表 %1 时出错：%2").arg(plan_.name, e.message()), e.code(), e.detail());
            }
        }
        rows_ += pendingRows_;
        pending_.clear();
        copyRows_.clear();
        pendingRows_ = 0;
    }

    // The source is searched for codes that differ only in case, as these can live side by side
    // there and still collide in the target. Without such a pair the target's own message is
    // passed on.
    [[noreturn]] void refuseDuplicates(const DbError& e)
    {
        const QString column = uniqueCodes().value(plan_.name);
        const QStringList twins = column.isEmpty() ? QStringList() : caseTwins(source_, plan_.name, column);
        if (twins.isEmpty())
            throw DbError(QStringLiteral("目标数据库不接受表 %1 的行：%2。未复制。").arg(plan_.name, e.message()), e.code(), e.detail());
        throw DbError(QStringLiteral("表 %1 的编码在目标数据库中重复（目标数据库的编码不分大小写）：%2。"
                                     "请先在原数据库中改正这些编码再复制；未复制。")
                          .arg(plan_.name, twins.join(QStringLiteral("、"))),
                      e.code(), e.detail());
    }

    Database& source_;
    Database& target_;
    // A reference: the plan must outlive this object, as the list that fill walks through does.
    const TablePlan& plan_;
    QStringList columns_;
    QList<ColumnType> types_;
    bool roundsToScale_ = false;
    int batchRows_ = 1;
    QString fullInsert_;
    // One flat list, not a list of rows: pendingRows_ times (1 + columns_.size()) values, rowid
    // first in each group. It stays empty when copyRows_ is in use.
    QList<Value> pending_;
    bool copies_ = false;
    QByteArray copyRows_;  // on a server: the batch in COPY's text format
    int pendingRows_ = 0;
    qint64 rows_ = 0;
    QStringList problems_;
};

// Copies every planned table into the target's (emptied) tables; the caller holds the transaction.
TransferSummary fill(Database& source, Database& target, const QList<TablePlan>& plans,
                     const DatabaseTransfer::Progress& progress)
{
    TransferSummary summary;
    for (int i = 0; i < plans.size(); ++i) {
        const TablePlan& p = plans[i];
        if (progress) progress(i, int(plans.size()), p.name);
        TransferSummary::Table t{p.name, 0, p.inSource};
        // Runs for tables the source lacks too, so the target ends up with the source's rows alone
        // and keeps none of its own.
        target.exec(QStringLiteral("DELETE FROM %1").arg(p.name));
        if (p.inSource) t.rows = TableCopy(source, target, p).run();
        summary.tables << t;
    }
    return summary;
}

// The source's tables that are neither the studio's nor the server's record of the layout version.
QStringList otherTablesOf(Database& source)
{
    // These tables are reported in the summary, not refused: the copy goes ahead without them.
    QStringList other;
    Query q = source.query(SqlDialect::allTablesQuery(source));
    while (q.next()) {
        const QString name = q.text(0);
        if (name.compare(QLatin1String("qinghe_layout"), Qt::CaseInsensitive) == 0) continue;
        if (!Schema::tableNames().contains(name, Qt::CaseInsensitive)) other << name;
    }
    return other;
}

void refuseUnlessStudio(Database& source)
{
    QStringList missing;
    if (!Schema::looksLikeStudioDatabase(source, &missing))
        throw DbError(QStringLiteral("“%1”不是收费系统的数据库（缺少数据表 %2），未复制。")
                          .arg(source.path(), missing.join(QStringLiteral("、"))));
    Schema::checkLayoutVersion(source);
}

// Writes the file under a temporary name; `place` puts the checked file where it belongs.
TransferSummary writeFile(Database& source, const QString& target, const QString& password,
                          const DatabaseTransfer::Progress& progress, const std::function<bool(const QString&)>& place)
{
    // Made in the target's own folder, since a rename or a hard link works only within one file
    // system.
    QTemporaryFile partialFile(target + QStringLiteral(".XXXXXX.part"));
    // From here on the catch block below removes the file on failure. After success the name has
    // already been moved or unlinked by `place`.
    partialFile.setAutoRemove(false);
    if (!partialFile.open())
        throw DbError(QStringLiteral("无法写入文件：%1（%2）").arg(target, SystemReason::whyWriteFailed(target)));
    const QString partial = partialFile.fileName();
    partialFile.close();
    // The permissions of any new file (a temporary file is the owner's only).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(partial).constData(), 0666 & ~mask);
    try {
        // The inner block ends the life of `db` before the file is checked, so the check opens it
        // through a connection of its own.
        TransferSummary summary;
        {
            Database db;
            db.open(partial, password, true);
            // A partial file needs no journal: it is checked, synced and renamed only when complete.
            db.exec(QStringLiteral("PRAGMA journal_mode = OFF"));
            db.exec(QStringLiteral("PRAGMA synchronous = OFF"));
            summary = DatabaseTransfer::copyInto(source, db, progress);
        }
        QString detail;
        if (DatabaseCopy::check(partial, password, &detail) != DatabaseCopy::Check::Ok)
            throw DbError(QStringLiteral("复制的文件校验失败：%1").arg(detail));
        if (!DatabaseCopy::syncToDisk(partial))
            throw DbError(QStringLiteral("无法写入文件：%1（%2）").arg(partial, SystemReason::whyWriteFailed(partial, errno)));
        // The data is flushed before the file gets its final name, so that after a crash the name
        // does not lead to half-written content. `place` may return false or throw DbError itself;
        // both ways end in the catch block.
        if (!place(partial))
            throw DbError(QStringLiteral("无法写入文件：%1（%2）").arg(target, SystemReason::whyWriteFailed(target, errno)));
        // The new name is an entry of the folder and needs a flush of its own. The result is not
        // checked, as the complete file is already in place.
        DatabaseCopy::syncToDisk(QFileInfo(target).absolutePath());
        return summary;
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
}

QString existingTargetText(const QString& target)
{
    return QStringLiteral("目标“%1”已存在，不会覆盖已有的文件；请指定一个新文件。未复制。").arg(target);
}

}  // namespace

qint64 TransferSummary::totalRows() const
{
    qint64 n = 0;
    for (const Table& t : tables) n += t.rows;
    return n;
}

// A table missing from the source shows 0 rows with a remark, which tells it apart from one that
// was there but empty.
QString TransferSummary::text(const QString& from, const QString& to) const
{
    QStringList lines;
    lines << QStringLiteral("数据库复制完成：%1 → %2").arg(from, to);
    for (const Table& t : tables) {
        QString line = QStringLiteral("  %1：%2 行").arg(t.name).arg(t.rows);
        if (!t.inSource) line += QStringLiteral("（原数据库没有此表）");
        lines << line;
    }
    lines << QStringLiteral("共 %1 行").arg(totalRows());
    if (!otherTables.isEmpty())
        lines << QStringLiteral("未复制的数据表（不属于收费系统）：%1").arg(otherTables.join(QStringLiteral("、")));
    return lines.join('\n');
}

QStringList DatabaseTransfer::studioTablesIn(Database& db)
{
    QStringList present;
    for (const QString& t : Schema::tableNames())
        if (hasTable(db, t)) present << t;
    return present;
}

TransferSummary DatabaseTransfer::copyInto(Database& source, Database& target, const Progress& progress)
{
    // One studio table is enough to refuse, even an empty one; tables of other programs do not
    // matter.
    const QStringList present = studioTablesIn(target);
    if (!present.isEmpty())
        throw DbError(QStringLiteral("目标数据库已有收费系统的数据表（%1），不会覆盖已有的数据库；请指定一个新建的空数据库。未复制。")
                          .arg(present.join(QStringLiteral("、"))));
    const QList<TablePlan> plans = planOf(source);
    const QStringList other = otherTablesOf(source);
    // Declared outside the block below, so the source's snapshot lasts until the target has been
    // committed.
    ReadSnapshot snapshot(source);
    TransferSummary summary;
    {
        // Creating the tables and filling them share one transaction, so others see the finished
        // database or none of it.
        Transaction tx(target);
        Schema::createInTransaction(target, {});
        summary = fill(source, target, plans, progress);
        tx.commit();
    }
    summary.otherTables = other;
    // Gives the server's planner statistics for the freshly loaded rows; runs after the commit,
    // outside the copy's transaction.
    if (target.engine() == Database::Engine::Postgres) target.exec(QStringLiteral("ANALYZE"));
    return summary;
}

namespace {

// The studio tables of the source that go into the target; refuses rows for a table the target lacks.
QList<TablePlan> replacePlan(Database& source, Database& target)
{
    QList<TablePlan> plans = planOf(source);
    // Goes backwards because removeAt shifts the entries behind it. A table missing from the
    // target is dropped from the plan when the source has no rows for it; otherwise fill's DELETE
    // would fail on it.
    for (qsizetype i = plans.size() - 1; i >= 0; --i) {
        if (hasTable(target, plans[i].name)) continue;
        if (plans[i].inSource && source.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(plans[i].name)).toInteger() > 0)
            throw DbError(QStringLiteral("数据库缺少数据表 %1，无法放入备份中的行。").arg(plans[i].name));
        plans.removeAt(i);
    }
    return plans;
}

}  // namespace

// Covers only the studio tables present in `db`. An empty text means this engine has nothing to
// run here.
void DatabaseTransfer::lockAgainstWriters(Database& db)
{
    const QString lock = SqlDialect::lockAgainstWriters(db, studioTablesIn(db));
    if (!lock.isEmpty()) db.exec(lock);
}

// For a caller with its own transaction: it neither locks, commits nor runs ANALYZE, all of which
// replaceRows adds around it. An exception leaves the target partly changed inside that
// transaction, so the caller must roll back.
TransferSummary DatabaseTransfer::replaceRowsInTransaction(Database& source, Database& target, const Progress& progress)
{
    if (!target.inTransaction()) throw DbError(QStringLiteral("没有进行中的事务"));
    const QList<TablePlan> plans = replacePlan(source, target);
    ReadSnapshot snapshot(source);
    return fill(source, target, plans, progress);
}

TransferSummary DatabaseTransfer::replaceRows(Database& source, Database& target, const Progress& progress)
{
    TransferSummary summary;
    {
        Transaction tx(target);
        // Other counters wait until the rows are replaced instead of writing among them.
        lockAgainstWriters(target);
        summary = replaceRowsInTransaction(source, target, progress);
        tx.commit();
    }
    if (target.engine() == Database::Engine::Postgres) target.exec(QStringLiteral("ANALYZE"));
    return summary;
}

// Unlike run, this replaces a file that already stands at `target`, and does so only once the new
// one is complete and checked.
TransferSummary DatabaseTransfer::toFile(Database& source, const QString& target, const QString& password,
                                         const Progress& progress)
{
    if (!source.isOpen()) throw DbError(QStringLiteral("数据库未连接"));
    return writeFile(source, target, password, progress, [&](const QString& partial) {
        return DatabaseCopy::replace(partial, target);
    });
}

TransferSummary DatabaseTransfer::run(const QString& from, const QString& fromPassword, const QString& to,
                                      const QString& toPassword, const Progress& progress)
{
    const bool toServer = Database::isServerUri(to);
    const QFileInfo toInfo(to);
    // Checked before anything is opened; the rename below refuses a file that appears meanwhile.
    if (!toServer) {
        if (toInfo.isDir()) throw DbError(QStringLiteral("目标“%1”是一个文件夹，不是数据库文件。未复制。").arg(to));
        if (toInfo.exists() && toInfo.size() > 0) throw DbError(existingTargetText(to));
    }
    Database source;
    // An unencrypted file is opened without a password even when one was supplied, since a key
    // would make it unreadable.
    const bool plain = !Database::isServerUri(from) && DatabaseCopy::isPlainSqliteFile(from);
    source.open(from, plain ? QString() : fromPassword);
    refuseUnlessStudio(source);
    if (toServer) {
        Database target;
        target.open(to, toPassword);
        return copyInto(source, target, progress);
    }
    // An existing file can only be an empty one at this point, because a larger one was refused
    // above. The link used for new names would fail on it, so this case takes a rename.
    const bool zeroByteTarget = toInfo.exists();
    return writeFile(source, to, toPassword, progress, [&](const QString& partial) {
        const QByteArray a = QFile::encodeName(partial);
        const QByteArray b = QFile::encodeName(to);
        if (zeroByteTarget) {
            // A new QFileInfo reads the size afresh, as toInfo keeps what it read before the copy
            // began; the file may have been filled in the meantime.
            if (QFileInfo(to).size() > 0) throw DbError(existingTargetText(to));
            return std::rename(a.constData(), b.constData()) == 0;
        }
        // A hard link never replaces a file that exists.
        if (::link(a.constData(), b.constData()) != 0) {
            // Throwing gives the precise reason, while false leads to writeFile's general message
            // built from errno.
            if (errno == EEXIST) throw DbError(existingTargetText(to));
            return false;
        }
        ::unlink(a.constData());
        return true;
    });
}
