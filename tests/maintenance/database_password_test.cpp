// The database password: set, changed and removed from the system menu, and asked for at start-up.
#include "admin_test_support.h"
#include "shell/database_password_dialog.h"
#include "support/small_disk.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Fills the "数据库密码" dialog opened from the menu and presses 确定 (or 取消).
void changeThroughTheMenu(AdminRun& run, const QString& current, const QString& next, const QString& repeat,
                          bool ok = true)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* d = run.window.findChild<TDatabasePassword*>();
        if (!d) return;
        seen = true;
        EXPECT_EQ(d->windowTitle(), "数据库密码");
        inputByLabel(d, "当前密码：")->setText(current);
        inputByLabel(d, "新密码：")->setText(next);
        inputByLabel(d, "确认新密码：")->setText(repeat);
        QTest::mouseClick(d->findChild<QPushButton*>(ok ? "btnOk" : "btnCancel"), Qt::LeftButton);
        if (d->isVisible()) d->reject();
    });
    run.window.menuEntry("数据库密码")->trigger();
    EXPECT_TRUE(seen);
}

TEST(DatabasePassword, SetChangeAndRemoveKeepEveryOrder)
{
    QINGHE_FILE_DATABASE_ONLY();
    AdminRun run;
    run.startShown();
    {
        Transaction bulk(run.p.db());
        for (int i = 1; i <= 50; ++i) addOrder(run.p.db(), QString("20261221%1").arg(i, 5, 10, QChar('0')), "客户");
        bulk.commit();
    }
    const QString db = run.p.file("data/ZAzudo.mdb");
    struct Step { QString from, to; QString message; };
    const Step steps[] = {
        {"", "青禾密码1", "数据库密码已更改。\n以前的备份仍使用备份时的密码。"},
        {"青禾密码1", "second-2", "数据库密码已更改。\n以前的备份仍使用备份时的密码。"},
        {"second-2", "", "数据库密码已取消，数据库文件不再加密。\n以前的备份仍使用备份时的密码。"},
    };
    for (const Step& s : steps) {
        run.p.prompts.clear();
        changeThroughTheMenu(run, s.from, s.to, s.to);
        EXPECT_EQ(run.p.prompts.texts(), QStringList{s.message}) << s.to.toStdString();
        EXPECT_EQ(run.p.credentials.read(TDataModule2::databasePasswordKey()),
                  s.to.isEmpty() ? std::nullopt : std::optional<QString>(s.to));
        EXPECT_EQ(orderIds(run.p.db()).size(), 50) << "the program goes on with its rows";
        EXPECT_EQ(shell(db, s.to, "SELECT count(*) FROM xsd_zb; SELECT count(*) FROM xsd_mx;"), (QStringList{"50", "50"}));
        if (!s.to.isEmpty()) {
            EXPECT_NE(shell(db, {}, "SELECT count(*) FROM xsd_zb;"), QStringList{"50"});
        }
        EXPECT_EQ(filesIn(run.p.file("data")), QStringList{"ZAzudo.mdb"});
    }
}

TEST(DatabasePassword, WrongCurrentPasswordOrMismatchChangesNothing)
{
    QINGHE_FILE_DATABASE_ONLY();
    AdminRun run;
    run.startShown();
    changeThroughTheMenu(run, "", "abc", "abc");
    const QByteArray before = fileBytes(run.p.file("data/ZAzudo.mdb"));
    struct Case { const char* current; const char* next; const char* repeat; const char* message; };
    const Case cases[] = {
        {"abd", "xyz", "xyz", "当前密码错误！"},
        {"abc", "xyz", "xyZ", "两次输入的新密码不一致！"},
    };
    for (const Case& c : cases) {
        run.p.prompts.clear();
        changeThroughTheMenu(run, c.current, c.next, c.repeat);
        EXPECT_EQ(run.p.prompts.texts(), QStringList{c.message});
        EXPECT_EQ(run.p.credentials.read(TDataModule2::databasePasswordKey()), std::optional<QString>("abc"));
        EXPECT_EQ(fileBytes(run.p.file("data/ZAzudo.mdb")), before);
    }
}

TEST(DatabasePassword, StartUpAsksWhenTheStoreHasNoneOrAWrongOneAndStoresTheTypedOne)
{
    struct Case { const char* what; std::optional<QString> stored; };
    const Case cases[] = {{"no entry", std::nullopt}, {"wrong entry", QString("old-one")}};
    for (const Case& c : cases) {
        AdminRun run("sa", false);
        run.p.credentials.write(TDataModule2::databasePasswordKey(), "影楼pw");
        run.p.dm().openDatabase();
        addOrder(run.p.db(), "2026122100001", "张三");
        run.p.db().close();
        if (c.stored) run.p.credentials.write(TDataModule2::databasePasswordKey(), *c.stored);
        else run.p.credentials.remove(TDataModule2::databasePasswordKey());
        run.p.prompts.answerPassword("影楼pw");
        run.startShown();
        ASSERT_FALSE(run.p.prompts.records.isEmpty()) << c.what;
        EXPECT_EQ(run.p.prompts.records.first().kind, "password");
        EXPECT_EQ(run.p.prompts.records.first().title, "数据库密码");
        EXPECT_EQ(run.p.prompts.records.first().text, "请输入数据库密码：");
        EXPECT_TRUE(run.p.prompts.texts().isEmpty()) << c.what;
        EXPECT_EQ(orderIds(run.p.db()), QStringList{"2026122100001"}) << c.what;
        EXPECT_EQ(run.p.credentials.read(TDataModule2::databasePasswordKey()), std::optional<QString>("影楼pw"));
    }
}


// A disk without room for the re-keyed copy: the system's reason, and nothing changed.
TEST(DatabasePassword, AFullDiskIsToldAndChangesNothing)
{
    QINGHE_FILE_DATABASE_ONLY();
    AdminRun run("sa", false);
    SmallDisk disk(run.p.file("data"), 1024);
    if (!disk.ok()) GTEST_SKIP() << "this system mounts nothing for the test";
    run.p.dm().openDatabase();
    run.startShown();
    addOrder(run.p.db(), "2026122100001", "张三");
    // What is left of the disk is less than a copy of the database.
    {
        QFile filler(run.p.file("data/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {}
        filler.close();
        QFile::resize(run.p.file("data/filler"), filler.size() - 8192);
    }
    const QByteArray before = fileBytes(run.p.file("data/ZAzudo.mdb"));
    run.p.prompts.clear();
    changeThroughTheMenu(run, "", "青禾密码1", "青禾密码1");
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"数据库密码未更改：磁盘已满"});
    EXPECT_EQ(run.p.credentials.read(TDataModule2::databasePasswordKey()), std::nullopt);
    EXPECT_EQ(fileBytes(run.p.file("data/ZAzudo.mdb")), before);
    EXPECT_EQ(orderIds(run.p.db()), QStringList{"2026122100001"});
    QFile::remove(run.p.file("data/filler"));
    run.p.db().close();
}

}  // namespace
