// Master-data screens on two counters that share one database: a held save over the other's change.
#include "masterdata/customers_screen.h"
#include "masterdata/products_screen.h"
#include "orders/package_contents_screen.h"
#include "services/database_backup.h"
#include "services/database_password.h"

#include <QComboBox>
#include "screen_test_support.h"

namespace {

// Plays both counters in one process: p carries the first counter's data module and other is a
// second one on the same program directory. Each has its own prompts, so a test can tell which
// counter was shown a message.
class TwoCountersScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        other.openDatabase();
        for (const char* c : {"0001", "0002"})
            p.db().exec("INSERT INTO bm_kh (BM, MC, JG) VALUES (?, ?, ?)",
                        {c, QStringLiteral("客户") + QString::fromLatin1(c), QStringLiteral("原价")});
    }
    // Counterpart of shown() for the second counter. It only lets pending events run and does not
    // wait for the window to become active.
    template <class Screen> std::unique_ptr<Screen> shownOnOther()
    {
        auto screen = std::make_unique<Screen>(other);
        screen->resize(screen->initialSize());
        screen->show();
        QApplication::processEvents();
        return screen;
    }
    QStringList stored()
    {
        // One "BM:MC:DH" text per customer, for example "0001:客户0001:" while DH is null. Without
        // coalesce a single null would make the whole text null. Customer 999 is left out because
        // it is not one of the rows added in SetUp.
        return tableRows(p.db(), "SELECT BM || ':' || coalesce(MC, '') || ':' || coalesce(DH, '') FROM bm_kh WHERE BM <> '999' ORDER BY BM");
    }

    TempProgramDir p;
    ScriptedPrompts otherPrompts;
    // Declared last because its initializer uses p and otherPrompts; it is also destroyed before
    // them.
    TDataModule2 other{ProgramDir(p.path()), otherPrompts, p.credentials};
};

TEST_F(TwoCountersScreenTest, TheCustomersSaveOverAnotherCountersChangeIsRefusedAndKeepsEveryEdit)
{
    // Both screens load before either one saves, so this counter goes on holding the rows as they
    // were before the rename.
    auto mine = shown<TBM_KH>(p);
    auto theirs = shownOnOther<TBM_KH>();
    // The other counter renames the first customer and saves.
    typeInto(theirs->grid(), 0, "MC", QStringLiteral("张三"));
    press(theirs.get(), "saveButton");
    ASSERT_EQ(otherPrompts.texts(), QStringList{QStringLiteral("保存成功！")});
    const QStringList afterOther{QStringLiteral("0001:张三:"), QStringLiteral("0002:客户0002:")};
    ASSERT_EQ(stored(), afterOther);

    // This counter still shows the old row: its save writes nothing, not even its other changes.
    typeInto(mine->grid(), 0, "DH", "13800000000");
    // The other counter never touched this second row. Its DH must still stay out of the table,
    // since one refused row holds back the whole save.
    typeInto(mine->grid(), 1, "DH", "13900000000");
    press(mine.get(), "saveButton");
    ASSERT_EQ(p.prompts.texts(), QStringList{QStringLiteral("该记录已被其他收款台修改，请重新打开")});
    EXPECT_EQ(p.prompts.last()->title, QStringLiteral("提示"));
    EXPECT_EQ(p.prompts.last()->icon, Prompts::Warning);
    EXPECT_EQ(stored(), afterOther);
    // The refused save leaves both typed numbers in the grid, so nothing has to be entered again.
    EXPECT_EQ(values(mine->rows(), "DH"), (QStringList{"13800000000", "13900000000"}));
    EXPECT_TRUE(mine->isChanged());

    // The close question's 是 fails the same way and keeps the window and its changes.
    p.prompts.clear();
    // The answer is queued before queryClose() asks its question. Yes starts a save, which meets
    // the same conflict, and so the close is refused.
    p.prompts.answer(Prompts::Yes);
    EXPECT_FALSE(mine->queryClose());
    EXPECT_EQ(p.prompts.texts(), (QStringList{QStringLiteral("当前还没有保存，是否现在保存？"),
                                             QStringLiteral("该记录已被其他收款台修改，请重新打开")}));
    EXPECT_EQ(stored(), afterOther);

    // A customer the other counter deleted meanwhile.
    theirs->rows().setCurrentRow(1);
    press(theirs.get(), "navDelete");
    // The deletion is made in the grid first and sent to the database by the save button.
    press(theirs.get(), "saveButton");
    // The old screen still holds the refused edits and the old name. A new one starts from the
    // single customer left, so the next conflict can come only from the deletion that follows.
    mine.reset();
    mine = shown<TBM_KH>(p);
    ASSERT_EQ(values(mine->rows(), "BM"), QStringList{"0001"});
    auto again = shownOnOther<TBM_KH>();
    again->rows().setCurrentRow(0);
    press(again.get(), "navDelete");
    press(again.get(), "saveButton");
    p.prompts.clear();
    typeInto(mine->grid(), 0, "DH", "1");
    press(mine.get(), "saveButton");
    // The row is gone rather than different, and the message says so. The empty table afterwards
    // shows that the save did not insert the customer again.
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("该记录已被其他收款台删除，请重新打开")});
    EXPECT_EQ(stored(), QStringList());
}

TEST_F(TwoCountersScreenTest, TheProductsScreenWritingAtOnceRefusesARowChangedOnTheOtherCounter)
{
    p.db().exec("INSERT INTO bm_cc (BM, CC, DJ) VALUES ('A6', ?, 6)", {QStringLiteral("6寸相片")});
    auto mine = shown<TBM_CC>(p);
    auto theirs = shownOnOther<TBM_CC>();
    typeInto(theirs->grid(), 0, "CC", QStringLiteral("六寸相片"));
    // post() writes the row without the save button, which the query on the next line confirms.
    theirs->rows().post();
    ASSERT_EQ(p.db().scalar("SELECT CC FROM bm_cc").toText(), QStringLiteral("六寸相片"));

    typeInto(mine->grid(), 0, "DJ", "7");
    mine->rows().setCurrentRow(0);
    try {
        mine->rows().post();
        ADD_FAILURE() << "posted";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("该记录已被其他收款台修改，请重新打开"));
    }
    EXPECT_EQ(p.db().scalar("SELECT CC FROM bm_cc").toText(), QStringLiteral("六寸相片"));
    // The other counter changed CC and this one DJ. The edits do not overlap, yet the row is
    // refused as a whole: DJ stays 6 instead of becoming 7.
    EXPECT_EQ(p.db().scalar("SELECT DJ FROM bm_cc").toDecimal(), Decimal(6));
}

TEST_F(TwoCountersScreenTest, PackageContentsChangedOnTheOtherCounterAreNotOverwritten)
{
    p.db().exec("INSERT INTO bm_cc (BM, CC, DJ) VALUES ('5', ?, 12)", {QStringLiteral("5寸")});
    p.db().exec("INSERT INTO bm_txlb (BM, MC) VALUES ('T1', ?)", {QStringLiteral("婚纱套系")});
    p.db().exec("INSERT INTO bm_tx (BM, MC, SL, LB) VALUES ('5', ?, 2, 'T1')", {QStringLiteral("5寸")});
    auto choose = [](TBM_TX& s) {
        const int i = s.packageBox()->findText(QStringLiteral("婚纱套系"));
        ASSERT_GE(i, 0);
        s.packageBox()->setCurrentIndex(i);
        // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so
        // the signal is sent by hand as if the package had been picked from the list.
        Q_EMIT s.packageBox()->activated(i);
    };
    auto mine = shown<TBM_TX>(p);
    auto theirs = shownOnOther<TBM_TX>();
    // Both counters load the package while SL is 2. The other one then stores 3, so the 5 typed
    // here rests on an outdated row and 3 must remain.
    choose(*mine);
    choose(*theirs);
    typeInto(theirs->itemGrid(), 0, "SL", "3");
    press(theirs.get(), "saveButton");
    ASSERT_EQ(otherPrompts.texts(), QStringList{QStringLiteral("保存成功！")});

    typeInto(mine->itemGrid(), 0, "SL", "5");
    press(mine.get(), "saveButton");
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("该记录已被其他收款台修改，请重新打开")});
    EXPECT_EQ(p.db().scalar("SELECT SL FROM bm_tx WHERE LB = 'T1'").toDecimal(), Decimal(3));
}

// The first counter restores a backup or changes the database password while this one shows its
// products: the save after it says so and writes nothing; the next save lands in the new file.
TEST_F(TwoCountersScreenTest, AProductSavedAfterTheOtherCounterReplacedTheFileSaysSoAndTheNextSaveLandsInTheNewFile)
{
    QINGHE_FILE_DATABASE_ONLY();
    p.db().exec("INSERT INTO bm_cc (BM, CC, DJ) VALUES ('A6', ?, 6)", {QStringLiteral("6寸相片")});
    const QString backup = p.file("backup/two.bak");
    QDir().mkpath(p.file("backup"));
    // Taken before the loop, so the backup holds the name 6寸相片.
    DatabaseBackup(p.dm()).backupTo(backup);
    struct Case {
        const char* what;
        std::function<void()> replace;
        // Name typed on the other counter. It differs from the stored one in each case, so there
        // is always a change to save.
        QString name;
    };
    // The cases share one database and run in this order. Restoring brings back 6寸相片, the name
    // already stored, and the second save makes it 六寸. The password case starts from 六寸 and ends
    // with 6寸新.
    const Case cases[] = {
        {"restore", [&] { ASSERT_TRUE(DatabaseBackup(p.dm()).restore(backup, {}).ok); }, QStringLiteral("六寸")},
        {"password", [&] { DatabasePassword::change(p.dm(), QStringLiteral("新密码")); }, QStringLiteral("6寸新")},
    };
    for (const Case& c : cases) {
        // Opened before the file is replaced, so this screen's connection belongs to the old file
        // when its save begins.
        auto theirs = shownOnOther<TBM_CC>();
        const QString before = p.db().scalar("SELECT CC FROM bm_cc WHERE BM = 'A6'").toText();
        c.replace();
        otherPrompts.clear();
        typeInto(theirs->grid(), 0, "CC", c.name);
        press(theirs.get(), "saveButton");
        EXPECT_EQ(otherPrompts.texts(), QStringList{QStringLiteral("保存失败！  \n数据库已被其他收款台恢复或更改密码，已重新打开")})
            << c.what;
        // Read through the first counter, which works on the new file: the refused save must not
        // have reached it.
        EXPECT_EQ(p.db().scalar("SELECT CC FROM bm_cc WHERE BM = 'A6'").toText(), before) << c.what;
        otherPrompts.clear();
        // Nothing is typed again. The edit survived the refused save, and pressing the button once
        // more is enough to store it.
        press(theirs.get(), "saveButton");
        EXPECT_EQ(otherPrompts.texts(), QStringList{QStringLiteral("保存成功！  ")}) << c.what;
        EXPECT_EQ(p.db().scalar("SELECT CC FROM bm_cc WHERE BM = 'A6'").toText(), c.name) << c.what;
    }
}

}  // namespace
