/*
 * Reads the tables of an Access file through libmdb and reports failures as JetError. The
 * constructor vets the file, opens it and loads the catalog into the shared handle, which tables()
 * walks later. columns(), readRows() and rowCount() each get their own table definition from
 * Impl::openTable and free it before they return or throw. Since libmdb tells of damage by
 * printing, its reading calls go through LibmdbOutput and the printed text is checked before their
 * results are used.
 */
#include "jet/mdb_jet_source.h"

#include "jet/jet_file.h"
#include "jet/libmdb_loader.h"
#include "jet/libmdb_output.h"

#include <QFileInfo>
#include <vector>

namespace {

// The three whole-number kinds share one type, and a kind not listed becomes Other, so its column
// still appears in the list.
JetType typeOf(int mdbType)
{
    switch (mdbType) {
    case MDB_BOOL: return JetType::Bool;
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT: return JetType::Integer;
    case MDB_MONEY: return JetType::Money;
    case MDB_FLOAT: return JetType::Single;
    case MDB_DOUBLE: return JetType::Double;
    case MDB_NUMERIC: return JetType::Numeric;
    case MDB_DATETIME: return JetType::DateTime;
    case MDB_TEXT: return JetType::Text;
    case MDB_MEMO: return JetType::Memo;
    default: return JetType::Other;
    }
}

QString damaged(const QString& path) { return MdbJetSource::damagedText(path); }

}  // namespace

struct MdbJetSource::Impl {
    QString path;
    MdbHandle* mdb = nullptr;
    LibmdbOutput output;

    // The first warning libmdb printed means a damaged file.
    void check()
    {
        if (output.printed()) throw JetError(damaged(path), QString::fromUtf8(output.text()).trimmed());
    }
    // Runs one libmdb call and checks what it printed.
    template <class Call>
    auto call(Call&& c)
    {
        // A throw from check() drops the result, so a call whose result must be freed goes through
        // output.run directly, as in openTable and the constructor. The callable must return a
        // value.
        auto result = output.run(c);
        check();
        return result;
    }

    // Returns the definition with its columns loaded. The caller owns it and must release it with
    // mdb_free_tabledef on each way out, exceptions included.
    MdbTableDef* openTable(const QString& name)
    {
        const QByteArray n = name.toUtf8();
        MdbTableDef* t = output.run([&] { return mdb::mdb_read_table_by_name(mdb, const_cast<gchar*>(n.constData()), MDB_TABLE); });
        if (!t) {
            // Checked first so that libmdb's own words, if it printed some, go into the error; the
            // bare error is for a silent failure.
            check();
            throw JetError(damaged(path));
        }
        try {
            check();
            if (!call([&] { return mdb::mdb_read_columns(t); })) throw JetError(damaged(path));
        } catch (...) {
            mdb::mdb_free_tabledef(t);
            throw;
        }
        return t;
    }
};

MdbJetSource::MdbJetSource(const QString& path) : d(new Impl)
{
    d->path = path;
    // The kind decides acceptance and also the page size for the length test: with pages of 4096
    // bytes, a file of 10000 bytes leaves a remainder of 1808 and is refused.
    const JetFile::Kind kind = JetFile::detect(path);
    if (kind == JetFile::Kind::None)
        throw JetError(QStringLiteral("“%1”不是Access数据库文件。").arg(QFileInfo(path).fileName()));
    // A file cut short ends inside a page.
    if (QFileInfo(path).size() % JetFile::pageSize(kind) != 0) throw JetError(damaged(path));
    const QByteArray local = path.toLocal8Bit();
    d->mdb = d->output.run([&] { return mdb::mdb_open(local.constData(), MDB_NOFLAGS); });
    // A constructor that throws never gets its destructor run, and Impl does not close the handle
    // itself, so it is closed here before check() throws. The same holds for the two closes below.
    if (d->mdb && d->output.printed()) {
        mdb::mdb_close(d->mdb);
        d->mdb = nullptr;
    }
    d->check();
    if (!d->mdb) throw JetError(damaged(path));
    // readRows() hands values over as text, so the formats are fixed before a row is fetched:
    // 2026-01-05 10:30:00, or 2026-01-05 for short dates, and booleans as numbers.
    mdb::mdb_set_date_fmt(d->mdb, "%Y-%m-%d %H:%M:%S");
    mdb::mdb_set_shortdate_fmt(d->mdb, "%Y-%m-%d");
    mdb::mdb_set_boolean_fmt_numbers(d->mdb);
    GPtrArray* catalog = nullptr;
    try {
        catalog = d->call([&] { return mdb::mdb_read_catalog(d->mdb, MDB_TABLE); });
    } catch (...) {
        mdb::mdb_close(d->mdb);
        d->mdb = nullptr;
        throw;
    }
    if (!catalog) {
        mdb::mdb_close(d->mdb);
        d->mdb = nullptr;
        throw JetError(QStringLiteral("数据库文件“%1”已加密或已损坏，无法读取其数据表。").arg(QFileInfo(path).fileName()));
    }
}

QString MdbJetSource::fileName() const { return QFileInfo(d->path).fileName(); }

QString MdbJetSource::damagedText(const QString& path)
{
    return QStringLiteral("数据库文件“%1”已损坏或不完整，无法读取。").arg(QFileInfo(path).fileName());
}

MdbJetSource::~MdbJetSource()
{
    if (d->mdb) mdb::mdb_close(d->mdb);
}

// Names come in catalog order; entries that are not tables and libmdb's system tables are skipped.
QStringList MdbJetSource::tables()
{
    QStringList names;
    for (unsigned i = 0; i < d->mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(d->mdb->catalog, i));
        if (entry->object_type != MDB_TABLE || mdb::mdb_is_system_table(entry)) continue;
        names << QString::fromUtf8(entry->object_name);
    }
    return names;
}

// The order is that of the definition, so position i here matches values[i] in readRows().
QList<JetColumn> MdbJetSource::columns(const QString& table)
{
    MdbTableDef* t = d->openTable(table);
    QList<JetColumn> cols;
    for (unsigned i = 0; i < t->num_cols; ++i) {
        auto* c = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
        cols.append({QString::fromUtf8(c->name), typeOf(c->col_type)});
    }
    mdb::mdb_free_tabledef(t);
    return cols;
}

// One JetRow is refilled for each call, so a callback that keeps a row must copy it. Rows already
// handed over are not taken back when a later fetch fails, and an exception from the callback
// passes through after the table is freed.
void MdbJetSource::readRows(const QString& table, const std::function<void(const JetRow&)>& row)
{
    MdbTableDef* t = d->openTable(table);
    const int n = int(t->num_cols);
    // libmdb writes into these buffers on each fetch, so they are sized before binding and must
    // not be resized or moved while the table is in use.
    std::vector<std::vector<char>> buffers(n, std::vector<char>(MDB_BIND_SIZE + 1, 0));
    std::vector<int> lengths(n, 0);
    // libmdb numbers columns from 1, the vectors from 0.
    for (int i = 0; i < n; ++i) mdb::mdb_bind_column(t, i + 1, buffers[i].data(), &lengths[i]);
    JetRow values;
    values.resize(n);
    try {
        d->call([&] { return mdb::mdb_rewind_table(t); });
        while (d->call([&] { return mdb::mdb_fetch_row(t); })) {
            for (int i = 0; i < n; ++i) {
                if (lengths[i] == 0) {
                    // libmdb gives an empty text and a null the same zero length.
                    values[i] = std::nullopt;
                } else {
                    values[i] = QString::fromUtf8(buffers[i].data(), qMin(lengths[i], MDB_BIND_SIZE));
                }
            }
            row(values);
        }
    } catch (...) {
        mdb::mdb_free_tabledef(t);
        throw;
    }
    mdb::mdb_free_tabledef(t);
}

// Takes the count stored in the table definition; no row is fetched.
qint64 MdbJetSource::rowCount(const QString& table)
{
    MdbTableDef* t = d->openTable(table);
    const qint64 rows = t->num_rows;
    mdb::mdb_free_tabledef(t);
    return rows;
}
