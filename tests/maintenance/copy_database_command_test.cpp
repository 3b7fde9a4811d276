// `qinghe --copy-database`: the real executable's summary, messages and exit codes.
#include "db/database.h"
#include "db/schema.h"
#include "support/sqlcipher_shell.h"
#include "support/test_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct CommandRun {
    int code = -1;
    QString out;
    QString err;
};

CommandRun runCommand(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(QStringLiteral(QINGHE_EXECUTABLE), QStringList{"--copy-database"} + args);
    p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    CommandRun r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

void makeStudio(const QString& path, const QString& password = {})
{
    Database db;
    db.open(path, password, true);
    Schema::create(db, {});
    db.exec("INSERT INTO xsd_zb (ID, KHMC, ZJE) VALUES ('2026122100001', '张三', 1433.5)");
}

const QString kUsage = "错误：用法：qinghe --copy-database 来源 目标 [--password-stdin]\n"
                       "  来源、目标：数据库文件的路径，或数据库服务器的地址 postgresql://用户@主机:端口/数据库名\n"
                       "  --password-stdin：从标准输入读两行密码（先来源、后目标，没有密码的一行留空）\n";

TEST(CopyDatabaseCommand, CopiesWithProgressAndASummaryAndTheCopyTakesTheSecondPassword)
{
    QTemporaryDir dir;
    makeStudio(dir.filePath("studio.db"), "甲");
    const CommandRun r = runCommand({dir.filePath("studio.db"), dir.filePath("copy.db"), "--password-stdin"}, "甲\n乙\n");
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, "");
    const QStringList lines = r.out.split('\n');
    ASSERT_EQ(lines.size(), 13 + 1 + 13 + 2);
    EXPECT_EQ(lines[0], "正在复制 1/13：bm_cc");
    EXPECT_EQ(lines[11], "正在复制 12/13：yg_qd");
    EXPECT_EQ(lines[12], "正在复制 13/13：gg_dlsb");
    EXPECT_EQ(lines[13], QStringLiteral("数据库复制完成：%1 → %2").arg(dir.filePath("studio.db"), dir.filePath("copy.db")));
    EXPECT_EQ(lines[22], "  xsd_zb：1 行");
    EXPECT_EQ(lines[26], "  gg_dlsb：0 行");
    EXPECT_EQ(lines[27], "共 9 行");
    EXPECT_EQ(SqlcipherShell::run(dir.filePath("copy.db"), "SELECT ID, KHMC, ZJE FROM xsd_zb;", "乙"), "2026122100001|张三|1433.5");
}

TEST(CopyDatabaseCommand, WrongArgumentsAndRefusedCopiesGiveTheirExitCodesAndLeaveNoFile)
{
    QTemporaryDir dir;
    const QString studio = dir.filePath("studio.db");
    makeStudio(studio);
    const QString taken = dir.filePath("taken.db");
    makeStudio(taken);
    struct Case {
        const char* what;
        QStringList args;
        int code;
        QString err;  // standard error
    };
    const Case cases[] = {
        {"no locations", {}, 1, kUsage},
        {"one location", {studio}, 1, kUsage},
        {"three locations", {studio, dir.filePath("a.db"), dir.filePath("b.db")}, 1, kUsage},
        {"unknown option", {studio, dir.filePath("a.db"), "--force"}, 1, kUsage},
        {"password in the address", {studio, "postgresql://qinghe:geheim@127.0.0.1:5432/studio"}, 1,
         "错误：服务器地址里不能写密码：密码取自凭据存储中的“server-password”，或用 --password-stdin 从标准输入给出\n"},
        {"password as a parameter", {"postgresql://qinghe@127.0.0.1/studio?password=x", dir.filePath("a.db")}, 1,
         "错误：服务器地址里不能写密码：密码取自凭据存储中的“server-password”，或用 --password-stdin 从标准输入给出\n"},
        {"missing source", {dir.filePath("none.db"), dir.filePath("a.db"), "--password-stdin"}, 2,
         QStringLiteral("错误：数据库文件不存在：%1\n").arg(dir.filePath("none.db"))},
        {"existing target", {studio, taken, "--password-stdin"}, 2,
         QStringLiteral("错误：目标“%1”已存在，不会覆盖已有的文件；请指定一个新文件。未复制。\n").arg(taken)},
        {"folder as target", {studio, dir.path(), "--password-stdin"}, 2,
         QStringLiteral("错误：目标“%1”是一个文件夹，不是数据库文件。未复制。\n").arg(dir.path())},
    };
    const QByteArray takenBefore = [&] { QFile f(taken); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    for (const Case& c : cases) {
        const CommandRun r = runCommand(c.args);
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{"studio.db", "taken.db"}))
            << c.what;
    }
    QFile f(taken);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), takenBefore);
}

TEST(CopyDatabaseCommand, ServerAndBackTakesTheServerPasswordFromStandardInput)
{
    QINGHE_REQUIRE_TEST_SERVER();
    QTemporaryDir dir;
    makeStudio(dir.filePath("studio.db"));
    TestServer server;
    CommandRun r = runCommand({dir.filePath("studio.db"), server.uri(), "--password-stdin"}, "\n\n");
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("  xsd_zb：1 行\n"))) << r.out.toStdString();
    EXPECT_EQ(server.psql("SELECT KHMC, ZJE FROM xsd_zb"), "张三|1433.50");
    r = runCommand({server.uri(), dir.filePath("back.db"), "--password-stdin"}, "\n\n");
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(SqlcipherShell::run(dir.filePath("back.db"), "SELECT KHMC, ZJE FROM xsd_zb;"), "张三|1433.5");
    // The server now holds the studio: a second copy onto it is refused.
    r = runCommand({dir.filePath("studio.db"), server.uri(), "--password-stdin"}, "\n\n");
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.startsWith("错误：目标数据库已有收费系统的数据表")) << r.err.toStdString();
}

}  // namespace
