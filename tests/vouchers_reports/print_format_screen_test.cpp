/*
 * Drives the print format registry screen against a temporary program directory, checking what it
 * shows, what it writes to gg_dj and which template files it copies. Dialogs are scripted: an
 * answer is queued on p.prompts before the action that opens the dialog, and the recorded prompts
 * are compared afterwards. Edits stay in the grid until saved, so the tests set cellText against
 * stored, which reads the database directly. The designer is replaced by a recorder, so a press on
 * designButton leaves its path in designed and its data sets in offered.
 */
#include "masterdata/screen_test_support.h"
#include "printing/print_format_screen.h"
#include "report/report_object_kinds.h"
#include "report/report_template.h"
#include "report/template_file.h"
#include "report/text_object.h"

#include <QPushButton>
#include <QTimer>

namespace {

class PrintFormatScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixes the file name of xsd before the screen reads the row, so the tests can expect
        // 销售单.frf whatever the fresh database holds.
        p.db().exec("UPDATE gg_dj SET DZ = ? WHERE DM = 'xsd'", {QStringLiteral("销售单.frf")});
        screen = std::make_unique<TGG_DJ>(p.dm());
        // Paths are appended while the sources are overwritten, so designed tells how often the
        // designer was opened and offered describes the last opening.
        screen->designer = [this](QWidget*, const QString& path, const QList<ReportSource>& sources) {
            designed << path;
            offered = sources;
        };
    }
    // Shown not modally, as the order query opens it.
    void open(const QString& code)
    {
        // With true the call would return only after the window is closed, and the test could not
        // go on to use it. The pending show and layout events are then run, before sizes are read
        // or cells clicked.
        screen->showFor(code, false);
        QApplication::processEvents();
    }
    void clickEllipsis()
    {
        // The rectangle is in viewport coordinates, so the click goes to the viewport and not to
        // the view. A failed assertion leaves this helper only; the calling test runs on.
        const QRect button = screen->grid()->ellipsisRect(0, "DZ");
        ASSERT_FALSE(button.isEmpty());
        QTest::mouseClick(screen->grid()->view()->viewport(), Qt::LeftButton, {}, button.center());
    }
    QString stored(const char* code) { return p.db().scalar("SELECT DZ FROM gg_dj WHERE DM = ?", {code}).toText(); }

    // Declared before screen, and so destroyed after it: the window never outlives the database it
    // was built on.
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
    // The names are passed in the reverse of the expected order, so the captions must come from
    // the positions on screen and not from the argument list.
    EXPECT_EQ(buttonsLeftToRight(screen.get(), {"exitButton", "designButton", "saveButton"}),
              QStringList({QStringLiteral("保存"), QStringLiteral("设计"), QStringLiteral("退出")}));
    EXPECT_TRUE(screen->saveButton()->isFlat());
    EXPECT_FALSE(screen->isChanged());

    // The next opening reads the other code's row and keeps nothing of this one.
    screen->close();
    // The code is given in capitals while the row holds bb_xsd: the lookup ignores case.
    open("BB_XSD");
    EXPECT_EQ(values(screen->rows(), "DM"), QStringList{"bb_xsd"});
    EXPECT_EQ(cellText(screen->grid(), 0, "MC"), QStringLiteral("销售单查询"));
}

TEST_F(PrintFormatScreenTest, AFileChosenInAnotherFolderIsStoredByItsNameOnly)
{
    // Read beforehand, so the check that nothing is written before the save needs no fixed file
    // name.
    const QString delivered = stored("zcd");
    open("zcd");
    // The test creates no file at this path. The cell still takes the bare name, and the single
    // record is the chooser itself, without a question or an error.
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
    // The chooser was recorded earlier and not cleared, yet the save message stands alone here:
    // texts() leaves file choosers out, while records counts them.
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

// A template chosen outside PrintFormat is copied into it and named there; the registry never names a
// file outside the folder.
TEST_F(PrintFormatScreenTest, ATemplateChosenFromAnotherFolderIsCopiedIntoPrintFormat)
{
    // The object kinds are registered before the first template is written or read back.
    ReportObjectKinds::registerStandardKinds();
    // Writes a template with one title text. The text is what tells two files of the same name
    // apart later, through titleOf.
    const auto writeTemplate = [&](const QString& relative, const QString& title) {
        auto t = ReportTemplate::blank();
        auto text = std::make_unique<TextObject>();
        text->text = title;
        t->ensureBand(ReportBand::Type::ReportTitle)->add(std::move(text));
        QDir().mkpath(QFileInfo(p.file(relative)).absolutePath());
        QString error;
        ASSERT_TRUE(TemplateFile::save(*t, p.file(relative), &error)) << error.toStdString();
    };
    // A file that cannot be opened gives "(none)", which differs from the content of a written
    // template, so a missing copy fails the comparison.
    const auto bytes = [&](const QString& relative) {
        QFile f(p.file(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    };
    // Taking the first object of the band is enough, because writeTemplate puts exactly one there.
    // A failed load returns its error text, which then shows in the failed expectation.
    const auto titleOf = [&](const QString& relative) {
        QString error;
        auto t = TemplateFile::load(p.file(relative), &error);
        if (!t || !t->band(ReportBand::Type::ReportTitle)) return QStringLiteral("(none) ") + error;
        return qobject_cast<TextObject*>(t->band(ReportBand::Type::ReportTitle)->objects().front().get())->text;
    };
    writeTemplate("U盘/新收支单.frf", QStringLiteral("U盘的"));
    open("zcd");

    // Copied as it is; its name stored; the file it came from untouched.
    p.prompts.answerFile(p.file("U盘/新收支单.frf"));
    clickEllipsis();
    EXPECT_EQ(cellText(screen->grid(), 0, "DZ"), QStringLiteral("新收支单.frf"));
    EXPECT_EQ(bytes("PrintFormat/新收支单.frf"), bytes("U盘/新收支单.frf"));
    EXPECT_EQ(p.prompts.texts(), QStringList{});
    // The designer already gets the copy in PrintFormat although the row has not been saved.
    press(screen.get(), "designButton");
    EXPECT_EQ(designed, QStringList{p.file("PrintFormat/新收支单.frf")});

    // Chosen again from there, or from PrintFormat itself: nothing asked.
    for (const char* again : {"U盘/新收支单.frf", "PrintFormat/新收支单.frf"}) {
        // The first file has the same bytes as its copy, so there is nothing to replace; the
        // second is the copy itself.
        p.prompts.answerFile(p.file(again));
        clickEllipsis();
        EXPECT_EQ(p.prompts.texts(), QStringList{}) << again;
    }

    // Another file of the same name: 取消 changes nothing, 否 names the one in PrintFormat, 是 replaces it.
    writeTemplate("别处/新收支单.frf", QStringLiteral("别处的"));
    // The order of the cases matters. 取消 and 否 expect the first title still in the folder, and 是
    // overwrites it, so 是 has to come last. The field stored is compared with the grid cell, not
    // with the database.
    const struct {
        int answer;
        QString title, stored;
    } cases[] = {{Prompts::Cancel, QStringLiteral("U盘的"), QStringLiteral("zcd.frf")},
                 {Prompts::No, QStringLiteral("U盘的"), QStringLiteral("新收支单.frf")},
                 {Prompts::Yes, QStringLiteral("别处的"), QStringLiteral("新收支单.frf")}};
    for (const auto& c : cases) {
        // Puts the cell back to zcd.frf, so that 取消, which keeps zcd.frf, can be told from 否,
        // which changes the cell to 新收支单.frf.
        p.prompts.answerFile(p.file("PrintFormat/zcd.frf"));
        clickEllipsis();
        ASSERT_EQ(cellText(screen->grid(), 0, "DZ"), QStringLiteral("zcd.frf"));
        p.prompts.clear();
        p.prompts.answerFile(p.file("别处/新收支单.frf"));
        // Both replies are queued before the click: the chooser takes the file, then the question
        // takes the button.
        p.prompts.answer(c.answer);
        clickEllipsis();
        ASSERT_EQ(p.prompts.texts(), QStringList{QStringLiteral("PrintFormat文件夹中已有“新收支单.frf”，是否用所选的文件替换？")});
        EXPECT_EQ(p.prompts.last()->buttons, Prompts::Yes | Prompts::No | Prompts::Cancel);
        EXPECT_EQ(titleOf("PrintFormat/新收支单.frf"), c.title) << c.answer;
        EXPECT_EQ(cellText(screen->grid(), 0, "DZ"), c.stored) << c.answer;
    }

    // A file that is no template is said so; nothing copied or stored.
    p.writeFile("别处/坏.frf", "not a template");
    p.prompts.clear();
    p.prompts.answerFile(p.file("别处/坏.frf"));
    clickEllipsis();
    ASSERT_EQ(p.prompts.texts().size(), 1);
    EXPECT_TRUE(p.prompts.texts().first().contains(QStringLiteral("坏.frf"))) << p.prompts.texts().first().toStdString();
    EXPECT_FALSE(QFile::exists(p.file("PrintFormat/坏.frf")));
    EXPECT_EQ(cellText(screen->grid(), 0, "DZ"), QStringLiteral("新收支单.frf"));

    // A name the registry would read as a path is refused.
    p.writeFile("别处/a\\b.frf", "x");
    p.prompts.clear();
    p.prompts.answerFile(p.file("别处/a\\b.frf"));
    clickEllipsis();
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("打印格式文件“a\\b.frf”不在PrintFormat文件夹中！")});
    EXPECT_EQ(cellText(screen->grid(), 0, "DZ"), QStringLiteral("新收支单.frf"));

    // The two refused files left no trace in the row, so the save writes the last accepted name.
    press(screen.get(), "saveButton");
    EXPECT_EQ(stored("zcd"), QStringLiteral("新收支单.frf"));
    screen->close();
}

TEST_F(PrintFormatScreenTest, ACancelledChooserStillCountsAsAnEditForTheCloseQuestion)
{
    struct Case { int answer; bool staysOpen; };
    // 取消 keeps the window and the pending edit; 否 drops the edit and closes.
    for (Case c : {Case{Prompts::Cancel, true}, Case{Prompts::No, false}}) {
        open("xsd");
        clickEllipsis();  // no file scripted: cancelled
        EXPECT_EQ(cellText(screen->grid(), 0, "DZ"), QStringLiteral("销售单.frf"));
        // The click puts the row into editing before a file is chosen, so the row counts as
        // changed although its text is the same.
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
        // The window kept open by 取消 is closed with 否, so the next round starts from a fresh
        // opening.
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
    // The typed name needs no file behind it; none is created here and the save still succeeds.
    typeInto(screen->grid(), 0, "DZ", QStringLiteral("婚纱.frf"));
    p.prompts.answer(Prompts::Yes);
    screen->close();
    EXPECT_FALSE(screen->isVisible());
    // The question is the one text recorded: the message 保存成功！ of the save button does not appear
    // on this path.
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("当前还没有保存，是否现在保存？")});
    EXPECT_EQ(stored("xsd"), QStringLiteral("婚纱.frf"));
}

TEST_F(PrintFormatScreenTest, KeysNeitherCloseTheWindowNorAddOrDeleteRegistryRows)
{
    open("xsd");
    QTableView* view = screen->grid()->view();
    screen->grid()->setCurrentCell(0, "DZ");
    // Row 0 is also the last row, so Down leads past the end, where a grid could append a row just
    // as for Insert.
    QTest::keyClick(view, Qt::Key_Insert);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(screen->rows().rowCount(), 1);
    // Counts the whole table and not the one row shown, so a row added or deleted under another
    // code would be noticed.
    EXPECT_EQ(p.db().scalar("SELECT count(*) FROM gg_dj").toInteger(), 4);
    QTest::keyClick(screen->grid()->view(), Qt::Key_Escape);
    QTest::keyClick(screen.get(), Qt::Key_Escape);
    EXPECT_TRUE(screen->isVisible());
    screen->saveButton()->setFocus();
    // A pressed save button would have left a message in the records, which the last check finds
    // empty.
    QTest::keyClick(screen->saveButton(), Qt::Key_Return);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(p.prompts.records.isEmpty());  // Enter moved on, it pressed nothing
}

TEST_F(PrintFormatScreenTest, DesignOpensTheFileAsShownInTheGridSavedOrNot)
{
    RowSet headerRows(p.db());
    screen->showFor("xsd", false, {{QStringLiteral("header"), &headerRows}});
    press(screen.get(), "designButton");
    // The new name is typed but not saved, so the second path proves that the design button reads
    // the grid and not the database.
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
    // Still the two paths from before: neither refused name reached the designer.
    EXPECT_EQ(designed.size(), 2);
    EXPECT_EQ(p.prompts.texts(), QStringList({QStringLiteral("请先选择打印格式文件！"),
                                              QStringLiteral("打印格式文件“../data/ZAzudo.mdb”不在PrintFormat文件夹中！")}));
}

TEST_F(PrintFormatScreenTest, ASetWhoseScreenClosedIsNoLongerOfferedToTheDesigner)
{
    auto rows = std::make_unique<RowSet>(p.db());
    RowSet company(p.db());
    screen->showFor("bb_xsd", false, {{QStringLiteral("rows"), rows.get()}, {QStringLiteral("company"), &company}});
    // The set must go after showFor has received its pointer and before the design press, so the
    // screen has to notice the destruction by itself. Of the two sources, company alone is left.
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
    // Queued before showFor, because that call blocks. The timer fires inside the modal event
    // loop, notes the state and closes the window, which lets showFor return.
    QTimer::singleShot(0, [&] {
        shownModally = screen->isVisible() && QApplication::activeModalWidget() == screen.get();
        press(screen.get(), "exitButton");
    });
    screen->showFor("xsd", true);
    EXPECT_TRUE(shownModally);
    EXPECT_FALSE(screen->isVisible());
}

}  // namespace
