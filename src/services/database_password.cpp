#include "services/database_password.h"

#include "db/system_reason.h"
#include "services/data_module.h"
#include "services/database_copy.h"
#include "services/partial_file.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace {

std::function<void(const char*)>& stepHook()
{
    static std::function<void(const char*)> hook;
    return hook;
}

void step(const char* name)
{
    if (stepHook()) stepHook()(name);
}

QString stagedName(const QString& live) { return live + QStringLiteral(".rekey"); }

bool storeEntry(TDataModule2& dm, const QString& password)
{
    const QString key = TDataModule2::databasePasswordKey();
    return password.isEmpty() ? dm.credentials().remove(key) : dm.credentials().write(key, password);
}

bool opensWith(const QString& path, const QString& password, bool thorough)
{
    return DatabaseCopy::check(path, password, nullptr, thorough) == DatabaseCopy::Check::Ok;
}

}  // namespace

void DatabasePassword::setStepHook(std::function<void(const char* step)> hook) { stepHook() = std::move(hook); }

void DatabasePassword::change(TDataModule2& dm, const QString& newPassword)
{
    Database& db = dm.db();
    const QString current = dm.connectionPassword();
    if (!db.isOpen()) throw DbError(QStringLiteral("数据库未连接"));
    if (db.inTransaction()) throw DbError(QStringLiteral("已有一个事务正在进行"));
    if (!dm.credentials().available())
        throw DbError(QStringLiteral("无法访问系统的密码存储，数据库密码未更改"));
    if (dm.isServer()) {
        // On a server the entry keys the backup files only; the server's own login is not ours to change.
        if (!storeEntry(dm, newPassword)) throw DbError(QStringLiteral("无法写入系统的密码存储，数据库密码未更改"));
        return;
    }
    if (newPassword == current) return;

    // The order of the steps keeps the stored password and a file it opens together at every moment:
    // the new file is complete under its own name (.rekey) before the entry changes, and the entry
    // changes before the new file takes the database's name.
    const QString live = dm.databasePath();
    const QString staged = stagedName(live);
    PartialFile::removeLeftovers(staged);
    if (QFile::exists(staged) && !PartialFile::claimed(staged)) QFile::remove(staged);
    DatabaseCopy::ExclusiveUse alone(db);
    PartialFile partial(staged);
    step("export");
    DatabaseCopy::writeInto(db, current, partial, newPassword);
    step("staged");
    if (!partial.moveTo(staged)) throw DbError(QStringLiteral("无法写入文件：%1（%2）").arg(staged, SystemReason::of(errno)));
    step("stored");
    if (!storeEntry(dm, newPassword)) {
        storeEntry(dm, current);
        throw DbError(QStringLiteral("无法写入系统的密码存储，数据库密码未更改"));
    }
    step("renamed");
    if (!partial.moveTo(live)) {
        const QString reason = SystemReason::of(errno);
        storeEntry(dm, current);
        throw DbError(QStringLiteral("无法替换数据库文件：%1（%2）").arg(live, reason));
    }
    // Before SQLite opens the new file: closing the claim's descriptor later would drop its locks.
    partial.keep();
    step("reopen");
    db.close();
    dm.openDatabase();
}

void DatabasePassword::completeInterrupted(TDataModule2& dm)
{
    if (dm.isServer()) return;
    const QString live = dm.databasePath();
    const QString staged = stagedName(live);
    PartialFile::removeLeftovers(staged);
    if (!QFileInfo(staged).isFile() || PartialFile::claimed(staged)) return;
    const QString stored = dm.credentials().read(TDataModule2::databasePasswordKey()).value_or(QString());
    if (QFileInfo(live).isFile() && opensWith(live, stored, false)) {
        QFile::remove(staged);
        return;
    }
    // Killed after the entry changed: the new file is complete and opens with it.
    if (opensWith(staged, stored, true)) DatabaseCopy::replace(staged, live);
}
