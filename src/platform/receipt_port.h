#pragma once
// ReceiptPort: the device that stands for the receipt printer port "LPT1" — a USB, parallel or serial
// printer device, or a CUPS queue that takes raw data — and the ports this computer has.

#include <QByteArray>
#include <QList>
#include <QString>

class IniFile;

class ReceiptPort {
public:
    enum class Kind { UsbPrinter, ParallelPrinter, Serial, Queue };
    struct Found {
        QString port;         // as stored in Default.ini [xsd] lpt
        Kind kind;
        QString description;  // "USB 打印机", "串口", "打印队列（CUPS）" ...
    };

    // The first parallel printer of the system: <devRoot>/lp0, or <devRoot>/usb/lp0 when only that exists.
    static QString systemDevice(const QString& devRoot = {});
    // The port used while none is chosen: the first printer found (a device or a raw queue), else systemDevice().
    static QString defaultPort();
    // Default.ini [xsd] lpt; missing or empty gives defaultPort().
    static QString configuredDevice(const IniFile& settings);
    // The printer devices (/dev/usb/lp*, /dev/lp*), the serial ports that have a port behind them
    // (/dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS*), then the CUPS queues that take raw data.
    // *defaultPrinter: the CUPS server names a default printer.
    static QList<Found> find(bool* defaultPrinter = nullptr);
    // A receipt printer is there: a printer device or a raw queue (a serial port alone is not one).
    static bool printerFound(const QList<Found>& found);
    // Tests put /dev and /sys below a folder of their own; empty gives the system's.
    static void setSystemRoot(const QString& root);
    static QString systemRoot();

    // stallTimeoutMs: how long a printer may accept nothing before the print is given up.
    explicit ReceiptPort(QString device, int stallTimeoutMs = 5000);
    // What to do when the printer cannot be opened (the second line of that message).
    static QString openHint()
    {
        return QStringLiteral("请在 系统设置 → 小票打印机 中选择打印机，或在销售单中取消“使用小票打印格式”");
    }
    // How the port is named in messages: the device path, or 打印队列“name”.
    static QString shownName(const QString& port);
    const QString& device() const { return device_; }

    // Opens the existing device (never creates a file; a serial port is set to pass bytes unchanged),
    // writes all bytes, closes it again; a queue gets one raw job. On failure *error names the port
    // and the reason; bytes already sent stay sent and the device is closed in every case.
    bool send(const QByteArray& bytes, QString* error) const;

private:
    QString device_;
    int stallTimeoutMs_;
};
