/*
 * Drives printing by template, from the print call itself and from the screens that start it, and
 * checks what the user would see: previews, prompts and the PDF that comes out. The tests put
 * template files into PrintFormat, point a document code's row in gg_dj at one of them, and offer
 * the data as a set named "rows". Previews and designers are modal and block the call that opens
 * them, so answers, preview callbacks and timers are set up before that call. Prompts collect in
 * one list per test, which is cleared wherever the next check needs a fresh start.
 */
#include "db/row_set.h"
#include "printing/print_format_screen.h"
#include "printing/report_module.h"
#include "report_ui/designer_canvas.h"
#include "report_ui/designer_text_editor.h"
#include "report_ui/report_designer.h"
#include "report_windows_support.h"
#include "vouchers_reports/order_query_screen.h"
#include "widgets/data_grid.h"
#include "widgets/print_calls.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTreeWidget>

using namespace ReportWindowsTest;

namespace {

// The fixture runs the real main window on its own database. Its row set holds two expense items,
// 01 房租 and 02 水电, and the expected texts below depend on these two rows and their order.
class TemplatePrintingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        run.p.db().exec("UPDATE bm_gsxx SET GSMC = ?", {QStringLiteral("青禾影楼（东门店）")});
        run.p.db().exec("INSERT INTO bm_zcdxm (BM, MC) VALUES ('01', ?), ('02', ?)", {QStringLiteral("房租"), QStringLiteral("水电")});
        // Sorting by BM fixes the order of the printed lines, so expectations can list 房租 before
        // 水电.
        items.openTable("bm_zcdxm", {}, "BM");
        QDir().mkpath(run.p.file("PrintFormat"));
    }
    // Only updates: a code without a row in gg_dj stays unregistered, and a null file name leaves
    // the document known but without a template. The name is stored as given, relative to
    // PrintFormat.
    void registerFile(const char* code, const QString& file)
    {
        run.p.db().exec("UPDATE gg_dj SET DZ = ? WHERE DM = ?", {file, code});
    }
    // Folds the outcome into a bool, so false covers all results other than Printed; the tests
    // tell those apart by the prompts. The set name "rows" is what makes [rows.BM] in a template
    // resolve to the fixture's items.
    bool print(const char* code, PrintMode mode = PrintMode::Preview)
    {
        return PrintByFormat(&run.window, run.p.dm(), code, mode, {{QStringLiteral("rows"), &items}}) == PrintOutcome::Printed;
    }
    QStringList messages() const { return run.p.prompts.texts(); }

    MainRun run;
    // Has to stay below run: it is built on run's database, and members are destroyed in reverse
    // order, so the row set goes before the database it reads.
    RowSet items{run.p.dm().db()};
};

// Prints the same template twice, first closing the preview without printing and then printing
// from it. Both give a true result and exactly one 打印成功, so that message reports the end of the
// preview and not that paper came out.
TEST_F(TemplatePrintingTest, ThePreviewShowsTheRowsAndSuccessFollowsItPrintedOrNot)
{
    writeTemplate(run.p.file("PrintFormat/收支单.frf"), QStringLiteral("[company.GSMC] 收支项目"), "rows",
                  QStringLiteral("[rows.BM] [rows.MC]"));
    registerFile("zcd", QStringLiteral("收支单.frf"));
    const QString pdf = run.p.file("out.pdf");
    {
        // Closed without printing.
        PreviewCloser closer([&](ReportPreview& preview) {
            // Two short rows and a title fit on one page.
            EXPECT_EQ(preview.report().pageCount(), 1);
            EXPECT_TRUE(run.p.prompts.records.isEmpty());  // nothing said while the preview is open
        });
        EXPECT_TRUE(print("zcd"));
        EXPECT_EQ(closer.shown, 1);
        EXPECT_TRUE(closer.wasModal);
        EXPECT_EQ(closer.titles, QStringList{QStringLiteral("预览 - 收支单")});
    }
    // Asserted rather than expected, because the next two lines look at the last prompt and need
    // one to be there.
    ASSERT_EQ(messages(), QStringList{QStringLiteral("打印成功")});
    EXPECT_EQ(run.p.prompts.last()->title, Prompts::applicationTitle());
    EXPECT_EQ(run.p.prompts.last()->icon, Prompts::NoIcon);
    EXPECT_FALSE(QFile::exists(pdf));

    // Printed from the preview through the print dialog.
    run.p.prompts.clear();
    {
        // The printer is limited to this block, and the PDF is read only after the block has
        // ended. The closer's callback prints while the preview is still open, since print()
        // returns only once the preview is gone.
        PdfPrinter printer(pdf);
        PreviewCloser closer([](ReportPreview& preview) {
            printWithoutDialog(preview);
            EXPECT_TRUE(preview.printReport());
        });
        EXPECT_TRUE(print("zcd"));
    }
    EXPECT_EQ(messages(), QStringList{QStringLiteral("打印成功")});
    const QString text = pdfWords(pdf);
    // The template has a space between the company name and the title, and another between BM and
    // MC. The words taken from the PDF are compared without those spaces.
    EXPECT_TRUE(text.contains(QStringLiteral("青禾影楼（东门店）收支项目"))) << text.toStdString();
    EXPECT_LT(text.indexOf(QStringLiteral("01房租")), text.indexOf(QStringLiteral("02水电"))) << text.toStdString();
}

TEST_F(TemplatePrintingTest, DirectPrintSendsAllPagesOnceWithoutAPreview)
{
    writeTemplate(run.p.file("PrintFormat/收支单.frf"), QStringLiteral("收支项目"), "rows", QStringLiteral("[rows.MC]"));
    registerFile("zcd", QStringLiteral("收支单.frf"));
    const QString pdf = run.p.file("direct.pdf");
    PdfPrinter printer(pdf);
    PreviewCloser closer;
    EXPECT_TRUE(print("zcd", PrintMode::Direct));
    EXPECT_EQ(closer.shown, 0);
    // One use of the printer for the whole report: the two rows belong to a single print job of
    // one copy, not one job per row or page.
    EXPECT_EQ(printer.used, 1);
    EXPECT_EQ(printer.copies, 1);
    EXPECT_TRUE(printer.collated);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("打印成功")});
    EXPECT_TRUE(pdfWords(pdf).contains(QStringLiteral("房租")));
}

// Runs five bad registrations in both modes, ten attempts in all. Each must fail with exactly one
// prompt, and the preview and printer counters must still be zero at the end.
TEST_F(TemplatePrintingTest, NothingIsPrintedAndNoSuccessIsShownWhenTheTemplateCannotBeFormedOrRead)
{
    run.p.writeFile("PrintFormat/坏.frf", "<report version=\"1\"><band");
    // This file really exists, one level above PrintFormat. The "../" case is therefore refused
    // for its location and not because the file is missing.
    run.p.writeFile("Default.ini.frf", "<report/>");
    const QString missing = run.p.file("PrintFormat/没有.frf");
    struct Case {
        const char* code;
        QString dz;
        // Left empty where the wording comes from the file reader; then only the mention of the
        // file name is checked.
        QString message;  // the first message
        Prompts::Icon icon;
    };
    // The first two cases differ in what is missing: "nope" has no row in gg_dj at all, while
    // "zcd" has a row whose DZ is empty. They must give different messages.
    const Case cases[] = {
        {"nope", {}, QStringLiteral("没有单据“nope”的打印格式设置，无法打印！"), Prompts::Critical},
        {"zcd", QString(), QStringLiteral("“收支单”尚未选择打印格式文件，无法打印！"), Prompts::Critical},
        {"zcd", QStringLiteral("没有.frf"), QStringLiteral("打印格式文件“%1”不存在！").arg(QDir::toNativeSeparators(missing)),
         Prompts::Warning},
        {"zcd", QStringLiteral("../Default.ini.frf"),
         QStringLiteral("打印格式文件“../Default.ini.frf”不在PrintFormat文件夹中！"), Prompts::Critical},
        {"zcd", QStringLiteral("坏.frf"), {}, Prompts::Critical},  // the file reader's own text
    };
    PreviewCloser closer;
    PdfPrinter printer(run.p.file("never.pdf"));
    for (const Case& c : cases) {
        // Sets the row of zcd in the "nope" case too; that is harmless there, because the print
        // asks for another code.
        registerFile("zcd", c.dz);
        for (PrintMode mode : {PrintMode::Preview, PrintMode::Direct}) {
            run.p.prompts.clear();
            EXPECT_FALSE(print(c.code, mode)) << c.code << ' ' << c.dz.toStdString();
            // Exactly one prompt means that first() and last() below speak of the same message,
            // and that neither is called on an empty list.
            ASSERT_EQ(messages().size(), 1) << c.dz.toStdString();
            if (!c.message.isEmpty()) EXPECT_EQ(messages().first(), c.message);
            else EXPECT_TRUE(messages().first().contains(QStringLiteral("坏.frf"))) << messages().first().toStdString();
            EXPECT_EQ(run.p.prompts.last()->icon, c.icon) << c.dz.toStdString();
        }
    }
    EXPECT_EQ(closer.shown, 0);
    EXPECT_EQ(printer.used, 0);
}

// A template naming what the rows do not hold asks first: 否 prints nothing and says no success,
// 是 prints with those names empty.
TEST_F(TemplatePrintingTest, UnknownNamesAreAskedAboutBeforePrinting)
{
    // ZJEE stands in the title and again in the band but is asked about once. The question lists
    // names in the order they first appear, ZJEE, NOSUCH, rows.ZJEE, and leaves out rows.MC, which
    // the rows do hold.
    writeTemplate(run.p.file("PrintFormat/收支单.frf"), QStringLiteral("合计[SUM(ZJEE):0.00]|[NOSUCH]|[SUM(rows.ZJEE):0.00]"),
                  "rows", QStringLiteral("[rows.MC][ZJEE]"));
    registerFile("zcd", QStringLiteral("收支单.frf"));
    const QString question = QStringLiteral("打印格式“收支单”中有未知的名称：ZJEE、NOSUCH、rows.ZJEE，是否继续打印？");
    for (PrintMode mode : {PrintMode::Preview, PrintMode::Direct}) {
        const QString pdf = run.p.file(mode == PrintMode::Direct ? "direct.pdf" : "preview.pdf");
        PdfPrinter printer(pdf);
        QStringList printed;
        // Page texts are copied while the preview is open, as the report is reached through the
        // preview passed to the callback. One closer serves both answers, so its count must be 0
        // after 否 and 1 after 是.
        PreviewCloser closer([&](ReportPreview& preview) { printed = preview.report().texts(0); });
        run.p.prompts.clear();
        run.p.prompts.answer(Prompts::No);
        EXPECT_FALSE(print("zcd", mode));
        EXPECT_EQ(messages(), QStringList{question});
        EXPECT_EQ(run.p.prompts.last()->icon, Prompts::Question);
        EXPECT_EQ(run.p.prompts.last()->buttons, Prompts::Yes | Prompts::No);
        EXPECT_EQ(closer.shown, 0);
        EXPECT_EQ(printer.used, 0);

        run.p.prompts.clear();
        run.p.prompts.answer(Prompts::Yes);
        EXPECT_TRUE(print("zcd", mode));
        EXPECT_EQ(messages(), QStringList({question, QStringLiteral("打印成功")}));
        if (mode == PrintMode::Direct) {
            EXPECT_EQ(printer.used, 1);
            // A sum over an unknown name prints as nothing, not as 0.00, even with a number
            // format. Only the literal parts of the title remain, 合计 and the two bars.
            EXPECT_EQ(pdfWords(pdf).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts),
                      QStringList({QStringLiteral("合计||"), QStringLiteral("房租"), QStringLiteral("水电")}));
        } else {
            EXPECT_EQ(closer.shown, 1);
            EXPECT_EQ(printed, QStringList({QStringLiteral("合计||"), QStringLiteral("房租"), QStringLiteral("水电")}));
        }
    }
}

// 取消 in the order list's preview, or 否 to its question, ends the print: no table preview follows.
TEST_F(TemplatePrintingTest, ACancelledOrDeclinedOrderListPrintEndsThePrint)
{
    {
        Transaction tx(run.p.db());
        // Enough rows that the preview is still preparing its pages when the callback runs, which
        // the assertion on preparing() depends on. IDs are the day plus a five-digit number, so i
        // = 7 gives 2024061500007. One transaction covers all the inserts.
        for (int i = 1; i <= 3000; ++i)
            run.p.db().exec("INSERT INTO xsd_zb (ID, KHMC, RQ, ZJE) VALUES (?, ?, ?, ?)",
                            {QStringLiteral("20240615%1").arg(i, 5, 10, QChar('0')), QStringLiteral("客户%1").arg(i),
                             QDate::currentDate(), Decimal(i)});
        tx.commit();
    }
    writeTemplate(run.p.file("PrintFormat/销售单列表.frf"), QStringLiteral("销售单"), "rows", QStringLiteral("[rows.ID] [rows.KHMC]"));
    registerFile("bb_xsd", QStringLiteral("销售单列表.frf"));
    run.window.trigger(QStringLiteral("销售单查找"));
    auto* list = qobject_cast<Tbbxsd*>(run.window.openedScreen(QStringLiteral("销售单查找")));
    ASSERT_TRUE(list);
    QTest::mouseClick(list->findChild<QPushButton*>("queryButton"), Qt::LeftButton);
    ASSERT_EQ(list->rows().rowCount(), 3000);
    auto* print = list->findChild<QPushButton*>("printButton");
    {
        QStringList titles;
        // Titles are gathered so that a second preview, such as the plain table one, would show up
        // by name as well as in the count.
        PreviewCloser closer([&](ReportPreview& preview) {
            titles << preview.windowTitle();
            ASSERT_TRUE(preview.preparing());
            QTest::mouseClick(preview.findChild<QPushButton*>("cancelPrepare"), Qt::LeftButton);
        });
        QTest::mouseClick(print, Qt::LeftButton);
        EXPECT_EQ(closer.shown, 1);
        EXPECT_EQ(titles, QStringList{QStringLiteral("预览 - 销售单查询")});
        // A cancelled preparation is silent: neither a success message nor an error follows.
        EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
    }
    // Same file name, so the registration still holds and the next click reads the new content
    // with its unknown field.
    writeTemplate(run.p.file("PrintFormat/销售单列表.frf"), QStringLiteral("销售单"), "rows", QStringLiteral("[rows.ID] [rows.NOSUCH]"));
    PreviewCloser closer;
    run.p.prompts.answer(Prompts::No);
    QTest::mouseClick(print, Qt::LeftButton);
    EXPECT_EQ(closer.shown, 0);
    // The question quotes 销售单查询, the name also used in the preview's title, and not the template's
    // file name 销售单列表.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("打印格式“销售单查询”中有未知的名称：rows.NOSUCH，是否继续打印？")});
}

TEST_F(TemplatePrintingTest, ATemplateWithoutPagesShowsNoPreview)
{
    // A blank template saves and loads without complaint, so this print gets past the file checks
    // and fails only because there is no page to show.
    auto t = ReportTemplate::blank();
    ASSERT_TRUE(TemplateFile::save(*t, run.p.file("PrintFormat/空.frf"), nullptr));
    registerFile("zcd", QStringLiteral("空.frf"));
    PreviewCloser closer;
    EXPECT_FALSE(print("zcd"));
    EXPECT_EQ(closer.shown, 0);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("报表没有可打印的页。")});
}

// The registry opened from a screen: a file chosen in another folder is stored by name, and the
// very next print of the same screen looks for that name in PrintFormat.
TEST_F(TemplatePrintingTest, AFileChosenAndSavedInTheRegistryServesTheVeryNextPrint)
{
    // Three different titles tell the files apart: the old one, the new one inside PrintFormat,
    // and a file of the same name in another folder. The printed title shows which was read.
    writeTemplate(run.p.file("PrintFormat/旧.frf"), QStringLiteral("旧格式"), "rows", QStringLiteral("[rows.MC]"));
    writeTemplate(run.p.file("PrintFormat/新.frf"), QStringLiteral("新格式"), "rows", QStringLiteral("[rows.MC]"));
    writeTemplate(run.p.file("elsewhere/新.frf"), QStringLiteral("别处的格式"), "rows", QStringLiteral("[rows.MC]"));
    registerFile("zcd", QStringLiteral("旧.frf"));
    QStringList printed;
    const auto printOnce = [&] {
        PreviewCloser closer([&](ReportPreview& preview) { printed << preview.report().texts(0).first(); });
        print("zcd");
    };
    printOnce();

    TGG_DJ* registry = ReportModule::registry(run.window);
    ASSERT_TRUE(registry);
    EXPECT_FALSE(registry->isVisible());  // created hidden at start-up
    // Asking twice gives the same window, so the pointer held here is the one that ShowFormatSetup
    // brings up.
    EXPECT_EQ(registry, ReportModule::registry(run.window));
    ShowFormatSetup(&run.window, run.p.dm(), "zcd", false, {{QStringLiteral("rows"), &items}});
    ASSERT_TRUE(registry->isVisible());
    // PrintFormat has a 新.frf already: 否 keeps it, and the name is stored.
    run.p.prompts.clear();
    // The chosen file answers the file dialog and 否 answers the question about replacing. Both
    // must be waiting before the click, which runs through the two prompts without returning.
    run.p.prompts.answerFile(run.p.file("elsewhere/新.frf"));
    run.p.prompts.answer(Prompts::No);
    // Row 0 is taken to be the zcd document, for which the setup was opened; the DZ read back from
    // the database below confirms it. The rectangle is in viewport coordinates, hence the click on
    // the viewport.
    const QRect button = registry->grid()->ellipsisRect(0, "DZ");
    QTest::mouseClick(registry->grid()->view()->viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_EQ(run.p.prompts.texts(), QStringList{QStringLiteral("PrintFormat文件夹中已有“新.frf”，是否用所选的文件替换？")});
    run.p.prompts.clear();
    QTest::mouseClick(registry->saveButton(), Qt::LeftButton);
    QTest::mouseClick(registry->exitButton(), Qt::LeftButton);
    EXPECT_FALSE(registry->isVisible());
    EXPECT_EQ(run.p.db().scalar("SELECT DZ FROM gg_dj WHERE DM = 'zcd'").toText(), QStringLiteral("新.frf"));

    printOnce();
    // 别处的格式 would appear here if the chosen file had been copied over or remembered by its full
    // path.
    EXPECT_EQ(printed, QStringList({QStringLiteral("旧格式"), QStringLiteral("新格式")}));
}

// The registry opened from the order list asks the list for its rows at every 设计: after the query
// is run again the designer works on the new rows.
TEST_F(TemplatePrintingTest, TheDesignerGetsTheOrderListsRowsOfItsLatestRun)
{
    const auto addOrder = [&](const char* id) {
        run.p.db().exec("INSERT INTO xsd_zb (ID, KHMC, RQ, ZJE) VALUES (?, ?, ?, 1)",
                        {QString::fromLatin1(id), QStringLiteral("客户"), QDate::currentDate()});
    };
    addOrder("2024061500001");
    writeTemplate(run.p.file("PrintFormat/销售单列表.frf"), QStringLiteral("销售单"), "rows", QStringLiteral("单[rows.ID]"));
    registerFile("bb_xsd", QStringLiteral("销售单列表.frf"));
    run.window.trigger(QStringLiteral("销售单查找"));
    auto* list = qobject_cast<Tbbxsd*>(run.window.openedScreen(QStringLiteral("销售单查找")));
    ASSERT_TRUE(list);
    QTest::mouseClick(list->findChild<QPushButton*>("queryButton"), Qt::LeftButton);
    QTest::mouseClick(list->findChild<QPushButton*>("designButton"), Qt::LeftButton);
    TGG_DJ* registry = ReportModule::registry(run.window);
    ASSERT_TRUE(registry->isVisible());
    // Clicks 设计 and returns the texts on the first page of the designer's preview. The click
    // blocks until the designer closes, so a zero timer queued beforehand does the work inside the
    // modal event loop. The timer writes to a local by reference, which requires it to run before
    // the click returns.
    const auto designed = [&] {
        QStringList printed;
        QTimer::singleShot(0, [&] {
            auto* designer = qobject_cast<ReportDesigner*>(QApplication::activeModalWidget());
            if (!designer) return ADD_FAILURE() << "no designer";
            PreviewCloser closer([&](ReportPreview& preview) { printed = preview.report().texts(0); });
            designer->preview();
            designer->close();
        });
        QTest::mouseClick(registry->designButton(), Qt::LeftButton);
        return printed;
    };
    EXPECT_EQ(designed(), QStringList({QStringLiteral("销售单"), QStringLiteral("单2024061500001")}));
    addOrder("2024061500002");
    // The registry stays open and is told nothing about the new query; the second order must reach
    // the designer because the rows are fetched again at 设计.
    QTest::mouseClick(list->findChild<QPushButton*>("queryButton"), Qt::LeftButton);
    ASSERT_EQ(list->rows().rowCount(), 2);
    EXPECT_EQ(designed(), QStringList({QStringLiteral("销售单"), QStringLiteral("单2024061500001"), QStringLiteral("单2024061500002")}));
    // The list closed: nothing of it offered any more.
    list->close();
    QApplication::processEvents();
    // Without the list there is no "rows" set, so the master band prints no lines and only the
    // title remains. The final check on messages shows that the designer's preview does not ask
    // about the name it can no longer resolve.
    EXPECT_EQ(designed(), QStringList{QStringLiteral("销售单")});
    registry->close();
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

// From the order list through 设计 to the designer: a text edited in place with a field of the list's
// rows from the picker, kept under a new name by 另存为; the registry still names the old file.
TEST_F(TemplatePrintingTest, TheDesignerReachedFromTheOrderListPicksItsFieldsAndSavesAs)
{
    run.p.db().exec("INSERT INTO xsd_zb (ID, KHMC, RQ, ZJE) VALUES (?, ?, ?, 1)",
                    {QStringLiteral("2024061500001"), QStringLiteral("王五"), QDate::currentDate()});
    writeTemplate(run.p.file("PrintFormat/销售单列表.frf"), QStringLiteral("销售单"), "rows", QStringLiteral("单[rows.ID]"));
    registerFile("bb_xsd", QStringLiteral("销售单列表.frf"));
    run.window.trigger(QStringLiteral("销售单查找"));
    auto* list = qobject_cast<Tbbxsd*>(run.window.openedScreen(QStringLiteral("销售单查找")));
    ASSERT_TRUE(list);
    QTest::mouseClick(list->findChild<QPushButton*>("queryButton"), Qt::LeftButton);
    QTest::mouseClick(list->findChild<QPushButton*>("designButton"), Qt::LeftButton);
    TGG_DJ* registry = ReportModule::registry(run.window);
    ASSERT_TRUE(registry->isVisible());
    // Collects two things: the captions in the field picker, and later the texts of the preview.
    // Both are checked after the designer has closed.
    QStringList sets;
    // Shows that the timer found a designer; otherwise the checks below would report confusing
    // follow-on failures.
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* designer = qobject_cast<ReportDesigner*>(QApplication::activeModalWidget());
        if (!designer) return ADD_FAILURE() << "no designer";
        ran = true;
        DesignerCanvas* canvas = designer->canvas();
        ReportBand* master = designer->reportTemplate().band(ReportBand::Type::MasterData);
        if (!master || master->objects().empty()) return ADD_FAILURE() << "no master band";
        // A plain pointer to an object the band owns, used only to find where to double-click.
        ReportObject* line = master->objects().front().get();
        QTest::mouseDClick(canvas, Qt::LeftButton, {}, canvas->objectRect(line).center().toPoint());
        DesignerTextEditor* editor = canvas->textEditor();
        if (!canvas->isEditing()) return ADD_FAILURE() << "not editing";
        for (QAction* set : editor->fieldMenu()->actions()) sets << set->text();
        // Moving to the end makes the typed text and the picked field follow what is there:
        // 单[rows.ID], then " 客户", then [rows.KHMC].
        editor->edit()->moveCursor(QTextCursor::End);
        typeText(editor->edit(), QStringLiteral(" 客户"));
        for (QAction* set : editor->fieldMenu()->actions())
            if (set->text() == "rows")
                for (QAction* field : set->menu()->actions())
                    if (field->data().toString() == "rows.KHMC") field->trigger();
        QTest::keyClick(editor->edit(), Qt::Key_Return);
        // The name is given without an extension; the file is later loaded with .frf, so saving
        // has to add it.
        run.p.prompts.answerFile(run.p.file("PrintFormat/销售单列表二"));
        designer->findChild<QAction*>("saveTemplateAs")->trigger();
        PreviewCloser closer([&](ReportPreview& preview) { sets << preview.report().texts(0); });
        designer->preview();
        designer->close();
    });
    QTest::mouseClick(registry->designButton(), Qt::LeftButton);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(sets.contains("rows")) << sets.join(',').toStdString();
    EXPECT_TRUE(sets.contains(QStringLiteral("单2024061500001 客户王五"))) << sets.join(',').toStdString();
    QString error;
    auto saved = TemplateFile::load(run.p.file("PrintFormat/销售单列表二.frf"), &error);
    ASSERT_TRUE(saved) << error.toStdString();
    EXPECT_EQ(qobject_cast<TextObject*>(saved->band(ReportBand::Type::MasterData)->objects().front().get())->text,
              QStringLiteral("单[rows.ID] 客户[rows.KHMC]"));
    auto old = TemplateFile::load(run.p.file("PrintFormat/销售单列表.frf"), &error);
    ASSERT_TRUE(old);
    EXPECT_EQ(qobject_cast<TextObject*>(old->band(ReportBand::Type::MasterData)->objects().front().get())->text,
              QStringLiteral("单[rows.ID]"));
    // 另存为 changes which file the designer writes, not the registration, so the next print would
    // still use the old template.
    EXPECT_EQ(registry->rows().fieldValue(QStringLiteral("DZ")).toText(), QStringLiteral("销售单列表.frf"));
    registry->close();
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

// "设计" on a row whose file does not exist opens a blank template, also right after another
// document's template was designed in the same run.
TEST_F(TemplatePrintingTest, DesignOnAMissingFileOpensABlankTemplateEvenAfterAnotherDesign)
{
    writeTemplate(run.p.file("PrintFormat/收支单.frf"), QStringLiteral("收支项目"), "rows", QStringLiteral("[rows.MC]"));
    registerFile("zcd", QStringLiteral("收支单.frf"));
    registerFile("xsd", QStringLiteral("还没有.frf"));
    TGG_DJ* registry = ReportModule::registry(run.window);
    // A copy of what the designer showed, because the designer is closed before the checks run.
    struct Seen {
        size_t bands = 0;
        QString file;
        QStringList sets;
    };
    QList<Seen> seen;
    const auto designOnce = [&](const char* code) {
        ShowFormatSetup(&run.window, run.p.dm(), code, false, {{QStringLiteral("rows"), &items}});
        QTimer::singleShot(0, [&] {
            auto* designer = qobject_cast<ReportDesigner*>(QApplication::activeModalWidget());
            if (!designer) return ADD_FAILURE() << "no designer";
            Seen s{designer->reportTemplate().bands().size(), designer->fileName(), {}};
            for (int i = 0; i < designer->dataTree()->topLevelItemCount(); ++i) s.sets << designer->dataTree()->topLevelItem(i)->text(0);
            seen << s;
            designer->close();
        });
        QTest::mouseClick(registry->designButton(), Qt::LeftButton);
        registry->close();
    };
    // The order matters: the existing template goes first, so that any bands or file name carried
    // over from it would show in the second result.
    designOnce("zcd");
    designOnce("xsd");
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].bands, 2u);
    EXPECT_EQ(seen[0].file, run.p.file("PrintFormat/收支单.frf"));
    // "company" is offered next to the passed rows although the caller did not hand it over.
    EXPECT_EQ(seen[0].sets, QStringList({"rows", "company"}));
    EXPECT_EQ(seen[1].bands, 0u);  // one blank page
    // The blank template already carries the registered path, so the missing file is known to the
    // designer as its target.
    EXPECT_EQ(seen[1].file, run.p.file("PrintFormat/还没有.frf"));
    EXPECT_FALSE(QFile::exists(run.p.file("PrintFormat/还没有.frf")));  // nothing written without a save
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

}  // namespace
