/*
 * Changes the key of the working database, or on a server only the stored key of the backup files.
 * For a file, a copy with the new key is staged, the credential entry is updated, and the copy
 * then replaces the live file. That order matters because openDatabase() takes its password from
 * the entry.
 */
#include "core/database_password.h"

#include "core/data_module.h"
#include "core/database_copy.h"

#include <QFile>

void DatabasePassword::change(TDataModule2& dm, const QString& newPassword)
{
    Database& db = dm.db();
    const QString current = dm.connectionPassword();
    if (!db.isOpen()) throw DbError(QStringLiteral("数据库未连接"));
    // The connection is closed further down, which would discard an open transaction.
    if (db.inTransaction()) throw DbError(QStringLiteral("已有一个事务正在进行"));
    if (!dm.credentials().available())
        throw DbError(QStringLiteral("无法访问系统的密码存储，数据库密码未更改"));
    if (dm.isServer()) {
        // On a server the entry keys the backup files only; the server's own login is not ours to change.
        const QString key = TDataModule2::databasePasswordKey();
        // An empty password means no encryption and is stored as a missing entry.
        const bool stored = newPassword.isEmpty() ? dm.credentials().remove(key) : dm.credentials().write(key, newPassword);
        if (!stored) throw DbError(QStringLiteral("无法写入系统的密码存储，数据库密码未更改"));
        return;
    }
    if (newPassword == current) return;

    const QString live = dm.databasePath();
    const QString staged = live + QStringLiteral(".rekey");
    DatabaseCopy::write(db, current, staged, newPassword);
    const QString key = TDataModule2::databasePasswordKey();
    auto storeEntry = [&](const QString& password) {
        return password.isEmpty() ? dm.credentials().remove(key) : dm.credentials().write(key, password);
    };
    if (!storeEntry(newPassword)) {
        QFile::remove(staged);
        storeEntry(current);
        throw DbError(QStringLiteral("无法写入系统的密码存储，数据库密码未更改"));
    }
    db.close();
    if (!DatabaseCopy::replace(staged, live)) {
        QFile::remove(staged);
        // The live file still has the old key, so the entry must match it again before
        // openDatabase() reads it.
        storeEntry(current);
        dm.openDatabase();
        throw DbError(QStringLiteral("无法替换数据库文件：%1").arg(live));
    }
    dm.openDatabase();
}
