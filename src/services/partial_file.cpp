/*
 * Creates temporary files beside their target, holds a flock on each while it is written, and
 * clears away those whose writer is gone. A writer fills the file through path() or descriptor(),
 * moves it into place with moveTo() and then calls keep(); without keep() the destructor deletes
 * it. The lock links both halves: the clean-up methods skip a file that claimed() reports as
 * locked, and the system drops the lock when a process dies, so leftovers become removable.
 */
#include "services/partial_file.h"

#include "db/database.h"
#include "db/system_reason.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

PartialFile::PartialFile(const QString& target)
{
    // mkstemps replaces the six X in this buffer with the name it chose; the 5 is the length of
    // the suffix ".part", which stays as it is.
    QByteArray name = QFile::encodeName(target + QStringLiteral(".XXXXXX.part"));
    fd_ = ::mkstemps(name.data(), 5);
    if (fd_ < 0) {
        // Saved at once, as building the message may make calls that change errno.
        const int error = errno;
        throw DbError(QStringLiteral("无法写入文件：%1（%2）").arg(target, SystemReason::of(error)));
    }
    path_ = QFile::decodeName(name);
    // mkstemps makes the file the owner's only; the copy gets the permissions of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
    ::flock(fd_, LOCK_EX);
}

PartialFile::~PartialFile()
{
    // The name is removed while the descriptor is still open, so the claim holds until the file is
    // gone.
    if (!kept_) QFile::remove(path_);
    if (fd_ >= 0) ::close(fd_);
}

void PartialFile::keep()
{
    kept_ = true;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool PartialFile::moveTo(const QString& path)
{
    // rename puts the file over an existing one in a single step. The lock belongs to the open
    // file, not to its name, and so survives.
    if (std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(path).constData()) != 0) return false;
    // From here the destructor would delete the file under its new name, unless keep() is called.
    path_ = path;
    // Flushing the folder makes the new name last through a power failure. The rename is already
    // done, so a folder that cannot be opened does not turn the result into false.
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool PartialFile::claimed(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // LOCK_NB makes the test return at once. A lock obtained here ends with the close below; a
    // file that cannot be opened counts as unclaimed.
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

int PartialFile::removeLeftovers(const QString& target)
{
    const QFileInfo info(target);
    QDir folder = info.absoluteDir();
    const QString base = info.fileName();
    static const QRegularExpression six(QStringLiteral("^\\.[A-Za-z0-9]{6}\\.part$"));
    int removed = 0;
    const QStringList names = folder.entryList({base + QStringLiteral("*.part")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString rest = name.mid(base.size());
        // The wildcard also finds names of other writers. For target a.db, "a.db.rekey.part"
        // leaves ".rekey.part", whose middle has five characters instead of six, and is passed
        // over.
        if (rest != QLatin1String(".part") && !six.match(rest).hasMatch()) continue;
        const QString path = folder.filePath(name);
        if (claimed(path)) continue;
        if (QFile::remove(path)) ++removed;
        // A journal SQLite left beside the partial file goes with it and is not counted.
        QFile::remove(path + QStringLiteral("-journal"));
    }
    return removed;
}

int PartialFile::sweep(const QString& folder, const QStringList& patterns, qint64 olderThanSeconds)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-olderThanSeconds);
    int removed = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(patterns, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& f : files) {
        // The age is tested first, so recent files are not even opened for the lock test.
        if (f.lastModified() >= before || claimed(f.filePath())) continue;
        if (QFile::remove(f.filePath())) ++removed;
    }
    return removed;
}

void PartialFile::sweepAtStart(const QString& databasePath, const QString& backupFolder)
{
    constexpr qint64 day = 24 * 3600;
    const QString name = QFileInfo(databasePath).fileName();
    sweep(QFileInfo(databasePath).absolutePath(),
          {name + QStringLiteral(".rekey.*.part"), name + QStringLiteral(".rekey.part"),
           name + QStringLiteral(".*.part"), name + QStringLiteral(".restore"), name + QStringLiteral("*.importing"), name + QStringLiteral("*.importing-journal")},
          day);
    sweep(backupFolder, {QStringLiteral("*.bak.*.part"), QStringLiteral("*.bak.part")}, day);
    // A restore keeps the working file under a second name just before it renames the restored file
    // over it; killed in between, that name is still the database itself and no kept copy.
    struct stat database {};
    // A link count below 2 means the database file has no second name, and the backups need not be
    // searched.
    if (::stat(QFile::encodeName(databasePath).constData(), &database) != 0 || database.st_nlink < 2) return;
    const QFileInfoList backups = QDir(backupFolder).entryInfoList({QStringLiteral("*.bak")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& f : backups) {
        struct stat other {};
        // Equal device and inode numbers mean the same file; removing this name leaves the
        // database under its own.
        if (::stat(QFile::encodeName(f.filePath()).constData(), &other) == 0 && other.st_dev == database.st_dev &&
            other.st_ino == database.st_ino)
            QFile::remove(f.filePath());
    }
}
