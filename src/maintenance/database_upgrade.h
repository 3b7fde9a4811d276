#pragma once
// DatabaseUpgrade: the upgrade script of older databases, translated line by line for this engine.

#include <QList>
#include <QStringList>

class Database;

class DatabaseUpgrade {
public:
    // The package tables: "create table X" followed by "alter table X add A …, B …", groups
    // separated by empty lines.
    static QString script();

    // Runs each line on its own; empty lines are not run and count as done. A line is done when
    // all of its statements ran; a failed line changes nothing. One mark per line; reasons() gives
    // why a line failed.
    QList<bool> run(Database& db, const QStringList& lines);
    // One per line of the last run: empty when done, else the database's reason ("一行只能有一条语句").
    const QStringList& reasons() const { return reasons_; }

    // The statements a line becomes. "create table X" without columns gives none when a later line
    // of the script (`later`) is "alter table X add …", which creates X with its first column and adds
    // the others; with no such line X is created at once with its key column alone (`rowid`, what the
    // engine keys every row by). Text columns compare without letter case, as every table of the program does.
    QStringList translate(Database& db, const QString& line, QString* error, const QStringList& later = {});

    // "A varchar(50) ,B numeric(18,2)" split at the commas outside parentheses, trimmed.
    static QStringList splitColumns(const QString& list);

private:
    QStringList pending_;  // created by a line without columns, not yet in the database
    QStringList reasons_;
};
