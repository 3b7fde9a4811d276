/*
 * Checks three table screens that write each row to the database as soon as it is posted, by the
 * save button or by leaving the row, so closing them raises no question. The employee tests also
 * watch the password column MM, which the screen must neither load nor change, and the login name,
 * which the restricted role must not edit. The two lists of codes and names share one templated
 * check and differ in table, size, titles and order.
 */
#include "core/login_test_support.h"
#include "masterdata/employees_screen.h"
#include "orders/package_list_screen.h"
#include "screen_test_support.h"
#include "vouchers_reports/voucher_items_screen.h"

#include <QHeaderView>

namespace {

class EmployeesScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each employee gets a different, recognizable value, so a password that was overwritten
        // or moved to another row shows up in passwords().
        p.db().exec("UPDATE bm_yg SET MM = 'hash-' || BM");
        p.db().exec("INSERT INTO bm_yg (BM, MC, DLMC, MM) VALUES ('03', ?, 'zz', 'hash-03')", {QStringLiteral("张摄影")});
    }
    // A NULL password reads as (none), which keeps it distinct from an empty one.
    QStringList passwords() { return tableRows(p.db(), "SELECT BM || ':' || coalesce(MM, '(none)') FROM bm_yg ORDER BY BM"); }
    TempProgramDir p;
};

TEST_F(EmployeesScreenTest, NeverReadsThePasswordAndLeavesItAsItIs)
{
    auto s = shown<TBM_YG>(p);
    EXPECT_EQ(s->windowTitle(), QStringLiteral("员工资料"));
    EXPECT_EQ(s->initialSize(), QSize(800, 465));
    // -1 means that the row set has no such field: the column is not merely hidden in the grid, it
    // is not part of the query.
    EXPECT_EQ(s->rows().fieldIndex("MM"), -1);
    EXPECT_EQ(s->rows().fieldCount(), 8);
    EXPECT_EQ(titles(s->grid()), QStringList({QStringLiteral("编码"), QStringLiteral("姓名"), QStringLiteral("登录名称"),
                                              QStringLiteral("电话"), QStringLiteral("地址"), QStringLiteral("生日"),
                                              QStringLiteral("生日备注"), QStringLiteral("备注")}));
    EXPECT_EQ(values(s->rows(), "BM"), QStringList({"01", "02", "03"}));  // table order
    EXPECT_EQ(s->filterBox(), nullptr);
    EXPECT_FALSE(s->findChild<QWidget*>("navFirst")->isVisible());
    EXPECT_TRUE(s->findChild<QWidget*>("navInsert")->isVisible());

    // Renaming and recoding an employee writes those cells only.
    typeInto(s->grid(), 2, "MC", QStringLiteral("张大摄影"));
    typeInto(s->grid(), 2, "SR", "1990-05-06");
    // Moving to another row posts the edited one, so both cells are in the table before the save
    // button is pressed.
    s->rows().first();
    EXPECT_EQ(p.db().scalar("SELECT MC FROM bm_yg WHERE BM = '03'").toText(), QStringLiteral("张大摄影"));
    EXPECT_EQ(p.db().scalar("SELECT SR FROM bm_yg WHERE BM = '03'").toText(), "1990-05-06");
    // A new employee has no password until one is set; a second login name "sa" is accepted, as is none.
    press(s.get(), "navInsert");
    typeInto(s->grid(), 3, "BM", "04");
    typeInto(s->grid(), 3, "DLMC", "sa");
    press(s.get(), "navInsert");
    typeInto(s->grid(), 4, "BM", "05");
    // 05 is still in edit here and is posted by the button; it has neither a name nor a login
    // name.
    press(s.get(), "saveButton");
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(p.prompts.records.first().icon, Prompts::NoIcon);
    // Renaming 03 kept its password, and the new rows hold NULL because the screen supplies no
    // value for a column it does not know.
    EXPECT_EQ(passwords(), QStringList({"01:hash-01", "02:hash-02", "03:hash-03", "04:(none)", "05:(none)"}));
    EXPECT_EQ(tableRows(p.db(), "SELECT BM FROM bm_yg WHERE DLMC = 'sa' ORDER BY BM"), QStringList({"01", "04"}));

    // A delete leaves the table at once, without a question.
    p.prompts.clear();
    // Index 2 is 03, the employee renamed above.
    s->rows().setCurrentRow(2);
    press(s.get(), "navDelete");
    EXPECT_TRUE(p.prompts.records.isEmpty());
    EXPECT_EQ(passwords(), QStringList({"01:hash-01", "02:hash-02", "04:(none)", "05:(none)"}));
    // Nothing is held back on this screen, so exit() has nothing to ask about.
    EXPECT_TRUE(s->exit());
    EXPECT_TRUE(p.prompts.records.isEmpty());
}

TEST_F(EmployeesScreenTest, TheRestrictedRoleCannotMakeItselfAnotherLogin)
{
    // Logs in as employee 02, whose login name is 001, with the very value that SetUp stored for
    // that row.
    ASSERT_TRUE(logInDirectly(p.dm(), "001", "hash-02"));
    // Without the restricted role the column could be edited and the checks below would say
    // nothing, so the test stops here if it is not set.
    ASSERT_TRUE(p.dm().restrictedRole());
    auto s = shown<TBM_YG>(p);
    // Its own login name renamed, or a new employee with a login name and no password, would log in
    // outside the role next time: the column takes no typing.
    s->grid()->setCurrentCell(1, "DLMC");
    // Asks the view for an editor directly, then a key press tries the way a user would begin;
    // neither may open one.
    s->grid()->view()->edit(s->grid()->view()->currentIndex());
    EXPECT_EQ(s->grid()->editor(), nullptr);
    QTest::keyClick(s->grid()->view(), Qt::Key_X);
    press(s.get(), "navInsert");
    typeInto(s->grid(), 3, "BM", "04");
    s->grid()->setCurrentCell(3, "DLMC");
    s->grid()->view()->edit(s->grid()->view()->currentIndex());
    EXPECT_EQ(s->grid()->editor(), nullptr);
    // The other columns still take typing, so the restricted role can add an employee, though one
    // without a login name.
    typeInto(s->grid(), 3, "MC", QStringLiteral("新员工"));
    press(s.get(), "saveButton");
    // 02 keeps 001 after the attempts to edit it, and the new 04 is stored with a NULL login name.
    EXPECT_EQ(tableRows(p.db(), "SELECT BM || ':' || coalesce(DLMC, '(none)') FROM bm_yg ORDER BY BM"),
              QStringList({"01:sa", "02:001", "03:zz", "04:(none)"}));
}

TEST_F(EmployeesScreenTest, DuplicateCodeIsRefusedWhereverTheRowIsWritten)
{
    auto s = shown<TBM_YG>(p);
    // Posted by the save button: the screen's warning, the row stays in edit.
    typeInto(s->grid(), 2, "BM", "01");
    press(s.get(), "saveButton");
    ASSERT_EQ(p.prompts.records.size(), 1);
    EXPECT_EQ(p.prompts.records.first().text, QStringLiteral("编码存在重复无法保存，请删除重复后重试"));
    EXPECT_EQ(p.prompts.records.first().icon, Prompts::Warning);
    EXPECT_EQ(p.prompts.records.first().title, QStringLiteral("提示"));
    // The refused row keeps its typed text and stays in edit, so it can be corrected or cancelled;
    // the table still holds 03.
    EXPECT_TRUE(s->rows().isEditing());
    EXPECT_EQ(tableRows(p.db(), "SELECT BM FROM bm_yg ORDER BY rowid"), QStringList({"01", "02", "03"}));
    // Posted by leaving the row: the database's own text in the error box; the cursor stays.
    p.prompts.clear();
    // The row is still in edit, so moving the cursor posts it again and fails the same way, but
    // along a path that reports through the general error box.
    s->grid()->setCurrentCell(0, "BM");
    ASSERT_EQ(p.prompts.records.size(), 1);
    EXPECT_EQ(p.prompts.records.first().icon, Prompts::Critical);
    EXPECT_EQ(p.prompts.records.first().title, Prompts::applicationTitle());
    EXPECT_EQ(s->rows().currentRow(), 2);
    EXPECT_EQ(passwords(), QStringList({"01:hash-01", "02:hash-02", "03:hash-03"}));
}

// The two plain lists of codes and names.
struct ListCase {
    // Table name for the direct SQL; it must be the table that the Screen type given to checkList
    // edits.
    const char* table;
    QSize size;
    QStringList titles;
    QList<int> widths;  // 0: not fixed
};

// Runs one cycle of insert, duplicate, cancel and delete on a list screen. The table must start
// empty, because the checks expect exactly two rows before the insert.
template <class Screen> void checkList(TempProgramDir& p, const ListCase& c)
{
    SCOPED_TRACE(c.table);
    // 02 goes in before 01, so the two screens show these rows in different orders: by code in
    // one, as stored in the other.
    p.db().exec(QStringLiteral("INSERT INTO %1 (BM, MC) VALUES ('02', 'b')").arg(c.table));
    p.db().exec(QStringLiteral("INSERT INTO %1 (BM, MC) VALUES ('01', 'a')").arg(c.table));
    // Sorts by code itself, so the expected lists hold for both screens whatever order they
    // display.
    auto rows = [&] { return tableRows(p.db(), QStringLiteral("SELECT BM || ':' || coalesce(MC, '') FROM %1 ORDER BY BM").arg(c.table)); };
    auto s = shown<Screen>(p);
    EXPECT_EQ(s->initialSize(), c.size);
    EXPECT_EQ(titles(s->grid()), c.titles);
    for (int i = 0; i < c.widths.size(); ++i) {
        if (c.widths[i]) {
            EXPECT_EQ(s->grid()->view()->columnWidth(i), c.widths[i]);
        }
    }
    EXPECT_EQ(buttonText(s.get(), "saveButton"), QStringLiteral("保存[&S]"));
    EXPECT_EQ(buttonText(s.get(), "exitButton"), QStringLiteral("退出[&E]"));
    EXPECT_EQ(s->filterBox(), nullptr);

    press(s.get(), "navInsert");
    // Two rows were loaded, so the new one has index 2 in either order.
    EXPECT_EQ(s->rows().currentRow(), 2);
    typeInto(s->grid(), 2, "BM", "03");
    typeInto(s->grid(), 2, "MC", "c");
    press(s.get(), "saveButton");  // writes the row being edited
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(p.prompts.last()->title, Prompts::applicationTitle());
    EXPECT_EQ(p.prompts.last()->icon, Prompts::NoIcon);
    EXPECT_EQ(rows(), QStringList({"01:a", "02:b", "03:c"}));

    p.prompts.clear();
    // Row 2 still holds 03; giving it the code 01 makes the next post fail.
    typeInto(s->grid(), 2, "BM", "01");
    press(s.get(), "saveButton");
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("编码存在重复无法保存，请删除重复后重试")});
    EXPECT_EQ(p.prompts.last()->title, QStringLiteral("提示"));
    EXPECT_EQ(p.prompts.last()->icon, Prompts::Warning);
    EXPECT_EQ(rows(), QStringList({"01:a", "02:b", "03:c"}));
    // Drops the refused edit. Otherwise moving the cursor below would try to post the duplicate
    // again and be held on the row.
    s->rows().cancel();

    p.prompts.clear();
    // The row is looked up by its code, since 01 is at index 0 in one screen and at index 1 in the
    // other.
    s->rows().setCurrentRow(values(s->rows(), "BM").indexOf("01"));
    press(s.get(), "navDelete");
    EXPECT_TRUE(p.prompts.records.isEmpty());
    EXPECT_EQ(rows(), QStringList({"02:b", "03:c"}));
    EXPECT_TRUE(s->exit());
    EXPECT_TRUE(p.prompts.records.isEmpty());
}

TEST(PlainListScreens, VoucherItemsAndPackageNamesWriteRowsAtOnce)
{
    {
        // Each screen gets its own directory and database, so one run leaves no rows or prompts
        // for the next.
        TempProgramDir p;
        checkList<TBM_ZCDXM>(p, {"bm_zcdxm", QSize(800, 465), {QStringLiteral("编码"), QStringLiteral("姓名")}, {79, 97}});
        EXPECT_EQ(TBM_ZCDXM::screenSpec().caption, QStringLiteral("收支单项目资料"));
    }
    {
        TempProgramDir p;
        // The empty width list makes the loop in checkList skip the column widths for this screen.
        checkList<TBM_TXLB>(p, {"bm_txlb", QSize(540, 345), {QStringLiteral("编码"), QStringLiteral("名称")}, {}});
        EXPECT_EQ(TBM_TXLB::screenSpec().caption, QStringLiteral("套系名称"));
    }
}

TEST(PlainListScreens, VoucherItemsAreOrderedByCodeAndPackagesKeepTableOrder)
{
    TempProgramDir p;
    for (const char* t : {"bm_zcdxm", "bm_txlb"})
        for (const char* code : {"B", "a", "C"})
            p.db().exec(QStringLiteral("INSERT INTO %1 (BM, MC) VALUES (?, 'x')").arg(t), {code});
    // The order ignores case: a plain byte comparison would put B and C before a.
    EXPECT_EQ(values(shown<TBM_ZCDXM>(p)->rows(), "BM"), QStringList({"a", "B", "C"}));
    // Here the codes come back in the order they were inserted, which shows that this screen does
    // not sort.
    EXPECT_EQ(values(shown<TBM_TXLB>(p)->rows(), "BM"), QStringList({"B", "a", "C"}));
}

}  // namespace
