/*
 * Drives master data screens through simulated keys and clicks, then compares three things: the
 * rows the screen holds, the rows stored in the database and the message boxes recorded. Two specs
 * cover the two write modes: one holds changes until a save, the other writes rows as the user
 * works. A fixture seeds a database for each test, and its helpers open a screen, type into a
 * cell, press a button and read rows back. A test that expects a question queues its answer before
 * the step that raises it. The last test leaves the screen out and saves two row sets directly.
 */
#include "db/row_set_save.h"
#include "support/key_input.h"
#include "support/temp_program_dir.h"
#include "widgets/data_grid.h"
#include "widgets/filter_box.h"
#include "widgets/master_data_screen.h"
#include "widgets/row_set_model.h"
#include "widgets/window_keys.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the global namespace
// beside QString and not in the unnamed one below. With it a failed comparison prints readable
// text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

// A held screen as the customers screen is: close question, flag on append, edit and delete.
MasterDataSpec customers()
{
    MasterDataSpec s;
    s.caption = QStringLiteral("客户信息");
    s.table = "bm_kh";
    // The ? is bound from params, so code 999 stays off the screen. customerRows() leaves out the
    // same code, which lets shown and stored lists be compared directly.
    s.where = "BM <> ?";
    s.params = {"999"};
    s.orderBy = "bm";
    s.mode = WriteMode::Held;
    // These events raise the flag behind isChanged() and the close question. items() sets none of
    // them, so its flag stays down even after a delete.
    s.changedBy = MasterDataSpec::ByAppend | MasterDataSpec::ByEdit | MasterDataSpec::ByDelete;
    s.closeQuestion = true;
    s.filterColumns = {"bm", "mc"};
    s.saved = ScreenMessage::plain(QStringLiteral("保存成功！"));
    s.failed = ScreenMessage::warning(QStringLiteral("编码存在重复无法保存，请删除重复后重试"));
    s.size = QSize(758, 465);
    s.columns = {{"BM", QStringLiteral("编码")}, {"MC", QStringLiteral("姓名")}, {"DH", QStringLiteral("电话")},
                 {"SR", QStringLiteral("生日")}, {"BZ", QStringLiteral("备注")}};
    return s;
}

// An immediate screen with the products screen's buttons and messages, over the items table.
MasterDataSpec items()
{
    MasterDataSpec s;
    s.caption = QStringLiteral("收支单项目资料");
    s.table = "bm_zcdxm";
    s.orderBy = "bm";
    s.mode = WriteMode::Immediate;
    // Names the buttons to show: Insert is visible on this screen and First is not, while
    // customers() leaves the default, where First is visible.
    s.navigator = DataNavigator::Insert | DataNavigator::Delete;
    s.saveText = QStringLiteral("保 存");
    s.exitText = QStringLiteral("退 出");
    s.saved = ScreenMessage::info(QStringLiteral("保存成功！  "));
    // On this screen a refused save shows this text, a line break and then the reason, so the
    // trailing blanks are part of what the test compares.
    s.failed = ScreenMessage::info(QStringLiteral("保存失败！  "));
    s.size = QSize(680, 360);
    s.columns = {{"BM", QStringLiteral("编码")}, {"MC", QStringLiteral("项目名称")}};
    s.enterAsTab = true;
    s.screenSaverKey = true;
    return s;
}

// GoogleTest builds a new fixture for each test, so rows changed in one test do not reach the
// next. Screens from open() are locals of the test body and are destroyed before p, whose data
// module they work on.
class MasterDataScreenTest : public ::testing::Test {
protected:
    // The row numbers in the tests rest on these counts: three customers take rows 0 to 2, so the
    // first inserted one is row 3; two items take rows 0 and 1, so a new one is row 2.
    void SetUp() override
    {
        const QString addCustomer = "INSERT INTO bm_kh (BM, MC, DH) VALUES (?, ?, ?)";
        p.db().exec(addCustomer, {"0001", QStringLiteral("张三"), "13800000001"});
        p.db().exec(addCustomer, {"0002", QStringLiteral("李四"), "13800000002"});
        p.db().exec(addCustomer, {"0003", "Wang Wu", "13800000003"});
        const QString addItem = "INSERT INTO bm_zcdxm (BM, MC) VALUES (?, ?)";
        p.db().exec(addItem, {"01", QStringLiteral("房租")});
        p.db().exec(addItem, {"02", QStringLiteral("水电")});
    }

    // Showing and activating the window and then running pending events comes before any typing,
    // because the focus checks need an active window.
    std::unique_ptr<MasterDataScreen> open(const MasterDataSpec& spec)
    {
        auto screen = std::make_unique<MasterDataScreen>(p.dm(), spec);
        screen->resize(screen->initialSize());
        screen->show();
        screen->activateWindow();
        QApplication::processEvents();
        return screen;
    }
    // Opens the cell's editor, replaces its whole text and commits with Enter. That Enter also
    // acts as the grid's own key: in the last column it appends a row, as in the items screen's
    // MC, while the customers screen has more columns after MC. A failed ASSERT here leaves just
    // this helper, and the calling test runs on.
    void type(MasterDataScreen& s, int row, const char* field, const QString& text)
    {
        s.grid()->setCurrentCell(row, field);
        s.grid()->view()->edit(s.grid()->view()->currentIndex());
        auto* e = qobject_cast<QLineEdit*>(s.grid()->editor());
        ASSERT_NE(e, nullptr) << field;
        e->selectAll();
        typeText(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    // Looks the button up by object name through the common base class, so push buttons and tool
    // buttons are both found.
    void click(MasterDataScreen& s, const char* name)
    {
        auto* b = s.findChild<QAbstractButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Reads the stored rows by SQL, past the screen's held changes. Just the first column is kept,
    // so callers that want more join the columns with ||.
    QStringList table(const QString& sql)
    {
        QStringList out;
        Query q = p.db().query(sql);
        while (q.next()) out << q.text(0);
        return TestServer::plainNumbers(out);
    }
    // Without coalesce a NULL name would make the whole joined text NULL; with it a customer who
    // has a code and no name reads as "0005:".
    QStringList customerRows() { return table("SELECT BM || ':' || coalesce(MC, '') FROM bm_kh WHERE BM <> '999' ORDER BY BM"); }
    // Reads the screen's row set, so held changes are included and rows hidden by the filter are
    // not.
    QStringList shown(MasterDataScreen& s, const char* field)
    {
        QStringList out;
        for (int r = 0; r < s.rows().rowCount(); ++r) out << s.rows().value(r, field).toText();
        return out;
    }

    TempProgramDir p;
};

TEST_F(MasterDataScreenTest, OpensWithItsCaptionSizeColumnsAndControls)
{
    auto s = open(customers());
    EXPECT_EQ(s->windowTitle(), QStringLiteral("客户信息"));
    EXPECT_EQ(s->initialSize(), QSize(758, 465));
    EXPECT_EQ(s->saveButton()->text(), QStringLiteral("保存[&S]"));
    EXPECT_EQ(s->exitButton()->text(), QStringLiteral("退出[&E]"));
    EXPECT_EQ(shown(*s, "BM"), QStringList({"0001", "0002", "0003"}));  // without the walk-in customer
    QStringList titles;
    for (int c = 0; c < s->grid()->model()->columnCount(); ++c)
        titles << s->grid()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({QStringLiteral("编码"), QStringLiteral("姓名"), QStringLiteral("电话"),
                                   QStringLiteral("生日"), QStringLiteral("备注")}));
    EXPECT_EQ(s->rows().field(s->rows().fieldIndex("MC")).label, QStringLiteral("姓名"));
    EXPECT_FALSE(s->isChanged());
    ASSERT_NE(s->filterBox(), nullptr);
    EXPECT_EQ(s->findChild<QLabel*>()->text(), QStringLiteral("过滤："));
    ASSERT_NE(s->navigator(), nullptr);
    EXPECT_TRUE(s->navigator()->button(DataNavigator::First)->isVisibleTo(s.get()));

    auto i = open(items());
    EXPECT_EQ(i->filterBox(), nullptr);
    EXPECT_FALSE(i->navigator()->button(DataNavigator::First)->isVisibleTo(i.get()));
    EXPECT_TRUE(i->navigator()->button(DataNavigator::Insert)->isVisibleTo(i.get()));
    EXPECT_EQ(i->saveButton()->text(), QStringLiteral("保 存"));
    EXPECT_EQ(i->initialSize(), QSize(680, 360));

    // A table that cannot be read: the general error box, an empty grid.
    MasterDataSpec broken = items();
    broken.table = "no_such_table";
    auto b = open(broken);
    // Opening must not throw: the error arrives as a recorded prompt, and the screen still exists
    // to be asked for its row count.
    ASSERT_FALSE(p.prompts.records.isEmpty());
    EXPECT_EQ(p.prompts.last()->icon, Prompts::Critical);
    EXPECT_EQ(b->rows().rowCount(), 0);
}

TEST_F(MasterDataScreenTest, HeldEditsReachTheTableOnlyWhenSaved)
{
    auto s = open(customers());
    // Starting from the top row shows that the insert goes to the end and not in front of the
    // current row.
    s->rows().first();
    click(*s, "navInsert");  // at the very end, below the highest code
    EXPECT_EQ(s->rows().currentRow(), 3);
    EXPECT_TRUE(s->isChanged());
    // 0000 sorts before the other codes, yet the row keeps its place at the end of the grid. It
    // comes first in customerRows() after the save because that query sorts by BM.
    type(*s, 3, "BM", "0000");
    type(*s, 3, "MC", QStringLiteral("赵六"));
    type(*s, 1, "MC", QStringLiteral("李四四"));
    // Row 2 is 0003. Deleting it moves the new row up from 3 to 2, which gives 0001, 0002, 0000 on
    // screen while the table still has its three seeded rows.
    s->rows().setCurrentRow(2);
    click(*s, "navDelete");  // no question
    EXPECT_TRUE(p.prompts.records.isEmpty());
    EXPECT_EQ(shown(*s, "BM"), QStringList({"0001", "0002", "0000"}));
    EXPECT_EQ(customerRows(), QStringList({QStringLiteral("0001:张三"), QStringLiteral("0002:李四"), "0003:Wang Wu"}));

    click(*s, "saveButton");
    ASSERT_EQ(p.prompts.records.size(), 1);
    EXPECT_EQ(p.prompts.last()->text, QStringLiteral("保存成功！"));
    EXPECT_EQ(p.prompts.last()->title, Prompts::applicationTitle());
    EXPECT_EQ(p.prompts.last()->icon, Prompts::NoIcon);
    EXPECT_FALSE(s->isChanged());
    EXPECT_EQ(customerRows(), QStringList({QStringLiteral("0000:赵六"), QStringLiteral("0001:张三"), QStringLiteral("0002:李四四")}));
    EXPECT_TRUE(s->exit());  // nothing changed since: no question
    EXPECT_EQ(p.prompts.records.size(), 1);
}

TEST_F(MasterDataScreenTest, CloseQuestionAnswers)
{
    // One answer to the question with what must follow: the result of exit(), the stored rows and
    // the state of the flag. No drops the change and lowers the flag; Cancel keeps both.
    struct Case { int answer; bool closes; QStringList stored; bool changedAfter; };
    const QStringList before{QStringLiteral("0001:张三"), QStringLiteral("0002:李四"), "0003:Wang Wu"};
    const Case cases[] = {
        {Prompts::Yes, true, {QStringLiteral("0001:张三"), QStringLiteral("0002:李四"), "0003:Wang Wu", "0004:new"}, false},
        {Prompts::No, true, before, false},
        {Prompts::Cancel, false, before, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The Yes case really stores 0004, so it is removed before each round; otherwise the next
        // insert would be row 4 and not row 3. Clearing the records keeps the count of one prompt
        // valid per round.
        p.db().exec("DELETE FROM bm_kh WHERE BM = '0004'");
        p.prompts.clear();
        auto s = open(customers());
        click(*s, "navInsert");
        type(*s, 3, "BM", "0004");
        type(*s, 3, "MC", "new");
        p.prompts.answer(c.answer);
        EXPECT_EQ(s->exit(), c.closes);
        ASSERT_EQ(p.prompts.records.size(), 1);  // the question only: 是 saves without a message
        const PromptRecord& q = p.prompts.records.first();
        EXPECT_EQ(q.text, QStringLiteral("当前还没有保存，是否现在保存？"));
        EXPECT_EQ(q.title, QStringLiteral("提示"));
        EXPECT_EQ(q.icon, Prompts::Information);
        EXPECT_EQ(q.buttons, Prompts::Yes | Prompts::No | Prompts::Cancel);
        EXPECT_EQ(s->isVisible(), !c.closes);
        EXPECT_EQ(customerRows(), c.stored);
        EXPECT_EQ(s->isChanged(), c.changedAfter);
        if (!c.closes) {
            EXPECT_EQ(shown(*s, "BM").last(), "0004");  // the change stays
        }
    }
}

TEST_F(MasterDataScreenTest, ChangedFlagFollowsTheDataEvents)
{
    // No change: closes at once.
    auto s = open(customers());
    EXPECT_TRUE(s->exit());
    EXPECT_TRUE(p.prompts.records.isEmpty());

    // One cell edit cancelled with Esc still counts.
    s = open(customers());
    s->grid()->setCurrentCell(0, "MC");
    s->grid()->view()->edit(s->grid()->view()->currentIndex());
    auto* e = qobject_cast<QLineEdit*>(s->grid()->editor());
    ASSERT_NE(e, nullptr);
    typeText(e, "x");
    QTest::keyClick(e, Qt::Key_Escape);
    EXPECT_FALSE(s->rows().isEditing());
    // Esc puts the old name back, but the flag raised by the edit stays up, so the following
    // exit() still asks.
    EXPECT_EQ(s->rows().value(0, "MC").toText(), QStringLiteral("张三"));
    EXPECT_TRUE(s->isChanged());
    p.prompts.answer(Prompts::No);
    EXPECT_TRUE(s->exit());
    EXPECT_EQ(p.prompts.records.size(), 1);

    // A screen whose flag nothing sets never asks; a delete there is written at once.
    p.prompts.clear();
    auto i = open(items());
    // Makes 01 the current row, so the delete leaves 02.
    i->rows().first();
    click(*i, "navDelete");
    EXPECT_EQ(table("SELECT BM FROM bm_zcdxm"), QStringList({"02"}));
    EXPECT_FALSE(i->isChanged());
    EXPECT_TRUE(i->exit());
    EXPECT_TRUE(p.prompts.records.isEmpty());
}

TEST_F(MasterDataScreenTest, FailedSaveKeepsEveryHeldChangeAndWritesNothing)
{
    // Mixes all kinds of held change so that a partial write would show: 0001 is renamed, 0002 is
    // deleted, 0005 is added at row 2 and a second 0003 at row 3, which clashes with the one
    // already stored.
    auto s = open(customers());
    type(*s, 0, "MC", QStringLiteral("张三丰"));
    s->rows().setCurrentRow(1);
    click(*s, "navDelete");
    click(*s, "navInsert");
    type(*s, 2, "BM", "0005");
    click(*s, "navInsert");
    type(*s, 3, "BM", "0003");  // duplicate code
    type(*s, 3, "MC", QStringLiteral("重复"));
    const QStringList before = customerRows();

    click(*s, "saveButton");
    ASSERT_EQ(p.prompts.records.size(), 1);
    EXPECT_EQ(p.prompts.last()->text, QStringLiteral("编码存在重复无法保存，请删除重复后重试"));
    EXPECT_EQ(p.prompts.last()->title, QStringLiteral("提示"));
    EXPECT_EQ(p.prompts.last()->icon, Prompts::Warning);
    EXPECT_EQ(customerRows(), before);
    // A failed save has to end its transaction as well as undo its writes.
    EXPECT_FALSE(p.db().inTransaction());
    EXPECT_EQ(shown(*s, "BM"), QStringList({"0001", "0003", "0005", "0003"}));
    EXPECT_EQ(s->rows().value(0, "MC").toText(), QStringLiteral("张三丰"));
    EXPECT_TRUE(s->isChanged());

    // 是 in the close question with the duplicate still there: nothing is written and the window
    // stays open with its changes, telling why.
    p.prompts.answer(Prompts::Yes);
    EXPECT_FALSE(s->exit());
    EXPECT_EQ(p.prompts.last()->text, QStringLiteral("编码存在重复无法保存，请删除重复后重试"));
    EXPECT_EQ(customerRows(), before);
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(shown(*s, "BM").size(), 4);

    // Corrected, everything goes in with the next save.
    type(*s, 3, "BM", "0006");
    click(*s, "saveButton");
    EXPECT_EQ(p.prompts.last()->text, QStringLiteral("保存成功！"));
    EXPECT_EQ(customerRows(), QStringList({QStringLiteral("0001:张三丰"), "0003:Wang Wu", "0005:", QStringLiteral("0006:重复")}));
}

TEST_F(MasterDataScreenTest, FilterBoxNarrowsTheGridAndSavingWritesHiddenRowsToo)
{
    auto s = open(customers());
    type(*s, 2, "MC", "Wang Wu Jr");
    typeText(s->filterBox()->edit(), QStringLiteral("李"));
    EXPECT_EQ(shown(*s, "BM"), QStringList({"0002"}));
    s->filterBox()->edit()->clear();
    EXPECT_EQ(s->rows().rowCount(), 3);
    typeText(s->filterBox()->edit(), "JR");  // the held change counts, letter case does not
    EXPECT_EQ(shown(*s, "BM"), QStringList({"0003"}));
    // Narrows the grid to one row, so the delete that follows hits 0001.
    s->filterBox()->edit()->setText("0001");
    click(*s, "navDelete");
    // The filter takes % as a plain character and finds no row; read as an SQL wildcard it would
    // match them all.
    s->filterBox()->edit()->setText("%");
    EXPECT_EQ(s->rows().rowCount(), 0);
    // No row is visible at this point, yet both the rename of 0003 and the delete of 0001 reach
    // the table.
    click(*s, "saveButton");
    EXPECT_EQ(customerRows(), QStringList({QStringLiteral("0002:李四"), "0003:Wang Wu Jr"}));
}

TEST_F(MasterDataScreenTest, ImmediateScreenWritesRowsAndUsesItsOwnMessages)
{
    auto s = open(items());
    click(*s, "navInsert");
    type(*s, 2, "BM", "03");
    type(*s, 2, "MC", QStringLiteral("押金"));  // Enter in the last cell appends a new row
    EXPECT_EQ(s->rows().rowCount(), 4);
    click(*s, "saveButton");  // which is dropped, not written empty
    EXPECT_EQ(s->rows().rowCount(), 3);
    ASSERT_EQ(p.prompts.records.size(), 1);
    EXPECT_EQ(p.prompts.last()->text, QStringLiteral("保存成功！  "));
    EXPECT_EQ(p.prompts.last()->icon, Prompts::Information);
    EXPECT_EQ(p.prompts.last()->title, QStringLiteral("提示"));
    EXPECT_EQ(table("SELECT BM || MC FROM bm_zcdxm ORDER BY BM"),
              QStringList({QStringLiteral("01房租"), QStringLiteral("02水电"), QStringLiteral("03押金")}));

    // Turns the stored 03 into a second 01, so the database refuses the update and the row remains
    // in edit.
    type(*s, 2, "BM", "01");  // duplicate
    click(*s, "saveButton");
    EXPECT_EQ(p.prompts.last()->text, QStringLiteral("保存失败！  \n编码存在重复无法保存，请删除重复后重试"));
    EXPECT_EQ(p.prompts.last()->icon, Prompts::Information);
    EXPECT_TRUE(s->rows().isEditing());

    // Leaving the refused row: the database's text in the error box; the row stays in edit.
    const int before = int(p.prompts.records.size());
    // Moving to another row makes the screen write the edited one first. The write is refused, so
    // the current row goes back to 2.
    s->grid()->view()->setCurrentIndex(s->grid()->model()->index(0, 0));
    ASSERT_EQ(int(p.prompts.records.size()), before + 1);
    EXPECT_EQ(p.prompts.last()->icon, Prompts::Critical);
    EXPECT_EQ(s->rows().currentRow(), 2);
    // Closing does not lose it silently either.
    EXPECT_FALSE(s->exit());
    // With a free code the row can be written, and closing stores it without a click on save.
    type(*s, 2, "BM", "04");
    EXPECT_TRUE(s->exit());
    EXPECT_EQ(table("SELECT BM FROM bm_zcdxm ORDER BY BM"), QStringList({"01", "02", "04"}));
}

TEST_F(MasterDataScreenTest, WindowKeysStayOutOfTheGrid)
{
    auto s = open(items());
    int savers = 0;
    QObject::connect(s.get(), &ChildScreen::screenSaverRequested, [&] { ++savers; });
    s->saveButton()->setFocus();
    // The same key is sent twice in this test: on a button it raises the signal, and in the grid
    // below the count stays at 1.
    QTest::keyClick(s->saveButton(), Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(savers, 1);
    QTest::keyClick(s->saveButton(), Qt::Key_Return);  // Enter as next control
    EXPECT_EQ(QApplication::focusWidget(), s->exitButton());

    s->grid()->view()->setFocus();
    s->grid()->setCurrentCell(0, "BM");
    QTest::keyClick(s->grid()->view(), Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(savers, 1);
    QTest::keyClick(s->grid()->view(), Qt::Key_Return);  // the grid's Enter: next cell
    EXPECT_EQ(s->grid()->currentField(), "MC");
    EXPECT_TRUE(s->grid()->view()->hasFocus());
}

// Runs without the fixture, so the seeded customers and items are absent; both tables used here
// start without rows.
TEST(RowSetSaveTest, SavesSeveralSetsInOneTransactionOrNone)
{
    TempProgramDir p;
    RowSet a(p.db()), b(p.db());
    a.openTable("bm_txlb");
    b.openTable("bm_tx");
    a.append();
    a.setValue("BM", "T1");
    b.append();
    b.setValue("LB", "T1");
    b.setValue("SL", "2");
    a.append();
    a.setValue("BM", "T1");  // duplicate: the whole save fails
    EXPECT_THROW(RowSetSave::save(p.db(), {&a, &b}), DbError);
    // The row in b is valid by itself, but it must not be stored when a fails. Both sets keep
    // their pending changes for another try.
    EXPECT_EQ(p.db().scalar("SELECT count(*) FROM bm_tx").toInteger(), 0);
    EXPECT_TRUE(a.hasPendingChanges());
    EXPECT_TRUE(b.hasPendingChanges());
    // The row appended last is still current, so this changes the duplicate and leaves the first
    // T1 alone. The second save then stores T1 and T2 along with the row of b.
    a.setValue("BM", "T2");
    RowSetSave::save(p.db(), {&a, &b});
    EXPECT_EQ(p.db().scalar("SELECT count(*) FROM bm_txlb").toInteger(), 2);
    EXPECT_EQ(p.db().scalar("SELECT SL FROM bm_tx").toDecimal(), Decimal(2));
    EXPECT_FALSE(a.hasPendingChanges() || b.hasPendingChanges());
}

}  // namespace
