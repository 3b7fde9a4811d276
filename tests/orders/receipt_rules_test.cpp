// The receipt printer's rules without windows: the ports found, the settings, the print options of a
// new installation and the test page.
#include "orders/print_options.h"
#include "orders/receipt_printer_settings.h"
#include "orders/receipt_test_page.h"
#include "platform/receipt_port.h"
#include "services/ini_file.h"
#include "services/text_codec.h"
#include "support/fake_devices.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A file that can't be opened comes back as a marker text, not as an empty string, so a comparison
// fails visibly instead of matching an expected empty file.
QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<unreadable>");
}

// Cuts the temporary root out of each port, so that expectations can name plain paths: root +
// "/dev/lp0" becomes "/dev/lp0 并口打印机". The port is copied first because QString::remove changes
// the string it is called on.
QStringList described(const QList<ReceiptPort::Found>& found, const QString& root)
{
    QStringList out;
    for (const ReceiptPort::Found& f : found) out << QString(f.port).remove(root) + ' ' + f.description;
    return out;
}

}  // namespace

TEST(ReceiptPorts, PrinterDevicesThenSerialPortsWithAPortBehindThem)
{
    FakeDevices devices;
    EXPECT_TRUE(ReceiptPort::find().isEmpty());
    EXPECT_FALSE(ReceiptPort::printerFound(ReceiptPort::find()));
    // The system device is a fixed path; it is returned although nothing has been added there yet.
    EXPECT_EQ(ReceiptPort::systemDevice(), devices.root() + "/dev/lp0");

    // Serial ports alone are no receipt printer; a ttyS without a UART (type 0, or no type) is not listed.
    devices.addSerial("ttyS1", "0");
    devices.add("/dev/ttyS2");
    // ttyS0 is added before ttyUSB0 but expected after it, so the list is ordered by kind of port
    // and not by the order in which devices appeared.
    devices.addSerial("ttyS0", "4");
    devices.add("/dev/ttyUSB0");
    devices.add("/dev/null");
    EXPECT_EQ(described(ReceiptPort::find(), devices.root()), QStringList({"/dev/ttyUSB0 USB 串口", "/dev/ttyS0 串口"}));
    EXPECT_FALSE(ReceiptPort::printerFound(ReceiptPort::find()));

    // lp10 is added before lp2, and as text it would also sort before it. The expected list has
    // lp2 first, so the numbers in the names are compared as numbers.
    for (const char* d : {"/dev/usb/lp10", "/dev/usb/lp2", "/dev/lp0"}) devices.add(QString::fromLatin1(d));
    // Starts as true so that the check below proves find() wrote false through the pointer;
    // starting with false would prove nothing.
    bool standard = true;
    const QList<ReceiptPort::Found> found = ReceiptPort::find(&standard);
    EXPECT_EQ(described(found, devices.root()),
              QStringList({"/dev/usb/lp2 USB 打印机", "/dev/usb/lp10 USB 打印机", "/dev/lp0 并口打印机",
                           "/dev/ttyUSB0 USB 串口", "/dev/ttyS0 串口"}));
    EXPECT_TRUE(ReceiptPort::printerFound(found));
    EXPECT_FALSE(standard);  // no print server: no default printer
    // Indexes 0, 2 and 3 are the first entry of each kind in the list above: lp2, lp0 and ttyUSB0.
    EXPECT_EQ(found[0].kind, ReceiptPort::Kind::UsbPrinter);
    EXPECT_EQ(found[2].kind, ReceiptPort::Kind::ParallelPrinter);
    EXPECT_EQ(found[3].kind, ReceiptPort::Kind::Serial);
}

TEST(ReceiptPorts, WithoutAChosenPortTheFirstPrinterFoundPrints)
{
    FakeDevices devices;
    QTemporaryDir dir;
    IniFile ini(dir.filePath("Default.ini"));
    devices.add("/dev/ttyUSB0");
    EXPECT_EQ(ReceiptPort::configuredDevice(ini), devices.root() + "/dev/lp0");  // a serial port is not taken
    // add() returns the full path below the temporary root, which is also the path the settings
    // must yield.
    const QString usb = devices.add("/dev/usb/lp1");
    EXPECT_EQ(ReceiptPort::configuredDevice(ini), usb);
    QString error;
    // The bytes must reach the port unchanged. When editing the literal, mind that a \x escape
    // takes in all hex digits that follow: it ends before "ok" because o is not one.
    ASSERT_TRUE(ReceiptPort(ReceiptPort::configuredDevice(ini)).send("\x1C\x26ok\x1C\x2E", &error)) << error.toStdString();
    QFile printed(usb);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_EQ(printed.readAll(), "\x1C\x26ok\x1C\x2E");
    // A stored port wins over a connected printer: lp1 is still there, yet the stored text comes
    // back as written, without the root in front.
    ini.writeString("xsd", "lpt", "cups:XP58");
    EXPECT_EQ(ReceiptPort::configuredDevice(ini), "cups:XP58");
}

TEST(ReceiptPorts, AMissingOrRefusingDeviceIsToldInChineseWithWhatToDo)
{
    FakeDevices devices;
    const QString hint = QStringLiteral("请在 系统设置 → 小票打印机 中选择打印机，或在销售单中取消“使用小票打印格式”");
    struct Case { const char* name; QString device; QString reason; };
    // With read permission alone the device exists but can't be opened for writing, which has to
    // give a different reason from a missing one. Adding it also creates the /dev folder that the
    // second case below uses as a port.
    const QString locked = devices.add("/dev/usb/lp0");
    QFile(locked).setPermissions(QFileDevice::ReadOwner);
    const bool root = ::geteuid() == 0;
    const Case cases[] = {
        {"no such device", devices.root() + "/dev/lp0", QStringLiteral("没有这个设备（打印机没有连接，或端口选错了）")},
        {"a folder named as the port", devices.root() + "/dev", QStringLiteral("这是一个文件夹")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(ReceiptPort(c.device).send("x", &error));
        // The three values go into one arg() call, which replaces all places at once; chained
        // calls would also replace a %1 that happened to stand in a path.
        EXPECT_EQ(error, QStringLiteral("无法打开小票打印机“%1”：%2\n%3").arg(c.device, c.reason, hint));
    }
    if (!root) {  // root may open any file
        QString error;
        EXPECT_FALSE(ReceiptPort(locked).send("x", &error));
        EXPECT_EQ(error, QStringLiteral("无法打开小票打印机“%1”：没有使用这个设备的权限（请让管理员把当前用户加入 lp 组或 dialout 组）\n%2")
                             .arg(locked, hint));
    }
}

TEST(ReceiptPrinterSettings, StoredWhereTheReceiptPrintingReadsThem)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("Default.ini"));
    // An unrelated key is stored first. It must not count as a printer setting, and the later
    // write has to leave it in its place.
    ASSERT_TRUE(ini.writeString("xsd", "yl", "T"));
    EXPECT_EQ(ReceiptPrinterSettings::read(ini), ReceiptPrinterSettings{});
    EXPECT_EQ(ReceiptPrinterSettings::read(ini).charsPerLine, 32);

    ReceiptPrinterSettings s;
    s.port = "/dev/usb/lp1";
    s.charsPerLine = 48;
    QString error;
    ASSERT_TRUE(s.write(ini, &error)) << error.toStdString();
    // The three printer keys are appended behind the existing one, with CRLF line ends. The text
    // mode is written out as 0, not left out.
    EXPECT_EQ(fileText(dir.filePath("Default.ini")), "[xsd]\r\nyl=T\r\nlpt=/dev/usb/lp1\r\nlptzs=48\r\nlptms=0\r\n");
    EXPECT_EQ(ReceiptPort::configuredDevice(ini), "/dev/usb/lp1");
    EXPECT_EQ(ReceiptPrinterSettings::read(ini), s);
    // Both widths come to 12 dots a character: 48 × 12 = 576 and 32 × 12 = 384.
    EXPECT_EQ(s.paperDots(), 576);
    EXPECT_EQ(ReceiptPrinterSettings{}.paperDots(), 384);

    // The mode 图像 is 1; an installation without the key, or with a value edited by hand, prints text.
    s.mode = ReceiptPrinterSettings::Mode::Image;
    ASSERT_TRUE(s.write(ini, &error)) << error.toStdString();
    EXPECT_TRUE(fileText(dir.filePath("Default.ini")).endsWith("lptzs=48\r\nlptms=1\r\n"));
    EXPECT_EQ(ReceiptPrinterSettings::read(ini), s);
    for (const char* value : {"2", "T", "图像", ""}) {
        ini.writeString("xsd", "lptms", QString::fromUtf8(value));
        EXPECT_EQ(ReceiptPrinterSettings::read(ini).mode, ReceiptPrinterSettings::Mode::Text) << value;
    }
    ini.deleteKey("xsd", "lptms");
    EXPECT_EQ(ReceiptPrinterSettings::read(ini).mode, ReceiptPrinterSettings::Mode::Text);
    s.mode = ReceiptPrinterSettings::Mode::Text;

    // A value edited by hand beyond the range is not taken.
    ini.writeString("xsd", "lptzs", "500");
    // 500 is replaced by the default 32, not cut down to the upper limit of 80.
    EXPECT_EQ(ReceiptPrinterSettings::read(ini).charsPerLine, 32);

    // In chars, 0 means that no number was returned; it can't be mistaken for a result because the
    // range starts at 16. An empty error means no message, and nullptr means that the message is
    // checked for the field's name but not word for word.
    struct Case { const char* typed; int chars; const char* error; };
    // 16 and 80 are still accepted, 15 and 81 are not. Full-width digits and surrounding spaces
    // are tolerated. 32.5 is a number, so it gets the range message, while "abc" and an empty text
    // are no numbers and get another one.
    const Case cases[] = {
        {"48", 48, ""},
        {"４８", 48, ""},
        {" 16 ", 16, ""},
        {"80", 80, ""},
        {"15", 0, "每行字数只能是16到80的整数，“15”无效！"},
        {"81", 0, "每行字数只能是16到80的整数，“81”无效！"},
        {"32.5", 0, "每行字数只能是16到80的整数，“32.5”无效！"},
        {"abc", 0, nullptr},
        {"", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QString why;
        const auto n = ReceiptPrinterSettings::parseCharsPerLine(QString::fromUtf8(c.typed), &why);
        EXPECT_EQ(n.value_or(0), c.chars);
        if (c.error) {
            EXPECT_EQ(why, QString::fromUtf8(c.error));
        } else {
            EXPECT_FALSE(why.isEmpty());  // NumberInput's one message for a bad number
            EXPECT_TRUE(why.contains(QStringLiteral("每行字数"))) << why.toStdString();
        }
    }
}

TEST(PrintOptions, ANewInstallationTicksOnlyWhatItsPrintersCanDo)
{
    using P = PrintOptions::Printers;
    struct Case {
        const char* name;
        const char* ini;  // the [xsd] lines present
        P printers;
        bool direct, onConfirm, receipt;
        bool asked;  // the printers were looked for
    };
    // Printers holds the receipt printer first, then the default printer. Without stored keys,
    // direct printing is ticked regardless, printing on confirmation needs either printer, and the
    // receipt format needs a receipt printer.
    const Case cases[] = {
        {"no printer at all", "", P{false, false}, true, false, false, true},
        {"a default printer only", "", P{false, true}, true, true, false, true},
        {"a receipt printer only", "", P{true, false}, true, true, true, true},
        {"both", "", P{true, true}, true, true, true, true},
        {"stored values count as they are", "yl=F\nskdy=T\ngdxp=T\n", P{false, false}, false, true, true, false},
        {"stored F stays F with printers", "yl=T\nskdy=F\ngdxp=F\n", P{true, true}, true, false, false, false},
        {"only T is ticked", "yl=t\nskdy=x\ngdxp=\n", P{true, true}, false, false, false, false},
        {"one key missing asks for it alone", "yl=T\nskdy=F\n", P{true, false}, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QFile f(dir.filePath("Default.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("[xsd]\n") + c.ini);
        f.close();
        IniFile ini(f.fileName());
        int asked = 0;
        // The printers are passed as a function so that they are looked for on demand. The counter
        // shows one call even when two missing options depend on the answer, and none when the
        // keys are stored.
        const PrintOptions o = PrintOptions::read(ini, [&] {
            ++asked;
            return c.printers;
        });
        EXPECT_EQ(o.direct, c.direct);
        EXPECT_EQ(o.printOnConfirm, c.onConfirm);
        EXPECT_EQ(o.receipt, c.receipt);
        EXPECT_EQ(asked, c.asked ? 1 : 0);
    }
}

TEST(PrintOptions, TheChosenPortCountsAsAReceiptPrinter)
{
    FakeDevices devices;
    QTemporaryDir dir;
    IniFile ini(dir.filePath("Default.ini"));
    EXPECT_FALSE(PrintOptions::present(ini).receipt);
    EXPECT_FALSE(PrintOptions::present(ini).standard);
    ini.writeString("xsd", "lpt", "/dev/usb/lp7");  // chosen, switched off just now
    EXPECT_TRUE(PrintOptions::present(ini).receipt);
    // An empty port counts as not chosen, so from here the connected device decides.
    ini.writeString("xsd", "lpt", "");
    devices.add("/dev/usb/lp0");
    EXPECT_TRUE(PrintOptions::present(ini).receipt);
}

TEST(ReceiptTestPage, NameChineseDigitsAndTheRulerFitTheLineThenTheCut)
{
    const QDateTime now(QDate(2026, 12, 21), QTime(9, 5, 7));
    struct Case { int chars; QStringList lines; };
    // Widths count GBK bytes, two for a Chinese character. At 16 the nine-character name needs 18,
    // so its closing bracket is cut. The port line loses "p0", and the time line ends after the
    // date: 6 + 10 = 16.
    const Case cases[] = {
        {32, {QStringLiteral("青禾影楼（旗舰店）"), QStringLiteral("小票打印机测试页"), QStringLiteral("端口：/dev/usb/lp0"),
              QStringLiteral("每行字数：32"), QStringLiteral("青禾影楼收费管理系统中文打印青禾"), "01234567890123456789012345678901",
              "....+....1....+....2....+....3..", "12345678901234567890123456789012", QStringLiteral("时间：2026-12-21 09:05:07")}},
        {16, {QStringLiteral("青禾影楼（旗舰店"), QStringLiteral("小票打印机测试页"), QStringLiteral("端口：/dev/usb/l"),
              QStringLiteral("每行字数：16"), QStringLiteral("青禾影楼收费管理"), "0123456789012345", "....+....1....+.",
              "1234567890123456", QStringLiteral("时间：2026-12-21")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chars);
        ReceiptPrinterSettings s;
        s.port = "/dev/usb/lp0";
        s.charsPerLine = c.chars;
        const QStringList lines = ReceiptTestPage::lines(QStringLiteral("青禾影楼（旗舰店）"), s, now);
        EXPECT_EQ(lines, c.lines);
        for (const QString& l : lines) EXPECT_LE(TextCodec::toGbk(l).size(), c.chars) << l.toStdString();

        QByteArray expected("\x1B\x40\x1C\x26");
        for (const QString& l : c.lines) expected += TextCodec::toGbk(l) + "\r\n";
        // The length is given because the sequence ends in a zero byte, which a QByteArray made
        // from a plain C string would drop. Adjust the 9 when the bytes change.
        expected += QByteArray("\x1C\x2E\x1B\x64\x03\x1D\x56\x42\x00", 9);
        EXPECT_EQ(ReceiptTestPage::build(QStringLiteral("青禾影楼（旗舰店）"), s, now), expected);
    }
    // A studio without a name still gets its page.
    EXPECT_EQ(ReceiptTestPage::lines(QString(), ReceiptPrinterSettings{}, now).first(), QStringLiteral("（公司信息中没有公司名称）"));
}
