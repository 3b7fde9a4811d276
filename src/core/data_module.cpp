/*
 * Decides which database file a run uses, opens it and tells whether the operator has the
 * restricted role. Opening goes from the settings to a path, from the credential store to a
 * password, and then through the layout and table checks. A missing file at the default location
 * is first built under a temporary name. If a step fails, a DbError leaves openDatabase() and the
 * connection is not left open on a rejected file.
 */
#include "core/data_module.h"

#include "core/password_hash.h"
#include "core/database_copy.h"
#include "db/schema.h"
#include "widgets/prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The prompts and the credential store are kept by reference and must outlive this object. No
// connection exists until openDatabase().
TDataModule2::TDataModule2(const ProgramDir& dir, Prompts& prompts, CredentialStore& credentials)
    : dir_(dir), prompts_(prompts), credentials_(credentials), settings_(dir.settingsFile())
{
}

bool TDataModule2::restrictedRole() const
{
    // The login name decides even when Default.ini could not take it.
    if (!operator_.loginName.isEmpty()) return operator_.loginName == QLatin1String("001");
    // With neither a login nor a dl.user entry the default "sa" applies, so the role is
    // unrestricted.
    return settings_.readString("dl", "user", "sa") == QLatin1String("001");
}

bool TDataModule2::usesDefaultLocation() const { return !settings_.readFlag("dbdz", "sfdz", false); }

QString TDataModule2::databasePath() const
{
    if (usesDefaultLocation()) return dir_.defaultDatabase();
    return settings_.readString("dbdz", "Tdbdz", "T");
}

void TDataModule2::openDatabase()
{
    db_.close();
    const QString path = databasePath();
    const QString password = credentials_.read(databasePasswordKey()).value_or(QString());
    if (usesDefaultLocation() && !QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QString partial = path + ".new";
        QFile::remove(partial);
        try {
            db_.open(partial, password, true);
            Schema::create(db_, {PasswordHash::make(initialPassword())});
            db_.close();
        } catch (...) {
            db_.close();
            QFile::remove(partial);
            throw;
        }
        // Only a complete new database takes the file's name.
        if (!QFile::rename(partial, path)) {
            // QFile::rename() does not overwrite, so this also catches a file that appeared at the
            // path meanwhile.
            QFile::remove(partial);
            throw DbError(QStringLiteral("无法创建数据库文件：%1").arg(path));
        }
    }
    connectionPassword_ = password;
    try {
        db_.open(path, password);
    } catch (const DbError& e) {
        // A new user account or a reset keyring has no (or an old) entry: ask for the password once.
        if ((e.code() & 0xff) != 26 || DatabaseCopy::isPlainSqliteFile(path)) throw;
        const QString typed = prompts_.askPassword(nullptr, QStringLiteral("数据库密码"),
                                                   QStringLiteral("请输入数据库密码："));
        // Cancelling or typing nothing passes on the original open error.
        if (typed.isEmpty()) throw;
        try {
            db_.open(path, typed);
        } catch (const DbError&) {
            throw DbError(QStringLiteral("数据库密码错误，无法打开数据库：%1").arg(path), e.code());
        }
        connectionPassword_ = typed;
        // Stored only after the typed password has opened the file, so a typing error never
        // replaces the entry.
        credentials_.write(databasePasswordKey(), typed);
    }
    try {
        Schema::checkLayoutVersion(db_);
    } catch (...) {
        db_.close();
        throw;
    }
    QStringList missing;
    if (!Schema::looksLikeStudioDatabase(db_, &missing)) {
        db_.close();
        throw DbError(QStringLiteral("不是本系统的数据库文件：%1（缺少数据表 %2）").arg(path, missing.join("、")));
    }
}
