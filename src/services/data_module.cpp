/*
 * Opens the studio database, either a local file or a PostgreSQL server, and keeps the state that
 * belongs to the connection. openDatabase() is the way in for both: it resets that state and hands
 * over to openServer() when server settings exist; otherwise it opens the file, first creating a
 * missing one at the default location. Both ways check the layout version and the tables before
 * they try an upgrade. Errors up to that point are thrown, while a problem with writing or
 * upgrading is kept in writeProblem_ and the connection stays open.
 */
#include "services/data_module.h"

#include "db/schema.h"
#include "db/system_reason.h"
#include "jet/jet_conversion_files.h"
#include "services/database_copy.h"
#include "services/database_password.h"
#include "services/password_hash.h"
#include "services/prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

// The reopen callback captures this, so the module must stay at its address while db_ can call it.
TDataModule2::TDataModule2(const ProgramDir& dir, Prompts& prompts, CredentialStore& credentials)
    : dir_(dir), prompts_(prompts), credentials_(credentials), settings_(dir.settingsFile())
{
    // Another counter restored the file or changed its password: opened again as at the start.
    db_.setReopen([this] { openDatabase(); });
}

Schema::SeedOptions TDataModule2::newDatabaseSeed()
{
    // The hash is made inside the callable, so it is computed when the seed asks for it and not
    // when the options are built.
    return Schema::SeedOptions(std::function<QString()>([] { return PasswordHash::make(initialPassword()); }));
}

bool TDataModule2::restrictedRole() const
{
    // The login name decides even when Default.ini could not take it.
    if (!operator_.loginName.isEmpty()) return operator_.loginName == QLatin1String("001");
    // Without a stored user the fallback is "sa", which is not restricted.
    return settings_.readString("dl", "user", "sa") == QLatin1String("001");
}

bool TDataModule2::usesDefaultLocation() const { return !settings_.readFlag("dbdz", "sfdz", false); }

QString TDataModule2::databasePath() const
{
    if (usesDefaultLocation()) return dir_.defaultDatabase();
    return settings_.readString("dbdz", "Tdbdz", "T");
}

// A single key in the server section is enough to switch from the file to the server.
bool TDataModule2::isServer() const { return !settings_.keys("server").isEmpty(); }

bool TDataModule2::createdServerDatabase() const
{
    // The mark holds the whole server address, so changing the host, port, user or database makes
    // it stop matching.
    return settings_.readString("server", "Created") == serverUri();
}

QString TDataModule2::serverUri() const
{
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setHost(settings_.readString("server", "Host", "localhost"));
    url.setPort(settings_.readInteger("server", "Port", 5432));
    url.setUserName(settings_.readString("server", "User", "qinghe"));
    url.setPath('/' + settings_.readString("server", "Database", "studio"));
    // The password is left out of the address, which is also written to the settings as the
    // Created mark; it is passed to open() separately.
    return url.toString(QUrl::FullyEncoded);
}

void TDataModule2::openServer()
{
    const QString uri = serverUri();
    try {
        // A missing entry is tried as an empty password, so a server that asks for none opens
        // without a prompt.
        db_.open(uri, credentials_.read(serverPasswordKey()).value_or(QString()));
    } catch (const DbError& e) {
        // No entry yet, or an old one: ask once and keep what opens the server.
        if (e.sqlState() != QLatin1String("28P01")) throw;
        // Reached only for 28P01, PostgreSQL's state for a wrong password; other errors go
        // straight to the caller.
        const QString typed = prompts_.askPassword(nullptr, QStringLiteral("数据库服务器密码"),
                                                   QStringLiteral("请输入数据库服务器的密码："));
        // An empty answer throws the server's original error again.
        if (typed.isEmpty()) throw;
        db_.open(uri, typed);
        // Stored only after the open succeeded, so a mistyped password cannot replace the entry.
        credentials_.write(serverPasswordKey(), typed);
    }
    connectionPassword_.clear();
    const QString name = settings_.readString("server", "Database", "studio");
    // All checks and the creation share this block, so any failure closes the connection before
    // the error goes on.
    try {
        const QStringList tables = Schema::tableNames();
        QStringList marks;
        QList<Value> params;
        for (const QString& t : tables) {
            marks << QStringLiteral("?");
            // Both sides are compared in lower case because PostgreSQL folds unquoted table names.
            params << t.toLower();
        }
        const qint64 present = db_.scalar(QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                                         "WHERE table_schema = current_schema() AND lower(table_name) IN (%1)")
                                              .arg(marks.join(", ")),
                                          params).toInteger();
        // Creation is offered only when none of the tables exist. If even one is there, the check
        // below names the missing ones and nothing is created.
        if (present == 0) {
            const int answer = prompts_.ask(nullptr,
                                            QStringLiteral("服务器上的数据库“%1”还没有收费系统的数据表，是否现在建立？").arg(name),
                                            Prompts::applicationTitle(), Prompts::Yes | Prompts::No);
            // Set before the throw, so a declined set-up can be told apart from a failure.
            setupDeclined_ = answer != Prompts::Yes;
            if (setupDeclined_)
                throw DbError(QStringLiteral("服务器上的数据库“%1”没有收费系统的数据表，程序不能启动。").arg(name));
            try {
                Schema::create(db_, newDatabaseSeed());
                // This counter made the database: only it shows the first-run notice.
                settings_.writeString("server", "Created", uri);
            } catch (const DbError& e) {
                throw DbError(QStringLiteral("无法在服务器上的数据库“%1”中建立数据表（%2）").arg(name, e.reason()), e.code(),
                              e.detail(), e.sqlState());
            }
        }
        Schema::checkLayoutVersion(db_);
        QStringList missing;
        if (!Schema::looksLikeStudioDatabase(db_, &missing))
            throw DbError(QStringLiteral("服务器上的数据库“%1”不是本系统的数据库（缺少数据表 %2）").arg(name, missing.join("、")));
    } catch (...) {
        db_.close();
        throw;
    }
    upgradeWhenWritable();
}

void TDataModule2::upgradeWhenWritable()
{
    // An empty text means the database can be written; otherwise the upgrade is not attempted.
    writeProblem_ = db_.writeProblem();
    if (!writeProblem_.isEmpty()) return;
    try {
        Schema::upgrade(db_);
    } catch (const DbError& e) {
        writeProblem_ = e.reason();
    }
}

void TDataModule2::openDatabase()
{
    // This also runs as the reopen callback, so the old connection and its flags are cleared
    // first.
    db_.close();
    writeProblem_.clear();
    setupDeclined_ = false;
    if (isServer()) return openServer();
    const QString path = databasePath();
    // Runs before the stored password is read and the file is opened, so both are taken as this
    // call leaves them.
    DatabasePassword::completeInterrupted(*this);
    const QString password = credentials_.read(databasePasswordKey()).value_or(QString());
    const QFileInfo info(path);
    if (info.isDir())
        throw DbError(QStringLiteral("数据库文件的位置是一个文件夹，不是数据库文件：%1").arg(path));
    // Only the default location is filled with a new database; a missing file at a chosen path is
    // not created here.
    if (usesDefaultLocation() && !info.exists()) {
        refuseNewDatabaseWhereOneBelongs(path);
        createDatabase(path, password);
    }
    // SQLite accepts a 0-byte file as a new, empty database, so the size is checked before
    // opening.
    if (info.isFile() && QFileInfo(path).size() == 0)
        throw DbError(QStringLiteral("数据库文件是空的（0 字节），里面没有数据，可能是复制或还原没有完成：%1").arg(path));
    connectionPassword_ = password;
    try {
        db_.open(path, password);
    } catch (const DbError& e) {
        // A new user account or a reset keyring has no (or an old) entry: ask for the password once.
        if ((e.code() & 0xff) != 26 || DatabaseCopy::isPlainSqliteFile(path)) throw;
        // Reached only when the low byte of the code is 26, SQLite's "not a database", and the
        // file is not a plain SQLite file. A wrong password then remains possible, so it is worth
        // asking.
        const QString typed = prompts_.askPassword(nullptr, QStringLiteral("数据库密码"),
                                                   QStringLiteral("请输入数据库密码："));
        if (typed.isEmpty()) throw;
        try {
            db_.open(path, typed);
        } catch (const DbError&) {
            throw DbError(QStringLiteral("数据库密码错误，无法打开数据库：%1").arg(path), e.code());
        }
        // The typed password replaces the stored one only now that it has opened the file.
        connectionPassword_ = typed;
        credentials_.write(databasePasswordKey(), typed);
    }
    // Checked before the upgrade, so a database of another program is closed without having its
    // tables changed.
    try {
        Schema::checkLayoutVersion(db_);
        QStringList missing;
        if (!Schema::looksLikeStudioDatabase(db_, &missing))
            throw DbError(QStringLiteral("不是本系统的数据库文件：%1（缺少数据表 %2）").arg(path, missing.join("、")));
    } catch (...) {
        db_.close();
        throw;
    }
    upgradeWhenWritable();
}

// Returning means that a new database may be created; each sign of an earlier one throws instead.
void TDataModule2::refuseNewDatabaseWhereOneBelongs(const QString& path)
{
    // A conversion's files beside the missing file, or earlier logins, say a studio database belongs here.
    if (const QString beside = JetConversionFiles(path).conversionBeside(); !beside.isEmpty())
        throw DbError(QStringLiteral("数据库文件不存在：%1\n旁边有数据库转换留下的文件“%2”，原来的数据库还在那里，"
                                     "程序不会新建空的数据库。请把数据库文件放回原处后再启动程序。")
                          .arg(path, beside));
    if (const int logins = settings_.readInteger("dl", "cs", 0); logins > 0)
        throw DbError(QStringLiteral("数据库文件不存在：%1\n这台电脑上的收费系统已经用过数据库（登录过 %2 次），"
                                     "程序不会新建空的数据库代替它。请把数据库文件或备份文件放回原处后再启动程序。")
                          .arg(path)
                          .arg(logins));
}

void TDataModule2::createDatabase(const QString& path, const QString& password)
{
    const QString folder = QFileInfo(path).absolutePath();
    // The result is not tested here: if the folder still does not exist, the reason is asked of
    // its parent below.
    QDir().mkpath(folder);
    // A folder that takes no new file is named with the system's reason, not the temporary file.
    const QString notWritable = QFileInfo(folder).isDir() ? SystemReason::whyNotWritable(folder)
                                                          : SystemReason::whyNotWritable(QFileInfo(folder).absolutePath());
    if (!notWritable.isEmpty())
        throw DbError(QStringLiteral("数据库文件不存在，也不能在文件夹 %1 中建立新的数据库（%2）：%3")
                          .arg(QDir::toNativeSeparators(folder), notWritable, path));
    // The database is built under a temporary name, and a leftover from an interrupted attempt is
    // removed first.
    const QString partial = path + ".new";
    QFile::remove(partial);
    try {
        db_.open(partial, password, true);
        Schema::create(db_, newDatabaseSeed());
        // Closed before the rename; openDatabase() opens the file again under its final name.
        db_.close();
    } catch (const DbError& e) {
        db_.close();
        QFile::remove(partial);
        throw DbError(QStringLiteral("无法建立新的数据库文件：%1（%2）").arg(path, e.reason()), e.code(), e.detail());
    }
    // Only a complete new database takes the file's name.
    if (!QFile::rename(partial, path)) {
        // QFile::rename() does not overwrite, so a file that has meanwhile appeared at path is
        // kept and the new one is dropped.
        QFile::remove(partial);
        throw DbError(QStringLiteral("无法建立新的数据库文件：%1").arg(path));
    }
}
