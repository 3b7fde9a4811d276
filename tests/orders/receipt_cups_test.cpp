// Receipts through a CUPS queue, against a private CUPS server whose raw queues keep each job's bytes.
#include "orders/print_options.h"
#include "orders/receipt_printer_dialog.h"
#include "orders/receipt_printing.h"
#include "orders/receipt_test_page.h"
#include "platform/receipt_port.h"
#include "raster_receipt_decoder.h"
#include "receipt_sample_order.h"
#include "support/fake_devices.h"
#include "support/temp_program_dir.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Checks receipt output against a real CUPS server: what each raw queue wrote to its output file
// must equal what was sent. CupsServer runs a script that starts the server in a temporary
// directory and stops it again. Each test points the CUPS library at that server's socket, sends
// through ReceiptPort, the dialog or PrintXP, and reads the bytes back with received(). The socket
// has to be set before ports are looked up or anything is sent. Without cupsd and lpadmin the
// tests are skipped.
const QString kScript = QStringLiteral(QINGHE_SOURCE_DIR "/scripts/cups_test_server.sh");

// The server lives as long as the object. A failed start does not throw: socket() is then empty
// and error() holds the script's error output, so a test asserts on socket() before using it.
class CupsServer {
public:
    explicit CupsServer(const QStringList& queues)
    {
        QProcess p;
        p.start(kScript, QStringList{"start", dir_.path() + "/cups"} + queues);
        p.waitForFinished(30000);
        // On success the script prints the socket path; trimming removes the line end, which would
        // otherwise become part of the path.
        socket_ = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        if (p.exitCode() != 0 || socket_.isEmpty()) {
            error_ = QString::fromUtf8(p.readAllStandardError());
            socket_.clear();
        }
    }
    // The directory member is destroyed after this body, so the server is stopped while its files
    // still exist.
    ~CupsServer() { QProcess::execute(kScript, {"stop", dir_.path() + "/cups"}); }
    const QString& socket() const { return socket_; }
    const QString& error() const { return error_; }
    // What the queue's printer got, once `size` bytes are there (jobs are printed a moment later).
    QByteArray received(const QString& queue, qsizetype size) const
    {
        const QString out = dir_.path() + "/cups/" + queue + ".out";
        // Waits up to 10 seconds while events keep running. The test is "at least size", so
        // surplus bytes are returned too and fail an exact comparison.
        if (!QTest::qWaitFor([&] { return QFileInfo(out).size() >= size; }, 10000)) return QByteArray("<not printed>");
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
    QString socket_;
    QString error_;
};

// cupsd is looked for by its full path and so need not be in PATH; lpadmin must be.
bool cupsInstalled() { return QFileInfo::exists("/usr/sbin/cupsd") && !QStandardPaths::findExecutable("lpadmin").isEmpty(); }

}  // namespace

TEST(ReceiptCups, RawQueuesAreFoundAndTakeTheBytesAsSent)
{
    if (!cupsInstalled()) GTEST_SKIP() << "cupsd and lpadmin are not installed (packages cups-daemon, cups-client)";
    FakeDevices devices;
    CupsServer server({"XP58", "Counter2"});
    ASSERT_FALSE(server.socket().isEmpty()) << server.error().toStdString();
    const QByteArray socket = QFile::encodeName(server.socket());
    // The library accepts a socket path in place of a host name, which keeps the computer's own
    // print service out of the test.
    cups::cupsSetServer(socket.constData());

    bool standard = false;
    const QList<ReceiptPort::Found> found = ReceiptPort::find(&standard);
    ASSERT_EQ(found.size(), 2);
    // The queues were created as XP58, Counter2, yet are expected in name order; the indexes below
    // rely on that.
    EXPECT_EQ(found[0].port, "cups:Counter2");
    EXPECT_EQ(found[1].port, "cups:XP58");
    EXPECT_EQ(found[1].kind, ReceiptPort::Kind::Queue);
    EXPECT_EQ(found[1].description, QStringLiteral("打印队列（CUPS）"));
    EXPECT_TRUE(standard);
    EXPECT_TRUE(ReceiptPort::printerFound(found));
    // A new installation with only a queue: both options that need a printer start ticked.
    TempProgramDir p(false);
    EXPECT_TRUE(PrintOptions::present(p.dm().settings()).receipt);
    EXPECT_TRUE(PrintOptions::present(p.dm().settings()).standard);

    // Every byte value arrives unchanged: no filter, no line-end translation.
    QByteArray all;
    for (int i = 0; i < 256; ++i) all += char(i);
    all += "\r\n\x1C\x26\xC7\xE0\xBA\xCC\x1C\x2E";
    QString error;
    // 266 bytes go out: the 256 byte values and ten more. received() waits for that many before
    // the comparison.
    ASSERT_TRUE(ReceiptPort("cups:XP58").send(all, &error)) << error.toStdString();
    EXPECT_EQ(server.received("XP58", all.size()), all);

    // A queue that is not there, and a server that is gone: the reason in Chinese and what to do.
    const QString hint = ReceiptPort::openHint();
    EXPECT_FALSE(ReceiptPort("cups:Missing").send("x", &error));
    EXPECT_EQ(error, QStringLiteral("向打印队列“Missing”发送失败：打印队列不存在\n") + hint);
    // Done last, because from here on the library no longer reaches the server started above.
    cups::cupsSetServer(QFile::encodeName(devices.root() + "/no-cups.sock").constData());
    EXPECT_FALSE(ReceiptPort("cups:XP58").send("x", &error));
    EXPECT_EQ(error, QStringLiteral("向打印队列“XP58”发送失败：无法连接打印服务（CUPS），请检查打印服务是否在运行\n") + hint);
    EXPECT_TRUE(ReceiptPort::find().isEmpty());
}

TEST(ReceiptCups, TheDialogListsTheQueueAndPrintsItsTestPageThere)
{
    if (!cupsInstalled()) GTEST_SKIP() << "cupsd and lpadmin are not installed (packages cups-daemon, cups-client)";
    FakeDevices devices;
    CupsServer server({"XP80"});
    ASSERT_FALSE(server.socket().isEmpty()) << server.error().toStdString();
    const QByteArray socket = QFile::encodeName(server.socket());
    // Must come before the dialog is built: its port list is checked right after construction,
    // with no refresh.
    cups::cupsSetServer(socket.constData());
    TempProgramDir p;
    p.db().exec("UPDATE bm_gsxx SET GSMC = ?", {QStringLiteral("青禾影楼")});

    TReceiptPrinter d(p.dm());
    auto* port = d.findChild<QComboBox*>("comboPort");
    ASSERT_EQ(port->count(), 1);
    EXPECT_EQ(port->itemText(0), "cups:XP80");
    port->setCurrentIndex(0);
    d.findChild<QLineEdit*>("editCharsPerLine")->setText("48");
    ASSERT_TRUE(d.printTestPage());
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("测试页已发送到打印队列“XP80”。")});
    const QByteArray page = server.received("XP80", 100);
    EXPECT_TRUE(page.startsWith(ReceiptTestPage::kReset + "\x1C\x26")) << page.toStdString();
    // The ruler line is 48 characters long, four full tens and eight more, matching the 48 typed
    // above.
    EXPECT_TRUE(page.contains("....+....1....+....2....+....3....+....4....+...\r\n"));
    EXPECT_TRUE(page.endsWith(ReceiptTestPage::kCut));
    ASSERT_TRUE(d.save());
    EXPECT_EQ(p.dm().settings().readString("xsd", "lpt"), "cups:XP80");
}

TEST(ReceiptCups, AReceiptAsAnImageReachesTheQueueByteForByte)
{
    if (!cupsInstalled()) GTEST_SKIP() << "cupsd and lpadmin are not installed (packages cups-daemon, cups-client)";
    FakeDevices devices;
    CupsServer server({"XP58"});
    ASSERT_FALSE(server.socket().isEmpty()) << server.error().toStdString();
    const QByteArray socket = QFile::encodeName(server.socket());
    cups::cupsSetServer(socket.constData());
    TempProgramDir p(false);
    QFile::copy(QStringLiteral(QINGHE_SOURCE_DIR "/resources/program/PrintFormat/xpjqh.piv"), p.file("PrintFormat/xpjqh.piv"));
    IniFile& ini = p.dm().settings();
    ini.writeString("xsd", "lptms", "1");
    // The first print goes to a plain file, which gives the reference bytes for the queue.
    p.writeFile("lp0", {});
    ini.writeString("xsd", "lpt", p.file("lp0"));
    QString error;
    ASSERT_TRUE(ReceiptPrinting::PrintXP(p.dm(), sampleReceiptOrder(), &error)) << error.toStdString();
    QFile device(p.file("lp0"));
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    const QByteArray sent = device.readAll();
    // Proves that image mode was in effect: a text receipt has no raster header, so the decoder
    // would return a null image of width 0. Here each row is 48 bytes, 48 * 8 = 384 dots.
    EXPECT_EQ(decodeRaster(sent).image.width(), 384);

    ini.writeString("xsd", "lpt", "cups:XP58");
    ASSERT_TRUE(ReceiptPrinting::PrintXP(p.dm(), sampleReceiptOrder(), &error)) << error.toStdString();
    // Both prints of the sample order must come out identical, so content that changes between
    // prints, such as the current time, would break this comparison.
    EXPECT_EQ(server.received("XP58", sent.size()), sent);
}
