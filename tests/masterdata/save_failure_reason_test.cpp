// "保存失败！" of a database error says why on a second line: disk full, read-only, locked by another program.
#include "masterdata/products_screen.h"
#include "screen_test_support.h"
#include "support/read_only_path.h"

#include <QCryptographicHash>
#include <QFile>
#include <functional>

namespace {

// The digest covers the whole file, so equal results before and after a save mean that the save
// changed no byte of it.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

TEST(SaveFailureReason, ProductsSaveNamesTheCauseAndWritesNothing)
{
    QINGHE_FILE_DATABASE_ONLY();
    struct Case {
        const char* what;
        // Spoils the database; what it returns lives until the save is done.
        std::function<std::shared_ptr<void>(TempProgramDir&)> spoil;
        // Expected second line of the message, after "保存失败！" and a line break.
        const char* reason;
    };
    const Case cases[] = {
        {"disk full", [](TempProgramDir& p) -> std::shared_ptr<void> {
             // No page may be added, and the change needs many.
             const qint64 pages = p.db().scalar("PRAGMA page_count").toInteger();
             // Capping the file at its present page count makes SQLite report a full disk as soon
             // as a change needs a new page.
             p.db().exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
             // The renamed product alone might fit in the existing pages. The trigger adds a
             // 200000-byte blob, about 49 pages of 4096 bytes. Being TEMP, it belongs to this
             // connection and is not stored in the database file.
             p.db().exec("CREATE TEMP TRIGGER grow AFTER UPDATE ON bm_cc BEGIN "
                         "INSERT INTO gg_dj (DM, MC, DZ) VALUES ('x', 'x', zeroblob(200000)); END");
             return {};
         }, "磁盘已满"},
        {"locked by another program", [](TempProgramDir& p) -> std::shared_ptr<void> {
             // The second connection keeps its transaction open for as long as the returned
             // pointer lives. The short busy timeout keeps the save from waiting long for the
             // lock.
             auto other = std::make_shared<Database>();
             other->open(p.file("data/ZAzudo.mdb"), QString());
             other->begin();
             p.db().setBusyTimeout(100);
             return other;
         }, "数据库被其他程序锁定"},
        {"read-only file", [](TempProgramDir& p) -> std::shared_ptr<void> {
             // An open handle keeps the write access it was opened with, so the database is closed
             // first and opened again once the file is read-only.
             p.db().close();
             auto lock = std::make_shared<ReadOnlyPath>(p.file("data/ZAzudo.mdb"));
             if (!lock->ok()) return {};
             p.dm().openDatabase();
             return lock;
         }, "数据库只读"},
        {"read-only folder", [](TempProgramDir& p) -> std::shared_ptr<void> {
             // The connection stays open here and the file itself is left alone; SQLite needs the
             // folder for the journal it keeps beside the database.
             auto lock = std::make_shared<ReadOnlyPath>(p.file("data"));
             return lock->ok() ? lock : nullptr;
         }, "数据库只读（数据库所在的文件夹不能写入）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempProgramDir p;
        p.db().exec("INSERT INTO bm_cc (BM, CC, DJ) VALUES ('05', ?, 12)", {QStringLiteral("5寸")});
        auto s = shown<TBM_CC>(p);
        // Spoiled only after the screen has loaded its rows, so it is the save that fails.
        // Declared after p, hold is destroyed first and releases the lock before the directory
        // goes.
        const auto hold = c.spoil(p);
        // The disk-full case returns null as well, so null means a failed setup for the read-only
        // cases alone.
        if (!hold && std::string(c.what).starts_with("read-only")) {
            ADD_FAILURE() << "no read-only files on this system";
            continue;
        }
        const QByteArray before = fileHash(p.file("data/ZAzudo.mdb"));
        typeInto(s->grid(), 0, "CC", QStringLiteral("五寸"));
        press(s.get(), "saveButton");
        ASSERT_EQ(p.prompts.records.size(), 1);
        EXPECT_EQ(p.prompts.records.first().text.toStdString(),
                  (QStringLiteral("保存失败！  \n") + QString::fromUtf8(c.reason)).toStdString());
        EXPECT_TRUE(s->rows().isEditing());
        EXPECT_EQ(s->rows().value(0, "CC").toText(), QStringLiteral("五寸"));
        EXPECT_EQ(fileHash(p.file("data/ZAzudo.mdb")), before);
        // The row is still being edited after the failed save; the edit is dropped before the
        // screen is destroyed.
        s->rows().cancel();
        s.reset();
    }
}

}  // namespace
