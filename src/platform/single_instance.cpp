/*
 * Detects another running copy for the same user by holding an flock() on a file named after the
 * program and the user. The constructor only forms the path; claim() opens and locks the file and
 * keeps the descriptor in fd_, because the lock lasts only while that stays open. claimOrTell()
 * turns the result into go on or stop.
 */
#include "platform/single_instance.h"

#include "services/prompts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
QString userName()
{
    const QString u = qEnvironmentVariable("USER");
    return u.isEmpty() ? QString::number(::getuid()) : u;
}
}

SingleInstance::SingleInstance(const QString& name, const QString& dir)
{
    QString folder = dir;
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    // The user is part of the hash because the temp folder may be shared; the line break keeps
    // name and user apart.
    const QByteArray id = QCryptographicHash::hash((name + '\n' + userName()).toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    path_ = QDir(folder).filePath("qinghe-" + QString::fromLatin1(id) + ".lock");
}

SingleInstance::~SingleInstance()
{
    if (fd_ >= 0) ::close(fd_);  // releases the lock; the file stays for the next run
}

SingleInstance::Claim SingleInstance::claim()
{
    if (fd_ >= 0) return Claimed;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    const QByteArray p = QFile::encodeName(path_);
    const int fd = ::open(p.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return NoLock;
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Read before close(), which may change errno.
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? OtherCopyRuns : NoLock;
    }
    fd_ = fd;
    return Claimed;
}

bool SingleInstance::claimOrTell(Prompts& prompts)
{
    // NoLock also lets the program start.
    if (claim() != OtherCopyRuns) return true;
    prompts.info(nullptr, QStringLiteral("程序已运行！"));
    return false;
}
