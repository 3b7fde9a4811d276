// bench_import: converting an Access/Jet database of ten busy years.
//   bench_import [--db <studio database>] [--password P] [--jet <file.mdb>]
// No Jet file of that size can be written on this system, so the conversion is measured in two parts:
// libmdb reading every table of the largest Jet file at hand (--jet), and the conversion of a
// studio's tables into a new database, fed with the rows of the given studio database (generated at
// scale 0.1 when --db is absent) as the Jet reader gives them: texts in Jet's formats and Jet's types.
// Beside it the engine's own tools on the same file: `sqlcipher .dump | sqlcipher` into a new file.
#include "studio_generator.h"

#include "db/database.h"
#include "jet/mdb_jet_source.h"
#include "services/jet_import.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

// The rows of a studio database, presented the way the Jet reader presents an old file's.
class StudioAsJet : public JetSource {
public:
    explicit StudioAsJet(Database& db) : db_(db) {}
    QString fileName() const override { return db_.path(); }
    QStringList tables() override
    {
        return {"bm_cc", "bm_kh", "bm_yg", "bm_txlb", "bm_tx", "bm_zcdxm", "bm_gsxx", "gg_dj", "xsd_zb", "xsd_mx", "zcd_zb", "yg_qd"};
    }
    QList<JetColumn> columns(const QString& table) override
    {
        QList<JetColumn> cols;
        Query q = db_.query(QStringLiteral("PRAGMA table_info(%1)").arg(table));
        while (q.next()) {
            const ColumnType t = ColumnType::fromDeclared(q.text(2));
            JetType jet = JetType::Text;
            if (t.type == FieldType::Decimal) jet = JetType::Money;
            else if (t.type == FieldType::Integer) jet = JetType::Integer;
            else if (t.type == FieldType::Date || t.type == FieldType::DateTime) jet = JetType::DateTime;
            cols.append({q.text(1), jet});
        }
        return cols;
    }
    void readRows(const QString& table, const std::function<void(const JetRow&)>& row) override
    {
        const QList<JetColumn> cols = columns(table);
        Query q = db_.query(QStringLiteral("SELECT * FROM %1").arg(table));
        JetRow r;
        r.resize(cols.size());
        while (q.next()) {
            for (int i = 0; i < cols.size(); ++i) {
                if (q.isNull(i)) r[i] = std::nullopt;
                else if (cols[i].type == JetType::Money) r[i] = q.decimal(i).toString(4);
                else if (cols[i].type == JetType::DateTime) r[i] = q.text(i).left(10) + QStringLiteral(" 00:00:00");
                else r[i] = q.text(i);
            }
            ++rows;
            row(r);
        }
    }
    qint64 rowCount(const QString& table) override
    {
        return db_.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInteger();
    }
    qint64 rows = 0;

private:
    Database& db_;
};

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString dbPath, password, jetPath;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--db") dbPath = args[i + 1];
        else if (args[i] == "--password") password = args[i + 1];
        else if (args[i] == "--jet") jetPath = args[i + 1];
    }
    QTemporaryDir dir;
    if (dbPath.isEmpty()) {
        dbPath = dir.filePath("studio.db");
        StudioOptions o;
        o.scale = 0.1;
        makeStudioDatabase(dbPath, o);
    }

    if (!jetPath.isEmpty()) {
        QElapsedTimer t;
        t.start();
        MdbJetSource jet(jetPath);
        qint64 rows = 0;
        for (const QString& table : jet.tables()) jet.readRows(table, [&](const JetRow&) { ++rows; });
        std::printf("libmdb: %lld rows of %s in %.1f ms (%lld bytes)\n", (long long)rows, qPrintable(jetPath),
                    t.nsecsElapsed() / 1e6, (long long)QFile(jetPath).size());
    }

    Database source;
    source.open(dbPath, password);
    StudioAsJet studio(source);
    // The bare read of the same rows, for the ratio.
    QElapsedTimer t;
    t.start();
    for (const QString& table : studio.tables()) studio.readRows(table, [](const JetRow&) {});
    const double readMs = t.nsecsElapsed() / 1e6;
    const qint64 rows = studio.rows;

    t.restart();
    const JetImportSummary summary = JetImport::run(studio, dir.filePath("imported.db"), password);
    const double importMs = t.nsecsElapsed() / 1e6;
    qint64 written = 0;
    for (const auto& table : summary.tables) written += table.rows;
    std::printf("conversion: %lld rows read in %.0f ms; converted and written %lld rows in %.0f ms "
                "(%.0f rows/s, %.1fx the bare read); peak %ld MB\n",
                (long long)rows, readMs, (long long)written, importMs, written / (importMs / 1000), importMs / readMs,
                peakKb() / 1024);

    // The shells' pipeline: every table dumped as SQL text and read into a new file in one transaction.
    const QString key = password.isEmpty() ? QString()
                                           : QStringLiteral("-cmd \"PRAGMA key = '%1'\" ").arg(QString(password).replace('\'', "''"));
    QProcess shell;
    shell.setProgram("sh");
    shell.setArguments({"-c", QStringLiteral("sqlcipher %1\"$1\" .dump | sqlcipher %1\"$2\"").arg(key), "sh", dbPath,
                        dir.filePath("dumped.db")});
    t.restart();
    shell.start();
    shell.waitForFinished(-1);
    const double dumpMs = t.nsecsElapsed() / 1e6;
    if (shell.exitCode() == 0)
        std::printf("sqlcipher .dump | sqlcipher: %.0f ms; the conversion is %.2fx this\n", dumpMs, importMs / dumpMs);
    else
        std::printf("sqlcipher .dump | sqlcipher failed: %s\n", shell.readAllStandardError().constData());
    return 0;
}
