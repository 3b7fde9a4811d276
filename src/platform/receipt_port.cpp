#include "platform/receipt_port.h"

#include "core/ini_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

QString sendError(const QString& device, const QString& why, qsizetype sent, qsizetype total)
{
    return QStringLiteral("向小票打印机“%1”发送失败：%2（已发送 %3 / %4 字节）").arg(device, why).arg(sent).arg(total);
}

}  // namespace

QString ReceiptPort::systemDevice(const QString& devRoot)
{
    const QString lp = QDir(devRoot).filePath(QStringLiteral("lp0"));
    const QString usb = QDir(devRoot).filePath(QStringLiteral("usb/lp0"));
    if (!QFileInfo::exists(lp) && QFileInfo::exists(usb)) return usb;
    return lp;
}

QString ReceiptPort::configuredDevice(const IniFile& settings)
{
    const QString device = settings.readString(QStringLiteral("xsd"), QStringLiteral("lpt"));
    return device.isEmpty() ? systemDevice() : device;
}

ReceiptPort::ReceiptPort(QString device, int stallTimeoutMs)
    : device_(std::move(device)), stallTimeoutMs_(stallTimeoutMs)
{
}

bool ReceiptPort::send(const QByteArray& bytes, QString* error) const
{
    const QString shown = QDir::toNativeSeparators(device_);
    // No O_CREAT: a missing printer must not turn into a new file. Non-blocking, so that a printer
    // that is off or out of paper cannot hold the program.
    const int fd = ::open(QFile::encodeName(device_).constData(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("无法打开小票打印机“%1”：%2\n%3").arg(shown, systemError(errno), ReceiptPort::openHint());
        return false;
    }
    const auto fail = [&](const QString& why, qsizetype sent) {
        ::close(fd);
        *error = sendError(shown, why, sent, bytes.size());
        return false;
    };

    qsizetype sent = 0;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (n > 0) {
            sent += n;
            sinceProgress.restart();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return fail(systemError(errno), sent);
        if (sinceProgress.elapsed() >= stallTimeoutMs_)
            return fail(QStringLiteral("打印机没有响应，请检查是否开机、有纸"), sent);
        // Some printer drivers report ready at once, so wait a little in any case.
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 50);
        ::usleep(10000);
    }
    if (::close(fd) != 0 && errno != EINTR) {
        *error = sendError(shown, systemError(errno), sent, bytes.size());
        return false;
    }
    return true;
}
