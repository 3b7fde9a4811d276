/*
 * Drives the product screen over three products: its layout, the hidden cost column, price
 * generation, saving, keys and export. Unlike the package screen, it writes a row as soon as the
 * row is left, so many tests compare the grid with price() or tableRows(), which read the database
 * directly. Generation writes a pending edit first, changes the table and then reloads the rows.
 * The prompts object records the message boxes and supplies the file name for the export.
 */
#include "masterdata/products_screen.h"
#include "support/refusing_trigger.h"
#include "screen_test_support.h"
#include "spreadsheet/xls_reader.h"
#include "widgets/filter_box.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>

namespace {

class ProductsScreenTest : public ::testing::Test {
protected:
    // Inserted out of order on purpose: the screen sorts by code, so in the tests row 0 is 05, row
    // 1 is 07 and row 2 is A1. 05 has a base price but no sale prices, A1 has sale prices but no
    // base price.
    void SetUp() override
    {
        const QString add = "INSERT INTO bm_cc (BM, CC, JJ, DJ, SJ1, SJ2, SJ3, SJ4, SJ5, BZ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
        p.db().exec(add, {"07", QStringLiteral("7寸"), Decimal(3), Decimal(100), Decimal(91), Decimal(92), Decimal(93),
                          Decimal(94), Decimal(95), QStringLiteral("常用")});
        p.db().exec(add, {"05", QStringLiteral("5寸"), Decimal::of("1.5"), Decimal::of("12.345"), Value(), Value(), Value(),
                          Value(), Value(), Value()});
        p.db().exec(add, {"A1", QStringLiteral("相册"), Decimal(50), Value(), Decimal(1), Decimal(2), Decimal(3),
                          Decimal(4), Decimal(5), Value()});
    }
    // Reads the stored value and not the grid, rounded to two decimals: 12.345 comes back as
    // "12.35".
    QString price(const char* code, const char* column)
    {
        const Value v = p.db().scalar(QStringLiteral("SELECT %1 FROM bm_cc WHERE BM = ?").arg(column), {code});
        return v.isNull() ? "null" : v.toDecimal().toString(2);
    }
    // setEditText() fills the box as typing would, so a test can also give a level that is not in
    // the list.
    void generate(TBM_CC& s, const QString& level, const QString& factor)
    {
        s.levelBox()->setEditText(level);
        s.factorEdit()->setText(factor);
        press(&s, "generateButton");
    }

    TempProgramDir p;
};

TEST_F(ProductsScreenTest, OpensWithItsColumnsFormatsAndTools)
{
    auto s = shown<TBM_CC>(p);
    EXPECT_EQ(s->windowTitle(), QStringLiteral("商品资料"));
    EXPECT_EQ(s->initialSize(), QSize(680, 360));
    EXPECT_EQ(titles(s->grid()), QStringList({QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("成本价"),
                                              QStringLiteral("原价"), QStringLiteral("售价一"), QStringLiteral("售价二"),
                                              QStringLiteral("售价三"), QStringLiteral("售价四"), QStringLiteral("售价五"),
                                              QStringLiteral("备注")}));
    EXPECT_EQ(values(s->rows(), "BM"), QStringList({"05", "07", "A1"}));
    EXPECT_EQ(cellText(s->grid(), 0, "JJ"), "1.50");
    // Two decimals are a matter of display; the stored price is still 12.345, and generation works
    // from that.
    EXPECT_EQ(cellText(s->grid(), 0, "DJ"), "12.35");
    EXPECT_EQ(cellText(s->grid(), 1, "SJ5"), "95.00");
    // A NULL price shows as an empty cell, not as 0.00.
    EXPECT_EQ(cellText(s->grid(), 2, "DJ"), "");
    // The first entry names std::pair because the type of the list is deduced from it.
    for (auto [name, text] : {std::pair{"saveButton", "保 存"}, {"exportButton", "导 出"}, {"printButton", "打 印"},
                              {"exitButton", "退 出"}})
        EXPECT_EQ(buttonText(s.get(), name), QString::fromUtf8(text)) << name;
    // The names are passed in reverse, so the expected order can only come from the buttons'
    // positions.
    EXPECT_EQ(buttonsLeftToRight(s.get(), {"exitButton", "printButton", "exportButton", "saveButton"}),
              QStringList({QStringLiteral("保 存"), QStringLiteral("导 出"), QStringLiteral("打 印"), QStringLiteral("退 出")}));
    for (const char* nav : {"navFirst", "navPrior", "navNext", "navLast", "navInsert", "navDelete"})
        EXPECT_TRUE(s->findChild<QWidget*>(nav)->isVisible()) << nav;
    EXPECT_NE(labelled<QLineEdit>(s.get(), QStringLiteral("过滤：")), nullptr);
    auto* level = labelled<QComboBox>(s.get(), QStringLiteral("售价自动生成："));
    ASSERT_EQ(level, s->levelBox());
    EXPECT_TRUE(level->isEditable());
    EXPECT_EQ(level->currentText(), QStringLiteral("售价一"));
    QStringList items;
    for (int i = 0; i < level->count(); ++i) items << level->itemText(i);
    EXPECT_EQ(items, QStringList({QStringLiteral("售价一"), QStringLiteral("售价二"), QStringLiteral("售价三"),
                                  QStringLiteral("售价四"), QStringLiteral("售价五")}));
    ASSERT_EQ(labelled<QLineEdit>(s.get(), QStringLiteral("折扣：")), s->factorEdit());
    EXPECT_TRUE(s->factorEdit()->text().isEmpty());
    EXPECT_EQ(s->factorEdit()->placeholderText(), QStringLiteral("0.9 = 九折"));
    // The hint must fit into the edit whole; its width is measured with the font in use.
    EXPECT_GE(s->factorEdit()->width(), s->factorEdit()->fontMetrics().horizontalAdvance(QStringLiteral("0.9 = 九折")));
    EXPECT_EQ(buttonText(s.get(), "generateButton"), QStringLiteral("生 成"));
}

TEST_F(ProductsScreenTest, TheRestrictedRoleDoesNotSeeTheCost)
{
    struct Case { const char* user; bool hidden; };
    // Only the exact user 001 loses the column: 0011, which merely begins with it, and a missing
    // key both see the cost.
    for (const Case c : {Case{"001", true}, Case{"sa", false}, Case{nullptr, false}, Case{"0011", false}}) {
        SCOPED_TRACE(c.user ? c.user : "no key");
        // The setting must be written before the screen is made, so every case builds a new
        // screen.
        if (c.user) p.dm().settings().writeString("dl", "user", c.user);
        else p.dm().settings().deleteKey("dl", "user");
        auto s = shown<TBM_CC>(p);
        // The cost has to vanish in three places that are checked apart: the view's column, the
        // titles, and the fields an export takes.
        EXPECT_EQ(s->grid()->view()->isColumnHidden(s->grid()->columnOf("JJ")), c.hidden);
        EXPECT_EQ(titles(s->grid()).contains(QStringLiteral("成本价")), !c.hidden);
        EXPECT_EQ(titles(s->grid()).size(), c.hidden ? 9 : 10);
        // Nor in an export.
        EXPECT_EQ(s->rows().visibleFields().contains(s->rows().fieldIndex("JJ")), !c.hidden);
    }
}

TEST_F(ProductsScreenTest, PriceGenerationChangesOneColumnOfEveryProductAndReloads)
{
    auto s = shown<TBM_CC>(p);
    s->filterBox()->edit()->setText("07");  // one product shown, all are changed
    ASSERT_EQ(s->rows().rowCount(), 1);
    generate(*s, QStringLiteral("售价三"), "0.85");
    ASSERT_EQ(p.prompts.records.size(), 1);
    const PromptRecord& box = p.prompts.records.first();
    EXPECT_EQ(box.text, QStringLiteral("修改成功!"));
    EXPECT_EQ(box.title, QStringLiteral("提示"));
    EXPECT_EQ(box.icon, Prompts::NoIcon);
    EXPECT_EQ(box.buttons, Prompts::Ok);
    EXPECT_EQ(price("07", "SJ3"), "85.00");
    // 12.345 × 0.85 = 10.49325. The displayed 12.35 would have given 10.4975 and shown as 10.50.
    EXPECT_EQ(price("05", "SJ3"), "10.49");
    EXPECT_EQ(price("A1", "SJ3"), "null");  // no base price, no sale price
    for (const char* other : {"SJ1", "SJ2", "SJ4", "SJ5"}) EXPECT_NE(price("07", other), "85.00") << other;
    EXPECT_EQ(price("07", "DJ"), "100.00");
    EXPECT_EQ(price("07", "JJ"), "3.00");
    // The grid shows the new prices and keeps its filter.
    ASSERT_EQ(s->rows().rowCount(), 1);
    EXPECT_EQ(cellText(s->grid(), 0, "SJ3"), "85.00");
    // Without the filter row 0 is product 05 again, whose new price shows that the reload covered
    // the hidden rows too.
    s->filterBox()->edit()->clear();
    EXPECT_EQ(cellText(s->grid(), 0, "SJ3"), "10.49");

    // Factor 1 copies the base price into the chosen column.
    generate(*s, QStringLiteral("售价五"), "1");
    EXPECT_EQ(price("07", "SJ5"), "100.00");
    // 12.345 copied, read back with two decimals.
    EXPECT_EQ(price("05", "SJ5"), "12.35");
    EXPECT_EQ(cellText(s->grid(), 1, "SJ5"), "100.00");
}

TEST_F(ProductsScreenTest, BadFactorOrLevelChangesNothing)
{
    auto s = shown<TBM_CC>(p);
    // Created after the screen has loaded, so it counts later resets alone; a refused generation
    // must not reload the rows.
    QSignalSpy reloads(&s->rows(), &RowSet::reset);
    struct Case { const char* level; const char* factor; const char* message; };
    // Two limits are told apart: the 20-digit factor is refused as a number too large to enter,
    // while 100000000000000 is accepted as a number and refused for the prices it would give. A
    // null message means that no box may appear.
    const Case cases[] = {
        {"售价二", "", "请先输入“折扣”"},
        {"售价二", "abc", "“折扣”只能输入数字，“abc”不是有效的数值"},
        {"售价二", "90%", "“折扣”只能输入数字，“90%”不是有效的数值"},
        {"售价二", "99999999999999999999", "“折扣”的数值太大：“99999999999999999999”"},
        {"售价二", "100000000000000", "折扣“100000000000000”太大，生成的售价超出了可以保存的范围"},
        {"售价六", "0.5", nullptr},  // a level typed into the box selects nothing
        {"原价", "0.5", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        p.prompts.clear();
        generate(*s, QString::fromUtf8(c.level), QString::fromUtf8(c.factor));
        if (c.message) {
            ASSERT_EQ(p.prompts.records.size(), 1);
            EXPECT_EQ(p.prompts.records.first().text, QString::fromUtf8(c.message));
            EXPECT_EQ(p.prompts.records.first().icon, Prompts::Critical);
            EXPECT_EQ(p.prompts.records.first().title, Prompts::applicationTitle());
        } else {
            EXPECT_TRUE(p.prompts.records.isEmpty());
        }
        EXPECT_EQ(price("07", "SJ2"), "92.00");
        // Matters most for the level "原价": naming the base price must not make it a target.
        EXPECT_EQ(price("07", "DJ"), "100.00");
    }
    EXPECT_EQ(reloads.count(), 0);
}

TEST_F(ProductsScreenTest, AnUnpostedEditIsWrittenBeforeTheGeneration)
{
    auto s = shown<TBM_CC>(p);
    typeInto(s->grid(), 1, "DJ", "200");  // Enter moves to the next cell; the row stays in edit
    ASSERT_TRUE(s->rows().isEditing());
    EXPECT_EQ(price("07", "DJ"), "100.00");
    // The typed 200 must be stored first: 200 × 0.5 = 100.00, whereas the old base price would
    // give 50.00.
    generate(*s, QStringLiteral("售价一"), "0.5");
    EXPECT_EQ(price("07", "DJ"), "200.00");
    EXPECT_EQ(price("07", "SJ1"), "100.00");
    EXPECT_EQ(cellText(s->grid(), 1, "DJ"), "200.00");
    EXPECT_EQ(cellText(s->grid(), 1, "SJ1"), "100.00");
}

TEST_F(ProductsScreenTest, RowsAreWrittenAtOnceAndSaveTellsInItsOwnWords)
{
    auto s = shown<TBM_CC>(p);
    press(s.get(), "navInsert");
    // Three rows are there, so the new one is row 3, although 08 sorts before A1.
    EXPECT_EQ(s->rows().currentRow(), 3);  // at the very end, below the highest code
    typeInto(s->grid(), 3, "BM", "08");
    typeInto(s->grid(), 3, "CC", QStringLiteral("8寸"));
    typeInto(s->grid(), 3, "DJ", "30");
    s->rows().first();  // leaving the row writes it
    EXPECT_EQ(price("08", "DJ"), "30.00");

    // A delete leaves the table at once, without a question.
    s->rows().setCurrentRow(2);
    // Guards the delete below: the new row went to the end, so A1 is still row 2.
    ASSERT_EQ(s->rows().fieldValue("BM").toText(), "A1");
    press(s.get(), "navDelete");
    EXPECT_TRUE(p.prompts.records.isEmpty());
    EXPECT_EQ(tableRows(p.db(), "SELECT BM FROM bm_cc ORDER BY BM"), QStringList({"05", "07", "08"}));

    // This edit stays in row 0 without leaving it, so it is the save button that writes it.
    typeInto(s->grid(), 0, "CC", QStringLiteral("五寸"));
    press(s.get(), "saveButton");
    ASSERT_EQ(p.prompts.records.size(), 1);
    // The two spaces at the end belong to the text and are compared too.
    EXPECT_EQ(p.prompts.records.first().text, QStringLiteral("保存成功！  "));
    EXPECT_EQ(p.prompts.records.first().title, QStringLiteral("提示"));
    EXPECT_EQ(p.prompts.records.first().icon, Prompts::Information);
    EXPECT_EQ(p.db().scalar("SELECT CC FROM bm_cc WHERE BM = '05'").toText(), QStringLiteral("五寸"));

    // The database refuses the row: "保存失败！  " and the reason, the row stays in edit with its text.
    RefusingTrigger::create(p.db(), "no_change", "BEFORE UPDATE", "bm_cc", "refused");
    p.prompts.clear();
    typeInto(s->grid(), 0, "CC", QStringLiteral("5寸新"));
    press(s.get(), "saveButton");
    ASSERT_EQ(p.prompts.records.size(), 1);
    EXPECT_EQ(p.prompts.records.first().text, QStringLiteral("保存失败！  \nrefused"));
    // The failure comes in the same information box as the success; the text alone tells them
    // apart.
    EXPECT_EQ(p.prompts.records.first().icon, Prompts::Information);
    EXPECT_TRUE(s->rows().isEditing());
    // The row keeps the refused text while the table keeps the last saved one, so the user can
    // correct it or try again.
    EXPECT_EQ(s->rows().value(0, "CC").toText(), QStringLiteral("5寸新"));
    EXPECT_EQ(p.db().scalar("SELECT CC FROM bm_cc WHERE BM = '05'").toText(), QStringLiteral("五寸"));
}

TEST_F(ProductsScreenTest, KeysGoToTheNextControlExceptInTheGrid)
{
    auto s = shown<TBM_CC>(p);
    // Counts the requests made with Ctrl and the keypad's 0.
    QSignalSpy screenSaver(s.get(), &ChildScreen::screenSaverRequested);
    s->factorEdit()->setFocus();
    QTest::keyClick(s->factorEdit(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(s->generateButton()));
    // keyClick() delivers to the widget it is given, so the edit gets the key although the focus
    // has moved on to the button.
    QTest::keyClick(s->factorEdit(), Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(screenSaver.count(), 1);

    s->grid()->setCurrentCell(0, "BM");
    s->grid()->view()->setFocus();
    // Lets the focus change take effect before the key is sent.
    QApplication::processEvents();
    QTest::keyClick(s->grid()->view(), Qt::Key_Return);
    EXPECT_EQ(s->grid()->currentField(), "CC");  // the next cell, not the next control
    QTest::keyClick(s->grid()->view(), Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier);
    // Still the one request from the edit: in the grid the same keys ask for nothing.
    EXPECT_EQ(screenSaver.count(), 1);
}

TEST_F(ProductsScreenTest, ExportWritesTheRowsShownAndPrintIsNotThereYet)
{
    auto s = shown<TBM_CC>(p);
    // Matches 5寸 and 7寸 but not 相册, so A1 must be absent from the file.
    s->filterBox()->edit()->setText(QStringLiteral("寸"));
    const QString path = p.file(QStringLiteral("商品资料.xls"));
    // The answer for the file dialog must be ready before the button is pressed.
    p.prompts.answerFile(path);
    press(s.get(), "exportButton");
    EXPECT_TRUE(p.prompts.texts().isEmpty()) << p.prompts.texts().join('\n').toStdString();
    EXPECT_TRUE(p.prompts.lastProposed.endsWith(QStringLiteral("商品资料.xls")));
    const QJsonObject sheet = XlsReader::read(path).value("sheets").toArray().at(0).toObject();
    EXPECT_EQ(sheet.value("nrows").toInt(), 4);  // title, labels, the two sizes
    EXPECT_EQ(XlsReader::cell(sheet, 0, 0).value("value").toString(), QStringLiteral("商品资料"));
    EXPECT_EQ(XlsReader::cell(sheet, 0, 0).value("font").toString(), QStringLiteral("黑体"));
    EXPECT_EQ(XlsReader::cell(sheet, 0, 0).value("points").toDouble(), 18);
    // Row 1 holds the labels and the products start in row 2; column 2 is the cost, shown here
    // because the user is not the restricted one.
    EXPECT_EQ(XlsReader::cell(sheet, 1, 2).value("value").toString(), QStringLiteral("成本价"));
    // Codes are read back as text: as a number 05 would lose its zero.
    EXPECT_EQ(XlsReader::cell(sheet, 2, 0).value("value").toString(), "05");
    EXPECT_EQ(XlsReader::cell(sheet, 3, 0).value("value").toString(), "07");

    p.prompts.clear();
    press(s.get(), "printButton");
    ASSERT_EQ(p.prompts.records.size(), 1);
    EXPECT_EQ(p.prompts.records.first().text, QStringLiteral("尚未提供"));
    EXPECT_EQ(p.prompts.records.first().title, Prompts::applicationTitle());
    EXPECT_EQ(p.prompts.records.first().icon, Prompts::NoIcon);
}

}  // namespace

namespace {

// bm_cc.BM is unique like every code column: a duplicate, in any letter case, is refused wherever
// the row is written, with the duplicate-code text instead of the engine's words, and nothing is written.
TEST_F(ProductsScreenTest, DuplicateCodeIsRefusedInTheScreensWords)
{
    // The two cases take different ways to the same refusal: 07 is written by leaving the row with
    // a key, a1 by the save button, and a1 also differs from the stored A1 in case.
    auto s = shown<TBM_CC>(p);
    struct Case { const char* code; bool byKey; };
    for (const Case c : {Case{"07", true}, Case{"a1", false}}) {
        SCOPED_TRACE(c.code);
        p.prompts.clear();
        press(s.get(), "navInsert");
        // The inserted row is the current one; its number is kept to check later that the refusal
        // did not move it.
        const int row = s->rows().currentRow();
        typeInto(s->grid(), row, "BM", c.code);
        typeInto(s->grid(), row, "CC", QStringLiteral("重复"));
        if (c.byKey) {
            // Leaving the row writes it: the general error box.
            s->grid()->view()->setFocus();
            QTest::keyClick(s->grid()->view(), Qt::Key_Up);
            ASSERT_EQ(p.prompts.records.size(), 1);
            EXPECT_EQ(p.prompts.records.first().icon, Prompts::Critical);
            EXPECT_EQ(p.prompts.records.first().text, QStringLiteral("编码存在重复无法保存，请删除重复后重试"));
        } else {
            press(s.get(), "saveButton");
            ASSERT_EQ(p.prompts.records.size(), 1);
            // The save button puts its own first line before the reason; leaving the row shows the
            // reason alone.
            EXPECT_EQ(p.prompts.records.first().text, QStringLiteral("保存失败！  \n编码存在重复无法保存，请删除重复后重试"));
        }
        EXPECT_TRUE(s->rows().isEditing());
        // In the first case the Up key asked for another row, but a row that cannot be written is
        // not left.
        EXPECT_EQ(s->rows().currentRow(), row);
        EXPECT_EQ(tableRows(p.db(), "SELECT BM FROM bm_cc ORDER BY BM"), QStringList({"05", "07", "A1"}));
        // Drops the refused row; otherwise the next case would begin with an unwritten duplicate
        // still in edit.
        s->rows().cancel();
    }
}

}  // namespace
