/*
 * Runs SQL on an SQLCipher file or a PostgreSQL server behind one interface: db_ is set for a
 * file, pg_ for a server, neither when closed. On a file, query() takes a statement from the cache
 * or prepares it, binds the values and hands it to a Query, which steps it and returns or
 * finalizes it on release; exec() and scalar() use the same path. Failures are thrown as DbError.
 * When a file statement fails, reopenWhenReplaced() first checks whether the file was exchanged on
 * disk, since the connection must then be renewed. inTransaction_ decides whether a lost server
 * session may be reconnected.
 */
#include "db/database.h"

#include "db/exact_sum.h"
#include "db/identity_checking_vfs.h"
#include "db/pg_connection.h"
#include "db/pg_result.h"
#include "db/statement_cache.h"
#include "db/stored_decimal.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <cctype>
#include <sqlcipher/sqlite3.h>

namespace {

QString sqliteText(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// format(value, pattern): the date parts of a stored date as text, e.g. format(SR, 'mm-dd') = '03-07'.
void formatFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    const QString v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    QString pattern = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[1]))).toLower();
    // Date and time apart: a QDateTime would look up the local time zone at every row.
    const QString trimmed = v.trimmed();
    QDate date;
    QTime time(0, 0);
    // 19 characters are a full timestamp: in "2024-03-07 14:05:09" the first 10 are the date and
    // the time starts at index 11.
    if (trimmed.size() == 19) {
        date = QDate::fromString(trimmed.left(10), QLatin1String(kDateStorageFormat));
        time = QTime::fromString(trimmed.mid(11), QStringLiteral("HH:mm:ss"));
    }
    // Other lengths and unreadable timestamps go through Value's date conversion and count as
    // midnight.
    if (!date.isValid() || !time.isValid()) {
        date = Value(v).toDate();
        time = QTime(0, 0);
    }
    // Text that is no date comes back unchanged instead of as NULL.
    if (!date.isValid()) { sqlite3_result_text(ctx, v.toUtf8().constData(), -1, SQLITE_TRANSIENT); return; }
    // Translate the pattern: yyyy mm dd hh nn ss (mm after hh: minutes).
    QString out;
    for (int i = 0; i < pattern.size();) {
        // take() moves i only on a match, so the chain below can try one token after another at
        // the same place.
        auto take = [&](const char* tok) {
            const int n = int(qstrlen(tok));
            if (pattern.mid(i, n) == QLatin1String(tok)) { i += n; return true; }
            return false;
        };
        // yyyy is tried before yy, which would otherwise match its first half. "mm" means minutes
        // only if the output so far ends with ':'. For 2024-03-07 14:05:09, "hh:mm" gives 14:05
        // and "yyyy-mm" gives 2024-03, while "nn" is minutes anywhere.
        if (take("yyyy")) out += date.toString(QStringLiteral("yyyy"));
        else if (take("yy")) out += date.toString(QStringLiteral("yy"));
        else if (take("mm")) out += out.endsWith(':') ? time.toString(QStringLiteral("mm")) : date.toString(QStringLiteral("MM"));
        else if (take("dd")) out += date.toString(QStringLiteral("dd"));
        else if (take("hh")) out += time.toString(QStringLiteral("HH"));
        else if (take("nn")) out += time.toString(QStringLiteral("mm"));
        else if (take("ss")) out += time.toString(QStringLiteral("ss"));
        else out += pattern[i++];
    }
    sqlite3_result_text(ctx, out.toUtf8().constData(), -1, SQLITE_TRANSIENT);
}

// What may follow a statement: blanks, semicolons and comments (an open /* runs to the end).
bool onlyBlanksAndComments(const char* p, const char* end)
{
    while (p < end) {
        // The cast is needed because isspace() is undefined for negative values, which UTF-8 bytes
        // can be where char is signed.
        if (*p == ';' || std::isspace(static_cast<unsigned char>(*p))) {
            ++p;
        } else if (*p == '-' && p + 1 < end && p[1] == '-') {
            while (p < end && *p != '\n') ++p;
        } else if (*p == '/' && p + 1 < end && p[1] == '*') {
            p += 2;
            while (p < end && !(*p == '*' && p + 1 < end && p[1] == '/')) ++p;
            // An unclosed comment leaves p at the end, and two more would step past it.
            p = std::min(p + 2, end);
        } else {
            return false;
        }
    }
    return true;
}

// Whatever is neither null, integer nor decimal, dates included, is stored as its text form.
void bindValue(sqlite3_stmt* st, int idx, const Value& v)
{
    if (v.isNull()) sqlite3_bind_null(st, idx);
    else if (v.isInteger()) sqlite3_bind_int64(st, idx, v.toInteger());
    else if (v.isDecimal()) StoredDecimal::bind(st, idx, v.toDecimal());
    else {
        const QByteArray b = v.toText().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since b is gone before the statement is
        // stepped.
        sqlite3_bind_text(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
}

}  // namespace

bool DbError::isConstraint() const
{
    // An SQLSTATE is present only for server errors; class 23 covers the constraint violations,
    // such as 23505 for a duplicate key.
    if (!sqlState_.isEmpty()) return sqlState_.startsWith(QLatin1String("23"));
    // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19,
    // SQLITE_CONSTRAINT.
    return (code_ & 0xff) == SQLITE_CONSTRAINT;
}

QString DbError::reason() const
{
    if (!sqlState_.isEmpty()) {
        if (sqlState_ == QLatin1String("53100")) return QStringLiteral("磁盘已满");
        if (sqlState_ == QLatin1String("25006")) return QStringLiteral("数据库只读");
        if (sqlState_ == QLatin1String("42501")) return QStringLiteral("数据库只读（没有写入的权限）");
        if (sqlState_ == QLatin1String("55P03") || sqlState_ == QLatin1String("40P01") || sqlState_ == QLatin1String("40001"))
            return QStringLiteral("数据库被其他收款台占用，请稍后再试");
        return message_;
    }
    switch (code_ & 0xff) {
    case SQLITE_FULL: return QStringLiteral("磁盘已满");
    case SQLITE_READONLY: return QStringLiteral("数据库只读");
    // SQLite creates its journal beside the database, so a write can fail with this code although
    // the file itself is open.
    case SQLITE_CANTOPEN: return QStringLiteral("数据库只读（数据库所在的文件夹不能写入）");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        // A busy text of our own (another counter holds the file for a maintenance command) stays.
        if (!message_.contains(QLatin1String(sqlite3_errstr(code_ & 0xff)))) return message_;
        return QStringLiteral("数据库被其他程序锁定");
    default:
        // A function (sqlcipher_export) reports a full disk as a plain error in the engine's words.
        if (message_.endsWith(QLatin1String(sqlite3_errstr(SQLITE_FULL)))) return QStringLiteral("磁盘已满");
        return message_;
    }
}

QString DbError::constraintText(const QString& engineText)
{
    // From "UNIQUE constraint failed: bm_yg.BM" this captures BM. For a key of several columns
    // only the first one is captured and named to the user.
    static const QRegularExpression unique(R"(UNIQUE constraint failed: (?:\w+\.)?(\w+))");
    const auto m = unique.match(engineText);
    if (!m.hasMatch()) {
        // A trigger's RAISE text is its author's own; the engine's other texts are not for the user.
        if (engineText.contains(QLatin1String("constraint failed"))) return QStringLiteral("数据不符合数据库的约束，未能保存");
        return engineText;
    }
    return duplicateText(m.captured(1));
}

QString DbError::duplicateText(const QString& column)
{
    const QString upper = column.toUpper();
    if (upper == QLatin1String("BM")) return duplicateCodeText();
    if (upper == QLatin1String("ID")) return QStringLiteral("单号已经存在，不能重复保存");
    return QStringLiteral("“%1”的值已经存在，不能重复保存").arg(column);
}

ColumnType ColumnType::fromDeclared(const QString& declText)
{
    // A schema has few declared types; each is read once (every statement describes its columns).
    thread_local QHash<QString, ColumnType> known;
    // The cache is per thread and therefore needs no lock.
    if (const auto it = known.constFind(declText); it != known.cend()) return *it;
    const ColumnType t = readDeclared(declText);
    // Beyond 256 entries a new declaration is still parsed correctly, only not remembered, which
    // bounds the memory.
    if (known.size() < 256) known.insert(declText, t);
    return t;
}

ColumnType ColumnType::readDeclared(const QString& declText)
{
    ColumnType t;
    const QString decl = declText.trimmed().toUpper();
    // An empty declaration leaves declared false, which Query::value() takes as the sign to go by
    // the stored type.
    if (decl.isEmpty()) return t;
    t.declared = true;
    static const QRegularExpression args(R"(\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))");
    const auto m = args.match(decl);
    // The order of the tests matters: DATETIME also starts with DATE and has to be recognised
    // first. A length is kept for text, so VARCHAR(20) gets width 20.
    if (decl.contains("CHAR") || decl.contains("TEXT") || decl.contains("MEMO") || decl.contains("CLOB")) {
        t.type = FieldType::Text;
        if (m.hasMatch()) t.width = m.captured(1).toInt();
    } else if (decl.startsWith("DATETIME") || decl.startsWith("TIMESTAMP")) {
        t.type = FieldType::DateTime;
    } else if (decl.startsWith("DATE")) {
        t.type = FieldType::Date;
    } else if (decl.contains("DEC") || decl.contains("NUM") || decl.contains("CURRENCY") || decl.contains("MONEY")) {
        t.type = FieldType::Decimal;
        // The scale is capped at 4: DECIMAL(10,2) gives 2, DECIMAL(18,6) gives 4, DECIMAL(10)
        // gives 0 and a bare DECIMAL gives 4.
        t.scale = m.hasMatch() && !m.captured(2).isEmpty() ? std::min(4, m.captured(2).toInt())
                  : m.hasMatch() ? 0 : 4;
        // Money types have four decimals whatever their arguments say.
        if (decl.contains("CURRENCY") || decl.contains("MONEY")) t.scale = 4;
    } else if (decl.contains("INT")) {
        t.type = FieldType::Integer;
    }
    return t;
}

bool Database::isServerUri(const QString& location)
{
    return location.startsWith(QLatin1String("postgresql://")) || location.startsWith(QLatin1String("postgres://"));
}

Database::Database() : kept_(std::make_unique<StatementCache>()) {}
Database::~Database() { close(); }

void Database::raise(const QString& context) const
{
    if (pg_) {
        try {
            pg_->raise(nullptr);
        } catch (const DbError& e) {
            // Without a context the original exception goes on untouched; with one, a new
            // exception carries the same code, detail and SQLSTATE, so isConstraint() and reason()
            // still work.
            if (context.isEmpty()) throw;
            throw DbError(context + e.message(), e.code(), e.detail(), e.sqlState());
        }
    }
    // If the file was replaced this throws its own error and the lines below are not reached.
    const_cast<Database*>(this)->reopenWhenReplaced();
    const int code = db_ ? sqlite3_extended_errcode(db_) : SQLITE_MISUSE;
    const QString engine = db_ ? sqliteText(db_) : QString();
    QString text = db_ ? engine : QStringLiteral("数据库未连接");
    if ((code & 0xff) == SQLITE_CONSTRAINT) text = DbError::constraintText(engine);
    throw DbError(context.isEmpty() ? text : context + text, code, engine);
}

void Database::open(const QString& path, const QString& password, bool create)
{
    // The previous connection is given up first, so a failed open leaves the object closed rather
    // than on the old database.
    close();
    if (isServerUri(path)) {
        pg_ = std::make_unique<PgConnection>(path, password);
        // A password written into the URI is not kept where messages show the location.
        QUrl shown(path);
        if (shown.isValid() && !shown.password().isEmpty()) {
            shown.setPassword(QString());
            path_ = shown.toString(QUrl::FullyEncoded);
        } else {
            path_ = path;
        }
        inTransaction_ = false;
        return;
    }
    if (!create && !QFileInfo(path).isFile())
        throw DbError(QStringLiteral("数据库文件不存在：%1").arg(path), SQLITE_CANTOPEN);
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, IdentityCheckingVfs::name());
    // Text and code belong to the handle and are read before it is closed. A failed
    // sqlite3_open_v2() usually returns a handle too, and that one must be closed as well.
    auto fail = [&](const QString& what) {
        const QString detail = db ? sqliteText(db) : QString();
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        if (db) sqlite3_close(db);
        throw DbError(QStringLiteral("%1：%2（%3）").arg(what, path, detail), code);
    };
    if (rc != SQLITE_OK) fail(QStringLiteral("无法打开数据库文件"));
    // Another program (a second counter) writing the file at this moment is waited for, also by the first read.
    sqlite3_busy_timeout(db, 5000);
    if (!password.isEmpty()) {
        const QByteArray key = password.toUtf8();
        // sqlite3_key() only sets the key and does not test it; a wrong password shows at the
        // first read below. It has to come before anything touches the file.
        if (sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK) fail(QStringLiteral("无法设置数据库密码"));
        // The page size must be set after the key and before the first page is read, and has to
        // match the one the file was written with.
        sqlite3_exec(db, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
    }
    // The first read tells a wrong password or a damaged or foreign file. A file replaced between the
    // open and this read is opened again.
    int firstRead = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (firstRead != SQLITE_OK && IdentityCheckingVfs::mainFileReplaced(db)) {
        sqlite3_close_v2(db);
        db = nullptr;
        // A few times only: a file system whose file numbers do not hold still must not loop.
        static thread_local int again = 0;
        // again is the depth of the recursion. Depths 0 to 3 each try once, so the fourth open
        // that meets a replaced file gives up.
        if (again == 3) throw DbError(QStringLiteral("无法打开数据库文件：%1（文件正被其他收款台替换）").arg(path), SQLITE_BUSY);
        ++again;
        try {
            open(path, password, create);
        } catch (...) {
            // Taken back on failure as on success, so the next open() on this thread starts from
            // zero again.
            --again;
            throw;
        }
        --again;
        return;
    }
    if (firstRead != SQLITE_OK) {
        const int code = sqlite3_errcode(db);
        // A lock is told apart from a wrong key, because waiting helps with the one and not with
        // the other.
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) fail(QStringLiteral("数据库被其他程序锁定，无法打开"));
        fail(QStringLiteral("数据库密码错误或文件已损坏，无法打开"));
    }
    // 64 MiB of page cache: a year of orders stays in memory, so an encrypted file reads like a plain one.
    sqlite3_exec(db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    // SQLite does not enforce foreign keys on this connection, so deleting a parent row neither
    // fails nor cascades through them.
    sqlite3_exec(db, "PRAGMA foreign_keys = OFF", nullptr, nullptr, nullptr);
    // Functions belong to a connection, so they are registered at every open, before db_ is set
    // and a query can reach it.
    sqlite3_create_function_v2(db, "format", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, formatFunction,
                               nullptr, nullptr, nullptr);
    ExactSum::install(db);
    // The members are set only after every check has passed. path_ and key_ are also what
    // reopenWhenReplaced() uses to connect again.
    db_ = db;
    path_ = path;
    key_ = password;
    inTransaction_ = false;
}

// Returns only if the file is still the same one. Otherwise it throws even when reopening
// succeeds, so callers may treat a return as "the connection is unchanged".
void Database::reopenWhenReplaced()
{
    if (!db_ || !IdentityCheckingVfs::mainFileReplaced(db_)) return;
    // Nothing more goes to the old file: the connection is closed before anything else.
    const QString path = path_;
    const QString key = key_;
    close();
    try {
        // A reopen_ callback, if set, takes the place of the plain open(); either way it starts
        // with the connection closed.
        if (reopen_) reopen_();
        else open(path, key);
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("数据库已被其他收款台恢复或更改密码，重新打开失败：%1").arg(e.message()), e.code(),
                      e.detail());
    }
    // The new connection is usable at this point, but the failed statement has not been run on it
    // and an open transaction is gone, so the caller has to start over.
    throw DbError(DbError::fileReplacedText(), SQLITE_IOERR_LOCK);
}

void Database::close()
{
    pg_.reset();
    inTransaction_ = false;
    if (!db_) return;
    // The cached statements belong to this connection and must go before it does.
    kept_->clear();
    // The _v2 form accepts statements still held by a living Query: SQLite frees the connection
    // when the last of them is finalized.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    inTransaction_ = false;
}

void Database::begin()
{
    // Transactions do not nest.
    if (inTransaction_) throw DbError(QStringLiteral("已有一个事务正在进行"));
    // IMMEDIATE takes the write lock right away, so a competing writer is noticed here and not
    // halfway through, when a read lock would have to be upgraded.
    exec(pg_ ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    inTransaction_ = true;
}

void Database::commit()
{
    if (!inTransaction_) throw DbError(QStringLiteral("没有进行中的事务"));
    // The commitLoss_ hook can act out a broken connection. Request means COMMIT never ran, so the
    // work is rolled back. Answer lets COMMIT succeed and then throws the same error, so the error
    // alone does not tell whether the data was stored.
    const CommitLoss loss = commitLoss_ ? commitLoss_() : CommitLoss::None;
    const QString lost = QStringLiteral("与数据库服务器的连接已断开，请检查网络和服务器后再试");
    if (loss == CommitLoss::Request) {
        rollback();
        throw DbError(lost);
    }
    if (pg_) {
        try {
            pg_->commit();
        } catch (const DbError&) {
            // Whatever the server did, the block is over when it is no longer open.
            if (!pg_->inTransactionBlock()) inTransaction_ = false;
            throw;
        }
    } else {
        // If COMMIT fails, for example on a lock, inTransaction_ stays true and rollback() can
        // still end the transaction.
        exec(QStringLiteral("COMMIT"));
    }
    inTransaction_ = false;
    if (loss == CommitLoss::Answer) throw DbError(lost);
}

void Database::rollback()
{
    // Without an open transaction this does nothing, so it may be called after a commit or a
    // second time.
    if (!inTransaction_) return;
    inTransaction_ = false;
    // On the server a failed statement aborts the transaction: ROLLBACK ends it all the same.
    if (pg_ && pg_->inTransactionBlock()) exec(QStringLiteral("ROLLBACK"));
    // SQLite ends a transaction by itself after some errors, such as a full disk, and a further
    // ROLLBACK would then be an error; autocommit mode shows that this has happened.
    if (db_ && !sqlite3_get_autocommit(db_)) exec(QStringLiteral("ROLLBACK"));
}

sqlite3_stmt* Database::prepare(const QString& sql)
{
    if (!db_) throw DbError(QStringLiteral("数据库未连接"));
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &st, &tail) != SQLITE_OK) raise();
    // SQLite compiles only the first statement and points tail at the rest. Without this test a
    // second statement would be dropped silently.
    if (tail && !onlyBlanksAndComments(tail, text.constData() + text.size())) {
        sqlite3_finalize(st);
        throw DbError(DbError::severalStatementsText(), SQLITE_ERROR);
    }
    // st is null when the text holds nothing but blanks or comments; callers have to expect that.
    return st;
}

qint64 Database::exec(const QString& sql, const QList<Value>& params)
{
    if (pg_) {
        // Inside a transaction there is no reconnecting, since a new session would run the
        // remaining statements without the earlier ones.
        if (!inTransaction_) pg_->reconnectIfLost();
        return PgResult(*pg_, pg_->run(sql, params)).rowsChanged();
    }
    // The statement as query() gives it: kept by its text (preparing is most of a small write's time,
    // and a table's triggers are compiled with it), back to the cache when q goes.
    Query q = query(sql, params);
    sqlite3_stmt* st = q.stmt_;
    if (!st) return 0;
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) {
        // Code and text are saved first, because releasing the statement or closing the connection
        // would lose them.
        const int code = sqlite3_extended_errcode(db_);
        const QString engine = sqliteText(db_);
        q.release();
        reopenWhenReplaced();  // closes when another counter replaced the file
        throw DbError((code & 0xff) == SQLITE_CONSTRAINT ? DbError::constraintText(engine) : engine, code, engine);
    }
    // The count is that of the last INSERT, UPDATE or DELETE; other statements, such as BEGIN, do
    // not reset it.
    return sqlite3_changes(db_);
}

Query Database::query(const QString& sql, const QList<Value>& params)
{
    if (pg_) {
        // A lost session comes back between transactions, never inside one (that one is gone).
        if (!inTransaction_) pg_->reconnectIfLost();
        return Query(this, PgResult::stream(*pg_, sql, params));
    }
    if (!db_) throw DbError(QStringLiteral("数据库未连接"));
    const QByteArray text = sql.toUtf8();
    const StatementCache::Kind kind = StatementCache::kindOf(text);
    // Cleared before the schema statement is prepared, and once more in Query::release() after it
    // has run.
    if (kind == StatementCache::Kind::ChangesSchema) kept_->clear();
    sqlite3_stmt* st = kind == StatementCache::Kind::Kept ? kept_->take(text) : nullptr;
    if (!st) st = prepare(sql);
    // The counts must agree because SQLite reads an unbound parameter as NULL without complaint.
    // No Query owns the statement yet, so it is finalized by hand.
    if (st && sqlite3_bind_parameter_count(st) != params.size()) {
        sqlite3_finalize(st);
        throw DbError(QStringLiteral("语句参数个数不符：%1").arg(sql));
    }
    if (!st && !params.isEmpty()) throw DbError(QStringLiteral("语句参数个数不符：%1").arg(sql));
    // SQLite numbers parameters from 1, the list from 0.
    for (int i = 0; i < params.size(); ++i) bindValue(st, i + 1, params[i]);
    Query q(this, st);
    // A text_ that is set tells release() to return the statement to the cache; without it the
    // statement is finalized.
    if (kind == StatementCache::Kind::Kept) q.text_ = text;
    q.changesSchema_ = kind == StatementCache::Kind::ChangesSchema;
    return q;
}

Value Database::scalar(const QString& sql, const QList<Value>& params)
{
    Query q = query(sql, params);
    // No row and a NULL in the first column both give a null Value.
    return q.next() ? q.value(0) : Value();
}

void Database::setBusyTimeout(int milliseconds)
{
    if (pg_) pg_->setLockTimeout(milliseconds);
    // The setting lasts as long as the connection: open() starts a file at 5000 ms again.
    if (db_) sqlite3_busy_timeout(db_, milliseconds);
}

QString Database::writeProblem()
{
    if (pg_) {
        try {
            // A standby, a read-only session, or tables this role may not write.
            Query r = query(QStringLiteral(
                "SELECT pg_is_in_recovery(), current_setting('transaction_read_only') = 'on', "
                "EXISTS (SELECT 1 FROM pg_class c WHERE c.relkind = 'r' AND c.relnamespace = current_schema()::regnamespace "
                "AND NOT has_table_privilege(c.oid, 'INSERT, UPDATE, DELETE'))"));
            r.next();
            // Only the SQLSTATE is filled in, so that reason() gives the same wording as for a
            // save that really failed.
            if (r.integer(0) || r.integer(1)) return DbError(QString(), 0, {}, QStringLiteral("25006")).reason();
            if (r.integer(2)) return DbError(QString(), 0, {}, QStringLiteral("42501")).reason();
        } catch (const DbError& e) {
            return e.reason();
        }
        return {};
    }
    if (!db_) return QStringLiteral("数据库未连接");
    if (sqlite3_db_readonly(db_, "main") == 1) return DbError(QString(), SQLITE_READONLY).reason();
    // The test below needs a transaction of its own and begin() refuses a second one, so inside a
    // transaction no problem is reported.
    if (inTransaction_) return {};
    // Rewriting the header's version in a transaction that is rolled back touches the journal
    // and the file as a save does, and leaves both as they were.
    try {
        const qint64 version = scalar("PRAGMA user_version").toInteger();
        Transaction tx(*this);
        exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
    } catch (const DbError& e) {
        return e.reason();
    }
    return {};
}

qint64 Database::lastInsertRowId() const
{
    if (pg_) return pg_->lastInsertId();
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

void Database::execScript(const QString& sql)
{
    if (pg_) {
        if (!inTransaction_) pg_->reconnectIfLost();
        return pg_->runScript(sql);
    }
    if (!db_) throw DbError(QStringLiteral("数据库未连接"));
    // A script may change the tables: no statement prepared before it is kept.
    kept_->clear();
    char* err = nullptr;
    // The statements run in order up to the first error; those before it stay in effect unless the
    // caller has a transaction open.
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        // The message is copied before sqlite3_free() releases it.
        const QString msg = QString::fromUtf8(err ? err : "");
        sqlite3_free(err);
        reopenWhenReplaced();
        const int code = sqlite3_extended_errcode(db_);
        throw DbError((code & 0xff) == SQLITE_CONSTRAINT ? DbError::constraintText(msg) : msg, code, msg);
    }
}

Query::Query(Database* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
Query::Query(Database* db, std::unique_ptr<PgResult> result) : db_(db), pg_(std::move(result)) {}
Query::Query(Query&& o) noexcept
    : db_(o.db_), stmt_(o.stmt_), text_(std::move(o.text_)), changesSchema_(o.changesSchema_), pg_(std::move(o.pg_)), done_(o.done_)
{
    // Exactly one Query owns a statement; left set, it would be released twice.
    o.stmt_ = nullptr;
}
Query& Query::operator=(Query&& o) noexcept
{
    if (this != &o) {
        // The old statement goes first, while db_ and text_ still describe it.
        release();
        db_ = o.db_; stmt_ = o.stmt_; pg_ = std::move(o.pg_); text_ = std::move(o.text_);
        changesSchema_ = o.changesSchema_; done_ = o.done_;
        o.stmt_ = nullptr;
    }
    return *this;
}
Query::~Query() { release(); }

void Query::release()
{
    // A second call does nothing, and a server result is freed by its own pointer.
    if (!stmt_) return;
    // Only a statement of the connection still open goes back; one of a closed or replaced file is finalized.
    const bool current = db_ && db_->db_ && sqlite3_db_handle(stmt_) == db_->db_;
    if (current && !text_.isEmpty()) {
        db_->kept_->give(text_, stmt_);
    } else {
        sqlite3_finalize(stmt_);
        if (current && changesSchema_) db_->kept_->clear();
    }
    stmt_ = nullptr;
}

bool Query::next()
{
    if (pg_) return pg_->next();
    // After the last row SQLite would restart the statement at the next step, so done_ keeps a
    // finished Query finished.
    if (done_ || !stmt_) return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    done_ = true;
    if (rc != SQLITE_DONE) {
        if (db_->handle() == sqlite3_db_handle(stmt_)) db_->reopenWhenReplaced();
        const int code = sqlite3_extended_errcode(db_->handle());
        const QString engine = QString::fromUtf8(sqlite3_errmsg(db_->handle()));
        sqlite3_reset(stmt_);
        QString text = engine;
        if ((code & 0xff) == SQLITE_CONSTRAINT) text = DbError::constraintText(engine);
        throw DbError(text, code, engine);
    }
    return false;
}

int Query::columnCount() const
{
    if (pg_) return pg_->columnCount();
    return stmt_ ? sqlite3_column_count(stmt_) : 0;
}
QString Query::columnName(int i) const
{
    if (pg_) return pg_->columnName(i);
    return QString::fromUtf8(sqlite3_column_name(stmt_, i));
}

ColumnType Query::columnType(int i) const
{
    if (pg_) return pg_->columnType(i);
    // Only a plain table column has a declared type. An expression such as count(*) gives null
    // here and so an undeclared ColumnType.
    const char* decl = sqlite3_column_decltype(stmt_, i);
    return ColumnType::fromDeclared(decl ? QString::fromUtf8(decl) : QString());
}

bool Query::isNull(int i) const
{
    if (pg_) return pg_->isNull(i);
    return sqlite3_column_type(stmt_, i) == SQLITE_NULL;
}

QString Query::text(int i) const
{
    if (pg_) return pg_->text(i);
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    // The length is asked for after the text, because fetching the text may convert the value and
    // change its size.
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, i)) : QString();
}

qint64 Query::integer(int i) const
{
    if (pg_) return pg_->integer(i);
    // SQLite's own conversion would take just the leading digits of a text, 12 from "12ab"; Value
    // decides instead.
    if (sqlite3_column_type(stmt_, i) == SQLITE_TEXT) return Value(text(i)).toInteger();
    return sqlite3_column_int64(stmt_, i);
}

Decimal Query::decimal(int i) const
{
    if (pg_) return pg_->decimal(i);
    return StoredDecimal::read(stmt_, i);
}

QDate Query::date(int i) const
{
    if (pg_) return pg_->date(i);
    return Value(text(i)).toDate();
}

QDateTime Query::dateTime(int i) const
{
    if (pg_) return pg_->dateTime(i);
    return Value(text(i)).toDateTime();
}

Value Query::value(int i) const
{
    if (pg_) return pg_->value(i);
    // The stored type is read before any getter, since a conversion by one of them leaves it
    // undefined.
    const int storage = sqlite3_column_type(stmt_, i);
    if (storage == SQLITE_NULL) return Value();
    const ColumnType t = columnType(i);
    // Without a declared type, as for a sum, the stored type decides; otherwise the declaration
    // does, so an integer stored in a DECIMAL column still comes back as a Decimal.
    if (!t.declared) {
        if (storage == SQLITE_INTEGER) return Value(qint64(sqlite3_column_int64(stmt_, i)));
        if (storage == SQLITE_FLOAT) return Value(StoredDecimal::read(stmt_, i));
        return Value(text(i));
    }
    switch (t.type) {
    case FieldType::Text: return Value(text(i));
    case FieldType::Integer: return Value(integer(i));
    case FieldType::Decimal: return Value(decimal(i));
    // Text that gives no valid date, an empty one for instance, becomes a null Value rather than
    // an invalid date.
    case FieldType::Date: { QDate d = date(i); return d.isValid() ? Value(d) : Value(); }
    case FieldType::DateTime: { QDateTime d = Value(text(i)).toDateTime(); return d.isValid() ? Value(d) : Value(); }
    }
    return Value();
}
