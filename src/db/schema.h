#pragma once
// Schema: the tables of the studio database, creation of a new database and its seed rows.

#include <QString>
#include <QStringList>
#include <functional>

class Database;

namespace Schema {

// The studio's tables, in creation order (the twelve, then gg_dlsb of the login's wrong passwords).
QStringList tableNames();
// Tables a working database must hold (the package tables may be missing in old files).
QStringList requiredTables();

// Layout version (PRAGMA user_version of a file, the row of qinghe_layout on a server): 1 = decimal
// columns in natural units.
// Files without a version (0) have the same layout.
inline constexpr int kLayoutVersion = 1;

struct SeedOptions {
    SeedOptions() = default;
    SeedOptions(QString hash) : initialPasswordHash(std::move(hash)) {}  // one hash for both (test fixtures)
    explicit SeedOptions(std::function<QString()> make) : makePasswordHash(std::move(make)) {}

    QString initialPasswordHash;  // stored form of the initial password of "sa" and "001"
    // When set, called once for each of the two logins instead, so that each gets its own salt.
    std::function<QString()> makePasswordHash;
};

// Creates every table and index and inserts the seed rows, in one transaction; on a server also the
// citext extension (a database owner may create it) and the format() function.
void create(Database& db, const SeedOptions& seed);
// The same inside the caller's transaction (a copy that fills the new tables before it commits).
void createInTransaction(Database& db, const SeedOptions& seed);
// Refuses a file written by a newer release (user_version above kLayoutVersion): throws DbError
// with a Chinese text; nothing is written.
void checkLayoutVersion(Database& db);
// The layout version the database holds (0 when none is recorded), and writing it.
qint64 layoutVersion(Database& db);
void setLayoutVersion(Database& db, qint64 version);
// Brings the tables, indexes and rules of an older file up to date (gg_dlsb; bm_cc.BM unique, or guarded while
// the file holds duplicate product codes; the indexes of the query screens; ANALYZE after new
// indexes and when the orders have grown past twice their count at the last ANALYZE; on a file the
// decimal columns' triggers, DecimalGuard; the customers' month-day of birth, bm_kh.SRYR).
// Throws DbError when the file cannot be written.
void upgrade(Database& db);
// True when bm_kh.SRYR holds each customer's month and day of birth ("MM-dd" as the engine's
// month-day of SR gives it; 'now' for a file's SR 'now'), kept by the database itself.
bool keepsBirthdayMonthDay(Database& db);
// A column the database fills itself from the others (bm_kh.SRYR): copies leave it to the target.
bool keptByTheDatabase(const QString& table, const QString& column);
// The declared type of a studio table's column ("VARCHAR(50)", "DECIMAL(18,2)", "DATE" …) as this
// program creates it on SQLite; empty for a table or column it does not create. Both engines type a
// table's result columns from it, so widths and scales are the same everywhere.
QString declaredType(const QString& table, const QString& column);

// A studio table's columns in creation order (empty for another table), and the same joined by ", "
// with each name after `prefix` ("z."): what "SELECT *" means on SQLite, without the server's rowid.
QStringList columns(const QString& table);
QString columnList(const QString& table, const QString& prefix = {});

// True when every required table exists; missing names are listed in `missing`.
bool looksLikeStudioDatabase(Database& db, QStringList* missing = nullptr);

}  // namespace Schema
