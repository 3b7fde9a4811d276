/*
 * Checks how a print format is found: its row is read from the database by code, the file name in
 * that row becomes a path below the PrintFormat folder, and messages name a file that is missing
 * or lies outside it. An empty path is the answer for a name that cannot be used.
 */
#include "printing/print_format_registry.h"
#include "support/temp_program_dir.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(PrintFormatRegistry, ReadsTheRowOfTheCodeWithoutLetterCase)
{
    TempProgramDir p;
    p.db().exec("UPDATE gg_dj SET DZ = ? WHERE DM = 'zcd'", {QStringLiteral("收支单.frf")});
    const auto entry = PrintFormatRegistry::read(p.db(), "ZCD");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, QStringLiteral("收支单"));
    EXPECT_EQ(entry->file, QStringLiteral("收支单.frf"));
    // The code must match in full: xs is merely the start of a code, and the quoted text is
    // compared as a plain value.
    EXPECT_FALSE(PrintFormatRegistry::read(p.db(), "xs"));
    EXPECT_FALSE(PrintFormatRegistry::read(p.db(), "xsd' or '1'='1"));
}

TEST(PrintFormatRegistry, PathsStayInsideThePrintFormatFolder)
{
    const ProgramDir dir("/opt/studio");
    struct Case { const char* dz; const char* path; };
    // What counts is where the path ends up: a/../xsd.frf returns to the folder and is accepted,
    // while a/../../Default.ini climbs one level too far and gives an empty path.
    const Case cases[] = {
        {"xsd.frf", "/opt/studio/PrintFormat/xsd.frf"},
        {" xsd.frf ", "/opt/studio/PrintFormat/xsd.frf"},
        {"old\\xsd.frf", "/opt/studio/PrintFormat/old/xsd.frf"},   // folder parts below PrintFormat
        {"\\xsd.frf", "/opt/studio/PrintFormat/xsd.frf"},          // joined as text after "PrintFormat\"
        {"a/../xsd.frf", "/opt/studio/PrintFormat/xsd.frf"},
        {"", ""},
        {"   ", ""},
        {"..\\data\\ZAzudo.mdb", ""},
        {"a/../../Default.ini", ""},
        {"..", ""},
        {"C:\\x.frf", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintFormatRegistry::templatePath(dir, QString::fromUtf8(c.dz)), QString::fromUtf8(c.path)) << c.dz;
}

TEST(PrintFormatRegistry, MessagesNameTheFile)
{
    EXPECT_EQ(PrintFormatRegistry::missingFileText("/opt/studio/PrintFormat/xsd.frf"),
              QStringLiteral("打印格式文件“%1”不存在！").arg(QDir::toNativeSeparators("/opt/studio/PrintFormat/xsd.frf")));
    EXPECT_EQ(PrintFormatRegistry::unusableNameText(""), QStringLiteral("请先选择打印格式文件！"));
    EXPECT_EQ(PrintFormatRegistry::unusableNameText("../x.frf"), QStringLiteral("打印格式文件“../x.frf”不在PrintFormat文件夹中！"));
}

}  // namespace
