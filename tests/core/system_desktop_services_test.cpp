/*
 * Checks the desktop launcher files and the starting of helper programs on real files in temporary
 * folders. The shortcut tests read back the launcher text that createShortcut or launcherText
 * produced; the program test writes a small shell script, starts it through the service and waits
 * for the file it leaves behind.
 */
#include "platform/system_desktop_services.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
QByteArray readAll(const QString& path)
{
    // A file that is missing or cannot be opened reads as empty, which the polling loop in the
    // last test relies on.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeScript(const QString& path, const QByteArray& body)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.close();
    // A newly created file has no execute bit, and without it the script would not count as a
    // program.
    f.setPermissions(f.permissions() | QFile::ExeOwner);
}
}

TEST(SystemDesktopServices, ShortcutIsALauncherThatReplacesAnOldOne)
{
    QTemporaryDir desktop, program;
    const QString name = QStringLiteral("青禾照相馆管理系统(普及版)");
    const QString file = desktop.filePath(name + ".desktop");
    // An older launcher sits at the same path, so createShortcut has to replace its content, not
    // add to it.
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[Desktop Entry]\nExec=/old/path\n");
    old.close();

    SystemDesktopServices services(desktop.path());
    // The space in the folder name forces quotes in Exec, while Path stays unquoted. Neither
    // folder nor program exists, and the shortcut is still made.
    const QString exe = program.filePath("my dir/qinghe");
    ASSERT_TRUE(services.createShortcut(name, exe, program.filePath("my dir")));
    const QString text = QString::fromUtf8(readAll(file));
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("Type=Application\n"));
    EXPECT_TRUE(text.contains("Name=" + name + "\n"));
    EXPECT_TRUE(text.contains("Exec=\"" + exe + "\"\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Path=" + program.filePath("my dir") + "\n"));
    EXPECT_FALSE(text.contains("/old/path"));
    EXPECT_TRUE(QFile::permissions(file) & QFile::ExeOwner);
}

TEST(SystemDesktopServices, ExecLineQuotesWhatTheLauncherFormatReserves)
{
    const QString text = QString::fromUtf8(SystemDesktopServices::launcherText("n", "/a b/$x\"q\\%", "/w"));
    EXPECT_TRUE(text.contains("Exec=\"/a b/\\\\$x\\\\\"q\\\\\\\\%%\"\n")) << text.toStdString();
    EXPECT_TRUE(SystemDesktopServices::launcherText("n", "/plain/qinghe", "/w").contains("Exec=/plain/qinghe\n"));
}

TEST(SystemDesktopServices, NoDesktopFolderFailsQuietly)
{
    SystemDesktopServices services("/nonexistent/desktop");
    EXPECT_FALSE(services.createShortcut("x", "/bin/true", "/"));
}

TEST(SystemDesktopServices, ProgramsByTheirNameOrWithoutExe)
{
    QTemporaryDir dir;
    // The script writes to a relative path, so ran.txt appears here only if the program was
    // started in its own folder.
    writeScript(dir.filePath("jsq"), "pwd > ran.txt\n");
    QFile plain(dir.filePath("UPDate.exe"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));  // not executable
    plain.close();
    EXPECT_EQ(SystemDesktopServices::resolveProgram(dir.filePath("jsq.exe")), dir.filePath("jsq"));
    EXPECT_EQ(SystemDesktopServices::resolveProgram(dir.filePath("UPDate.exe")), QString());
    EXPECT_EQ(SystemDesktopServices::resolveProgram(dir.filePath("missing.exe")), QString());

    SystemDesktopServices services;
    EXPECT_FALSE(services.startProgram(dir.filePath("missing.exe")));
    EXPECT_FALSE(services.startProgram(dir.filePath("UPDate.exe")));
    // The call does not wait for the script to finish, so the result is polled for up to 100 times
    // 100 ms.
    ASSERT_TRUE(services.startProgram(dir.filePath("jsq.exe")));
    // It runs in its own folder.
    for (int i = 0; i < 100 && readAll(dir.filePath("ran.txt")).isEmpty(); ++i) QTest::qWait(100);
    EXPECT_EQ(readAll(dir.filePath("ran.txt")).trimmed(), QFile::encodeName(dir.path()));
}
