/*
 * Checks how ini files are read and written, using real files in a temporary folder, and the GBK
 * conversion on its own. The tests lay down raw bytes or start without a file, then look at the
 * values through IniFile or at the bytes on disk.
 */
#include "services/ini_file.h"
#include "services/text_codec.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Each call truncates the same Default.ini, so a later call in one test replaces the file of an
// earlier IniFile. The file is closed on return, before the caller opens the path.
QString write(QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString p = dir.filePath("Default.ini");
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return p;
}
}

TEST(IniFile, ProfileSemantics)
{
    QTemporaryDir dir;
    IniFile ini(write(dir, "; comment\r\n[DL]\r\nUser =  001  \r\nbcmm=t\r\nsrtx=True\r\ncs=12\r\n[xsd]\r\nyl=T\r\nbad=12x\r\n"
                           "q1=\"  leading\"\r\nq2='x'\r\nq3=\"unbalanced\r\n"));
    EXPECT_EQ(ini.readString("dl", "user", "sa"), "001");
    EXPECT_EQ(ini.readString("Dl", "missing", "sa"), "sa");
    // For the flags that exist, the default is the opposite of the expected answer, so a key that
    // was not found cannot pass.
    EXPECT_FALSE(ini.readFlag("dl", "bcmm", true));  // "t" is off
    EXPECT_FALSE(ini.readFlag("dl", "srtx", true));  // "True" is off
    EXPECT_TRUE(ini.readFlag("XSD", "YL", false));
    EXPECT_TRUE(ini.readFlag("xsd", "none", true));
    EXPECT_EQ(ini.readInteger("dl", "cs", 0), 12);
    EXPECT_EQ(ini.readInteger("xsd", "bad", 5), 5);
    EXPECT_EQ(ini.readString("xsd", "q1"), "  leading");
    EXPECT_EQ(ini.readString("xsd", "q2"), "x");
    EXPECT_EQ(ini.readString("xsd", "q3"), "\"unbalanced");
}

TEST(IniFile, WritesKeepOtherLinesAndCreateWhatIsMissing)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("sub.ini"));
    EXPECT_FALSE(ini.exists());
    EXPECT_TRUE(ini.writeInteger("dl", "cs", 1));
    EXPECT_TRUE(ini.writeFlag("dl", "bcmm", false));
    EXPECT_TRUE(ini.writeString("xsd", "lpt", "/dev/usb/lp0"));
    // Section and key match without regard to case, so this changes the existing cs; keys() below
    // would otherwise list two.
    EXPECT_TRUE(ini.writeInteger("DL", "CS", 2));
    EXPECT_EQ(ini.readInteger("dl", "cs", 0), 2);
    EXPECT_EQ(ini.readString("dl", "bcmm"), "F");
    EXPECT_EQ(ini.readString("xsd", "lpt"), "/dev/usb/lp0");
    EXPECT_TRUE(ini.deleteKey("dl", "bcmm"));
    EXPECT_FALSE(ini.hasKey("dl", "bcmm"));
    EXPECT_EQ(ini.keys("dl"), QStringList{"cs"});

    IniFile other(write(dir, "# my notes\n[dbdz]\nsfdz=F\n\n[dl]\nuser=sa\n"));
    other.writeString("dl", "srtx", "T");
    QFile f(other.path());
    f.open(QIODevice::ReadOnly);
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("# my notes\r\n[dbdz]\r\nsfdz=F\r\n"));
    EXPECT_TRUE(text.contains("user=sa\r\nsrtx=T"));
}

TEST(IniFile, GbkAndGarbage)
{
    QTemporaryDir dir;
    IniFile gbk(write(dir, TextCodec::toGbk(QString::fromUtf8("[Title]\nT0=青禾影楼欢迎您\n"))));
    EXPECT_EQ(gbk.readString("title", "t0"), QString::fromUtf8("青禾影楼欢迎您"));

    QByteArray junk;
    // 7919 is odd, so any 256 steps in a row give every byte value once, control characters and
    // NUL included, and the same junk on each run.
    for (int i = 0; i < 5000; ++i) junk += char((i * 7919) % 256);
    IniFile garbage(write(dir, junk + "\n[dl]\nuser=x\n"));
    EXPECT_EQ(garbage.readString("dl", "user", "sa"), "x");
    EXPECT_EQ(garbage.readInteger("dl", "cs", 0), 0);

    IniFile longValue(write(dir, "[a]\nk=" + QByteArray(5000, 'v') + "\n"));
    EXPECT_EQ(longValue.readString("a", "k").size(), IniFile::kMaxValueLength);
}

TEST(IniFile, UnwritableFileReportsFailure)
{
    // Nobody, root included, can create a file under /proc.
    IniFile ini("/proc/not-writable/Default.ini");
    EXPECT_FALSE(ini.writeString("dl", "user", "sa"));
}

TEST(TextCodec, GbkRoundTrip)
{
    const QString s = QString::fromUtf8("张三 12.50");
    const QByteArray b = TextCodec::toGbk(s);
    EXPECT_EQ(b, QByteArray("\xD5\xC5\xC8\xFD 12.50"));
    EXPECT_EQ(TextCodec::fromGbk(b).value(), s);
}
