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
    // #yyyy-mm-dd# of the old engine becomes 'yyyy-mm-dd', except inside quoted text.
    static QString translateDateLiterals(const QString& statement);
    // Positions on the fixed-width panes: a Chinese (wide) character two, others one.
    static int displayWidth(const QString& text);
    // Padded with blanks to width + 1; a longer text is left as it is.
    static QString pad(const QString& text, int width);
    // Width of a result column: a text column's declared size, a fixed width per other kind.
    static int columnWidth(const ColumnType& type);

    // Runs the statement on the connection, outside any transaction.
    static Result run(Database& db, const QString& statement);
};
