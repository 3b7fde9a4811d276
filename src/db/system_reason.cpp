/*
 * Turns errno values into Chinese sentences and works out why a write failed when the number alone
 * does not tell. The device table falls back to the general one, and that one to strerror.
 * saveWhole writes through QSaveFile and, on failure, asks whyWriteFailed, which tests the folder,
 * the free space, the given number and the access rights in that order. From the access checks and
 * saveWhole an empty string means success.
 */
#include "db/system_reason.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>
#include <unistd.h>

namespace SystemReason {

QString of(int error)
{
    switch (error) {
    case EACCES: return QStringLiteral("没有访问权限");
    case EPERM: return QStringLiteral("操作不被允许（文件或文件夹被设为不可修改）");
    case EROFS: return QStringLiteral("文件系统只读");
    case ENOSPC: return QStringLiteral("磁盘已满");
    case ENOENT: return QStringLiteral("文件或文件夹不存在");
    case EISDIR: return QStringLiteral("这是一个文件夹");
    case ENOTDIR: return QStringLiteral("路径中有一段不是文件夹");
    case EDQUOT: return QStringLiteral("磁盘配额已用完");
    case EFBIG: return QStringLiteral("文件太大");
    case EIO: return QStringLiteral("读写磁盘时出错");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString ofDevice(int error)
{
    switch (error) {
    case ENOENT: return QStringLiteral("没有这个设备（打印机没有连接，或端口选错了）");
    case ENXIO:
    case ENODEV: return QStringLiteral("设备没有响应（打印机没有连接或没有开机）");
    case EBUSY: return QStringLiteral("设备正被其他程序使用");
    case EACCES: return QStringLiteral("没有使用这个设备的权限（请让管理员把当前用户加入 lp 组或 dialout 组）");
    case EIO: return QStringLiteral("设备读写出错（请检查打印机的连线和电源）");
    default: return of(error);
    }
}

namespace {
QString check(const QString& path, int mode)
{
    const QByteArray native = QFile::encodeName(path);
    if (::access(native.constData(), mode) == 0) return {};
    return of(errno);
}
}  // namespace

QString whyNotWritable(const QString& path) { return check(path, W_OK); }
QString whyNotReadable(const QString& path) { return check(path, R_OK); }

QString whyWriteFailed(const QString& path, int error)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir()) return of(ENOENT);
    struct statvfs fs {};
    // f_bavail counts blocks open to ordinary users, so a disk with only root's reserve left is
    // full here. This comes before `error`, so a full disk wins over the number passed in.
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_bavail == 0) return of(ENOSPC);
    if (error != 0) return of(error);
    // An existing file is tested itself; for a new one the folder's write permission decides.
    if (const QString why = whyNotWritable(info.exists() ? path : folder); !why.isEmpty()) return why;
    return of(EIO);
}

QString saveWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    auto failure = [&] { return whyWriteFailed(path, file.error() == QFileDevice::ResourceError ? ENOSPC : 0); };
    if (!file.open(QIODevice::WriteOnly)) return failure();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Taken before cancelWriting, which replaces file.error(); removing the temporary file
        // could also free the space that statvfs looks at.
        const QString why = failure();
        file.cancelWriting();
        return why;
    }
    if (!file.commit()) return failure();
    return {};
}

}  // namespace SystemReason
