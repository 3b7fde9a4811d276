#pragma once
// DatabaseTransfer: every studio table, row by row, from one database into another (a file or a server).

#include "db/database.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct TransferSummary {
    struct Table {
        QString name;
        qint64 rows = 0;
        bool inSource = true;  // false: the source has no such table, the copy's stays empty
    };
    QList<Table> tables;  // in the schema's order
    QStringList otherTables;  // tables of the source that are not the studio's: not copied
    qint64 totalRows() const;
    // The text printed at the end of a copy.
    QString text(const QString& from, const QString& to) const;
};

class DatabaseTransfer {
public:
    // Index of the table being copied (from 0), their count, its name.
    using Progress = std::function<void(int index, int count, const QString& table)>;

    // Builds the studio's tables in `target`, which must hold none of them, and fills them with every
    // row of `source` (same rowids, same values), in one transaction of the target. Throws DbError;
    // the target then holds nothing new.
    static TransferSummary copyInto(Database& source, Database& target, const Progress& progress = {});
    // Replaces the rows of every studio table of `target` by those of `source` in one transaction.
    static TransferSummary replaceRows(Database& source, Database& target, const Progress& progress = {});
    // The same inside the caller's transaction on `target`, which already holds lockAgainstWriters.
    static TransferSummary replaceRowsInTransaction(Database& source, Database& target, const Progress& progress = {});
    // Inside a transaction: every studio table of `db` locked against other counters' writes until it
    // ends (on a server; a file's transaction is exclusive anyway). Throws DbError (busy) when another
    // counter holds rows past the busy timeout.
    static void lockAgainstWriters(Database& db);
    // Writes `source` into a new database file keyed with `password`: built under a temporary name in
    // the target's folder, checked, then renamed onto `target` (an older file there is replaced only
    // then). Throws DbError; no partial file remains.
    static TransferSummary toFile(Database& source, const QString& target, const QString& password,
                                  const Progress& progress = {});
    // Opens `from` (a file or a server URI) and copies it to `to`: a new (or zero-byte) file, or a
    // database on a server that holds no studio table. An existing studio database is never touched.
    // Throws DbError with the reason; nothing of the copy is left then.
    static TransferSummary run(const QString& from, const QString& fromPassword, const QString& to,
                               const QString& toPassword, const Progress& progress = {});

    // The studio tables `db` holds.
    static QStringList studioTablesIn(Database& db);
};
