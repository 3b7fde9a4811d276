#pragma once
// ReceiptPort: the device that stands for the receipt printer port "LPT1" (a parallel or USB printer).

#include <QByteArray>
#include <QString>

class IniFile;

class ReceiptPort {
public:
    // The first parallel printer of the system: <devRoot>/lp0, or <devRoot>/usb/lp0 when only that exists.
    static QString systemDevice(const QString& devRoot = QStringLiteral("/dev"));
    // Default.ini [xsd] lpt; missing or empty gives systemDevice().
    static QString configuredDevice(const IniFile& settings);

    // stallTimeoutMs: how long a printer may accept nothing before the print is given up.
    explicit ReceiptPort(QString device, int stallTimeoutMs = 5000);
    // What to do when the printer cannot be opened (the second line of that message).
    static QString openHint()
    {
        return QStringLiteral("请检查小票打印机是否连接、开机，或在销售单中取消“收款确认后打印”/“使用小票打印格式”");
    }
    const QString& device() const { return device_; }

    // Opens the existing device (never creates a file), writes all bytes, closes it again.
    // On failure *error names the device and the system's reason; bytes already sent stay sent
    // and the device is closed in every case.
    bool send(const QByteArray& bytes, QString* error) const;

private:
    QString device_;
    int stallTimeoutMs_;
};
