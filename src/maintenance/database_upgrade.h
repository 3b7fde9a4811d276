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
    // all of its statements ran; a failed line changes nothing. One mark per line.
    QList<bool> run(Database& db, const QStringList& lines);

    // The statements a line becomes. "create table X" without columns gives none and leaves X to
    // the next "alter table X add …", which creates it with its first column and adds the others.
    // Text columns compare without letter case, as every table of the program does.
    QStringList translate(Database& db, const QString& line, QString* error);

    // "A varchar(50) ,B numeric(18,2)" split at the commas outside parentheses, trimmed.
    static QStringList splitColumns(const QString& list);

private:
    QStringList pending_;  // created by a line without columns, not yet in the database
};
