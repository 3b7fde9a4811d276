#pragma once
// FakeDevices: a computer's /dev and /sys below a temporary folder, and a CUPS server that is not
// there, so the receipt printers a test finds are the ones it made.

#include "platform/receipt_port.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "platform/cups_loader.h"

class FakeDevices {
public:
    FakeDevices()
    {
        QDir(dir_.path()).mkpath("dev");
        QDir(dir_.path()).mkpath("sys");
        ReceiptPort::setSystemRoot(dir_.path());
        noServer_ = QFile::encodeName(dir_.filePath("no-cups.sock"));
        cups::cupsSetServer(noServer_.constData());
    }
    ~FakeDevices()
    {
        ReceiptPort::setSystemRoot({});
        cups::cupsSetServer(nullptr);
    }
    FakeDevices(const FakeDevices&) = delete;
    FakeDevices& operator=(const FakeDevices&) = delete;

    // The path a device has for the program ("/dev/usb/lp0" → <root>/dev/usb/lp0), made as a plain file.
    QString add(const QString& device) const
    {
        const QString path = dir_.path() + device;
        QDir().mkpath(QFileInfo(path).path());
        QFile(path).open(QIODevice::WriteOnly);
        return path;
    }
    // A serial port the kernel knows a UART for (type != 0).
    QString addSerial(const QString& name, const QByteArray& type) const
    {
        QDir().mkpath(dir_.filePath("sys/class/tty/" + name));
        QFile t(dir_.filePath("sys/class/tty/" + name + "/type"));
        t.open(QIODevice::WriteOnly);
        t.write(type + "\n");
        return add("/dev/" + name);
    }
    QString root() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray noServer_;
};
