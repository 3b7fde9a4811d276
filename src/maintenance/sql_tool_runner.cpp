/*
 * Runs a typed statement and turns its outcome into text for fixed-width panes. run() first
 * rewrites old date literals, then lets classify() choose among a single value, a table of rows
 * and a plain command. The table is laid out by columnWidth(), pad() and displayWidth(), which
 * count screen positions instead of characters. Database errors end up in the Result as Failed.
 */
#include "maintenance/sql_tool_runner.h"

#include "db/database.h"
#include "db/date_text.h"

#include <QRegularExpression>
#include <QStringList>

// The changing words are tested before SELECT, so "insert into a select * from b" is a Command.
// Text with none of the words, such as 1+2, is an Expression.
SqlToolRunner::Mode SqlToolRunner::classify(const QString& statement)
{
    const QString u = statement.toUpper();
    for (const char* w : {"UPDATE", "DELETE", "INSERT", "ALTER"})
        if (u.contains(QLatin1String(w))) return Mode::Command;
    return u.contains(QLatin1String("SELECT")) ? Mode::Query : Mode::Expression;
}

namespace {

// The text between two '#' as a stored date, or an empty text when it is no date.
QString dateLiteral(const QString& inside)
{
    // The \2 asks for the same separator twice: 2026-1-5 matches, 2026-1/5 does not.
    static const QRegularExpression yearFirst(QStringLiteral(R"(^(\d{4})([-/.])(\d{1,2})\2(\d{1,2})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"));
    // Only slashes are taken in this order: 1/5/2026 is read as month 1, day 5.
    static const QRegularExpression monthFirst(QStringLiteral(R"(^(\d{1,2})/(\d{1,2})/(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"));
    QDate date;
    QTime time(0, 0);
    int timeAt = 0;
    if (const auto m = yearFirst.match(inside); m.hasMatch()) {
        date = QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        timeAt = 5;
        // Seconds left out are captured as empty text, which toInt() turns into 0.
        if (m.hasCaptured(5)) time = QTime(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt());
    } else if (const auto u = monthFirst.match(inside); u.hasMatch()) {
        date = QDate(u.captured(3).toInt(), u.captured(1).toInt(), u.captured(2).toInt());
        timeAt = 4;
        if (u.hasCaptured(4)) time = QTime(u.captured(4).toInt(), u.captured(5).toInt(), u.captured(6).toInt());
    }
    // timeAt is still 0 when neither form matched. The validity tests catch well-formed but
    // impossible values, such as 2026-2-30 or 25:00.
    if (!timeAt || !date.isValid() || !time.isValid()) return {};
    QString out = date.toString(QLatin1String(kDateStorageFormat));
    if (time != QTime(0, 0)) out += ' ' + time.toString(QStringLiteral("HH:mm:ss"));
    return out;
}

}  // namespace

QString SqlToolRunner::translateDateLiterals(const QString& statement, QString* error)
{
    // Looks like a date: digits with a separator, from a digit to a digit (the server's # operator
    // between numbers does not).
    static const QRegularExpression shaped(QStringLiteral(R"(^#(\d[\d \-/.:]*\d)#)"));
    // The shape above also lets through digits with only blanks or colons, such as #5 6# or
    // #10:30#; without one of these separators the text is copied as it stands.
    static const QRegularExpression separator(QStringLiteral("[-/.]"));
    QString out;
    const int size = int(statement.size());
    for (int i = 0; i < size; ++i) {
        const QChar c = statement[i];
        const bool lineComment = c == '-' && i + 1 < size && statement[i + 1] == '-';
        const bool blockComment = c == '/' && i + 1 < size && statement[i + 1] == '*';
        if (c == '\'' || c == '"' || lineComment || blockComment) {
            // Quoted text (a doubled mark inside) and comments go over as they are.
            int last = -1;  // the closing character
            if (lineComment) {
                last = int(statement.indexOf('\n', i));
            } else if (blockComment) {
                last = int(statement.indexOf(QLatin1String("*/"), i + 2));
                if (last >= 0) ++last;
            } else {
                // A doubled mark does not end the text: in 'it''s' the mark at 3 is followed by
                // another at 4, so the search goes on from 5 and ends at 6.
                last = int(statement.indexOf(c, i + 1));
                while (last >= 0 && last + 1 < size && statement[last + 1] == c) last = int(statement.indexOf(c, last + 2));
            }
            // Without a closing mark the rest of the statement is copied, leaving the engine to
            // judge it.
            const int stop = last < 0 ? size : last + 1;
            out += QStringView(statement).mid(i, stop - i);
            // One short of the next character, because the loop adds one.
            i = stop - 1;
            continue;
        }
        if (c == '#') {
            const auto m = shaped.match(QStringView(statement).mid(i));
            if (m.hasMatch() && m.captured(1).contains(separator)) {
                const QString stored = dateLiteral(m.captured(1));
                // One bad date gives up the whole translation: the statement comes back untouched,
                // including dates already converted before it.
                if (stored.isEmpty()) {
                    if (error) *error = QStringLiteral("“%1”不是有效的日期").arg(m.captured(0));
                    return statement;
                }
                out += '\'' + stored + '\'';
                // #2026-1-5# is 10 characters long, so i moves on 9 to the closing mark and the
                // loop steps past it.
                i += int(m.capturedLength()) - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

int SqlToolRunner::displayWidth(const QString& text)
{
    int width = 0;
    // Going through UCS-4 makes a character outside the basic plane count once, not as two
    // surrogates. "编号A" comes to 2 + 2 + 1 = 5.
    for (const char32_t c : text.toUcs4()) {
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
            || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
            || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

QString SqlToolRunner::pad(const QString& text, int width)
{
    // "编号" uses 4 positions, so at width 6 it gets 3 blanks and fills 7. A text of exactly the
    // width still gets one blank as a gap; a longer one gets none and pushes the rest of its line
    // to the right.
    const int used = displayWidth(text);
    if (used > width) return text;
    return text + QString(width + 1 - used, QLatin1Char(' '));
}

int SqlToolRunner::columnWidth(const ColumnType& type)
{
    // Without a declared column there is no size to go by, so a fixed width is used.
    if (!type.declared) return 20;  // expressions
    switch (type.type) {
    case FieldType::Text: return type.width > 0 ? type.width : 50;
    case FieldType::Integer: return 11;
    case FieldType::Decimal: return 20;
    // The lengths of 2026-01-05 and, below, 2026-01-05 10:30:00.
    case FieldType::Date: return 10;
    case FieldType::DateTime: return 19;
    default: return 20;
    }
}

namespace {

QString cellText(const Query& q, int i, const ColumnType& type)
{
    // A null shows as a blank cell, the same as an empty text.
    if (q.isNull(i)) return {};
    const Value v = q.value(i);
    // The column's declared scale sets the decimals, so figures in one column are written alike; a
    // computed decimal has no such scale and goes through toText().
    if (v.isDecimal() && type.declared) return v.toDecimal().toString(type.scale);
    return v.toText();
}

}  // namespace

SqlToolRunner::Result SqlToolRunner::run(Database& db, const QString& statement)
{
    Result r;
    if (statement.isEmpty()) return r;
    QString dateError;
    const QString sql = translateDateLiterals(statement, &dateError);
    // A bad date stops here, before anything reaches the database.
    if (!dateError.isEmpty()) {
        r.outcome = Outcome::Failed;
        r.text = dateError;
        return r;
    }
    try {
        switch (classify(statement)) {
        case Mode::Expression: {
            // Typing 1+2 runs "select 1+2" and appends the typed text followed by "=3" on the next
            // line.
            Query q = db.query(QStringLiteral("select ") + sql);
            QString value;
            if (q.next() && q.columnCount() > 0) value = cellText(q, 0, q.columnType(0));
            // Further rows are stepped through and dropped; the answer is the first column of the
            // first row.
            while (q.next()) {}
            r.outcome = Outcome::Appended;
            r.text = statement + QStringLiteral("\n=") + value;
            return r;
        }
        case Mode::Query: {
            Query q = db.query(sql);
            const int n = q.columnCount();
            QList<int> widths;
            QList<ColumnType> types;
            QString header;
            for (int i = 0; i < n; ++i) {
                types << q.columnType(i);
                widths << columnWidth(types.last());
                // Header and cells are padded with the same widths, which is what lines the
                // columns up.
                header += pad(q.columnName(i), widths.last());
            }
            QStringList lines;
            while (q.next()) {
                QString line;
                for (int i = 0; i < n; ++i) line += pad(cellText(q, i, types[i]), widths[i]);
                lines << line;
            }
            // With no rows the header is not shown either; the outcome alone tells the caller.
            if (lines.isEmpty()) {
                r.outcome = Outcome::NoRows;
                return r;
            }
            // Measured in screen positions, so the rule is as long as a header with Chinese names.
            // It is prepended before the header and so ends up beneath it.
            lines.prepend(QString(displayWidth(header), QLatin1Char('=')));
            lines.prepend(header);
            r.outcome = Outcome::Appended;
            r.text = lines.join('\n');
            return r;
        }
        case Mode::Command:
            db.exec(sql);
            r.outcome = Outcome::Done;
            return r;
        }
    } catch (const DbError& e) {
        // The engine's own words: the user typed the statement in that engine's language.
        r.outcome = Outcome::Failed;
        // The general message stands in when the engine gave no detail.
        r.text = e.detail().isEmpty() ? e.message() : e.detail();
    }
    return r;
}
