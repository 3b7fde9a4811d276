// bench_sums: SQL sums of decimal columns against exact Decimal sums added in C++, on the ten-year
// database — sum(JE) over every line, and the sales summary grouped by product (all lines, and a
// year of paid orders). Prints each comparison and the time of the SQL against the engine's own sum.
//   bench_sums --db <studio database> [--password P]
#include "db/database.h"
#include "db/schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <cstdio>
#include <sqlcipher/sqlite3.h>

namespace {

struct Group { Decimal sl, je; };
using Groups = QHash<QString, Group>;

// Expects four columns in this order: BM, MC, the SL sum and the JE sum. The time put in seconds
// covers preparing the query, stepping it and filling the hash, not just the engine's grouping.
Groups sqlGroups(Database& db, const QString& sql, double* seconds)
{
    QElapsedTimer t;
    t.start();
    Groups g;
    // BM and MC are joined with the control character 0x1f, so the pairs "1", "23" and "12", "3"
    // give different keys. exactGroups must build its keys the same way, or no group would match.
    Query q = db.query(sql);
    while (q.next()) g.insert(q.text(0) + '\x1f' + q.text(1), {q.decimal(2), q.decimal(3)});
    *seconds = double(t.nsecsElapsed()) / 1e9;
    return g;
}

// The same groups, reading every line and adding in C++.
Groups exactGroups(Database& db, const QString& where)
{
    Groups g;
    // The condition is appended as it stands, so it must bring its own WHERE; an empty one takes
    // every line.
    Query q = db.query("SELECT BM, MC, SL, JE FROM xsd_mx " + where);
    while (q.next()) {
        Group& x = g[q.text(0) + '\x1f' + q.text(1)];
        x.sl += q.decimal(2);
        x.je += q.decimal(3);
    }
    return g;
}

// Returns the number of differences, 0 when both sides agree; main adds it to the count that
// decides the exit status.
int compare(const char* what, const Groups& sql, const Groups& exact)
{
    int wrong = 0;
    for (auto it = exact.begin(); it != exact.end(); ++it) {
        // A group missing from the SQL result is read as -1 and -1 rather than zeros, so it can't
        // pass as equal to a group whose sums are zero.
        const Group s = sql.value(it.key(), {Decimal(-1), Decimal(-1)});
        if (s.sl != it->sl || s.je != it->je) ++wrong;
    }
    // The loop walks only the exact groups; the sizes also reveal groups that only the SQL
    // returned.
    if (sql.size() != exact.size()) ++wrong;
    std::printf("%-44s %6lld groups, %s\n", what, (long long)exact.size(), wrong ? "DIFFERENT" : "all equal to the cent");
    return wrong;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString path, password;
    const QStringList args = app.arguments().mid(1);
    // Arguments are taken in pairs: an unknown option is skipped with its value, and a last one
    // without a value is ignored.
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--db") path = args[i + 1];
        else if (args[i] == "--password") password = args[i + 1];
    }
    if (path.isEmpty()) {
        std::fprintf(stderr, "usage: bench_sums --db <studio database> [--password P]\n");
        return 2;
    }
    Database db;
    db.open(path, password);
    // A negative cache_size is in KiB, so this is 64 MiB. The bare connection below gets the same,
    // to keep the time ratio fair.
    db.exec("PRAGMA cache_size = -65536");
    int wrong = 0;

    QElapsedTimer t;
    t.start();
    const Decimal sqlTotal = db.scalar("SELECT sum(JE) FROM xsd_mx").toDecimal();
    const double exactSumSeconds = double(t.nsecsElapsed()) / 1e9;
    Decimal total;
    qint64 lines = 0;
    {
        Query q = db.query("SELECT JE FROM xsd_mx");
        while (q.next()) { total += q.decimal(0); ++lines; }
    }
    std::printf("sum(JE) over %lld lines: SQL %s, C++ %s: %s\n", (long long)lines, qPrintable(sqlTotal.toString(2)),
                qPrintable(total.toString(2)), sqlTotal == total ? "equal" : "DIFFERENT");
    wrong += sqlTotal != total;

    // The engine's own sum, in double, on a bare connection, for the time ratio.
    sqlite3* bare = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &bare, SQLITE_OPEN_READONLY, nullptr);
    // SQLCipher needs the key before the first read of the database, and the page size after the
    // key but also before that read.
    if (!password.isEmpty()) {
        const QByteArray key = password.toUtf8();
        sqlite3_key(bare, key.constData(), int(key.size()));
        sqlite3_exec(bare, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
    }
    sqlite3_exec(bare, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    t.restart();
    sqlite3_prepare_v2(bare, "SELECT sum(JE) FROM xsd_mx", -1, &st, nullptr);
    double engineSum = 0;
    if (sqlite3_step(st) == SQLITE_ROW) engineSum = sqlite3_column_double(st, 0);
    sqlite3_finalize(st);
    const double engineSeconds = double(t.nsecsElapsed()) / 1e9;
    sqlite3_close(bare);
    // The double sum is only printed; a difference here doesn't count as wrong.
    std::printf("engine's double sum %.6f (%s); time exact %.3f s, engine %.3f s, ratio %.2f\n", engineSum,
                Decimal::fromDouble(engineSum) == total ? "the same to the cent here" : "DIFFERENT",
                exactSumSeconds, engineSeconds, exactSumSeconds / engineSeconds);

    double seconds = 0;
    const Groups all = sqlGroups(db, "SELECT BM, MC, SUM(SL) AS SL, SUM(JE) AS JE FROM XSD_MX GROUP BY BM, MC", &seconds);
    wrong += compare("sales summary, all lines", all, exactGroups(db, {}));
    std::printf("  (%.3f s)\n", seconds);
    // The same condition goes into the SQL and into exactGroups, so both add up the same lines.
    const QString year = "WHERE ID IN (SELECT ID FROM xsd_zb WHERE RQ BETWEEN '2024-01-01' AND '2024-12-31' AND SH = 'T')";
    const Groups paid = sqlGroups(db, "SELECT BM, MC, SUM(SL) AS SL, SUM(JE) AS JE FROM XSD_MX " + year + " GROUP BY BM, MC", &seconds);
    wrong += compare("sales summary, paid orders of 2024", paid, exactGroups(db, year));
    std::printf("  (%.3f s)\n", seconds);
    // Exit status: 0 when all sums agree, 1 on a difference, 2 above when --db is missing.
    return wrong ? 1 : 0;
}
