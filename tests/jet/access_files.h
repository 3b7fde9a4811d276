#pragma once
// AccessFiles: the Jet files written by Access that the import tests read, and studio-like and damaged copies.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace AccessFiles {

// A file of build/jet-fixtures (fetched by scripts/fetch_jet_fixtures.sh).
QString fixture(const char* name);
bool present();

QByteArray read(const QString& path);
void write(const QString& path, const QByteArray& bytes);

// node-adodb.mdb with its table "Users" named bm_yg, and its columns (UserId, UserName, UserSex,
// UserBirthday, UserMarried) named as `columns` says (an empty name keeps the column's own).
QByteArray employees(const QStringList& columns);
// bm_yg with BM, DLMC, MC, SR and BZ: three logins.
QByteArray employeesWithLogins();

// The first `pages` pages of the file (4096 bytes each).
QByteArray cutAtPage(const QByteArray& bytes, int pages);
// The file with page `page` filled with zeros.
QByteArray zeroPage(const QByteArray& bytes, int page);
// The page that holds the first row of bm_yg in employees().
inline constexpr int kEmployeesDataPage = 26;

}  // namespace AccessFiles

#define REQUIRE_ACCESS_FILES() \
    if (!AccessFiles::present()) GTEST_SKIP() << "Jet test files missing: scripts/fetch_jet_fixtures.sh fetches them"
