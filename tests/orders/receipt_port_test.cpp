// ReceiptPort: which device stands for "LPT1", and a printer that does not take the data.
#include "platform/receipt_port.h"
#include "services/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(ReceiptPort, DeviceIsTheSettingOrTheFirstPrinterOfTheSystem)
{
    struct Case { bool lp0; bool usbLp0; const char* expected; };
    for (const Case& c : {Case{true, true, "lp0"}, Case{false, true, "usb/lp0"}, Case{true, false, "lp0"},
                          Case{false, false, "lp0"}}) {
        QTemporaryDir dev;
        QDir(dev.path()).mkpath("usb");
        if (c.lp0) QFile(dev.filePath("lp0")).open(QIODevice::WriteOnly);
        if (c.usbLp0) QFile(dev.filePath("usb/lp0")).open(QIODevice::WriteOnly);
        EXPECT_EQ(ReceiptPort::systemDevice(dev.path()), dev.filePath(c.expected)) << c.lp0 << c.usbLp0;
    }

    QTemporaryDir dir;
    IniFile settings(dir.filePath("Default.ini"));
    EXPECT_EQ(ReceiptPort::configuredDevice(settings), ReceiptPort::systemDevice());
    settings.writeString("xsd", "lpt", "");
    EXPECT_EQ(ReceiptPort::configuredDevice(settings), ReceiptPort::systemDevice());
    settings.writeString("XSD", "LPT", "/dev/usb/lp1");
    EXPECT_EQ(ReceiptPort::configuredDevice(settings), "/dev/usb/lp1");
}

TEST(ReceiptPort, PrinterThatStopsTakingDataIsGivenUpAndKeepsWhatWasSent)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("lp0");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    QString error;
    // nobody reads: the device cannot be opened
    EXPECT_FALSE(ReceiptPort(fifo, 100).send("x", &error));
    EXPECT_EQ(error, "无法打开小票打印机“" + fifo + "”：设备没有响应（打印机没有连接或没有开机）\n" + ReceiptPort::openHint());

    // a reader that takes nothing: the pipe fills up and the printer counts as not answering
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    QByteArray data(1 << 20, 'a');
    for (int i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
    EXPECT_FALSE(ReceiptPort(fifo, 100).send(data, &error));
    EXPECT_TRUE(error.startsWith("向小票打印机“" + fifo + "”发送失败：打印机没有响应，请检查是否开机、有纸（已发送 "))
        << error.toStdString();

    QByteArray received(data.size(), 0);
    const ssize_t n = ::read(reader, received.data(), size_t(received.size()));
    ::close(reader);
    ASSERT_GT(n, 0);
    EXPECT_LT(n, data.size());
    EXPECT_EQ(received.left(n), data.left(n));
    EXPECT_TRUE(error.endsWith(QStringLiteral("（已发送 %1 / %2 字节）").arg(n).arg(data.size()))) << error.toStdString();
}

TEST(ReceiptPort, ASerialPortPassesTheBytesUnchanged)
{
    // A pseudo terminal stands for the serial port: by default its line discipline turns LF into CR LF.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString port = QString::fromLocal8Bit(::ptsname(master));
    // Held open, as a printer cable stays plugged in, so the settings last past the print.
    const int held = ::open(QFile::encodeName(port).constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);

    const QByteArray bytes("\x1C\x26line\n\x00\xFF\r\n\x1D\x56\x42\x00", 16);
    QString error;
    ASSERT_TRUE(ReceiptPort(port).send(bytes, &error)) << error.toStdString();
    QByteArray received(64, 0);
    const ssize_t n = ::read(master, received.data(), size_t(received.size()));
    ::close(held);
    ::close(master);
    ASSERT_GT(n, 0);
    EXPECT_EQ(received.left(n), bytes);
}
