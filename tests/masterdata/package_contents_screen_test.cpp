/*
 * Checks the screen on which a package is put together from products, and above all when its
 * changes reach bm_tx. A test chooses a package, adds products by double-click or through the
 * navigator, and compares two views: items() reads the stored rows, shownItems() the rows the
 * screen holds. The two differ until the save button is pressed; switching packages or leaving
 * drops what was not saved, and a refused save leaves the table as it was. Message boxes are
 * answered and recorded by the prompts of the temporary program directory.
 */
#include "orders/package_contents_screen.h"
#include "support/refusing_trigger.h"
#include "screen_test_support.h"
#include "widgets/data_navigator.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QToolButton>

namespace {

class PackageContentsScreenTest : public ::testing::Test {
protected:
    // T1 and T3 share a name but differ in content: T1 holds product 5 twice, T3 product 7 nine
    // times, so the items shown tell which of them was opened.
    void SetUp() override
    {
        const QString product = "INSERT INTO bm_cc (BM, CC, DJ, BZ) VALUES (?, ?, ?, ?)";
        p.db().exec(product, {"5", QStringLiteral("5寸"), Decimal::of("12.5"), QStringLiteral("常用")});
        p.db().exec(product, {"7", QStringLiteral("7寸"), Decimal(20), Value()});
        const QString package = "INSERT INTO bm_txlb (BM, MC) VALUES (?, ?)";
        p.db().exec(package, {"T1", QStringLiteral("婚纱套系")});
        p.db().exec(package, {"T2", QStringLiteral("儿童套系")});
        p.db().exec(package, {"T3", QStringLiteral("婚纱套系")});  // the same name: never chosen
        const QString item = "INSERT INTO bm_tx (BM, MC, SL, LB) VALUES (?, ?, ?, ?)";
        p.db().exec(item, {"5", QStringLiteral("5寸"), Decimal(2), "T1"});
        p.db().exec(item, {"7", QStringLiteral("7寸"), Decimal(1), "T2"});
        p.db().exec(item, {"7", QStringLiteral("7寸"), Decimal(9), "T3"});
    }
    // The whole stored table as "package:code:name:quantity" in insertion order. A NULL quantity
    // leaves the last part empty, as in "T2:7:七寸:".
    QStringList items()
    {
        QStringList out;
        Query q = p.db().query("SELECT LB, BM, MC, SL FROM bm_tx ORDER BY rowid");
        while (q.next())
            out << q.text(0) + ":" + q.text(1) + ":" + q.text(2) + ":" + (q.isNull(3) ? QString() : q.decimal(3).toShortString());
        return out;
    }
    // Qt emits activated() for a choice by the user and not for setCurrentIndex(), so the helper
    // emits it itself. findText() returns the first match, which for the doubled name is T1. A
    // failed ASSERT leaves this helper but not the calling test.
    void choose(TBM_TX& s, const QString& name)
    {
        const int i = s.packageBox()->findText(name);
        ASSERT_GE(i, 0) << name.toStdString();
        s.packageBox()->setCurrentIndex(i);
        Q_EMIT s.packageBox()->activated(i);
    }
    // An item view takes a double-click as one only on the cell pressed before, hence the single
    // click first. The events go to the viewport, whose coordinates visualRect() uses. Row 0 is
    // product 5, row 1 product 7.
    void doubleClickProduct(TBM_TX& s, int row)
    {
        QTableView* view = s.productGrid()->view();
        const QRect cell = view->visualRect(s.productGrid()->model()->index(row, 1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // The rows in the screen's own row set as "code:quantity:package", with unsaved ones included.
    QStringList shownItems(TBM_TX& s)
    {
        QStringList out;
        for (int r = 0; r < s.items().rowCount(); ++r)
            out << s.items().value(r, "BM").toText() + ":" + s.items().value(r, "SL").toText() + ":" + s.items().value(r, "LB").toText();
        return out;
    }

    // GoogleTest builds a new fixture for every test, so no rows or recorded prompts carry over.
    TempProgramDir p;
};

TEST_F(PackageContentsScreenTest, OpensWithThePackagesToChooseAndAllProducts)
{
    auto s = shown<TBM_TX>(p);
    EXPECT_EQ(s->windowTitle(), QStringLiteral("套系明细"));
    EXPECT_EQ(s->initialSize(), QSize(858, 505));
    EXPECT_TRUE(p.prompts.records.isEmpty());
    ASSERT_EQ(labelled<QComboBox>(s.get(), QStringLiteral("套系明称：")), s->packageBox());
    // No package is chosen for the user: index -1 lets the placeholder show, and the item rows
    // stay closed until a choice is made.
    EXPECT_EQ(s->packageBox()->currentIndex(), -1);
    EXPECT_EQ(s->packageBox()->placeholderText(), QStringLiteral("请选择套系"));
    QStringList names;
    for (int i = 0; i < s->packageBox()->count(); ++i) names << s->packageBox()->itemText(i);
    EXPECT_EQ(names, QStringList({QStringLiteral("婚纱套系"), QStringLiteral("儿童套系"), QStringLiteral("婚纱套系")}));
    EXPECT_NE(s->findChild<QLabel*>("hint"), nullptr);
    EXPECT_EQ(s->findChild<QLabel*>("hint")->text(), QStringLiteral("注：每个套系选择好后请点击保存！"));
    QStringList frames;
    for (QGroupBox* g : s->findChildren<QGroupBox*>()) frames << g->title();
    // findChildren() follows the object tree; sorting keeps the check independent of the order in
    // which the frames were built.
    frames.sort();
    EXPECT_EQ(frames, QStringList({QStringLiteral("商品资料（双击选择）"), QStringLiteral("套系明细")}));
    EXPECT_EQ(buttonText(s.get(), "saveButton"), QStringLiteral("保存[&S]"));
    EXPECT_EQ(buttonText(s.get(), "exitButton"), QStringLiteral("退出[&E]"));
    EXPECT_FALSE(s->navigator()->button(DataNavigator::First)->isVisible());
    EXPECT_TRUE(s->navigator()->button(DataNavigator::Insert)->isVisible());
    EXPECT_FALSE(s->navigator()->button(DataNavigator::Insert)->isEnabled());  // no package yet

    EXPECT_EQ(titles(s->productGrid()), QStringList({QStringLiteral("编码"), QStringLiteral("尺寸（名称）"),
                                                     QStringLiteral("单价"), QStringLiteral("备注")}));
    EXPECT_EQ(cellText(s->productGrid(), 0, "DJ"), "12.50");
    EXPECT_EQ(s->products().rowCount(), 2);
    EXPECT_FALSE(s->items().isOpen());
}

TEST_F(PackageContentsScreenTest, WithoutPackagesTheScreenSaysWhereToEnterThem)
{
    // The packages must be gone before the screen is made, because the message comes on opening.
    p.db().exec("DELETE FROM bm_txlb");
    auto s = shown<TBM_TX>(p);
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("请先在“基础资料-套系名称”中输入至少一个套系")});
    EXPECT_EQ(p.prompts.last()->title, Prompts::applicationTitle());  // a plain message
    EXPECT_EQ(p.prompts.last()->icon, Prompts::NoIcon);
    EXPECT_EQ(s->packageBox()->count(), 0);
    // An older database without the package tables says the same.
    p.prompts.clear();
    // Now the table itself is missing, so the query for the packages cannot even run, and still
    // the one plain message is expected and no second box.
    p.db().exec("DROP TABLE bm_txlb");
    auto old = shown<TBM_TX>(p);
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("请先在“基础资料-套系名称”中输入至少一个套系")});
}

TEST_F(PackageContentsScreenTest, ChoosingAPackageShowsTheItemsOfTheFirstWithThatName)
{
    auto s = shown<TBM_TX>(p);
    choose(*s, QStringLiteral("婚纱套系"));
    // T1 and not T3, although the chosen text fits both.
    EXPECT_EQ(s->contents().packageCode(), "T1");
    EXPECT_EQ(shownItems(*s), QStringList({"5:2:T1"}));
    EXPECT_EQ(titles(s->itemGrid()),
              QStringList({QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("数量"), QStringLiteral("类别")}));
    choose(*s, QStringLiteral("儿童套系"));
    EXPECT_EQ(s->contents().packageCode(), "T2");
    EXPECT_EQ(shownItems(*s), QStringList({"7:1:T2"}));
    EXPECT_TRUE(p.prompts.records.isEmpty());
}

TEST_F(PackageContentsScreenTest, DoubleClickAddsTheProductAndSaveWritesTheItems)
{
    auto s = shown<TBM_TX>(p);
    // Before a package is chosen there is nothing to add to.
    doubleClickProduct(*s, 1);
    // ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(p.prompts.records.size(), 1);
    EXPECT_EQ(p.prompts.records.first().text, QStringLiteral("请先选择套系，再双击商品加入套系"));
    EXPECT_EQ(p.prompts.records.first().icon, Prompts::Critical);
    EXPECT_EQ(items().size(), 3);

    p.prompts.clear();
    choose(*s, QStringLiteral("儿童套系"));
    doubleClickProduct(*s, 0);
    doubleClickProduct(*s, 0);  // the same product may come twice
    // An added product starts with quantity 1 and takes the code of the chosen package; adding it
    // again makes a second row and does not raise the first one's quantity.
    EXPECT_EQ(shownItems(*s), QStringList({"7:1:T2", "5:1:T2", "5:1:T2"}));
    // The item's name comes from the product's CC column.
    EXPECT_EQ(s->items().value(1, "MC").toText(), QStringLiteral("5寸"));
    // Changes one of the two equal rows, so the save must tell them apart: 3 for the first, 1 for
    // the second.
    typeInto(s->itemGrid(), 1, "SL", "3");
    // The navigator's new item belongs to the package shown.
    QTest::mouseClick(s->navigator()->button(DataNavigator::Insert), Qt::LeftButton);
    // The navigator put its row at the end, after rows 0 to 2. Neither the package nor a quantity
    // is typed: the first is filled in as T2, the second is stored as NULL.
    typeInto(s->itemGrid(), 3, "BM", "7");
    typeInto(s->itemGrid(), 3, "MC", QStringLiteral("七寸"));
    EXPECT_EQ(items().size(), 3);  // held until saved

    press(s.get(), "saveButton");
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(p.prompts.records.first().title, Prompts::applicationTitle());
    // The three rows from SetUp keep their places and the new ones follow in the order they were
    // added.
    EXPECT_EQ(items(), QStringList({QStringLiteral("T1:5:5寸:2"), QStringLiteral("T2:7:7寸:1"), QStringLiteral("T3:7:7寸:9"),
                                    QStringLiteral("T2:5:5寸:3"), QStringLiteral("T2:5:5寸:1"), QStringLiteral("T2:7:七寸:")}));

    // Delete asks nothing and waits for the save.
    p.prompts.clear();
    // The first item is the 7 that T2 had from the start, so the 7 left after the save is the one
    // typed by hand.
    s->items().first();
    QTest::mouseClick(s->navigator()->button(DataNavigator::Delete), Qt::LeftButton);
    EXPECT_TRUE(p.prompts.records.isEmpty());
    EXPECT_EQ(items().size(), 6);
    press(s.get(), "saveButton");
    EXPECT_EQ(tableRows(p.db(), "SELECT BM FROM bm_tx WHERE LB = 'T2' ORDER BY rowid"), QStringList({"5", "5", "7"}));
}

TEST_F(PackageContentsScreenTest, SwitchingOrClosingWithoutSavingDropsTheChanges)
{
    // The reference for both halves of the test: neither the switch nor the exit may change a
    // stored row.
    const QStringList before = items();
    auto s = shown<TBM_TX>(p);
    choose(*s, QStringLiteral("婚纱套系"));
    doubleClickProduct(*s, 1);
    typeInto(s->itemGrid(), 0, "SL", "5");
    // Going to another package and back reads T1 again: the added 7 and the typed quantity 5 are
    // both gone.
    choose(*s, QStringLiteral("儿童套系"));
    choose(*s, QStringLiteral("婚纱套系"));
    EXPECT_EQ(shownItems(*s), QStringList({"5:2:T1"}));
    // A save after the switch must not bring the dropped changes back.
    press(s.get(), "saveButton");
    EXPECT_EQ(items(), before);

    // Leaves a fresh unsaved item for the exit button to drop.
    doubleClickProduct(*s, 1);
    p.prompts.clear();
    press(s.get(), "exitButton");
    EXPECT_TRUE(p.prompts.records.isEmpty());  // no question
    EXPECT_FALSE(s->isVisible());
    EXPECT_EQ(items(), before);
}

TEST_F(PackageContentsScreenTest, FailedSaveWritesNothingAndKeepsTheItems)
{
    // The trigger refuses product 7 alone. The insert of product 5 before it succeeds, so the
    // table can stay unchanged only if the whole save is one transaction.
    RefusingTrigger::create(p.db(), "no_items", "BEFORE INSERT", "bm_tx", "busy", "NEW.BM = '7'");
    const QStringList before = items();
    auto s = shown<TBM_TX>(p);
    choose(*s, QStringLiteral("婚纱套系"));
    doubleClickProduct(*s, 0);
    doubleClickProduct(*s, 1);
    press(s.get(), "saveButton");
    ASSERT_EQ(p.prompts.records.size(), 1);
    EXPECT_EQ(p.prompts.records.first().text, QStringLiteral("提交超时，请退出重新操作"));
    EXPECT_EQ(p.prompts.records.first().title, QStringLiteral("提示"));
    EXPECT_EQ(p.prompts.records.first().icon, Prompts::Warning);
    EXPECT_EQ(items(), before);  // the first new item was rolled back too
    // The screen still holds both new items, so the user loses no input through the failed save.
    EXPECT_EQ(shownItems(*s), QStringList({"5:2:T1", "5:1:T1", "7:1:T1"}));
}

}  // namespace
