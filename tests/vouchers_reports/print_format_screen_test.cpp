#include "masterdata/screen_test_support.h"
#include "printing/print_format_screen.h"

#include <QPushButton>
#include <QTimer>

namespace {

class PrintFormatScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        p.db().exec("UPDATE gg_dj SET DZ = ? WHERE DM = 'xsd'", {QStringLiteral("销售单.frf")});
        screen = std::make_unique<TGG_DJ>(p.dm());
        screen->designer = [this](QWidget*, const QString& path, const QList<ReportSource>& sources) {
            designed << path;
            offered = sources;
        };
    }
    // Shown not modally, as the order query opens it.
    void open(const QString& code)
    {
        screen->showFor(code, false);
        QApplication::processEvents();
    }
    void clickEllipsis()
    {
        const QRect button = screen->grid()->ellipsisRect(0, "DZ");
        ASSERT_FALSE(button.isEmpty());
        QTest::mouseClick(screen->grid()->view()->viewport(), Qt::LeftButton, {}, button.center());
    }
    QString stored(const char* code) { return p.db().scalar("SELECT DZ FROM gg_dj WHERE DM = ?", {code}).toText(); }

    TempProgramDir p;
    std::unique_ptr<TGG_DJ> screen;
    QStringList designed;
    QList<ReportSource> offered;
};

TEST_F(PrintFormatScreenTest, ShowsTheOneRowOfTheCodeWithItsToolbar)
{
    open("xsd");
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("打印格式设置"));
    EXPECT_EQ(screen->size(), QSize(502, 241));
    EXPECT_TRUE(screen->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(titles(screen->grid()), QStringList({QStringLiteral("名称"), QStringLiteral("位置")}));
    EXPECT_EQ(screen->grid()->view()->columnWidth(screen->grid()->columnOf("MC")), 122);
    EXPECT_EQ(screen->grid()->view()->columnWidth(screen->grid()->columnOf("DZ")), 350);
    EXPECT_EQ(values(screen->rows(), "DM"), QStringList{"xsd"});
    EXPECT_EQ(cellText(screen->grid(), 0, "MC"), QStringLiteral("销售单"));
    EXPECT_EQ(cellText(screen->grid(), 0, "DZ"), QStringLiteral("销售单.frf"));
    EXPECT_EQ(buttonsLeftToRight(screen.get(), {"exitButton", "designButton", "saveButton"}),
              QStringList({QStringLiteral("保存"), QStringLiteral("设计"), QStringLiteral("退出")}));
    EXPECT_TRUE(screen->saveButton()->isFlat());
    EXPECT_FALSE(screen->isChanged());

    // The next opening reads the other code's row and keeps nothing of this one.
    screen->close();
    open("BB_XSD");
    EXPECT_EQ(values(screen->rows(), "DM"), QStringList{"bb_xsd"});
    EXPECT_EQ(cellText(screen->grid(), 0, "MC"), QStringLiteral("销售单查询"));
}

TEST_F(PrintFormatScreenTest, AFileChosenInAnotherFolderIsStoredByItsNameOnly)
{
    const QString delivered = stored("zcd");
    open("zcd");
    p.prompts.answerFile("/home/studio/templates/新收支单.frf");
    clickEllipsis();
    ASSERT_EQ(p.prompts.records.size(), 1);
    EXPECT_EQ(p.prompts.last()->kind, "open");
    EXPECT_EQ(p.prompts.last()->title, QStringLiteral("选择打印格式"));
    EXPECT_EQ(p.prompts.last()->text, "./PrintFormat");
    EXPECT_EQ(p.prompts.lastFilter, "*.frf (*.frf)");
    EXPECT_EQ(cellText(screen->grid(), 0, "DZ"), QStringLiteral("新收支单.frf"));
    EXPECT_TRUE(screen->isChanged());
    EXPECT_EQ(stored("zcd"), delivered);  // held until saved

    press(screen.get(), "saveButton");
    ASSERT_EQ(p.prompts.texts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(p.prompts.last()->title, QStringLiteral("提示"));
    EXPECT_EQ(p.prompts.last()->icon, Prompts::Information);
    EXPECT_EQ(stored("zcd"), QStringLiteral("新收支单.frf"));
    EXPECT_FALSE(screen->isChanged());

    // Closing after the save asks nothing and hides the kept window.
    p.prompts.clear();
    press(screen.get(), "exitButton");
    EXPECT_FALSE(screen->isVisible());
    EXPECT_TRUE(p.prompts.records.isEmpty());
}

TEST_F(PrintFormatScreenTest, ACancelledChooserStillCountsAsAnEditForTheCloseQuestion)
{
    struct Case { int answer; bool staysOpen; };
    for (Case c : {Case{Prompts::Cancel, true}, Case{Prompts::No, false}}) {
        open("xsd");
        clickEllipsis();  // no file scripted: cancelled
        EXPECT_EQ(cellText(screen->grid(), 0, "DZ"), QStringLiteral("销售单.frf"));
        EXPECT_TRUE(screen->rows().isEditing());
        EXPECT_TRUE(screen->isChanged());
        p.prompts.clear();
        p.prompts.answer(c.answer);
        screen->close();
        ASSERT_EQ(p.prompts.texts(), QStringList{QStringLiteral("当前还没有保存，是否现在保存？")});
        EXPECT_EQ(p.prompts.last()->title, QStringLiteral("提示"));
        EXPECT_EQ(p.prompts.last()->icon, Prompts::Information);
        EXPECT_EQ(p.prompts.last()->buttons, Prompts::Yes | Prompts::No | Prompts::Cancel);
        EXPECT_EQ(screen->isVisible(), c.staysOpen) << c.answer;
        if (c.staysOpen) {
            p.prompts.answer(Prompts::No);
            screen->close();
        }
        EXPECT_FALSE(screen->isVisible());
    }
    // Shown again, the flag starts clear.
    open("xsd");
    EXPECT_FALSE(screen->isChanged());
}

TEST_F(PrintFormatScreenTest, YesInTheCloseQuestionSavesWithoutAMessage)
{
    open("xsd");
    typeInto(screen->grid(), 0, "DZ", QStringLiteral("婚纱.frf"));
    p.prompts.answer(Prompts::Yes);
    screen->close();
    EXPECT_FALSE(screen->isVisible());
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("当前还没有保存，是否现在保存？")});
    EXPECT_EQ(stored("xsd"), QStringLiteral("婚纱.frf"));
}

TEST_F(PrintFormatScreenTest, KeysNeitherCloseTheWindowNorAddOrDeleteRegistryRows)
{
    open("xsd");
    QTableView* view = screen->grid()->view();
    screen->grid()->setCurrentCell(0, "DZ");
    QTest::keyClick(view, Qt::Key_Insert);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(screen->rows().rowCount(), 1);
    EXPECT_EQ(p.db().scalar("SELECT count(*) FROM gg_dj").toInteger(), 4);
    QTest::keyClick(screen->grid()->view(), Qt::Key_Escape);
    QTest::keyClick(screen.get(), Qt::Key_Escape);
    EXPECT_TRUE(screen->isVisible());
    screen->saveButton()->setFocus();
    QTest::keyClick(screen->saveButton(), Qt::Key_Return);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(p.prompts.records.isEmpty());  // Enter moved on, it pressed nothing
}

TEST_F(PrintFormatScreenTest, DesignOpensTheFileAsShownInTheGridSavedOrNot)
{
    RowSet headerRows(p.db());
    screen->showFor("xsd", false, {{QStringLiteral("header"), &headerRows}});
    press(screen.get(), "designButton");
    typeInto(screen->grid(), 0, "DZ", QStringLiteral("新单.frf"));
    press(screen.get(), "designButton");
    EXPECT_EQ(designed, QStringList({p.file("PrintFormat/销售单.frf"), p.file("PrintFormat/新单.frf")}));
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].name, "header");
    EXPECT_EQ(stored("xsd"), QStringLiteral("销售单.frf"));

    // No name, or one leading out of the folder: said, and no designer.
    typeInto(screen->grid(), 0, "DZ", QString());
    press(screen.get(), "designButton");
    typeInto(screen->grid(), 0, "DZ", QStringLiteral("../data/ZAzudo.mdb"));
    press(screen.get(), "designButton");
    EXPECT_EQ(designed.size(), 2);
    EXPECT_EQ(p.prompts.texts(), QStringList({QStringLiteral("请先选择打印格式文件！"),
                                              QStringLiteral("打印格式文件“../data/ZAzudo.mdb”不在PrintFormat文件夹中！")}));
}

TEST_F(PrintFormatScreenTest, ASetWhoseScreenClosedIsNoLongerOfferedToTheDesigner)
{
    auto rows = std::make_unique<RowSet>(p.db());
    RowSet company(p.db());
    screen->showFor("bb_xsd", false, {{QStringLiteral("rows"), rows.get()}, {QStringLiteral("company"), &company}});
    rows.reset();  // the order query closed, the registry stays open
    press(screen.get(), "designButton");
    ASSERT_EQ(designed.size(), 1);
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].name, "company");
    EXPECT_EQ(offered[0].rows, &company);
}

TEST_F(PrintFormatScreenTest, OpenedModallyTheCallerWaitsUntilItIsClosed)
{
    bool shownModally = false;
    QTimer::singleShot(0, [&] {
        shownModally = screen->isVisible() && QApplication::activeModalWidget() == screen.get();
        press(screen.get(), "exitButton");
    });
    screen->showFor("xsd", true);
    EXPECT_TRUE(shownModally);
    EXPECT_FALSE(screen->isVisible());
}

}  // namespace
