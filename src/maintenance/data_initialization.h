#pragma once
// DataInitialization: empties the business tables, after a dated backup, each list in one transaction.

#include <QList>
#include <QStringList>

class TDataModule2;

class DataInitialization {
public:
    // Orders, their lines and the vouchers.
    static QStringList documents();
    // The documents and the products.
    static QStringList everything();

    struct Result {
        bool ok = false;
        QList<bool> marks;   // one per statement
        QString backupFile;  // backup/初始化前yyyyMMddHHmmss.bak
        QString error;       // why nothing was cleared
    };
    // Backs the database up first; without a backup nothing is cleared. A failing statement
    // rolls the whole list back. The tables are locked against other counters' writes first
    // (SqlDialect::lockAgainstWriters), as a restore does.
    static Result run(TDataModule2& dm, const QStringList& statements);
};
