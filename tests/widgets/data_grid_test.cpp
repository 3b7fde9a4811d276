/*
 * Tests the data grid on a real row set and database. The fixture stores three lines in xsd_mx,
 * opens them in a row set, gives the fields labels and formats, and shows the grid in an active
 * window. The tests then either press keys and click as a user does or change the row set
 * directly, and check that the other side follows: current row, cell texts, footers, prompts and
 * stored data. The navigator and filter box tests at the end need no grid and build their own row
 * sets.
 */
#include "db/database.h"
#include "db/row_set.h"
#include "support/key_input.h"
#include "support/temp_program_dir.h"
#include "support/window_activation.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/filter_box.h"
#include "widgets/grid_find_dialog.h"
#include "widgets/row_set_model.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

// Stays in the global namespace, beside QString itself, so that gtest finds it by
// argument-dependent lookup.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

// Global because a Qt message handler is a plain function and cannot carry state of its own.
QStringList modelWarnings;
void recordModelWarnings(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    // Keeps only what the model tester reports, leaving out its debug output. The category may be
    // null and is checked before it is compared.
    if (type != QtDebugMsg && ctx.category && QByteArray(ctx.category).startsWith("qt.modeltest")) modelWarnings << msg;
}

class DataGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Database& db = p.db();
        const QString addLine = "INSERT INTO xsd_mx (ID, BM, MC, JJ, DJ, SL, JE) VALUES (?, ?, ?, ?, ?, ?, ?)";
        db.exec(addLine, {"2024030700001", "5", QStringLiteral("5寸"), Decimal(2), Decimal::of("12.5"), Decimal(2), Decimal(25)});
        db.exec(addLine, {"2024030700001", "7", QStringLiteral("7寸"), Decimal(3), Decimal(20), Decimal(1), Decimal(20)});
        db.exec(addLine, {"2024030700001", "A1", QStringLiteral("相册"), Decimal(50), Decimal(100), Decimal(1), Decimal(100)});
        // Ordering by rowid makes rows 0, 1 and 2 the codes 5, 7 and A1, as inserted; the tests
        // rely on these positions.
        rows.openTable("xsd_mx", {}, "rowid");
        label("BM", QStringLiteral("编码"));
        label("MC", QStringLiteral("名称"));
        label("DJ", QStringLiteral("单价"));
        label("SL", QStringLiteral("数量"));
        label("JE", QStringLiteral("金额"));
        // Price and amount get a format while the quantity has none, so both ways of display can
        // be checked.
        rows.field(rows.fieldIndex("DJ")).displayFormat = "##0.00";
        rows.field(rows.fieldIndex("JE")).displayFormat = "##0.00";
        grid.setRowSet(&rows);
        // Hidden fields stay in the row set and in the model; JJ can still be summed in the
        // footer.
        for (const char* hidden : {"ID", "JJ", "CBE", "ML"}) grid.setColumnHidden(hidden);
        grid.resize(700, 300);
        grid.show();
        // Key input and focus depend on an active window. The message names the window that is
        // active instead, to explain the failures that would follow.
        EXPECT_TRUE(activateAndWait(&grid)) << "active: " << activeWindowName();
    }

    void label(const char* field, const QString& text) { rows.field(rows.fieldIndex(field)).label = text; }
    QTableView* view() { return grid.view(); }
    // The text as displayed, with format or display function applied, not the stored value.
    QString cell(int row, const char* field)
    {
        return grid.model()->index(row, grid.columnOf(field)).data().toString();
    }
    // Returns null when the cell cannot be edited or when its editor is no line edit, such as the
    // combo box of a pick list.
    QLineEdit* openEditor(int row, const char* field)
    {
        grid.setCurrentCell(row, field);
        view()->edit(view()->currentIndex());
        return qobject_cast<QLineEdit*>(grid.editor());
    }
    // Types into a cell as the user does and presses Enter.
    void type(int row, const char* field, const QString& text)
    {
        QLineEdit* e = openEditor(row, field);
        // Leaves this helper only; the calling test goes on after the failure.
        ASSERT_NE(e, nullptr);
        e->selectAll();
        typeText(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    // Keys go to the view, not to an open editor.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(view(), Qt::Key(k), mods); }

    // The members are destroyed in reverse order: first the grid, then the row set, then the
    // database they use.
    TempProgramDir p;
    RowSet rows{p.db()};
    DataGrid grid{p.prompts};
};

TEST_F(DataGridTest, ModelStaysConsistentThroughEveryRowSetChange)
{
    modelWarnings.clear();
    // The tester reports inconsistencies through Qt's log, so they are collected there. The
    // previous handler is put back once the tester is gone.
    const auto previous = qInstallMessageHandler(recordModelWarnings);
    {
        // Checks the model whenever it signals a change. Warning mode logs instead of aborting, so
        // all findings can be shown together.
        QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
        // Adding, editing, cancelling, filtering, removing and reloading follow each other without
        // a pause, since the model has to announce each change correctly from the state the last
        // one left.
        rows.append();
        rows.setValue("BM", "9");
        rows.post();
        rows.first();
        rows.setValue("SL", "4");
        rows.cancel();
        rows.append();
        rows.setCurrentRow(0);  // the untouched new row goes away
        rows.setFilter("7", {"BM"});
        rows.setFilter("", {"BM"});
        rows.setCurrentRow(1);
        rows.remove();
        rows.cancelUpdates();
        rows.append();
        rows.setValue("BM", "x");
        rows.applyUpdates();
        rows.refresh();
        // The grid keeps its model while the row set is closed and reopened, so the tester also
        // sees the rows go away and come back.
        rows.close();
        rows.openTable("xsd_mx");
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(modelWarnings.isEmpty()) << modelWarnings.join('\n').toStdString();
    EXPECT_EQ(grid.model()->rowCount(), 4);
}

TEST_F(DataGridTest, ShowsLabelsFormatsAndDisplayTexts)
{
    EXPECT_EQ(grid.model()->headerData(grid.columnOf("DJ"), Qt::Horizontal).toString(), QStringLiteral("单价"));
    // The format pads 12.5 to 12.50; the quantity has no format and stays 2.
    EXPECT_EQ(cell(0, "DJ"), "12.50");
    EXPECT_EQ(cell(0, "SL"), "2");
    // The editor gets the plain value, without the zeros added for display.
    EXPECT_EQ(grid.model()->index(0, grid.columnOf("DJ")).data(Qt::EditRole).toString(), "12.5");
    EXPECT_TRUE(view()->isColumnHidden(grid.columnOf("JJ")));
    EXPECT_FALSE(view()->isColumnHidden(grid.columnOf("BM")));

    // Turns a stored value into the text shown. Anything other than T, an empty field included,
    // gives 未审核.
    rows.field(rows.fieldIndex("BZ")).displayText = [](const Value& v) {
        return v.toText() == "T" ? QStringLiteral("已审核") : QStringLiteral("未审核");
    };
    // Writes to the current row, which is row 0, and puts it in edit.
    rows.setValue("BZ", "T");
    EXPECT_EQ(cell(0, "BZ"), QStringLiteral("已审核"));
    EXPECT_EQ(cell(1, "BZ"), QStringLiteral("未审核"));
    // The row indicator marks the row in edit.
    EXPECT_EQ(grid.model()->headerData(0, Qt::Vertical).toString(), "I");
    // Once posted, the row is merely the current one, and the marker changes to ▶.
    rows.post();
    EXPECT_EQ(grid.model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("▶"));
}

TEST_F(DataGridTest, FooterShowsTextsAndSumsOfTheRowsShown)
{
    grid.setFooterText("BM", QStringLiteral("合 计："));
    // The sums are 2 + 1 + 1 = 4, 25 + 20 + 100 = 145 and 2 + 3 + 50 = 55, each shown with the
    // format of its own field. A column without a footer gives an empty text.
    for (const char* f : {"SL", "JE", "JJ"}) grid.setFooterSum(f);
    EXPECT_TRUE(grid.footer()->isVisible());
    EXPECT_EQ(grid.footerText("BM"), QStringLiteral("合 计："));
    EXPECT_EQ(grid.footerText("SL"), "4");
    EXPECT_EQ(grid.footerText("JE"), "145.00");
    EXPECT_EQ(grid.footerText("JJ"), "55");  // hidden column, no display format
    EXPECT_EQ(grid.footerText("MC"), "");

    // The amounts now add up to 25 + 20.255 + 100 = 145.255, which is shown rounded as 145.26.
    type(1, "JE", "20.255");
    EXPECT_EQ(grid.footerText("JE"), "145.26");
    // Only code A1 matches, so the footer falls to that row's 100.00 and rises again when the
    // filter is cleared.
    rows.setFilter("A", {"BM"});
    EXPECT_EQ(grid.footerText("JE"), "100.00");
    rows.setFilter("", {"BM"});
    rows.setCurrentRow(2);
    rows.remove();
    // Without the removed 100 the sum is 45.255, shown as 45.26.
    EXPECT_EQ(grid.footerText("JE"), "45.26");
    rows.setFilter("nothing", {"BM"});
    // With no rows left the sum is a formatted zero, not an empty text.
    EXPECT_EQ(grid.footerText("JE"), "0.00");
}

TEST_F(DataGridTest, CellsRefuseWhatTheirTypeCannotHoldAndKeepTheRowEditable)
{
    // Kept to check later that the refusal leaves this very editor open.
    QLineEdit* e = openEditor(0, "DJ");
    ASSERT_NE(e, nullptr);
    e->selectAll();
    typeText(e, "12x");
    QTest::keyClick(e, Qt::Key_Return);
    ASSERT_EQ(p.prompts.records.size(), 1);
    EXPECT_EQ(p.prompts.last()->text, QStringLiteral("“单价”只能输入数字，“12x”不是有效的数值"));
    EXPECT_EQ(p.prompts.last()->title, QStringLiteral("提示"));
    EXPECT_EQ(p.prompts.last()->icon, Prompts::Warning);
    // The editor is still open with the text, the row in edit, the value unchanged.
    EXPECT_EQ(grid.editor(), e);
    EXPECT_EQ(e->text(), "12x");
    EXPECT_TRUE(rows.isEditing());
    EXPECT_EQ(rows.value(0, "DJ").toDecimal(), Decimal::of("12.5"));
    // Moving to another row is refused as well.
    view()->setCurrentIndex(grid.model()->index(2, grid.columnOf("DJ")));
    // Leaving the row would first have to store the open editor's text. That fails again, so the
    // cursor stays in row 0 and a second message appears.
    EXPECT_EQ(rows.currentRow(), 0);
    EXPECT_EQ(p.prompts.records.size(), 2);

    // Correcting the text in the same editor is enough to get out of the refusal.
    e->setText("13");
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(rows.value(0, "DJ").toDecimal(), Decimal(13));
    EXPECT_EQ(grid.currentField(), "SL");  // Enter moved on to the next cell

    // Sixty times one Chinese character, which takes three bytes in UTF-8. The message speaks of
    // 60, so the limit of 50 counts characters, not bytes.
    type(0, "MC", QString(60, QChar(0x76F8)));
    EXPECT_EQ(p.prompts.last()->text, QStringLiteral("“名称”最多只能输入50个字，现在是60个字"));
}

TEST_F(DataGridTest, EnterMovesThroughTheCellsAndAppendsPastTheLastOne)
{
    grid.setCurrentCell(2, "MC");
    QStringList entered;
    // Collects the field names of the columns entered; the spy below records those left, here MC
    // when Enter moves on to DJ.
    QObject::connect(&grid, &DataGrid::columnEntered, [&](const QString& f) { entered << f; });
    QSignalSpy exited(&grid, &DataGrid::columnExited);
    key(Qt::Key_Return);
    EXPECT_EQ(grid.currentField(), "DJ");
    ASSERT_EQ(exited.count(), 1);
    EXPECT_EQ(exited.at(0).at(0).toString(), "MC");
    grid.setCurrentCell(2, "BZ");
    key(Qt::Key_Return);  // the last cell of the last row
    EXPECT_EQ(rows.rowCount(), 4);
    EXPECT_EQ(rows.currentRow(), 3);
    EXPECT_TRUE(rows.isAppending());
    // ID comes first in the table but is hidden, so the new row starts at the first visible
    // column.
    EXPECT_EQ(grid.currentField(), "BM");
    EXPECT_EQ(entered.last(), "BM");
}

TEST_F(DataGridTest, InsertAndMovingDownPastTheLastRowAppendAtTheEnd)
{
    int before = 0, after = 0;
    // The hooks of the row set count the appends, so a new row that was made and dropped unseen
    // would show up as well.
    rows.beforeAppend = [&](RowSet&) { ++before; };
    rows.afterAppend = [&](RowSet&) { ++after; };
    grid.setCurrentCell(0, "BM");
    key(Qt::Key_Insert);
    EXPECT_EQ(rows.rowCount(), 4);
    EXPECT_EQ(rows.currentRow(), 3);
    // The view's own cursor has to follow the row set to the new row.
    EXPECT_EQ(view()->currentIndex().row(), 3);
    key(Qt::Key_Down);  // nothing typed yet: no second new row
    EXPECT_EQ(rows.rowCount(), 4);
    key(Qt::Key_Up);    // leaving it untouched drops it
    EXPECT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.currentRow(), 2);
    // The cursor is on the last stored row again, so Down appends anew.
    key(Qt::Key_Down);
    EXPECT_EQ(rows.rowCount(), 4);
    // Enter moves to the next cell but does not post the row, so Esc below can still drop it
    // whole.
    type(3, "BM", "8");
    EXPECT_EQ(rows.value(3, "BM").toText(), "8");
    // One append came from Insert and one from the later Down. The Down pressed on the untouched
    // new row ran no hook.
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 2);

    key(Qt::Key_Escape);  // Esc cancels the new row
    EXPECT_EQ(rows.rowCount(), 3);
    // In a stored row Esc must bring back the old text instead of removing the row.
    type(0, "MC", "x");
    EXPECT_TRUE(rows.isEditing());
    key(Qt::Key_Escape);
    EXPECT_FALSE(rows.isEditing());
    EXPECT_EQ(cell(0, "MC"), QStringLiteral("5寸"));
}

TEST_F(DataGridTest, RulesMayFillOrDeleteTheRowWhileTheCellIsWritten)
{
    // As the order form does: a known code fills the line, an unknown one removes it.
    QObject::connect(&rows, &RowSet::valueChanged, &grid, [&](int row, int f) {
        // The assignments below change MC and SL and so emit the signal again; this check ends
        // those nested calls at once.
        if (rows.field(f).name != "BM") return;
        if (rows.value(row, f).toText() == "bad") {
            p.prompts.info(&grid, QStringLiteral("您输入的编码不存！"));
            // The row disappears while the grid is still writing the typed code into it, so the
            // grid must not rely on that row when the write returns.
            rows.remove();
        } else {
            rows.setValue("MC", QStringLiteral("已知"));
            rows.setValue("SL", "1");
        }
    });
    grid.setFooterSum("SL");
    key(Qt::Key_Insert);
    type(3, "BM", "ok");
    EXPECT_EQ(cell(3, "MC"), QStringLiteral("已知"));
    // The rule filled in a quantity of 1, so the sum goes from 4 to 5 although nobody typed in
    // that column.
    EXPECT_EQ(grid.footerText("SL"), "5");
    key(Qt::Key_Insert);
    type(4, "BM", "bad");
    EXPECT_EQ(p.prompts.last()->text, QStringLiteral("您输入的编码不存！"));
    // Three loaded rows and the one with the known code remain; the refused one is gone.
    EXPECT_EQ(rows.rowCount(), 4);
    EXPECT_EQ(grid.model()->rowCount(), 4);
    EXPECT_FALSE(grid.isEditorOpen());
    // After a removal in the middle of a write, the view and the row set must still agree on the
    // current row.
    EXPECT_EQ(view()->currentIndex().row(), rows.currentRow());
}

TEST_F(DataGridTest, CtrlDelAsksTheStandardQuestion)
{
    grid.setCurrentCell(1, "BM");
    // No comes first, to show that the row survives it; the same key with Yes then removes it.
    p.prompts.answer(Prompts::No);
    key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(p.prompts.records.size(), 1);
    const PromptRecord& q = *p.prompts.last();
    EXPECT_EQ(q.text, QStringLiteral("是否删除当前记录？"));
    EXPECT_EQ(q.title, QStringLiteral("提示"));
    EXPECT_EQ(q.buttons, Prompts::Yes | Prompts::No);
    EXPECT_EQ(rows.rowCount(), 3);
    p.prompts.answer(Prompts::Yes);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(rows.rowCount(), 2);
    // Row 1 was removed, so A1 has moved up from row 2.
    EXPECT_EQ(cell(1, "BM"), "A1");
}

TEST_F(DataGridTest, FindDialogMovesToTheNextMatch)
{
    grid.setCurrentCell(0, "MC");
    key(Qt::Key_F, Qt::ControlModifier);
    GridFindDialog* find = grid.findDialog();
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(find->isVisible());
    // The dialog proposes the column of the current cell.
    EXPECT_EQ(find->columnBox()->currentText(), QStringLiteral("名称"));
    QStringList offered;
    for (int i = 0; i < find->columnBox()->count(); ++i) offered << find->columnBox()->itemText(i);
    // The choice for all columns comes first, then the visible columns; the hidden ones are
    // missing. BZ has no label and appears under its field name.
    EXPECT_EQ(offered, QStringList({QStringLiteral("全部列"), QStringLiteral("编码"), QStringLiteral("名称"),
                                    QStringLiteral("单价"), QStringLiteral("数量"), QStringLiteral("金额"), "BZ"}));
    typeText(find->textEdit(), QStringLiteral("寸"));
    auto* next = find->findChild<QPushButton*>("findNext");
    QTest::mouseClick(next, Qt::LeftButton);
    // The search starts behind the current row 0. The text is in rows 0 and 1, so the first hit is
    // row 1, and the next search passes row 2 and returns to row 0.
    EXPECT_EQ(rows.currentRow(), 1);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(rows.currentRow(), 0);  // wraps around
    find->textEdit()->setText(QStringLiteral("胶卷"));
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(p.prompts.last()->text, QStringLiteral("没有找到“胶卷”"));
    // A search without a match leaves the cursor where it was.
    EXPECT_EQ(rows.currentRow(), 0);
    find->columnBox()->setCurrentIndex(0);
    find->textEdit()->setText("100.00");  // all columns, as shown
    QTest::mouseClick(next, Qt::LeftButton);
    // The stored value is 100; only the formatted text in row 2 reads 100.00.
    EXPECT_EQ(rows.currentRow(), 2);
}

TEST_F(DataGridTest, PickListsEllipsisButtonsAndReadOnlyColumns)
{
    grid.setPickList("BZ", {QStringLiteral("加急"), QStringLiteral("普通")});
    grid.setCurrentCell(1, "BZ");
    view()->edit(view()->currentIndex());
    auto* combo = qobject_cast<QComboBox*>(grid.editor());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    combo->setCurrentIndex(1);
    // Setting the index in code does not emit activated, which stands for a choice by the user, so
    // it is emitted by hand.
    Q_EMIT combo->activated(1);
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_EQ(rows.value(1, "BZ").toText(), QStringLiteral("普通"));

    grid.setEllipsisButton("BM");
    QSignalSpy clicked(&grid, &DataGrid::ellipsisClicked);
    const QRect button = grid.ellipsisRect(2, "BM");
    ASSERT_FALSE(button.isEmpty());
    // The rectangle is in viewport coordinates. The click has to make row 2 current as well as
    // report the button.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, button.center());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toString(), "BM");
    EXPECT_EQ(rows.currentRow(), 2);
    // A column without a button gives an empty rectangle.
    EXPECT_TRUE(grid.ellipsisRect(0, "MC").isEmpty());

    grid.setColumnReadOnly("MC");
    // The model itself must refuse editing, so that no way of starting an editor gets past it.
    EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, grid.columnOf("MC"))) & Qt::ItemIsEditable);
    EXPECT_EQ(openEditor(0, "MC"), nullptr);
    grid.setReadOnly(true);
    key(Qt::Key_Insert);
    // Queued for a question that must not come. The read-only grid ignores Ctrl+Del, so the answer
    // is still pending at the end.
    p.prompts.answer(Prompts::Yes);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(openEditor(0, "DJ"), nullptr);
    EXPECT_EQ(p.prompts.pendingAnswers(), 1);
}

TEST_F(DataGridTest, ImmediateRowRefusedByTheDatabaseKeepsTheCursor)
{
    RowSet items(p.db());
    // In this mode a row is written to the database when the cursor leaves it, which is where the
    // refusal below arises.
    items.setWriteMode(WriteMode::Immediate);
    p.db().exec("INSERT INTO bm_zcdxm (BM, MC) VALUES ('01', 'a'), ('02', 'b')");
    items.openTable("bm_zcdxm", {}, "bm");
    grid.setRowSet(&items);
    // The second row already has code 02. Nothing is written yet, so the cell accepts it and the
    // row stays in edit.
    type(0, "BM", "02");
    EXPECT_TRUE(items.isEditing());
    // The move makes row 0 be written, and the database refuses the duplicate. Both cursors must
    // end up in row 0, still in edit, or the typed text would be lost.
    view()->setCurrentIndex(grid.model()->index(1, 0));
    ASSERT_FALSE(p.prompts.records.isEmpty());
    EXPECT_EQ(p.prompts.last()->icon, Prompts::Critical);
    EXPECT_EQ(p.prompts.last()->text, QStringLiteral("编码存在重复无法保存，请删除重复后重试"));
    EXPECT_EQ(items.currentRow(), 0);
    EXPECT_EQ(view()->currentIndex().row(), 0);
    EXPECT_TRUE(items.isEditing());
    // Code 03 is free, so the same move now succeeds.
    type(0, "BM", "03");
    view()->setCurrentIndex(grid.model()->index(1, 0));
    EXPECT_EQ(items.currentRow(), 1);
    // Read from the database itself, to show that leaving the row stored it without a further
    // step.
    EXPECT_EQ(p.db().scalar("SELECT MC FROM bm_zcdxm WHERE BM = '03'").toText(), "a");
}

TEST_F(DataGridTest, ColumnsAreAsWideAsWhatTheyHold)
{
    // The widest amount a studio types and the titles fit their columns; a width set in pixels stays.
    rows.setValue("DJ", Decimal::of("99999.99"));
    rows.setValue("JE", Decimal::of("99999.99"));
    rows.setValue("MC", QStringLiteral("十二寸水晶相框"));
    rows.post();
    // Widths depend on the font in use, so the texts are measured instead of comparing with fixed
    // pixels.
    const QFontMetrics fm = view()->fontMetrics();
    for (const char* field : {"BM", "MC", "DJ", "SL", "JE"}) {
        SCOPED_TRACE(field);
        const int c = grid.columnOf(field);
        const QString shown = cell(0, field);
        // The formatted text counts, 99999.99 for the amounts, and 8 pixels must remain beside it.
        EXPECT_GE(view()->columnWidth(c), fm.horizontalAdvance(shown) + 8) << shown.toStdString();
        const QString title = grid.model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_GE(view()->columnWidth(c), fm.horizontalAdvance(title) + 8);
    }
    // A code is narrower than a name, an amount narrower than the code and name together.
    EXPECT_LT(grid.columnWidth("BM"), grid.columnWidth("MC"));
    EXPECT_LT(grid.columnWidth("DJ"), grid.columnWidth("BM") + grid.columnWidth("MC"));
    grid.setColumnWidth("MC", 122);
    // Rows read again could bring new widths; the one set by hand must survive this.
    rows.refresh();
    EXPECT_EQ(grid.columnWidth("MC"), 122);
}

TEST_F(DataGridTest, CodeAndNameStayInViewWhileScrollingRight)
{
    // Too narrow for the visible columns, so reaching BZ forces the table to scroll.
    grid.resize(300, 200);
    // Lets the resize take effect before positions are read.
    QApplication::processEvents();
    EXPECT_EQ(grid.frozenColumns(), 2);  // 编码, 名称
    // Nothing is scrolled yet, so the two columns are visible in the table itself and need no
    // second view.
    EXPECT_FALSE(grid.frozenView()->isVisible());
    grid.setCurrentCell(1, "BZ");
    QApplication::processEvents();
    ASSERT_GT(view()->horizontalScrollBar()->value(), 0);
    QTableView* frozen = grid.frozenView();
    ASSERT_TRUE(frozen->isVisible());
    // The frozen columns cover the left of the table and show the same rows.
    EXPECT_EQ(frozen->mapTo(view(), QPoint(0, 0)).x(), view()->viewport()->geometry().left());
    EXPECT_FALSE(frozen->isColumnHidden(grid.columnOf("BM")));
    EXPECT_FALSE(frozen->isColumnHidden(grid.columnOf("MC")));
    EXPECT_TRUE(frozen->isColumnHidden(grid.columnOf("BZ")));
    // Reads the frozen view's own model at row 1, which must give the same line as the table
    // behind it.
    EXPECT_EQ(frozen->model()->index(1, grid.columnOf("MC")).data().toString(), QStringLiteral("7寸"));
    // The current cell is not left under them.
    const int frozenRight = frozen->geometry().right() - view()->viewport()->geometry().left();
    EXPECT_GE(view()->visualRect(view()->currentIndex()).left(), frozenRight - 2);
    // A click on a frozen cell makes it current and shows the table from its start again.
    const QRect nameCell = frozen->visualRect(frozen->model()->index(2, grid.columnOf("MC")));
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, nameCell.center());
    EXPECT_EQ(rows.currentRow(), 2);
    EXPECT_EQ(grid.currentField(), "MC");
    // The click landed in the frozen view, but the focus has to be in the table, so that keys keep
    // working there.
    EXPECT_TRUE(view()->hasFocus());
    EXPECT_EQ(view()->horizontalScrollBar()->value(), 0);
    EXPECT_FALSE(frozen->isVisible());

    // Zero switches the feature off: moving to BZ again must not bring the frozen view back.
    grid.setFrozenColumns(0);
    grid.setCurrentCell(0, "BZ");
    QApplication::processEvents();
    EXPECT_FALSE(grid.frozenView()->isVisible());
}

TEST_F(DataGridTest, ClickOnARowMarkerMakesThatRowCurrent)
{
    // Products 01 / 02 / 01, the cursor on 02, written at once: the marker of row 3 and "－".
    RowSet items(p.db());
    items.setWriteMode(WriteMode::Immediate);
    // An older file whose products hold a duplicate code (no unique index on bm_cc.BM).
    p.db().execScript("DROP INDEX bm_cc_bm; CREATE INDEX bm_cc_bm ON bm_cc(BM);");
    p.db().exec("INSERT INTO bm_cc (BM, CC) VALUES ('01', 'a'), ('02', 'b'), ('01', 'c')");
    // Ordering by rowid keeps a, b and c as inserted, with code 01 in rows 0 and 2.
    items.openTable("bm_cc", {}, "rowid");
    grid.setRowSet(&items);
    DataNavigator nav(p.prompts);
    nav.setRowSet(&items);
    nav.setGrid(&grid);
    nav.show();
    items.setCurrentRow(1);
    // Starts in column CC, so that a click which also changes the column would be noticed.
    grid.setCurrentCell(1, "CC");
    QHeaderView* markers = view()->verticalHeader();
    // The middle of the third marker: half the header's width across, and half a row below the top
    // of section 2.
    const QPoint third(markers->width() / 2, markers->sectionViewportPosition(2) + markers->sectionSize(2) / 2);
    QTest::mouseClick(markers->viewport(), Qt::LeftButton, {}, third);
    EXPECT_EQ(items.currentRow(), 2);
    EXPECT_EQ(view()->currentIndex().row(), 2);
    EXPECT_EQ(grid.currentField(), "CC");  // the column stays
    EXPECT_EQ(grid.model()->headerData(2, Qt::Vertical).toString(), QStringLiteral("▶"));
    EXPECT_TRUE(grid.model()->headerData(1, Qt::Vertical).toString().isEmpty());
    QTest::mouseClick(nav.button(DataNavigator::Delete), Qt::LeftButton);
    QStringList left;
    Query q = p.db().query("SELECT CC FROM bm_cc ORDER BY rowid");
    while (q.next()) left << q.text(0);
    // Rows a and c share code 01, so a delete by code would take a as well. Only the marked row c
    // may go.
    EXPECT_EQ(left, QStringList({"a", "b"}));
}

TEST_F(DataGridTest, ShortcutsAreShownInTheTooltips)
{
    EXPECT_EQ(view()->toolTip(),
              QStringLiteral("热键：Insert：新增一行，Ctrl+Delete：删除当前行，Enter：下一格，Ctrl+F：查找，Esc：取消当前行的修改"));
    // The tooltip follows what the grid can do: a button column adds Ctrl+Enter, and the read-only
    // state below takes Insert away.
    grid.setEllipsisButton("BM");
    EXPECT_TRUE(view()->toolTip().contains(QStringLiteral("Ctrl+Enter：打开“...”选择窗口")));
    const QRect button = grid.ellipsisRect(1, "BM");
    // Sent by hand, as no mouse rests on the cell. The event needs the position both in the
    // viewport and on the screen.
    QHelpEvent help(QEvent::ToolTip, button.center(), view()->viewport()->mapToGlobal(button.center()));
    QApplication::sendEvent(view()->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("打开选择窗口（热键：Ctrl+Enter）"));
    grid.setReadOnly(true);
    EXPECT_FALSE(view()->toolTip().contains(QStringLiteral("Insert")));
}

TEST(DataNavigatorTest, ButtonsMoveAppendAtTheEndAndDeleteWithoutAQuestion)
{
    TempProgramDir p;
    p.db().exec("INSERT INTO bm_zcdxm (BM, MC) VALUES ('01', 'a'), ('02', 'b'), ('03', 'c')");
    RowSet rows(p.db());
    rows.openTable("bm_zcdxm", {}, "bm");
    DataNavigator nav(p.prompts);
    nav.setRowSet(&rows);
    nav.show();
    // Finds a button by its object name, which must exist, and clicks it with the mouse.
    auto click = [&](const char* name) { QTest::mouseClick(nav.findChild<QToolButton*>(name), Qt::LeftButton); };

    // On the first row there is nothing to go back to, and on the last one, below, nothing to go
    // on to.
    EXPECT_FALSE(nav.button(DataNavigator::First)->isEnabled());
    click("navLast");
    EXPECT_EQ(rows.currentRow(), 2);
    EXPECT_FALSE(nav.button(DataNavigator::Next)->isEnabled());
    click("navPrior");
    EXPECT_EQ(rows.currentRow(), 1);
    click("navFirst");
    click("navNext");
    EXPECT_EQ(rows.currentRow(), 1);
    click("navInsert");
    EXPECT_EQ(rows.currentRow(), 3);  // at the end, not after the cursor
    EXPECT_TRUE(rows.isAppending());
    // Sorts before the other codes, so a new sort of the rows would show in the list at the end.
    rows.setValue("BM", "00");
    click("navFirst");
    click("navDelete");
    EXPECT_TRUE(p.prompts.records.isEmpty());
    QStringList codes;
    for (int r = 0; r < rows.rowCount(); ++r) codes << rows.value(r, "BM").toText();
    // Row 01 was deleted without a question, and 00 keeps its place at the end because the rows
    // are not sorted again.
    EXPECT_EQ(codes, QStringList({"02", "03", "00"}));

    // Buttons left out of this set are hidden.
    nav.setButtons(DataNavigator::Insert | DataNavigator::Delete);
    EXPECT_FALSE(nav.button(DataNavigator::First)->isVisibleTo(&nav));
    EXPECT_TRUE(nav.button(DataNavigator::Insert)->isVisibleTo(&nav));
}

TEST(FilterBoxTest, EveryChangeOfTheTextFiltersTheRows)
{
    TempProgramDir p;
    p.db().exec("INSERT INTO bm_kh (BM, MC) VALUES ('100', '张三'), ('101', 'Li Si'), ('200', '王五')");
    RowSet rows(p.db());
    // No code is 999, so all three customers are loaded. The condition with its value is there to
    // show that the filter works on top of it.
    rows.openTable("bm_kh", "BM <> ?", "bm", {"999"});
    FilterBox box(p.prompts);
    // The field names are given in lower case although the columns are BM and MC, so case must not
    // matter here.
    box.setRowSet(&rows, {"bm", "mc"});
    auto* label = box.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("过滤："));
    // The label's buddy is the widget its shortcut leads to, so it has to be the edit.
    EXPECT_EQ(label->buddy(), box.edit());
    // The codes 100 and 101 contain 1, and both still match 10; only 101 is left once the last
    // digit makes it 101.
    typeText(box.edit(), "1");
    EXPECT_EQ(rows.rowCount(), 2);
    typeText(box.edit(), "0");
    EXPECT_EQ(rows.rowCount(), 2);
    QTest::keyClick(box.edit(), Qt::Key_1);
    EXPECT_EQ(rows.rowCount(), 1);
    // An empty text filters nothing, so all three rows return.
    box.edit()->clear();
    EXPECT_EQ(rows.rowCount(), 3);
    // Finds Li Si by name instead of code, and without regard to case.
    typeText(box.edit(), "li");
    EXPECT_EQ(rows.value(0, "MC").toText(), "Li Si");
    EXPECT_EQ(rows.rowCount(), 1);
}

}  // namespace
