#include "core/data_module.h"

#include "core/password_hash.h"
#include "db/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TDataModule2::TDataModule2(const ProgramDir& dir, Prompts& prompts, CredentialStore& credentials)
    : dir_(dir), prompts_(prompts), credentials_(credentials), settings_(dir.settingsFile())
{
}

bool TDataModule2::restrictedRole() const
{
    // The login name decides even when Default.ini could not take it.
    if (!operator_.loginName.isEmpty()) return operator_.loginName == QLatin1String("001");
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
            QFile::remove(partial);
            throw DbError(QStringLiteral("无法创建数据库文件：%1").arg(path));
        }
    }
    db_.open(path, password);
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
    try {
        Schema::upgrade(db_);
    } catch (const DbError&) {
        // A file that cannot be written keeps its old indexes; the write check tells the user.
    }
}
