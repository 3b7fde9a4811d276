// The program's options: what each start does, the usage and version texts, and the executable
// itself answering them without a window.
#include "services/command_line.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using Action = CommandLine::Action;

TEST(CommandLine, ParsesEachKindOfStart)
{
    struct Case {
        QStringList arguments;
        Action action;
        QString unknown;
    };
    // Help wins over a version asked for before it, and an unknown argument wins over help.
    // --password-stdin counts only beside a database option, so alone it is reported as unknown
    // itself. A file name ahead of --import-jet is not taken as its operand.
    const Case cases[] = {
        {{}, Action::Start, ""},
        {{"--help"}, Action::Help, ""},
        {{"-h"}, Action::Help, ""},
        {{"--version"}, Action::Version, ""},
        {{"--version", "--help"}, Action::Help, ""},
        {{"--import-jet", "old.mdb", "new.db"}, Action::ImportJet, ""},
        {{"--copy-database", "a.db", "b.db", "--password-stdin"}, Action::CopyDatabase, ""},
        {{"--bogus"}, Action::Unknown, "--bogus"},
        {{"order.db"}, Action::Unknown, "order.db"},
        {{"--help", "--bogus"}, Action::Unknown, "--bogus"},
        {{"--password-stdin"}, Action::Unknown, "--password-stdin"},
        {{"old.mdb", "--import-jet"}, Action::Unknown, "old.mdb"},
    };
    for (const Case& c : cases) {
        const CommandLine::Parsed p = CommandLine::parse(c.arguments);
        EXPECT_EQ(p.action, c.action) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(p.unknown, c.unknown) << c.arguments.join(' ').toStdString();
    }
}

TEST(CommandLine, UsageHasOneLinePerOptionInOneColumn)
{
    // The empty piece behind the final newline is dropped, so 8 is the heading, six option rows
    // and the folder line.
    const QStringList lines = CommandLine::usage().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], "用法：qinghe [选项]");
    EXPECT_EQ(lines[1], "  （不带选项）                           启动程序，先登录");
    // The column is counted in terminal cells, where a Chinese character takes two: this row has
    // 31 characters before the gap, 8 of them Chinese, so 39 cells, and two spaces put the text
    // after cell 41.
    EXPECT_EQ(lines[2], "  --import-jet 旧数据库.mdb 新数据库.db  把早期版本的 Access/Jet 数据库转换为新数据库");
    EXPECT_EQ(lines[3], "  --copy-database 来源 目标              在数据库文件和数据库服务器之间复制影楼的数据");
    EXPECT_EQ(lines[4], "  --password-stdin                       与上面两项同用：从标准输入读密码");
    EXPECT_EQ(lines[5], "  -h, --help                             显示本用法后退出");
    EXPECT_EQ(lines[6], "  --version                              显示版本后退出");
    EXPECT_EQ(lines[7], "程序目录：环境变量 QINGHE_HOME 指定的文件夹；否则程序所在的文件夹（可写时）；否则 ~/.local/share/qinghe");
    EXPECT_EQ(CommandLine::versionLine(), "青禾影楼收费管理系统 v24.1118\n");
}

// The executable answers without a display: a window would end it with Qt's display error.
TEST(CommandLine, ExecutableAnswersWithoutAWindow)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        QString out, err;
    };
    const Case cases[] = {
        {{"--help"}, 0, CommandLine::usage(), ""},
        {{"--version"}, 0, CommandLine::versionLine(), ""},
        {{"--bogus"}, 1, "", "未知的选项：--bogus\n" + CommandLine::usage()},
        {{"order.db"}, 1, "", "未知的选项：order.db\n" + CommandLine::usage()},
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, because an inherited value such as offscreen would let a window
    // open without a display and hide the mistake.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    for (const Case& c : cases) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QINGHE_EXECUTABLE), c.arguments);
        // A program that hangs fails after 30 s instead of blocking the test run.
        ASSERT_TRUE(p.waitForFinished(30000));
        const std::string what = c.arguments.join(' ').toStdString();
        // Checked apart from the code, since the exit code means nothing after a crash.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(p.exitCode(), c.exitCode) << what;
        // Both streams are compared whole, so a usage text on the wrong one fails too.
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), c.out) << what;
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), c.err) << what;
    }
}
