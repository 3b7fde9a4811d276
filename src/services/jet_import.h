#pragma once
// JetImport: copies the studio tables of an Access/Jet file into a new database of this program.

#include "jet/jet_source.h"

#include <QString>
#include <QStringList>
#include <functional>

struct JetImportSummary {
    struct Table {
        QString name;   // our table name
        qint64 rows = 0;
    };
    QList<Table> tables;          // copied, in our table order
    QStringList skippedTables;    // tables of the old file this program has no place for
    QStringList skippedColumns;   // "table.column" of the old file left out
    QStringList keptTables;       // our tables of which the old file has no column: they keep a new database's rows
    QStringList duplicateRows;    // rows refused by a unique code: "table 编码“code”"
    QStringList unreadableValues; // values that did not convert and were stored empty

    // The text shown at the end and printed by the command line.
    QString text(const QString& from, const QString& to) const;
};

class JetImport {
public:
    // Progress: index of the table being copied (from 0), their count, our table name; told again every
    // 10,000 rows of a large table.
    using Progress = std::function<void(int index, int count, const QString& table)>;

    // Builds `target` from the source: every table both know, in one transaction, into a temporary file
    // renamed to `target` only when complete. `target` must not exist. Throws JetError or DbError;
    // then nothing is left behind. Refused: a file without any studio table, a table whose rows read
    // differ from the count its definition holds (a damaged file), and a result without any login.
    static JetImportSummary run(JetSource& source, const QString& target, const QString& password,
                                const Progress& progress = {});
    // The same, reading `jetFile` through libmdb. The Jet file is only read.
    static JetImportSummary runFile(const QString& jetFile, const QString& target, const QString& password,
                                    const Progress& progress = {});
};
