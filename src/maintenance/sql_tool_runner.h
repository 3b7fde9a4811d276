#pragma once
// SqlToolRunner: what the SQL tool does with a typed statement — mode, old date literals, result text.

#include <QString>

class Database;
struct ColumnType;

class SqlToolRunner {
public:
    enum class Mode { Expression, Query, Command };
    enum class Outcome { Nothing, Appended, NoRows, Done, Failed };
    struct Result {
        Outcome outcome = Outcome::Nothing;
        QString text;  // the block to append (Appended); the database's reason (Failed)
    };

    // By the words SELECT, UPDATE, DELETE, INSERT and ALTER anywhere in the text, in any letter case.
    static Mode classify(const QString& statement);
    // A date literal of the old engine, #2026-1-5# (also 2026/1/5, 2026.1.5, 1/5/2026 month first,
    // with a time "h:mm[:ss]"), becomes '2026-01-05' ('2026-01-05 10:30:00' with a time other than
    // midnight), except inside quoted text and comments. One that is no date leaves `error` set
    // ("“#2026-2-30#”不是有效的日期") and the text as it was.
    static QString translateDateLiterals(const QString& statement, QString* error = nullptr);
    // Positions on the fixed-width panes: a Chinese (wide) character two, others one.
    static int displayWidth(const QString& text);
    // Padded with blanks to width + 1; a longer text is left as it is.
    static QString pad(const QString& text, int width);
    // Width of a result column: a text column's declared size, a fixed width per other kind.
    static int columnWidth(const ColumnType& type);

    // Runs the statement on the connection, outside any transaction.
    static Result run(Database& db, const QString& statement);
};
