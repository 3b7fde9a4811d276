#include "maintenance/sql_tool_runner.h"

#include "db/database.h"

#include <QRegularExpression>
#include <QStringList>

SqlToolRunner::Mode SqlToolRunner::classify(const QString& statement)
{
    const QString u = statement.toUpper();
    for (const char* w : {"UPDATE", "DELETE", "INSERT", "ALTER"})
        if (u.contains(QLatin1String(w))) return Mode::Command;
    return u.contains(QLatin1String("SELECT")) ? Mode::Query : Mode::Expression;
}

QString SqlToolRunner::translateDateLiterals(const QString& statement)
{
    static const QRegularExpression date(QStringLiteral("^#(\\d{4}-\\d{1,2}-\\d{1,2})#"));
    QString out;
    QChar quote;
    for (int i = 0; i < statement.size(); ++i) {
        const QChar c = statement[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            out += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        if (c == '#') {
            const auto m = date.match(QStringView(statement).mid(i));
            if (m.hasMatch()) {
                out += '\'' + m.captured(1) + '\'';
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
    const int used = displayWidth(text);
    if (used > width) return text;
    return text + QString(width + 1 - used, QLatin1Char(' '));
}

int SqlToolRunner::columnWidth(const ColumnType& type)
{
    if (!type.declared) return 20;  // expressions
    switch (type.type) {
    case FieldType::Text: return type.width > 0 ? type.width : 50;
    case FieldType::Integer: return 11;
    case FieldType::Decimal: return 20;
    case FieldType::Date: return 10;
    case FieldType::DateTime: return 19;
    default: return 20;
    }
}

namespace {

QString cellText(const Query& q, int i, const ColumnType& type)
{
    if (q.isNull(i)) return {};
    const Value v = q.value(i);
    if (v.isDecimal() && type.declared) return v.toDecimal().toString(type.scale);
    return v.toText();
}

}  // namespace

SqlToolRunner::Result SqlToolRunner::run(Database& db, const QString& statement)
{
    Result r;
    if (statement.isEmpty()) return r;
    const QString sql = translateDateLiterals(statement);
    try {
        switch (classify(statement)) {
        case Mode::Expression: {
            Query q = db.query(QStringLiteral("select ") + sql);
            QString value;
            if (q.next() && q.columnCount() > 0) value = cellText(q, 0, q.columnType(0));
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
                header += pad(q.columnName(i), widths.last());
            }
            QStringList lines;
            while (q.next()) {
                QString line;
                for (int i = 0; i < n; ++i) line += pad(cellText(q, i, types[i]), widths[i]);
                lines << line;
            }
            if (lines.isEmpty()) {
                r.outcome = Outcome::NoRows;
                return r;
            }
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
        r.text = e.detail().isEmpty() ? e.message() : e.detail();
    }
    return r;
}
