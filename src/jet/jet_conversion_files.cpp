/*
 * Swaps a converted database into place with two renames and repairs a swap that was cut short
 * between them. The file names themselves hold the state: no database, but a kept file and a
 * converted one, means that only the first rename happened. recover reads that state and finishes
 * or undoes the swap, with usable deciding which by opening the converted file.
 */
#include "jet/jet_conversion_files.h"

#include "db/database.h"
#include "db/schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

void (*JetConversionFiles::stepHook)(const char* step) = nullptr;

namespace {

void step(const char* name)
{
    if (JetConversionFiles::stepHook) JetConversionFiles::stepHook(name);
}

}  // namespace

JetConversionFiles::JetConversionFiles(const QString& database) : database_(database) {}

QString JetConversionFiles::keptName() const
{
    const QString plain = database_ + QStringLiteral(".jet");
    if (!QFileInfo::exists(plain)) return plain;
    // With "data.db.jet" taken, the name becomes "data.db.", fourteen digits and ".jet".
    // QFile::rename does not overwrite, so a clash within the same second makes swapIn fail and no
    // kept file is lost.
    return database_ + QDateTime::currentDateTime().toString(QStringLiteral(".yyyyMMddHHmmss")) + QStringLiteral(".jet");
}

QString JetConversionFiles::latestKept() const
{
    // Dated names are only taken when the plain one exists, so the latest dated one is the newest.
    const QFileInfo db(database_);
    // Anchored at both ends and applied to what follows the database's name, so
    // "data.db.converted" or "data.db.old.jet" is not taken for a dated file.
    static const QRegularExpression dated(QStringLiteral("^\\.\\d{14}\\.jet$"));
    QStringList found;
    for (const QString& name : db.absoluteDir().entryList(QDir::Files | QDir::Hidden)) {
        if (!name.startsWith(db.fileName())) continue;
        if (dated.match(name.mid(db.fileName().size())).hasMatch()) found << name;
    }
    if (!found.isEmpty()) {
        // The digits have a fixed width and start with the year, so text order is time order.
        found.sort();
        return db.absoluteDir().filePath(found.last());
    }
    const QString plain = database_ + QStringLiteral(".jet");
    return QFileInfo::exists(plain) ? plain : QString();
}

void JetConversionFiles::removeLeftovers() const
{
    QFile::remove(importing());
    QFile::remove(converted());
}

QString JetConversionFiles::swapIn(const QString& kept) const
{
    const QString name = QFileInfo(database_).absoluteFilePath();
    step("keep");
    if (!QFile::rename(database_, kept)) return QStringLiteral("无法改名数据库文件“%1”，转换未完成。").arg(name);
    step("kept");
    if (!QFile::rename(converted(), database_)) {
        QFile::rename(kept, database_);
        return QStringLiteral("无法写入数据库文件“%1”，转换未完成。").arg(name);
    }
    step("swapped");
    return {};
}

JetConversionFiles::Recovery JetConversionFiles::recover(const QString& password) const
{
    // If the database exists, no swap is pending, whatever else lies beside it.
    if (QFileInfo::exists(database_) || !QFileInfo::exists(converted())) return Recovery::None;
    const QString kept = latestKept();
    if (kept.isEmpty()) return Recovery::None;
    // The rename is tried only after the check passes; if either fails, control goes on to put the
    // old file back.
    if (usable(converted(), password) && QFile::rename(converted(), database_)) return Recovery::Completed;
    if (!QFile::rename(kept, database_)) return Recovery::None;
    // Deleted only once the old file has its name again, so a failed restore leaves both files in
    // place.
    removeLeftovers();
    return Recovery::Restored;
}

QString JetConversionFiles::conversionBeside() const
{
    if (const QString kept = latestKept(); !kept.isEmpty()) return QFileInfo(kept).fileName();
    if (QFileInfo::exists(converted())) return QFileInfo(converted()).fileName();
    return {};
}

bool JetConversionFiles::usable(const QString& file, const QString& password)
{
    if (!QFileInfo(file).isFile()) return false;
    Database db;
    try {
        db.open(file, password);
        // SQLite's quick_check answers "ok" for a sound file; it is faster than integrity_check
        // because it does not compare indexes with their tables.
        if (db.scalar(QStringLiteral("PRAGMA quick_check")).toText() != QLatin1String("ok")) return false;
        if (!Schema::looksLikeStudioDatabase(db)) return false;
        // At least one row needs a non-blank DLMC; coalesce makes NULL count as blank.
        return db.scalar(QStringLiteral("SELECT count(*) FROM bm_yg WHERE trim(coalesce(DLMC, '')) <> ''")).toInteger() > 0;
    } catch (const DbError&) {
        return false;
    }
}
