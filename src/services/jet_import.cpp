/*
 * Converts a Jet database into a new studio database file. run builds the schema in a temporary
 * file beside the target, then goes through the source tables whose names the schema knows: it
 * pairs columns by name, passes the rows through convert and inserts them, all in one transaction.
 * What cannot be carried over is collected in the summary instead of stopping the run, while a row
 * count that does not match or a result without a login name aborts it. The temporary file takes
 * the target's name only after commit and close; a failure removes it.
 */
#include "services/jet_import.h"

#include "db/database.h"
#include "db/schema.h"
#include "jet/mdb_jet_source.h"
#include "services/data_module.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

struct Target {
    QString name;
    ColumnType type;
};

QList<Target> columnsOf(Database& db, const QString& table)
{
    QList<Target> cols;
    Query q = db.query(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    while (q.next()) cols.append({q.text(1), ColumnType::fromDeclared(q.text(2))});
    return cols;
}

// Decimal text is tried first, and the detour through a double is only for what parse refuses.
// There, magnitudes from 1e14 up, infinity and NaN give nullopt.
std::optional<Decimal> decimalOf(const QString& text)
{
    if (auto d = Decimal::parse(text)) return d;
    // Doubles may come in exponent form ("1e-05").
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (ok && std::abs(v) < 1e14) return Decimal::fromDouble(v);
    return std::nullopt;
}

// The value of one cell as our column stores it; nullopt when it does not convert.
std::optional<Value> convert(const QString& text, JetType from, const ColumnType& to)
{
    switch (to.type) {
    case FieldType::Text:
        if (from == JetType::Bool) return Value(text == QLatin1String("1") ? QStringLiteral("T") : QStringLiteral("F"));
        // A date-time at midnight keeps its date alone: "2020-03-01 00:00:00" becomes
        // "2020-03-01". Other times stay whole.
        if (from == JetType::DateTime && text.endsWith(QLatin1String(" 00:00:00"))) return Value(text.left(10));
        return Value(text);
    case FieldType::Integer: {
        if (from == JetType::Bool) return Value(qint64(text == QLatin1String("1") ? 1 : 0));
        bool ok = false;
        const qint64 i = text.toLongLong(&ok);
        if (ok) return Value(i);
        // A number written with a fraction passes only if it is whole: "12.00" gives 12, "12.5"
        // gives nullopt rather than a rounded value.
        if (auto d = decimalOf(text); d && d->rounded(0) == *d) return Value(qint64(d->units() / Decimal::kUnit));
        return std::nullopt;
    }
    case FieldType::Decimal:
        if (auto d = decimalOf(text)) return Value(d->rounded(qBound(0, to.scale, Decimal::kScale)));
        return std::nullopt;
    case FieldType::Date: {
        const QDate d = QDate::fromString(text.left(10), QLatin1String(kDateStorageFormat));
        if (d.isValid()) return Value(d);
        return std::nullopt;
    }
    case FieldType::DateTime: {
        QDateTime dt = QDateTime::fromString(text, QLatin1String(kDateTimeStorageFormat));
        // Text without a readable time falls back to its first ten characters as a date at
        // midnight; a bad date leaves dt invalid.
        if (!dt.isValid()) dt = QDateTime(QDate::fromString(text.left(10), QLatin1String(kDateStorageFormat)), QTime(0, 0));
        if (dt.isValid()) return Value(dt);
        return std::nullopt;
    }
    }
    return std::nullopt;
}

// Identifies a refused row for the summary by the first source column, in source order, that maps
// to our BM or ID. A null cell or no such column gives an empty string.
QString codeOf(const JetRow& row, const QList<int>& map, const QList<Target>& ours, const QList<JetColumn>& theirs)
{
    for (int i = 0; i < theirs.size(); ++i) {
        const int t = map[i];
        if (t < 0) continue;
        const QString n = ours[t].name;
        if (n.compare(QLatin1String("BM"), Qt::CaseInsensitive) == 0 || n.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
            return row[i].value_or(QString());
    }
    return {};
}

}  // namespace

namespace {

// A list of the summary: its first items, and how many there are when it is long.
QString listed(const QStringList& items)
{
    // A list of 25 items shows the first 20, then the total of 25.
    constexpr int kShown = 20;
    if (items.size() <= kShown) return items.join(QStringLiteral("、"));
    return QStringLiteral("%1……共 %2 项").arg(items.mid(0, kShown).join(QStringLiteral("、"))).arg(items.size());
}

}  // namespace

QString JetImportSummary::text(const QString& from, const QString& to) const
{
    QStringList lines;
    // Both names go into one arg call, so a "%2" inside a path is not taken for a placeholder.
    lines << QStringLiteral("数据库转换完成：%1 → %2").arg(from, to);
    for (const Table& t : tables) lines << QStringLiteral("  %1：%2 行").arg(t.name).arg(t.rows);
    if (!skippedTables.isEmpty()) lines << QStringLiteral("未转换的数据表：%1").arg(listed(skippedTables));
    if (!keptTables.isEmpty())
        lines << QStringLiteral("没有可转换的列、保留新数据库内容的数据表：%1").arg(listed(keptTables));
    if (!skippedColumns.isEmpty()) lines << QStringLiteral("未转换的列：%1").arg(listed(skippedColumns));
    if (!duplicateRows.isEmpty())
        lines << QStringLiteral("编码重复、未转换的行（保留第一行）：%1").arg(listed(duplicateRows));
    if (!unreadableValues.isEmpty())
        lines << QStringLiteral("无法识别、已留空的值：%1").arg(listed(unreadableValues));
    return lines.join('\n');
}

JetImportSummary JetImport::run(JetSource& source, const QString& target, const QString& password,
                                const Progress& progress)
{
    if (QFileInfo::exists(target)) throw JetError(QStringLiteral("目标文件“%1”已存在。").arg(target));
    // Built in the target's folder, so the final rename need not move data between volumes. A
    // leftover from an earlier run is removed first, so the build starts from a new file.
    const QString partial = target + QStringLiteral(".importing");
    QFile::remove(partial);
    JetImportSummary summary;
    // Declared outside the try so that the handler can close it before deleting the file.
    Database db;
    try {
        db.open(partial, password, true);
        Schema::create(db, TDataModule2::newDatabaseSeed());

        QHash<QString, QString> ourNames;  // lower-case → our spelling
        for (const QString& t : Schema::tableNames()) ourNames.insert(t.toLower(), t);
        QList<QPair<QString, QString>> work;  // their name, ours
        for (const QString& t : source.tables()) {
            if (ourNames.contains(t.toLower())) work.append({t, ourNames.value(t.toLower())});
            else summary.skippedTables << t;
        }
        if (work.isEmpty())
            throw JetError(QStringLiteral("数据库文件“%1”中没有本系统的数据表，不是本系统的数据库。").arg(source.fileName()));

        Transaction tx(db);
        for (int w = 0; w < work.size(); ++w) {
            const QString theirs = work[w].first;
            const QString ours = work[w].second;
            if (progress) progress(w, work.size(), ours);
            const QList<JetColumn> jetCols = source.columns(theirs);
            const QList<Target> cols = columnsOf(db, ours);
            // map goes from their column index to ours, -1 for none; targetOf goes from bound
            // position to their index. Their BM, X, MC against our BM, MC give map 0, -1, 1 and
            // targetOf 0, 2.
            QList<int> map;
            QStringList names, marks;
            QList<int> targetOf;  // bound position → their column
            for (int i = 0; i < jetCols.size(); ++i) {
                int found = -1;
                for (int c = 0; c < cols.size(); ++c)
                    if (cols[c].name.compare(jetCols[i].name, Qt::CaseInsensitive) == 0) found = c;
                map << found;
                if (found < 0) summary.skippedColumns << theirs + '.' + jetCols[i].name;
                else {
                    names << cols[found].name;
                    marks << QStringLiteral("?");
                    targetOf << i;
                }
            }
            // The file's own rows replace the new database's first rows of that table; a table without any
            // column we know keeps them. Its rows are read all the same, to find a damaged file.
            const bool copied = !names.isEmpty();
            if (copied) db.exec(QStringLiteral("DELETE FROM %1").arg(ours));
            else summary.keptTables << ours;
            const QString insert =
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(ours, names.join(','), marks.join(','));
            qint64 rows = 0;
            // read counts every row delivered, rows only those stored, so skipped duplicates do
            // not look like damage in the check after the loop.
            qint64 read = 0;
            source.readRows(theirs, [&](const JetRow& row) {
                if (++read % 10000 == 0 && progress) progress(w, work.size(), ours);
                if (!copied) return;
                QList<Value> params;
                for (int i : targetOf) {
                    const auto& cell = row.value(i);
                    // A null cell is bound as null and not reported; only text that fails to
                    // convert is listed as unreadable.
                    if (!cell) {
                        params << Value();
                        continue;
                    }
                    const auto v = convert(*cell, jetCols[i].type, cols[map[i]].type);
                    if (!v) summary.unreadableValues << QStringLiteral("%1.%2“%3”").arg(ours, cols[map[i]].name, *cell);
                    params << v.value_or(Value());
                }
                try {
                    db.exec(insert, params);
                    ++rows;
                } catch (const DbError& e) {
                    // A refused insert undoes only itself, so the transaction goes on with the
                    // next row; any other database error ends the import.
                    if (!e.isConstraint()) throw;
                    summary.duplicateRows << QStringLiteral("%1 编码“%2”").arg(ours, codeOf(row, map, cols, jetCols));
                }
            });
            const qint64 expected = source.rowCount(theirs);
            if (read != expected)
                throw JetError(QStringLiteral("数据库文件“%1”已损坏：数据表 %2 应有 %3 行，只读出 %4 行。")
                                   .arg(source.fileName(), theirs)
                                   .arg(expected)
                                   .arg(read));
            if (copied) summary.tables.append({ours, rows});
        }
        // Without a login nobody could use the new database.
        if (db.scalar(QStringLiteral("SELECT count(*) FROM bm_yg WHERE trim(coalesce(DLMC, '')) <> ''")).toInteger() == 0)
            throw JetError(QStringLiteral("数据库文件“%1”的员工表（bm_yg）中没有登录名，转换后无法登录，未转换。")
                               .arg(source.fileName()));
        tx.commit();
        db.exec(QStringLiteral("ANALYZE"));
        // The file must be closed before the rename below, because Windows does not rename a
        // database that is still open.
        db.close();
    } catch (...) {
        db.close();
        QFile::remove(partial);
        throw;
    }
    // QFile::rename does not overwrite, so a target that appeared during the import makes this
    // fail and stays as it is.
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        throw JetError(QStringLiteral("无法写入数据库文件：%1").arg(target));
    }
    return summary;
}

JetImportSummary JetImport::runFile(const QString& jetFile, const QString& target, const QString& password,
                                    const Progress& progress)
{
    MdbJetSource source(jetFile);
    return run(source, target, password, progress);
}
