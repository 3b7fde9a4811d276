// Which folder is the program directory, and what its first start puts there.
#include "services/program_dir_location.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Creates the parent folders first, since QFile doesn't. A failed ASSERT leaves only this helper;
// the calling test goes on.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The marker keeps a missing file apart from an empty one in the comparisons.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}
}  // namespace

TEST(ProgramDirLocation, ChoiceByEnvironmentAndExecutableFolder)
{
    QTemporaryDir tmp;
    const QString copy = tmp.filePath("qinghe");      // a copy unpacked into a folder of its own
    const QString bin = tmp.filePath("usr/bin");      // an installed package
    QDir().mkpath(copy);
    QDir().mkpath(bin);
    QDir().mkpath(tmp.filePath("usr/share/qinghe"));
    const QString home = tmp.filePath("home/clerk");
    struct Case {
        const char* what;
        QString qingheHome, xdgDataHome, executableDir;
        bool writable;
        QString expected;
    };
    // The rows go down the order of precedence. QINGHE_HOME wins even over a writable copy and is
    // used as it stands, while XDG_DATA_HOME gets "/qinghe" added and counts only when absolute.
    // Under usr/bin a writable folder makes no difference: the data still goes below the home
    // folder.
    const Case cases[] = {
        {"QINGHE_HOME first", tmp.filePath("shared"), "", copy, true, tmp.filePath("shared")},
        {"writable folder of its own", "", tmp.filePath("xdg"), copy, true, copy},
        {"read-only folder", "", tmp.filePath("xdg"), copy, false, tmp.filePath("xdg/qinghe")},
        {"no XDG_DATA_HOME", "", "", copy, false, home + "/.local/share/qinghe"},
        {"relative XDG_DATA_HOME ignored", "", "data", copy, false, home + "/.local/share/qinghe"},
        {"installed package, even where writable", "", "", bin, true, home + "/.local/share/qinghe"},
    };
    for (const Case& c : cases) {
        const ProgramDirLocation::Inputs in{c.qingheHome, c.xdgDataHome, home, c.executableDir};
        // Whether a folder is writable is asked through a callback, so the rows can set the answer
        // without changing real permissions, which root would bypass.
        EXPECT_EQ(ProgramDirLocation::choose(in, [&](const QString&) { return c.writable; }), c.expected) << c.what;
    }
    // From usr/bin the delivered files are found in the neighbouring share/qinghe, created above;
    // an unpacked copy is its own source.
    EXPECT_EQ(ProgramDirLocation::deliveredDir(bin), tmp.filePath("usr/share/qinghe"));
    EXPECT_EQ(ProgramDirLocation::deliveredDir(copy), copy);
}

TEST(ProgramDirLocation, FirstStartCopiesTheDeliveredFilesAndNeverReplacesOne)
{
    QTemporaryDir tmp;
    const QString delivered = tmp.filePath("usr/share/qinghe");
    write(delivered + "/PrintFormat/xsd.frf", "delivered xsd");
    write(delivered + "/PrintFormat/xpjqh.piv", "delivered receipt");
    write(delivered + "/PrintFormat/old/zcd.frf", "delivered old zcd");
    write(delivered + "/image.jpg", "delivered picture");
    write(delivered + "/notes.txt", "not a picture");
    const QString dir = tmp.filePath("home/.local/share/qinghe");

    // An empty string means success; otherwise the result is the message to show. The target
    // folder doesn't exist yet, so its whole path has to be made.
    EXPECT_EQ(ProgramDirLocation::layOut(dir, delivered), "");
    for (const char* sub : {"data", "backup", "PrintFormat"}) EXPECT_TRUE(QFileInfo(dir + "/" + sub).isDir()) << sub;
    EXPECT_EQ(read(dir + "/PrintFormat/xsd.frf"), "delivered xsd");
    EXPECT_EQ(read(dir + "/PrintFormat/xpjqh.piv"), "delivered receipt");
    // Subfolders of PrintFormat are copied too.
    EXPECT_EQ(read(dir + "/PrintFormat/old/zcd.frf"), "delivered old zcd");
    EXPECT_EQ(read(dir + "/image.jpg"), "delivered picture");
    EXPECT_FALSE(QFileInfo::exists(dir + "/notes.txt"));

    // The studio changes a template and removes the picture; an update delivers a newer template.
    write(dir + "/PrintFormat/xsd.frf", "the studio's xsd");
    QFile::remove(dir + "/image.jpg");
    write(delivered + "/PrintFormat/xsd.frf", "newer xsd");
    write(delivered + "/PrintFormat/bb_xsd.frf", "new report");
    // The second run decides file by file, by whether the target exists. The changed xsd.frf stays
    // although a newer one is delivered, and bb_xsd.frf is added.
    EXPECT_EQ(ProgramDirLocation::layOut(dir, delivered), "");
    EXPECT_EQ(read(dir + "/PrintFormat/xsd.frf"), "the studio's xsd");
    EXPECT_EQ(read(dir + "/PrintFormat/bb_xsd.frf"), "new report");
    // A removed file counts as missing, so the picture comes back at the next start.
    EXPECT_EQ(read(dir + "/image.jpg"), "delivered picture");
}

TEST(ProgramDirLocation, FolderOfTheExecutableIsLaidOutWithoutCopies)
{
    QTemporaryDir tmp;
    write(tmp.filePath("PrintFormat/xsd.frf"), "xsd");
    // Source and target are the same folder here. Only the missing folders are made, and the
    // template must keep its content.
    EXPECT_EQ(ProgramDirLocation::layOut(tmp.path(), tmp.path()), "");
    EXPECT_TRUE(QFileInfo(tmp.filePath("data")).isDir());
    EXPECT_TRUE(QFileInfo(tmp.filePath("backup")).isDir());
    EXPECT_EQ(read(tmp.filePath("PrintFormat/xsd.frf")), "xsd");
}

TEST(ProgramDirLocation, FileInTheWayIsNamed)
{
    QTemporaryDir tmp;
    // A plain file sits where a parent folder is needed, so share/qinghe can't be created. The
    // message has to name both the wanted folder and the file that blocks it, which is higher up
    // the path.
    write(tmp.filePath("share"), "a file");
    const QString dir = tmp.filePath("share/qinghe");
    EXPECT_EQ(ProgramDirLocation::layOut(dir, tmp.filePath("none")),
              QStringLiteral("无法建立程序目录“%1”：“%2”是文件，不是文件夹").arg(dir, tmp.filePath("share")));
}
