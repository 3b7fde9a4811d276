/*
 * Lists the ports a receipt can go to, picks one when none is set and sends raw bytes to it.
 * find() gathers USB, parallel and serial devices and then CUPS queues into one list, from which
 * defaultPort() takes the first that is not serial. A queue is named by the same kind of text as a
 * device path, so send() looks at that text first: a queue goes to CupsQueue, anything else is
 * opened as a device file and written under a stall timeout. The root set by setSystemRoot() is
 * shared by the whole process and goes in front of /dev and /sys.
 */
#include "platform/receipt_port.h"

#include "db/system_reason.h"
#include "platform/cups_queue.h"
#include "services/ini_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString& rootOverride()
{
    static QString root;
    return root;
}

// The byte counts tell the user whether part of the receipt may already be on paper: a stall after
// 512 of 2048 bytes ends in 512 / 2048.
QString sendError(const QString& device, const QString& why, qsizetype sent, qsizetype total)
{
    return QStringLiteral("向小票打印机“%1”发送失败：%2（已发送 %3 / %4 字节）").arg(device, why).arg(sent).arg(total);
}

// Device files of a folder matching a pattern, lp2 before lp10.
QStringList devices(const QString& folder, const QString& pattern)
{
    // QDir::System is needed because device nodes are not regular files and would be left out
    // without it. A folder that does not exist gives an empty list.
    QStringList names = QDir(folder).entryList({pattern}, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    // By the name before the number, then by the number.
    const auto key = [](const QString& n) {
        // Steps back over the digits at the end: lp10 gives ("lp", 10) and lp2 gives ("lp", 2),
        // where plain text order would put lp10 first. A name without digits gets the number 0.
        qsizetype i = n.size();
        while (i > 0 && n.at(i - 1).isDigit()) --i;
        return std::pair(n.left(i), n.mid(i).toLongLong());
    };
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return key(a) < key(b); });
    QStringList out;
    for (const QString& n : names) out << QDir(folder).filePath(n);
    return out;
}

// A ttyS device exists for every possible port; the kernel gives a port type only to real ones.
bool serialPortPresent(const QString& sysRoot, const QString& name)
{
    // For ttyS0 this is class/tty/ttyS0/type: a content of 4 means a port is there, 0 means none.
    // A file that is missing or cannot be read also counts as no port.
    QFile type(sysRoot + QStringLiteral("/class/tty/") + name + QStringLiteral("/type"));
    if (!type.open(QIODevice::ReadOnly)) return false;
    const QByteArray t = type.readAll().trimmed();
    return !t.isEmpty() && t != "0";
}

}  // namespace

void ReceiptPort::setSystemRoot(const QString& root) { rootOverride() = root; }
QString ReceiptPort::systemRoot() { return rootOverride(); }

QString ReceiptPort::systemDevice(const QString& devRoot)
{
    // A devRoot that is given is used as it stands, without systemRoot() in front.
    const QString dev = devRoot.isEmpty() ? systemRoot() + QStringLiteral("/dev") : devRoot;
    const QString lp = QDir(dev).filePath(QStringLiteral("lp0"));
    const QString usb = QDir(dev).filePath(QStringLiteral("usb/lp0"));
    if (!QFileInfo::exists(lp) && QFileInfo::exists(usb)) return usb;
    // Also the answer when neither device exists, so the caller has a path to name in its error
    // message.
    return lp;
}

QString ReceiptPort::defaultPort()
{
    // The order of find() decides here: USB before parallel before queues. Serial ports are passed
    // over because their presence does not show that a printer is attached.
    for (const Found& f : find())
        if (f.kind != Kind::Serial) return f.port;
    return systemDevice();
}

QString ReceiptPort::configuredDevice(const IniFile& settings)
{
    const QString device = settings.readString(QStringLiteral("xsd"), QStringLiteral("lpt"));
    // An empty setting is resolved anew at each call, so the answer can change when a printer is
    // plugged in or removed.
    return device.isEmpty() ? defaultPort() : device;
}

// The order of these steps is the order of preference in defaultPort(), so moving one can change
// which printer is used while none is chosen.
QList<ReceiptPort::Found> ReceiptPort::find(bool* defaultPrinter)
{
    const QString root = systemRoot();
    const QString dev = root + QStringLiteral("/dev");
    QList<Found> out;
    for (const QString& d : devices(dev + QStringLiteral("/usb"), QStringLiteral("lp*")))
        out << Found{d, Kind::UsbPrinter, QStringLiteral("USB 打印机")};
    for (const QString& d : devices(dev, QStringLiteral("lp*")))
        out << Found{d, Kind::ParallelPrinter, QStringLiteral("并口打印机")};
    for (const char* pattern : {"ttyUSB*", "ttyACM*"})
        for (const QString& d : devices(dev, QString::fromLatin1(pattern))) out << Found{d, Kind::Serial, QStringLiteral("USB 串口")};
    for (const QString& d : devices(dev, QStringLiteral("ttyS*")))
        if (serialPortPresent(root + QStringLiteral("/sys"), QFileInfo(d).fileName()))
            out << Found{d, Kind::Serial, QStringLiteral("串口")};
    const CupsQueue::Queues queues = CupsQueue::find();
    for (const QString& q : queues.raw) out << Found{CupsQueue::portOf(q), Kind::Queue, QStringLiteral("打印队列（CUPS）")};
    // Comes from the same answer as the queues, so the server is not asked twice.
    if (defaultPrinter) *defaultPrinter = queues.hasDefault;
    return out;
}

bool ReceiptPort::printerFound(const QList<Found>& found)
{
    return std::any_of(found.begin(), found.end(), [](const Found& f) { return f.kind != Kind::Serial; });
}

ReceiptPort::ReceiptPort(QString device, int stallTimeoutMs)
    : device_(std::move(device)), stallTimeoutMs_(stallTimeoutMs)
{
}

QString ReceiptPort::shownName(const QString& port)
{
    if (CupsQueue::isQueuePort(port)) return QStringLiteral("打印队列“%1”").arg(CupsQueue::queueOf(port));
    return QStringLiteral("“%1”").arg(QDir::toNativeSeparators(port));
}

// error must point to a string, since the failure paths write through it without a check.
bool ReceiptPort::send(const QByteArray& bytes, QString* error) const
{
    if (CupsQueue::isQueuePort(device_)) {
        if (CupsQueue::send(CupsQueue::queueOf(device_), bytes, QStringLiteral("小票"), error)) return true;
        *error += QLatin1Char('\n') + openHint();
        return false;
    }
    const QString shown = QDir::toNativeSeparators(device_);
    // No O_CREAT: a missing printer must not turn into a new file. Non-blocking, so that a printer
    // that is off or out of paper cannot hold the program.
    const int fd = ::open(QFile::encodeName(device_).constData(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("无法打开小票打印机“%1”：%2\n%3").arg(shown, SystemReason::ofDevice(errno), ReceiptPort::openHint());
        return false;
    }
    // Callers turn errno into text before the lambda's body runs, because close() may change
    // errno.
    const auto fail = [&](const QString& why, qsizetype sent) {
        ::close(fd);
        *error = sendError(shown, why, sent, bytes.size());
        return false;
    };
    // A serial port passes the bytes as they are (no CR added to LF); its speed stays as set.
    termios tty{};
    // Printer devices that are not terminals skip this step. Raw mode stops the terminal layer
    // from altering bytes, which would spoil graphics data; it also sets eight data bits and no
    // parity.
    if (::isatty(fd) && ::tcgetattr(fd, &tty) == 0) {
        ::cfmakeraw(&tty);
        if (::tcsetattr(fd, TCSANOW, &tty) != 0) return fail(SystemReason::ofDevice(errno), 0);
    }

    qsizetype sent = 0;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    // With no bytes to send the loop is skipped, and opening and closing the device is all that
    // happens.
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (n > 0) {
            // write() may take less than it was offered: if 1024 of 4096 bytes are taken, the next
            // round offers 3072 from offset 1024.
            sent += n;
            sinceProgress.restart();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full device buffer (EAGAIN) and a result of 0 go on to the stall check; other errors
        // end the print at once.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return fail(SystemReason::ofDevice(errno), sent);
        // Time is counted from the last accepted bytes, not from the start, so a long receipt may
        // take far more than the default 5000 ms as long as no single pause reaches it.
        if (sinceProgress.elapsed() >= stallTimeoutMs_)
            return fail(QStringLiteral("打印机没有响应，请检查是否开机、有纸"), sent);
        // Some printer drivers report ready at once, so wait a little in any case.
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 50);
        ::usleep(10000);
    }
    // close() can still report a failed write. EINTR counts as success, since Linux has released
    // the descriptor by then and closing it again could hit another file.
    if (::close(fd) != 0 && errno != EINTR) {
        *error = sendError(shown, SystemReason::ofDevice(errno), sent, bytes.size());
        return false;
    }
    return true;
}
