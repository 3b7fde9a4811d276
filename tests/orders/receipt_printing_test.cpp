// Receipt printing: format file, expansion and the bytes that reach the printer device.
#include "orders/receipt_printing.h"
#include "receipt_sample_order.h"
#include "services/text_codec.h"
#include "support/temp_program_dir.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <functional>
#include <gtest/gtest.h>

namespace {

ReceiptOrder sampleOrder() { return sampleReceiptOrder(); }

// What the printer gets for these text lines.
QByteArray receipt(const QStringList& lines)
{
    // FS & turns on the printer's Chinese character mode and FS . below turns it off again. A
    // receipt without lines is therefore these four command bytes and nothing else.
    QByteArray out("\x1C\x26");
    for (const QString& l : lines) out += TextCodec::toGbk(l) + "\r\n";
    return out + "\x1C\x2E";
}

QByteArray readAll(const QString& path)
{
    // The marker text keeps a device file that is missing or cannot be opened from passing as an
    // empty one, which matters where a test expects that nothing was sent.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// File is an ordinary empty file standing in for the printer, Missing is a path that is not
// created, and Full is Linux's /dev/full, which opens normally but fails every write with "no
// space left".
enum class Device { File, Missing, Full };

struct ReceiptCase {
    const char* name;
    const char* format;  // the format file as the studio writes it; stored GBK encoded
    // Compared only for Device::File. An empty array there means that not even the opening command
    // may have been sent.
    QByteArray expected;  // bytes on the device
    // Empty means that the print must succeed and leave the error text empty.
    QString error = {};  // expected message; "%DEV%" stands for the device path
    // Changes this case's own copy of the sample order before printing; left empty, the sample is
    // printed as it is.
    std::function<void(ReceiptOrder&)> adjust = {};
    Device device = Device::File;
    bool deleteAfterTick = false;
};

}  // namespace

// Each case gets its own program directory with a format file and a device path in the settings,
// then goes through the format check and one print. The return value, the message, the device
// bytes and the absence of prompts are all compared.
TEST(ReceiptPrinting, BytesOnTheDevice)
{
    // Widths count characters, not GBK bytes: 张三 is four bytes, yet [khmc,6] adds four blanks to
    // make six characters. In the /dev/full case the total of 10 bytes is two commands of 2 bytes,
    // 你好 with 4 and CR LF with 2.
    const std::vector<ReceiptCase> cases = {
        {"Chinese name padded to six characters, sent as GBK", "[Title]\nCount=1\nT0=[khmc,6]\n",
         QByteArray("\x1C\x26" "\xD5\xC5\xC8\xFD" "    \r\n" "\x1C\x2E")},
        {"amounts right aligned with two decimals, blanks before the width allowed",
         "[Title]\nCount=3\nT0=[je,8]\nT1=[je, 8]\nT2=[je]\n", receipt({"   12.50", "   12.50", "12.50"})},
        {"quantity in its shortest form, right aligned", "[Title]\nCount=1\nT0=[sl,3]|[sl]\n", receipt({"  2|2"})},
        {"too long left value keeps its beginning", "[Title]\nCount=1\nT0=[khmc,2]\n", receipt({"王小"}),
         {}, [](ReceiptOrder& o) { o.KHMC = "王小明"; }},
        {"too long right value keeps its end", "[Title]\nCount=1\nT0=[je,3]\n", receipt({".78"}),
         {}, [](ReceiptOrder& o) { o.lines[0].JE = Decimal::of("456.78"); }},
        {"order number, blanks inside the brackets", "[Title]\nCount=2\nT0=[id]\nT1=[ khmc ]|\n",
         receipt({"2024111800001", "张三|"})},
        {"names are case-sensitive, unknown names print themselves without width",
         "[Title]\nCount=1\nT0=[KHMC] [abc] [abc,5]|\n", receipt({"KHMC abc abc|"})},
        {"the name before the comma is not trimmed", "[Title]\nCount=1\nT0=[khmc ,6]|\n", receipt({"khmc |"})},
        {"two placeholders with text around them", "[Title]\nCount=1\nT0=客户：[khmc]（[khbm]） 应收[zje,8]元\n",
         receipt({"客户：张三（001） 应收  468.78元"})},
        {"header values; header sees the first order line",
         "[Title]\nCount=3\nT0=[now] [czybm] [qx]\nT1=[ss]/[wf]/[zje]\nT2=[spbm] [spmc] [bz]\n",
         receipt({"2024/11/18 14:05:09 007 F", "400.00/68.78/468.78", "A001 十寸水晶相框 加急"})},
        {"three order lines with Data Count 2 give six body lines",
         "[Title]\nCount=1\nT0=单号[id]\n[Data]\nCount=2\nD0=[spmc]\nD1=[sl,4][dj,8][je,8]\n"
         "[Footer]\nCount=1\nF0=合计[zje,8] 首项[spbm]\n",
         receipt({"单号2024111800001", "十寸水晶相框", "   2    6.25   12.50", "证件照", " 1.5  304.52  456.78",
                  "相册", "   1    0.00    0.00", "合计  468.78 首项A001"})},
        {"a section without Count prints nothing",
         "[Title]\nT0=不打印\n[Data]\nCount=1\nD0=[spbm]\n[footer]\nF0=也不打印\n", receipt({"A001", "A002", "A003"})},
        {"Count not a number is 0, a missing line key prints an empty line, quotes keep blanks",
         "[TITLE]\ncount=abc\nT0=x\n[Footer]\nCount=3\nF0=\"  两个空格\"\nf2=end\n", receipt({"  两个空格", "", "end"})},
        {"no order lines: line values empty or 0",
         "[Title]\nCount=1\nT0=[spbm]|[spmc]|[sl]|[dj]|[je,5]|[bz]|\n[Data]\nCount=1\nD0=never\n",
         receipt({"||0|0.00| 0.00||"}), {}, [](ReceiptOrder& o) { o.lines.clear(); }},
        {"format file deleted after the option was ticked: only the two commands",
         "[Title]\nCount=1\nT0=[id]\n", QByteArray("\x1C\x26\x1C\x2E"), {}, {}, Device::File, true},
        {"malformed lines end and keep stray brackets as text",
         "[Title]\nCount=6\nT0=a [b\nT1=x] [khmc]\nT2=[ [khmc]]\nT3=[khmc][\nT4=][\nT5=[]|\n",
         receipt({"a [b", "x] 张三", "[ 张三]", "张三[", "][", "|"})},
        {"values holding brackets are printed as they are, never expanded again",
         "[Title]\nCount=1\nT0=[khmc][bz]\n", receipt({"[khmc]a]b[c"}),
         {}, [](ReceiptOrder& o) { o.KHMC = "[khmc]"; o.lines[0].BZ = "a]b[c"; }},
        {"a width that is not an integer stops the print before anything is sent",
         "[Title]\nCount=1\nT0=ok\n[Data]\nCount=2\nD0=[spmc]\nD1=[je,8x]\n", QByteArray(),
         "小票打印格式 [Data] D1 有误：占位符“[je,8x]”的宽度“8x”不是整数。"},
        {"an empty width is not an integer either", "[Footer]\nCount=1\nF0=[abc,]\n", QByteArray(),
         "小票打印格式 [Footer] F0 有误：占位符“[abc,]”的宽度“”不是整数。"},
        {"a negative width is refused", "[Title]\nCount=1\nT0=[je,-1]\n", QByteArray(),
         "小票打印格式 [Title] T0 有误：占位符“[je,-1]”的宽度 -1 超出范围（0 到 2047）。"},
        {"a device that cannot be opened", "[Title]\nCount=1\nT0=你好\n", QByteArray(),
         "无法打开小票打印机“%DEV%”：没有这个设备（打印机没有连接，或端口选错了）\n"
         "请在 系统设置 → 小票打印机 中选择打印机，或在销售单中取消“使用小票打印格式”", {}, Device::Missing},
        {"a device that cannot be written", "[Title]\nCount=1\nT0=你好\n", QByteArray(),
         "向小票打印机“/dev/full”发送失败：磁盘已满（已发送 0 / 10 字节）", {}, Device::Full},
    };

    for (const ReceiptCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramDir p(false);
        // The literals are UTF-8 in this source, so they are converted to GBK, the encoding in
        // which the format file is stored.
        p.writeFile("PrintFormat/xpjqh.piv", TextCodec::toGbk(QString::fromUtf8(c.format)));
        // For Device::Missing this path stays uncreated, so the print has to report the absent
        // device instead of creating a file there.
        QString device = p.file("lp0");
        if (c.device == Device::File) p.writeFile("lp0", {});
        if (c.device == Device::Full) device = "/dev/full";
        p.dm().settings().writeString("xsd", "lpt", device);

        // This passes for the cases with a faulty width as well: the check does not judge the
        // format's content, so such errors have to come from PrintXP.
        ASSERT_TRUE(ReceiptPrinting::checkFormatFile(p.dm()));
        if (c.deleteAfterTick) QFile::remove(p.file("PrintFormat/xpjqh.piv"));
        ReceiptOrder order = sampleOrder();
        if (c.adjust) c.adjust(order);

        QString error;
        const bool ok = ReceiptPrinting::PrintXP(p.dm(), order, &error);
        const QString expectedError = QString(c.error).replace("%DEV%", device);
        EXPECT_EQ(ok, expectedError.isEmpty());
        EXPECT_EQ(error, expectedError);
        // The other devices are not read back: a missing one has no content, and reading /dev/full
        // yields zero bytes without end.
        if (c.device == Device::File) {
            EXPECT_EQ(readAll(device), c.expected);
        }
        // PrintXP reports failures through its error text alone; showing them is left to the
        // caller.
        EXPECT_TRUE(p.prompts.records.isEmpty());
    }
}

TEST(ReceiptPrinting, AFormatThatAsksForTooMuchIsRefusedWithNothingSent)
{
    QString placeholders;
    // Each placeholder is padded to 2047 characters, the largest width accepted, so one line makes
    // 227 × 2047 = 464,669 bytes. Two lines stay below 1,048,576 bytes and the third goes beyond
    // it, while the format text itself is only about 6 KB.
    for (int i = 0; i < 227; ++i) placeholders += "[id,2047]";
    struct Case {
        const char* name;
        QByteArray format;
        QString error;  // "%F%" stands for the format file's path
    };
    // In the second case the semicolons alone fill exactly 1 MB, and the 21 bytes before them push
    // the file over the limit. Its receipt would be a single short line, so only the file size can
    // cause the refusal.
    const Case cases[] = {
        {"three lines of 227 wide placeholders: beyond 1 MB of printer bytes",
         ("[Title]\nCount=999\nT0=" + placeholders + "\nT1=" + placeholders + "\nT2=" + placeholders + "\n").toLatin1(),
         QStringLiteral("小票内容超过 1024 KB，没有打印。请检查打印格式文件“%F%”中的行数（Count）和宽度。")},
        {"a format file beyond 1 MB", "[Title]\nCount=1\nT0=x\n" + QByteArray(1 << 20, ';'),
         QStringLiteral("打印格式文件“%F%”超过 1024 KB，不是小票打印格式，没有打印。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramDir p(false);
        p.writeFile("PrintFormat/xpjqh.piv", c.format);
        p.writeFile("lp0", {});
        p.dm().settings().writeString("xsd", "lpt", p.file("lp0"));
        QString error;
        EXPECT_FALSE(ReceiptPrinting::PrintXP(p.dm(), sampleOrder(), &error));
        EXPECT_EQ(error, QString(c.error).replace("%F%", QDir::toNativeSeparators(p.file("PrintFormat/xpjqh.piv"))));
        // The size has to be known before the first byte goes out; a refusal halfway would leave
        // part of a receipt on the paper.
        EXPECT_EQ(readAll(p.file("lp0")), QByteArray());
    }
}

TEST(ReceiptPrinting, TickingWithoutFormatFileWarns)
{
    TempProgramDir p(false);
    EXPECT_FALSE(ReceiptPrinting::checkFormatFile(p.dm()));
    // Must stop the test on failure, because the first record is read right after it.
    ASSERT_EQ(p.prompts.records.size(), 1);
    const PromptRecord& r = p.prompts.records[0];
    EXPECT_EQ(r.title, "提示：");
    EXPECT_EQ(r.text, "打印格式文件" + QDir::toNativeSeparators(p.file("PrintFormat/xpjqh.piv")) + "不存在！");
    EXPECT_EQ(r.icon, Prompts::Warning);
    EXPECT_EQ(r.buttons, Prompts::Ok);
}

TEST(ReceiptPrinting, FormatFileIsReadAfreshAndPrintsAppendToTheDevice)
{
    TempProgramDir p(false);
    p.writeFile("lp0", {});
    p.dm().settings().writeString("xsd", "lpt", p.file("lp0"));
    p.writeFile("PrintFormat/xpjqh.piv", "[Title]\nCount=1\nT0=[id]\n");
    QString error;
    ASSERT_TRUE(ReceiptPrinting::PrintXP(p.dm(), sampleOrder(), &error)) << error.toStdString();
    // Only the file changes between the two prints, so a format kept in memory from the first one
    // would print the order number again.
    p.writeFile("PrintFormat/xpjqh.piv", TextCodec::toGbk("[Title]\nCount=1\nT0=[khmc]\n"));
    ASSERT_TRUE(ReceiptPrinting::PrintXP(p.dm(), sampleOrder(), &error)) << error.toStdString();
    // Both receipts must be there in order, each with its own pair of commands: opening the device
    // may not truncate what it already holds.
    EXPECT_EQ(readAll(p.file("lp0")), receipt({"2024111800001"}) + receipt({"张三"}));
}

TEST(ReceiptPrinting, ShippedFormatFitsA58mmPrinter)
{
    QFile sample(QStringLiteral(QINGHE_TEST_SOURCE_DIR "/resources/program/PrintFormat/xpjqh.piv"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray raw = sample.readAll();
    ASSERT_TRUE(TextCodec::fromGbk(raw).has_value());
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder works lazily: the bytes are decoded when the result is converted to QString.
    // Without this variable hasError() would have nothing to report yet.
    const QString asUtf8 = utf8(raw);
    EXPECT_TRUE(utf8.hasError()) << "the sample must be GBK, not UTF-8";

    TempProgramDir p(false);
    p.writeFile("PrintFormat/xpjqh.piv", raw);
    p.writeFile("lp0", {});
    p.dm().settings().writeString("xsd", "lpt", p.file("lp0"));
    ReceiptOrder order = sampleOrder();
    // The long texts and large amounts from here on test the widths at their limits. The numbers
    // agree with each other: 12 × 99999.99 = 1199999.88, and adding 456.78 gives the total
    // 1200456.66.
    order.KHMC = "欧阳娜娜和她的一家人来拍全家福";
    order.lines[0].MC = "三十六寸高级水晶相框加礼盒包装套装";
    order.lines[0].SL = Decimal::of("12");
    order.lines[0].DJ = Decimal::of("99999.99");
    order.lines[0].JE = Decimal::of("1199999.88");
    order.ZJE = Decimal::of("1200456.66");
    QString error;
    ASSERT_TRUE(ReceiptPrinting::PrintXP(p.dm(), order, &error)) << error.toStdString();

    QByteArray bytes = readAll(p.file("lp0"));
    ASSERT_TRUE(bytes.startsWith("\x1C\x26") && bytes.endsWith("\x1C\x2E"));
    bytes = bytes.mid(2, bytes.size() - 4);
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    // The final CR LF is removed first, as split() would otherwise return an extra empty line and
    // upset the count below.
    const QStringList text = TextCodec::fromGbk(bytes.chopped(2)).value_or(QString()).split("\r\n");
    // Two lines for each of the three order lines plus 18 around them make 24.
    EXPECT_EQ(text.size(), 10 + 2 * 3 + 8);
    // a GBK byte is one column of the printer
    for (const QString& l : text) EXPECT_LE(TextCodec::toGbk(l).size(), 32) << l.toStdString();
    EXPECT_TRUE(text.contains("单号：2024111800001"));
    EXPECT_TRUE(text.contains("日期：2024/11/18 14:05:09"));
    // contains() on a list matches whole lines, so this also proves the cut: 6 columns of label
    // and 13 characters of 2 columns fill all 32.
    EXPECT_TRUE(text.contains("顾客：欧阳娜娜和她的一家人来拍全"));
    EXPECT_TRUE(text.contains("证件照" + QString(13, ' ')));
    // The three fields take 10 + 11 + 11 = 32 columns. In the next check 1199999.88 has 10 digits
    // and signs, which leaves a single blank before it.
    EXPECT_TRUE(text.contains(QString(7, ' ') + "1.5" + QString(5, ' ') + "304.52" + QString(5, ' ') + "456.78"));
    EXPECT_TRUE(text.contains(QString(8, ' ') + "12" + QString(3, ' ') + "99999.99" + QString(1, ' ') + "1199999.88"));
    // 6 columns of label, 16 blanks and 10 characters of amount again make 32, so the amounts
    // below line up at the right edge.
    EXPECT_TRUE(text.contains("合计：" + QString(16, ' ') + "1200456.66"));
    EXPECT_TRUE(text.contains("实收：" + QString(20, ' ') + "400.00"));
    EXPECT_TRUE(text.contains("未结：" + QString(21, ' ') + "68.78"));
    EXPECT_TRUE(text.contains("    谢谢惠顾，欢迎再次光临！"));
}
