/*
 * Opens one libpq session, sets it up and runs statements on it, turning failures into DbError.
 * The connection delivers one result at a time, so a result that is still being streamed is first
 * read into memory before another statement goes out. Reads and writes go through a cache of named
 * server statements kept by their text; a statement that changes tables empties it, and the old
 * names wait in a list until the session can take a DEALLOCATE. A second cache maps table and
 * column numbers to names and is filled by catalog queries, the first of them in the constructor.
 */
#include "db/pg_connection.h"

#include "db/database.h"
#include "db/pg_placeholders.h"
#include "db/pg_result.h"
#include "db/statement_cache.h"

#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <libpq-fe.h>
#include <vector>

namespace {

// A null result or an absent field gives an empty string, so callers can compare codes and test
// isEmpty() without a check of their own.
QString serverText(const PGresult* r, int field)
{
    const char* p = r ? PQresultErrorField(r, field) : nullptr;
    return p ? QString::fromUtf8(p) : QString();
}

// The low 16 bits hold the column and the bits above them the table: table 5, column 3 gives 5 *
// 65536 + 3 = 327683. The quint16 cast keeps the sign bits of a negative column number out of the
// table part.
quint64 originKey(unsigned table, int column) { return (quint64(table) << 16) | quint64(quint16(column)); }

// The counter's own time zone by its IANA name, when it has a plain one.
QString localZone()
{
    // applySession puts this name between quotes in a SET command, hence the narrow pattern:
    // "Asia/Shanghai" passes, while a name with a blank or a quote gives an empty string and ends
    // as UTC.
    const QString zone = QString::fromLatin1(QTimeZone::systemTimeZoneId());
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_+\\-/]+$"));
    return plain.match(zone).hasMatch() ? zone : QString();
}

}  // namespace

PgConnection::PgConnection(const QString& uri, const QString& password)
{
    // Both byte arrays must live until PQconnectdbParams returns, as the value list holds bare
    // pointers into them.
    const QByteArray dbname = uri.toUtf8();
    const QByteArray pass = password.toUtf8();
    std::vector<const char*> keys{"dbname", "client_encoding", "application_name", "connect_timeout"};
    std::vector<const char*> values{dbname.constData(), "UTF8", "qinghe", "10"};
    if (!password.isEmpty()) {
        keys.push_back("password");
        values.push_back(pass.constData());
    }
    // libpq reads the two lists in step and stops at the null key.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // The final 1 makes libpq expand the dbname value as a connection URI. Keywords later in the
    // list win over the same ones inside the URI, so the encoding, the timeout and a separate
    // password take precedence.
    PGconn* c = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!c) throw DbError(QStringLiteral("无法连接数据库服务器：内存不足"), 0, {}, QStringLiteral("08001"));
    if (PQstatus(c) != CONNECTION_OK) {
        // The texts are copied before PQfinish, which frees the memory that libpq's pointers refer
        // to.
        const QString cause = QString::fromUtf8(PQerrorMessage(c)).trimmed();
        const QString host = QString::fromUtf8(PQhost(c) ? PQhost(c) : "");
        const QString port = QString::fromUtf8(PQport(c) ? PQport(c) : "");
        const QString db = QString::fromUtf8(PQdb(c) ? PQdb(c) : "");
        const bool needsPassword = PQconnectionNeedsPassword(c);
        PQfinish(c);
        // libpq gives no error class for a failed connection: its (English) words tell the cause.
        if (needsPassword || cause.contains(QLatin1String("password authentication failed"))
            || cause.contains(QLatin1String("no password supplied"))
            || cause.contains(QLatin1String("role \"")) )
            throw DbError(QStringLiteral("数据库服务器的用户名或密码不对"), 0, cause, QStringLiteral("28P01"));
        if (cause.contains(QLatin1String("database \"")) && cause.contains(QLatin1String("does not exist")))
            throw DbError(QStringLiteral("数据库服务器上没有数据库“%1”").arg(db), 0, cause, QStringLiteral("3D000"));
        QString place = host;
        if (!port.isEmpty()) place += ':' + port;
        place += '/' + db;
        throw DbError(QStringLiteral("无法连接数据库服务器：%1\n原因：%2").arg(place, cause), 0, cause,
                      QStringLiteral("08001"));
    }
    // runScript and learnColumns work through conn_, so it has to be set before the session is
    // configured below.
    conn_ = c;
    // The server's notices ("… does not exist, skipping") are not for the counter's terminal.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    try {
        applySession();
        // Every table of the schema known at once: a result is then read row by row from its first
        // statement on (an unknown table has its rest read first, to ask the catalog).
        learnColumns(QStringLiteral("c.relnamespace = current_schema()::regnamespace AND c.relkind IN ('r', 'p', 'v', 'm')"));
    } catch (...) {
        // A constructor that throws never reaches the destructor, so the connection is closed here
        // before the error goes on.
        PQfinish(conn_);
        conn_ = nullptr;
        throw;
    }
}

// Runs for a new connection and again after a reset, because SET values belong to the session and
// a new one starts from the server's defaults. lockTimeout_ carries the last value asked for
// across sessions.
void PgConnection::applySession()
{
    // Dates as yyyy-MM-dd, texts as written, waits for locks bounded.
    runScript(QStringLiteral("SET DateStyle = 'ISO, YMD'; SET standard_conforming_strings = on; SET lock_timeout = %1").arg(lockTimeout_));
    // Today is the counter's day; a zone the server does not know leaves UTC.
    const QString zone = localZone();
    try {
        // The empty error only serves to reach the handler below, so a zone without a plain name
        // and one the server rejects both end in UTC.
        if (zone.isEmpty()) throw DbError(QString());
        runScript(QStringLiteral("SET TimeZone = '%1'").arg(zone));
    } catch (const DbError&) {
        runScript(QStringLiteral("SET TimeZone = 'UTC'"));
    }
}

bool PgConnection::reconnectIfLost()
{
    // PQstatus sends nothing to the server; a loss shows here once an earlier call on the
    // connection has run into it.
    if (PQstatus(conn_) != CONNECTION_BAD) return false;
    // The session is gone with whatever it held; a new one gets the same settings.
    streaming_ = nullptr;
    // drawn_, the kept statements and the names waiting for DEALLOCATE describe the old session.
    // If they stayed, run() would call named statements the new session does not have. origins_ is
    // kept, since table numbers belong to the database and not to a session.
    drawn_ = false;
    PQreset(conn_);
    prepared_.clear();
    forgotten_.clear();
    // A failed reset leaves the status bad, so a later call tries again.
    if (PQstatus(conn_) != CONNECTION_OK) return false;
    try {
        applySession();
    } catch (const DbError&) {
        return false;
    }
    return true;
}

void PgConnection::setLockTimeout(int milliseconds)
{
    // Negative values become 0, which the server takes as no limit on the wait. The member is set
    // before the SET is sent, so that applySession has the value for a later session.
    lockTimeout_ = std::max(0, milliseconds);
    runScript(QStringLiteral("SET lock_timeout = %1").arg(lockTimeout_));
}

PgConnection::~PgConnection()
{
    // A result still being read outlives the connection with the rows it has.
    if (streaming_) streaming_->abandon();
    if (conn_) PQfinish(conn_);
}

QString PgConnection::where() const
{
    QString place = QString::fromUtf8(PQhost(conn_));
    const QString port = QString::fromUtf8(PQport(conn_));
    if (!port.isEmpty()) place += ':' + port;
    return place + '/' + databaseName();
}

QString PgConnection::databaseName() const { return QString::fromUtf8(PQdb(conn_)); }

// readRest() ends by clearing streaming_, so a second call does nothing. A server error met while
// reading stays in that PgResult and is thrown from its own next(), not from the statement that is
// about to start.
void PgConnection::settle() const
{
    if (streaming_) streaming_->readRest();
}

bool PgConnection::inTransactionBlock() const
{
    // While rows are still arriving libpq reports PQTRANS_ACTIVE whether or not a block is open,
    // which would count as inside one below.
    settle();
    const PGTransactionStatusType s = PQtransactionStatus(conn_);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

void PgConnection::commit()
{
    settle();
    const QString failed = QStringLiteral("事务中有语句执行失败，这次的修改都没有保存");
    // The explicit rollback ends the aborted block, so the session takes statements again by the
    // time the caller sees the error.
    if (PQtransactionStatus(conn_) == PQTRANS_INERROR) {
        runScript(QStringLiteral("ROLLBACK"));
        throw DbError(failed, 0, {}, QStringLiteral("25P02"));
    }
    ResultPtr r = run(QStringLiteral("COMMIT"), {});
    // PostgreSQL answers COMMIT in a failed block without an error, but with the command tag
    // ROLLBACK. Comparing the tag is what tells such an end from a real commit.
    if (qstrcmp(PQcmdStatus(r.get()), "ROLLBACK") == 0) throw DbError(failed, 0, {}, QStringLiteral("25P02"));
}

qint64 PgConnection::lastInsertId()
{
    auto read = [this] {
        ResultPtr r = run(QStringLiteral("SELECT lastval()"), {});
        // Reached only when run() has not thrown, so a failed lastval() leaves the flag as it was.
        drawn_ = true;
        return QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong();
    };
    // Once drawn, lastval() keeps a value for the session: one round trip.
    if (drawn_) return read();
    // Outside a block a failed statement aborts nothing that came before it, so the error can
    // simply be read as 0 without a savepoint.
    if (!inTransactionBlock()) {
        try { return read(); } catch (const DbError&) { return 0; }
    }
    // lastval() fails before the first value: a savepoint keeps the transaction usable then.
    runScript(QStringLiteral("SAVEPOINT qinghe_lastval"));
    try {
        const qint64 id = read();
        runScript(QStringLiteral("RELEASE SAVEPOINT qinghe_lastval"));
        return id;
    } catch (const DbError&) {
        // ROLLBACK TO ends the aborted state but leaves the savepoint itself in place; the release
        // keeps repeated calls from piling them up.
        runScript(QStringLiteral("ROLLBACK TO SAVEPOINT qinghe_lastval; RELEASE SAVEPOINT qinghe_lastval"));
        return 0;
    }
}

QByteArray PgConnection::parameterText(const Value& v)
{
    if (v.isNull()) return QByteArray();
    if (v.isDecimal()) return v.toDecimal().toShortString().toLatin1();
    return v.toText().toUtf8();
}

// Writes the field alone: the tabs between fields and the newline after a row are left to the
// caller.
void PgConnection::appendCopyField(QByteArray& rows, const Value& v)
{
    if (v.isNull()) {
        // A text that really reads \N is not taken for null, because the loop at the end doubles
        // its backslash.
        rows += "\\N";
        return;
    }
    if (v.isInteger()) {
        rows += QByteArray::number(v.toInteger());
        return;
    }
    if (v.isDecimal()) {
        // As parameterText writes it (toShortString), straight from the units.
        const std::int64_t u = v.toDecimal().units();
        // Negating the smallest int64 would overflow, so 1 is added before the sign is turned and
        // added again as unsigned. For -5 this gives -(-4) = 4, then 5.
        std::uint64_t a = u < 0 ? std::uint64_t(-(u + 1)) + 1 : std::uint64_t(u);
        std::uint64_t fraction = a % Decimal::kUnit;
        std::uint64_t whole = a / Decimal::kUnit;
        char digits[48];
        char* const end = digits + sizeof digits;
        char* p = end;
        // The digits are written from the back of the buffer to the front. With a scale of four,
        // -1234500 units are -123.45: fraction 4500 loses two zeros and becomes 45 with two
        // places, then 5, 4, the point, 3, 2, 1 and the sign are put down.
        int places = Decimal::kScale;
        while (places > 0 && fraction % 10 == 0) fraction /= 10, --places;
        if (places > 0) {
            // Counts places and not digits, so zeros after the point survive: 1.05 has fraction 5
            // with two places, and the loop writes 5 and then 0.
            for (int i = 0; i < places; ++i, fraction /= 10) *--p = char('0' + fraction % 10);
            *--p = '.';
        }
        // The body runs at least once, so a whole part of zero still gives a digit: 0.5 and not
        // .5.
        do *--p = char('0' + whole % 10); while (whole /= 10);
        if (u < 0) *--p = '-';
        rows.append(p, end - p);
        return;
    }
    const QByteArray text = parameterText(v);
    const char* from = text.constData();
    const char* const end = from + text.size();
    // Stretches without special characters are appended in one go, with `from` at the first byte
    // not yet copied. For a, tab, b the tab flushes a and adds its escape, and the append after
    // the loop adds b. Looking at single bytes is enough in UTF-8, as the bytes of longer
    // characters never equal these ASCII marks.
    for (const char* c = from; c != end; ++c) {
        const char* escaped = *c == '\\' ? "\\\\" : *c == '\t' ? "\\t" : *c == '\n' ? "\\n" : *c == '\r' ? "\\r" : nullptr;
        if (!escaped) continue;
        rows.append(from, c - from);
        rows += escaped;
        from = c + 1;
    }
    rows.append(from, end - from);
}

void PgConnection::copyIn(const QString& copy, const QByteArray& rows)
{
    settle();
    ResultPtr start(PQexec(conn_, copy.toUtf8().constData()), PQclear);
    // Any other status means the server is not waiting for rows, so nothing may be sent.
    if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN) raise(start.get());
    bool sent = true;
    // PQputCopyData takes its length as an int, so the rows go in pieces of 1048576 bytes; 2.5 MiB
    // make three calls. A piece may end in the middle of a row, since the server reads them as one
    // stream.
    constexpr qsizetype kPiece = 1 << 20;
    for (qsizetype at = 0; sent && at < rows.size(); at += kPiece)
        sent = PQputCopyData(conn_, rows.constData() + at, int(std::min(kPiece, rows.size() - at))) == 1;
    // A message in place of nullptr makes the server fail the whole COPY, so rows sent before a
    // failed piece are not kept.
    if (PQputCopyEnd(conn_, sent ? nullptr : "lost") != 1) raise(nullptr);
    // The COPY's own result, then nothing more: the first failure is the error.
    ResultPtr failed(nullptr, PQclear);
    // Reads on to the null result even after a failure, because the connection takes no new
    // statement before that.
    for (ResultPtr r(PQgetResult(conn_), PQclear); r; r = ResultPtr(PQgetResult(conn_), PQclear))
        if (!failed && PQresultStatus(r.get()) != PGRES_COMMAND_OK) failed = std::move(r);
    if (failed) raise(failed.get());
    // Covers a failed send for which none of the results carried an error.
    if (!sent) raise(nullptr);
}

namespace {

// The values as text for a statement with `marks` marks; throws when the counts differ.
struct Bound {
    // Owns the bytes that `values` points into, so a Bound must live until the libpq call using it
    // has returned.
    std::vector<QByteArray> texts;
    std::vector<const char*> values;
    Bound(const QString& sql, int marks, const QList<Value>& params)
    {
        // The callers tell libpq params.size() values, while the statement expects `marks` of
        // them, so both have to agree before anything is sent.
        if (marks != params.size()) throw DbError(QStringLiteral("语句参数个数不符：%1").arg(sql));
        texts.reserve(size_t(params.size()));
        values.reserve(size_t(params.size()));
        for (const Value& v : params) {
            texts.push_back(PgConnection::parameterText(v));
            // The Value itself is asked for null: a null QByteArray still gives a pointer to an
            // empty text, which the server would bind as '' and not as NULL.
            values.push_back(v.isNull() ? nullptr : texts.back().constData());
        }
    }
};

// The statement with $n marks; throws for a text with a second statement.
QByteArray numbered(const QString& sql, int* marks)
{
    bool several = false;
    const QByteArray text = PgPlaceholders::rewrite(sql, marks, &several).toUtf8();
    if (several) throw DbError(DbError::severalStatementsText());
    return text;
}

// A null result counts as failed. So does an empty statement, which runScript accepts.
bool isOk(const PGresult* r)
{
    const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

}  // namespace

// Returns nullptr for a text that is not to be kept; the callers then send it unnamed. The pointer
// leads into prepared_, so it must not be used after the next insertion or removal there.
const PgConnection::Prepared* PgConnection::preparedFor(const QString& sql)
{
    if (auto it = prepared_.find(sql); it != prepared_.end()) {
        it->used = ++uses_;
        return &*it;
    }
    const QByteArray utf8 = sql.toUtf8();
    if (!StatementCache::readsOrWrites(utf8)) return nullptr;
    int marks = 0;
    const QByteArray text = numbered(sql, &marks);
    deallocateForgotten();
    // At the limit the entry with the smallest `used` makes room. The numbers come from a running
    // counter, so among 7, 3 and 9 the one with 3 was used longest ago.
    if (prepared_.size() >= kPreparedLimit) {
        auto oldest = prepared_.begin();
        for (auto it = prepared_.begin(); it != prepared_.end(); ++it)
            if (it->used < oldest->used) oldest = it;
        // The name is queued before erase() destroys the entry that holds it.
        forget(oldest->name);
        prepared_.erase(oldest);
        deallocateForgotten();
    }
    // names_ only counts up, also across sessions, so a new statement cannot collide with a name
    // still waiting to be deallocated.
    Prepared p{"qinghe_" + QByteArray::number(++names_), marks, ++uses_};
    ResultPtr r(PQprepare(conn_, p.name.constData(), text.constData(), marks, nullptr), PQclear);
    if (!isOk(r.get())) raise(r.get());
    // The entry is made only once the server has accepted the statement; a failed prepare leaves
    // the cache without it.
    return &*prepared_.insert(sql, p);
}

void PgConnection::forget(const QByteArray& name) { forgotten_ << name; }

void PgConnection::forgetAll()
{
    // Deallocated before the next statement: a sent one's rows may still be on their way.
    for (const Prepared& p : std::as_const(prepared_)) forgotten_ << p.name;
    prepared_.clear();
}

void PgConnection::deallocateForgotten()
{
    // An aborted transaction takes no statement until its rollback: they wait until then.
    const PGTransactionStatusType s = PQtransactionStatus(conn_);
    if (forgotten_.isEmpty() || (s != PQTRANS_IDLE && s != PQTRANS_INTRANS)) return;
    for (const QByteArray& name : std::as_const(forgotten_))
        ResultPtr(PQexec(conn_, "DEALLOCATE " + name), PQclear);
    forgotten_.clear();
}

void PgConnection::afterStatement(const QString& sql)
{
    // New columns or types: a kept statement would describe the tables as they were.
    if (!prepared_.isEmpty() && StatementCache::kindOf(sql.toUtf8()) == StatementCache::Kind::ChangesSchema) forgetAll();
}

void PgConnection::send(const QString& sql, const QList<Value>& params)
{
    // The connection must be free before the next two calls, as both may talk to the server
    // themselves.
    settle();
    deallocateForgotten();
    if (const Prepared* p = preparedFor(sql)) {
        const Bound b(sql, p->marks, params);
        if (!PQsendQueryPrepared(conn_, p->name.constData(), int(params.size()), b.values.data(), nullptr, nullptr, 0))
            raise(nullptr);
    } else {
        int marks = 0;
        const QByteArray text = numbered(sql, &marks);
        const Bound b(sql, marks, params);
        if (!PQsendQueryParams(conn_, text.constData(), int(params.size()), nullptr, b.values.data(), nullptr, nullptr, 0))
            raise(nullptr);
        afterStatement(sql);
    }
    // Takes effect only between a successful send and the first PQgetResult. Without it libpq
    // would collect the whole result in memory before handing it over.
    PQsetSingleRowMode(conn_);
}

PgConnection::ResultPtr PgConnection::nextPiece() { return ResultPtr(PQgetResult(conn_), PQclear); }

bool PgConnection::dropStale(const QString& sql)
{
    const auto it = prepared_.find(sql);
    // Inside a transaction the failure has already aborted the block, so a newly prepared
    // statement would be refused too.
    if (it == prepared_.end() || PQtransactionStatus(conn_) != PQTRANS_IDLE) return false;
    forget(it->name);
    prepared_.erase(it);
    return true;
}

// Neither frees the connection first nor throws for a failed result: run() and learnColumns() call
// settle() before it and check the status after it.
PgConnection::ResultPtr PgConnection::execute(const QString& sql, const QList<Value>& params, bool keep)
{
    if (const Prepared* p = keep ? preparedFor(sql) : nullptr) {
        const Bound b(sql, p->marks, params);
        ResultPtr r(PQexecPrepared(conn_, p->name.constData(), int(params.size()), b.values.data(), nullptr, nullptr, 0),
                    PQclear);
        if (!isOk(r.get()) && serverText(r.get(), PG_DIAG_SQLSTATE) == QLatin1String("0A000") && dropStale(sql))
            return execute(sql, params, keep);
        return r;
    }
    int marks = 0;
    const QByteArray text = numbered(sql, &marks);
    const Bound b(sql, marks, params);
    ResultPtr r(PQexecParams(conn_, text.constData(), int(params.size()), nullptr, b.values.data(), nullptr, nullptr, 0), PQclear);
    afterStatement(sql);
    return r;
}

PgConnection::ResultPtr PgConnection::run(const QString& sql, const QList<Value>& params)
{
    // libpq's blocking calls discard what an earlier sent statement has still to deliver, so the
    // streamed rows are saved before anything else is run.
    settle();
    deallocateForgotten();
    ResultPtr r = execute(sql, params, true);
    if (!isOk(r.get())) raise(r.get());
    return r;
}

void PgConnection::runScript(const QString& sql)
{
    settle();
    // PQexec takes several statements in one text and returns the last result. A failure stops the
    // rest, and without transaction commands of its own the script takes effect as a whole or not
    // at all.
    ResultPtr r(PQexec(conn_, sql.toUtf8().constData()), PQclear);
    // A script that changes tables (settings and savepoints change none).
    if (!prepared_.isEmpty()) {
        for (const QString& piece : sql.split(QLatin1Char(';')))
            if (StatementCache::kindOf(piece.toUtf8()) == StatementCache::Kind::ChangesSchema) {
                // Comes before the status check, so the kept statements are dropped even when the
                // script fails partway. Dropping them without need only costs preparing them
                // again.
                forgetAll();
                break;
            }
    }
    const ExecStatusType s = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK && s != PGRES_EMPTY_QUERY) raise(r.get());
}

bool PgConnection::knowsOrigins(const pg_result* result) const
{
    for (int c = 0; c < PQnfields(result); ++c) {
        const Oid table = PQftable(result, c);
        const int col = PQftablecol(result, c);
        // Computed columns have no table and system columns have numbers below 1. Neither is in
        // origins_, so counting them as unknown would cause a catalog query for each such result.
        if (table != InvalidOid && col > 0 && !origins_.contains(originKey(table, col))) return false;
    }
    return true;
}

PgConnection::Origin PgConnection::origin(unsigned tableOid, int column)
{
    return origins_.value(originKey(tableOid, column));
}

void PgConnection::learnOrigins(const pg_result* result)
{
    // A set, because learnColumns fetches all columns of a table at once and each table needs
    // naming only once.
    QSet<unsigned> tables;
    for (int c = 0; c < PQnfields(result); ++c) {
        const Oid table = PQftable(result, c);
        const int col = PQftablecol(result, c);
        if (table != InvalidOid && col > 0 && !origins_.contains(originKey(table, col))) tables.insert(table);
    }
    QStringList oids;
    for (const unsigned t : tables) oids << QString::number(t);
    // The numbers come from the server's own result description, not from outside input.
    if (!oids.isEmpty()) learnColumns(QStringLiteral("a.attrelid::bigint IN (%1)").arg(oids.join(',')));
}

void PgConnection::learnColumns(const QString& which)
{
    // The conditions leave out system columns, numbered below 1, and the entries that dropped
    // columns leave behind in the catalog.
    const QString sql = QStringLiteral(
        "SELECT c.oid, a.attnum, c.relname, a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
        "WHERE a.attnum > 0 AND NOT a.attisdropped AND %1").arg(which);
    // A text of its own each time: not kept.
    settle();
    ResultPtr r = execute(sql, {}, false);
    if (!isOk(r.get())) raise(r.get());
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        const unsigned oid = QByteArray(PQgetvalue(r.get(), i, 0)).toUInt();
        const int col = QByteArray(PQgetvalue(r.get(), i, 1)).toInt();
        // insert() replaces an existing entry, so asking for a table again also renews the names
        // of its known columns.
        origins_.insert(originKey(oid, col), {QString::fromUtf8(PQgetvalue(r.get(), i, 2)),
                                              QString::fromUtf8(PQgetvalue(r.get(), i, 3))});
    }
}

void PgConnection::raise(const pg_result* r) const
{
    // Tested first, so a lost connection is reported as 08006 whatever result came with it.
    if (PQstatus(conn_) == CONNECTION_BAD) {
        const QString cause = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        throw DbError(QStringLiteral("与数据库服务器的连接已断开，请检查网络和服务器后再试"), 0, cause,
                      QStringLiteral("08006"));
    }
    const QString state = serverText(r, PG_DIAG_SQLSTATE);
    QString words = serverText(r, PG_DIAG_MESSAGE_PRIMARY);
    // Without a result there is no message field, and the connection's own message is used.
    if (words.isEmpty()) words = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
    const QString detail = serverText(r, PG_DIAG_MESSAGE_DETAIL);
    const QString all = detail.isEmpty() ? words : words + '\n' + detail;
    QString text;
    if (state == QLatin1String("23505")) {
        // "Key (bm)=(001) already exists." — also through an expression index: "Key (lower(bm::text))=…".
        static const QRegularExpression key(QStringLiteral(R"(\((?:\w+\()*(\w+))"));
        // Used when the detail names no column. The last part of the constraint's name is taken,
        // without a closing _key: both item_bm_key and idx_item_bm give bm.
        static const QRegularExpression named(QStringLiteral(R"(_([a-z0-9]+?)(?:_key)?$)"));
        QString column;
        if (const auto m = key.match(detail); m.hasMatch()) column = m.captured(1);
        else if (const auto m2 = named.match(serverText(r, PG_DIAG_CONSTRAINT_NAME)); m2.hasMatch()) column = m2.captured(1);
        text = column.isEmpty() ? DbError::constraintText(words) : DbError::duplicateText(column);
    } else if (state.startsWith(QLatin1String("23"))) {
        // The rest of class 23, such as foreign key, not-null and check violations. The duplicate
        // key 23505 belongs to it too and therefore has to be tested earlier.
        text = QStringLiteral("数据不符合数据库的约束，未能保存");
    } else if (state == QLatin1String("P0001")) {
        text = words;  // a trigger's own text
    } else if (state == QLatin1String("53100")) {
        text = QStringLiteral("磁盘已满");
    } else if (state == QLatin1String("25006") || state == QLatin1String("42501")) {
        text = state == QLatin1String("25006") ? QStringLiteral("数据库只读") : QStringLiteral("数据库只读（没有写入的权限）");
    } else if (state == QLatin1String("55P03") || state == QLatin1String("40P01") || state == QLatin1String("40001")) {
        // Lock timeout, deadlock and serialization failure: conflicts with other sessions that may
        // be gone at the next try.
        text = QStringLiteral("数据库被其他收款台占用，请稍后再试");
    } else if (state == QLatin1String("25P02")) {
        text = QStringLiteral("事务中先前的语句已经失败，请重新操作");
    } else if (state.startsWith(QLatin1String("57P")) || state.startsWith(QLatin1String("08"))) {
        // Reached when the server reports its shutdown or a connection error while libpq does not
        // yet show the connection as bad.
        text = QStringLiteral("与数据库服务器的连接已断开，请检查网络和服务器后再试");
    } else {
        // The server's own words, as SQLite's are shown ("no such table: …"): they name the table or column.
        text = QStringLiteral("数据库服务器未能执行语句（错误 %1）：%2").arg(state.isEmpty() ? QStringLiteral("未知") : state, words);
    }
    // The original state goes along with the translated text, because callers decide by it:
    // PgResult::stream looks for 0A000.
    throw DbError(text, 0, all, state);
}
