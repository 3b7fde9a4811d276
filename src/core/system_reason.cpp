/*
 * Turns errno values into sentences for the user. ofDevice() words the codes that mean something
 * else for a printer port and leaves the rest to of(), which falls back on strerror(). The two
 * whyNot functions ask access() and pass its errno to of().
 */
#include "core/system_reason.h"

#include <QFile>
#include <cerrno>
#include <cstring>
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
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString ofDevice(int error)
{
    // ENOENT, for example, is a missing printer here but a missing file in of().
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
    // access() tests with the real user id; errno is read at once, before another call can change
    // it.
    if (::access(native.constData(), mode) == 0) return {};
    return of(errno);
}
}  // namespace

QString whyNotWritable(const QString& path) { return check(path, W_OK); }
QString whyNotReadable(const QString& path) { return check(path, R_OK); }

}  // namespace SystemReason
