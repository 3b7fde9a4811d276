// CupsLoader: libcups is opened only when a print queue is used; without it a receipt device still
// prints and a queue says which package is missing.
#include "platform/cups_loader.h"
#include "platform/cups_queue.h"
#include "platform/receipt_port.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Asks the kernel which files are mapped into this process, so the answer does not rest on what
// CupsLoader says of itself. An unreadable maps file also gives false.
bool libcupsMapped()
{
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libcups.so");
}

// A computer's /dev below a temporary folder with one USB receipt printer (a plain file).
struct OneUsbPrinter {
    // The folder must exist before the device file, because QFile creates no folders. The system
    // root is static state of ReceiptPort, so the destructor sets it back to empty for the next
    // case.
    OneUsbPrinter()
    {
        QDir(dir.path()).mkpath("dev/usb");
        QFile(device()).open(QIODevice::WriteOnly);
        ReceiptPort::setSystemRoot(dir.path());
    }
    ~OneUsbPrinter() { ReceiptPort::setSystemRoot({}); }
    QString device() const { return dir.filePath("dev/usb/lp0"); }
    QByteArray printed() const
    {
        QFile f(device());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

}  // namespace

TEST(CupsLoaderTest, TheClientLibraryIsLoadedOnlyForAQueue)
{
    // A precondition, not a result: with libcups already mapped, the later checks that printing
    // leaves it unloaded would fail for a reason outside this case.
    ASSERT_FALSE(libcupsMapped());
    OneUsbPrinter computer;
    QString error;
    ASSERT_TRUE(ReceiptPort(computer.device()).send("receipt\r\n", &error)) << error.toStdString();
    EXPECT_EQ(computer.printed(), "receipt\r\n");
    EXPECT_EQ(ReceiptPort::shownName("cups:XP58"), QStringLiteral("打印队列“XP58”"));
    EXPECT_TRUE(CupsQueue::isQueuePort("cups:XP58"));
    EXPECT_FALSE(libcupsMapped());
    EXPECT_FALSE(CupsLoader::isLoaded());

    // The look for printers asks the CUPS server too (here one that is not there).
    qputenv("CUPS_SERVER", QFile::encodeName(computer.dir.filePath("no-cups.sock")));
    const QList<ReceiptPort::Found> found = ReceiptPort::find();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].port, computer.device());
    EXPECT_TRUE(libcupsMapped());
    EXPECT_TRUE(CupsLoader::isLoaded());
    qunsetenv("CUPS_SERVER");
}

TEST(CupsLoaderTest, WithoutTheLibraryTheReceiptDevicePrintsAndAQueueNamesThePackage)
{
    // The case ends by expecting libcups to be unmapped, which cannot hold once the process has
    // opened it.
    if (CupsLoader::isLoaded()) GTEST_SKIP() << "libcups was opened by an earlier case of this process";
    CupsLoader::useFile("libcups-not-installed.so.2");
    OneUsbPrinter computer;
    // Starts as true so that the false expected below proves find() wrote to it.
    bool standard = true;
    const QList<ReceiptPort::Found> found = ReceiptPort::find(&standard);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].port, computer.device());
    EXPECT_FALSE(standard);
    QString error;
    ASSERT_TRUE(ReceiptPort(computer.device()).send("receipt\r\n", &error)) << error.toStdString();
    EXPECT_EQ(computer.printed(), "receipt\r\n");

    const QString missing = QStringLiteral("找不到 CUPS 客户端库 libcups.so.2（Debian 软件包 libcups2）");
    EXPECT_FALSE(ReceiptPort("cups:XP58").send("x", &error));
    // The text names the queue without its "cups:" prefix, then the missing package, then the hint
    // on a line of its own. sendPdf() below gives the same text without the hint.
    EXPECT_EQ(error, QStringLiteral("向打印队列“XP58”发送失败：") + missing + QLatin1Char('\n') + ReceiptPort::openHint());
    EXPECT_FALSE(CupsQueue::takesPdf("Office"));
    // job.pdf is never created, yet the error is about the library and not about the file.
    EXPECT_FALSE(CupsQueue::sendPdf("Office", computer.dir.filePath("job.pdf"), "xsd", 1, true, &error));
    EXPECT_EQ(error, QStringLiteral("向打印队列“Office”发送失败：") + missing);
    EXPECT_FALSE(CupsLoader::isLoaded());
    EXPECT_FALSE(libcupsMapped());
}
