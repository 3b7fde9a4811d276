/*
 * Drives the report preview with keys, wheel and commands, and checks the page view, the recorded
 * prompts and the PDF files that come out. The fixture tests share a 30-page report built in
 * memory, so page numbers, hits and page counts are known beforehand. The later tests lay reports
 * out from a data set through ReportRunning, whose calls hold the test up until they end; they
 * therefore step in from a zero-delay timer or from the preview hook, set before the call. The
 * progress delay and the preview hook outlive a test, so whoever changes them puts them back.
 */
#include "report/memory_data_set.h"
#include "report/report_preparer.h"
#include "report_ui/report_page_view.h"
#include "report_windows_support.h"
#include "support/hang_watchdog.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QScrollBar>
#include <QSpinBox>
#include <QWheelEvent>

using namespace ReportWindowsTest;

namespace {

// Pages with one line of text each: "第N页内容", and "青禾影楼" on pages 3 and 7.
PreparedReport pagesOfText(int n)
{
    PreparedReport r;
    for (int i = 1; i <= n; ++i) {
        PreparedPage page;
        PreparedText t;
        t.rect = QRectF(20, 20, 120, 8);
        t.text = QStringLiteral("第%1页内容").arg(i);
        t.font = PreparedFont{QStringLiteral("宋体"), 12};
        page.items.push_back(t);
        if (i == 3 || i == 7) {
            // The page holds its own copy of t, so t can be changed and pushed again. The second
            // line starts at y 40, clear of the first, which ends at 28.
            t.rect = QRectF(20, 40, 120, 8);
            t.text = QStringLiteral("青禾影楼");
            page.items.push_back(t);
        }
        r.pages.push_back(page);
    }
    return r;
}

class ReportPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        preview = std::make_unique<ReportPreview>(p.prompts, pagesOfText(30), QStringLiteral("测试报表"));
        preview->show();
        // Keys reach the preview once the window system has given it the keyboard.
        EXPECT_TRUE(activateAndWait(preview.get())) << "active: " << activeWindowName();
    }
    void act(const char* name)
    {
        // The assertions return from act() alone: a missing or hidden command fails the test, but
        // the caller runs on.
        auto* a = preview->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_TRUE(a) << name;
        ASSERT_TRUE(a->isVisible()) << name;
        a->trigger();
    }
    ReportPageView* view() const { return preview->pageView(); }
    // The page number box "页码：".
    QSpinBox* labelledSpin() const
    {
        // The box is reached through the label's buddy, so this also relies on the label being
        // tied to the box it names.
        for (QLabel* l : preview->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("页码：")) return qobject_cast<QSpinBox*>(l->buddy());
        return nullptr;
    }

    // Declared before the preview, which was given p.prompts: members are destroyed in reverse
    // order, so the preview goes first.
    TempProgramDir p;
    std::unique_ptr<ReportPreview> preview;
};

TEST_F(ReportPreviewTest, PagesAreTurnedByTheToolBarTheKeysAndThePageNumber)
{
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("预览 - 测试报表"));
    EXPECT_TRUE(preview->isModal());
    EXPECT_EQ(preview->findChild<QLabel*>("pageCount")->text(), "/ 30");
    // currentPage() counts from 0 and the page number box from 1: the last of the 30 pages is 29
    // here and 30 in the box.
    EXPECT_EQ(preview->currentPage(), 0);
    act("nextPage");
    act("nextPage");
    EXPECT_EQ(preview->currentPage(), 2);
    act("priorPage");
    EXPECT_EQ(preview->currentPage(), 1);
    act("lastPage");
    EXPECT_EQ(preview->currentPage(), 29);
    EXPECT_EQ(labelledSpin()->value(), 30);
    act("firstPage");
    EXPECT_EQ(preview->currentPage(), 0);

    QTest::keyClick(view(), Qt::Key_PageDown);
    EXPECT_EQ(preview->currentPage(), 1);
    QSpinBox* page = labelledSpin();
    page->setFocus();
    // With the old number selected, the typed digits replace it instead of joining it. 12 in the
    // box is index 11.
    page->selectAll();
    QTest::keyClicks(page, "12");
    QTest::keyClick(page, Qt::Key_Return);
    EXPECT_EQ(preview->currentPage(), 11);

    // Only the pages in sight are drawn.
    view()->viewport()->repaint();
    // repaint() paints before it returns, so the list already describes this paint without a turn
    // of the event loop.
    EXPECT_FALSE(view()->lastPaintedPages().isEmpty());
    EXPECT_LE(view()->lastPaintedPages().size(), 3);
    EXPECT_TRUE(view()->lastPaintedPages().contains(11));
}

TEST_F(ReportPreviewTest, ZoomByChoiceTypedPercentAndControlWheel)
{
    QComboBox* zoom = preview->findChild<QComboBox*>("zoomBox");
    ASSERT_TRUE(zoom);
    EXPECT_EQ(ReportPreview::zoomChoices(), QStringList({QStringLiteral("整页"), QStringLiteral("页宽"), "50%", "75%", "100%", "150%", "200%"}));
    EXPECT_EQ(zoom->currentText(), QStringLiteral("页宽"));
    // The whole-page percentage is kept as the yardstick for the page-width one; both depend on
    // the window's size, so no fixed number is expected.
    preview->setZoom(QStringLiteral("整页"));
    EXPECT_EQ(view()->zoomMode(), ReportPageView::ZoomMode::FitPage);
    const double fitPage = view()->zoomPercent();
    preview->setZoom(QStringLiteral("页宽"));
    EXPECT_GT(view()->zoomPercent(), fitPage);  // a wide window: the width fills it

    // Selecting the text first makes the typed percentage replace the current choice. Return then
    // applies it.
    zoom->lineEdit()->selectAll();
    QTest::keyClicks(zoom->lineEdit(), "75%");
    QTest::keyClick(zoom->lineEdit(), Qt::Key_Return);
    EXPECT_NEAR(view()->zoomPercent(), 75, 0.01);
    // An angle delta of 120 is one notch of an ordinary wheel, turned up. Control is passed as the
    // event's modifier, so no key has to be held down.
    QWheelEvent up(QPointF(50, 50), view()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view()->viewport(), &up);
    // One notch adds a tenth: 75 becomes 82.5. The view keeps the fraction, while the box shows it
    // rounded to 83%.
    EXPECT_NEAR(view()->zoomPercent(), 82.5, 0.01);
    EXPECT_EQ(zoom->currentText(), "83%");
    preview->setZoom("abc");  // not a zoom: nothing changes
    EXPECT_NEAR(view()->zoomPercent(), 82.5, 0.01);
}

TEST_F(ReportPreviewTest, FindHighlightsEveryHitAndGoesFromOneToTheNext)
{
    auto* text = preview->findChild<QLineEdit*>("findText");
    ASSERT_TRUE(text);
    text->setFocus();
    typeText(text, QStringLiteral("青禾"));
    QTest::keyClick(text, Qt::Key_Return);
    // The typed word is the start of "青禾影楼", which pagesOfText puts on pages 3 and 7: two hits, at
    // the indexes 2 and 6.
    ASSERT_EQ(view()->highlights().size(), 2);
    EXPECT_EQ(preview->currentPage(), 2);
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(preview->currentPage(), 6);
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(preview->currentPage(), 2);  // round again
    // Going round past the last hit is silent. The single text expected after the failed search
    // below also counts on no earlier prompt.
    EXPECT_TRUE(p.prompts.records.isEmpty());

    EXPECT_FALSE(preview->find(QStringLiteral("没有的字")));
    // A search without a hit also takes away the highlights of the one before.
    EXPECT_TRUE(view()->highlights().isEmpty());
    ASSERT_EQ(p.prompts.texts(), QStringList{QStringLiteral("没有找到“没有的字”。")});
    EXPECT_EQ(p.prompts.last()->title, QStringLiteral("查找"));
}

TEST_F(ReportPreviewTest, SavedReportsOpenAgainAndPdfReadsBack)
{
    const QString frp = p.file("saved.frp");
    const QString pdf = p.file("saved.pdf");
    // The answer is laid ready before the command is triggered, because the file is asked for
    // while trigger() is still running.
    p.prompts.answerFile(frp);
    act("saveReport");
    EXPECT_EQ(p.prompts.last()->kind, "save");
    EXPECT_EQ(p.prompts.lastFilter, QStringLiteral("报表文件 (*.frp);;PDF 文件 (*.pdf)"));
    // The same command with a name ending in .pdf: the file then reads back as a PDF with one page
    // for each of the 30 in the report.
    p.prompts.answerFile(pdf);
    act("saveReport");
    EXPECT_EQ(ReportTest::pdfPages(pdf), 30);
    // pdfWords counts pages from 1, so 7 is the page where pagesOfText added the second line.
    EXPECT_TRUE(pdfWords(pdf, 7).contains(QStringLiteral("青禾影楼")));

    // Opened in another preview: the same pages.
    ReportPreview other(p.prompts, pagesOfText(1), QString());
    p.prompts.answerFile(frp);
    ASSERT_TRUE(other.openReport());
    // The other preview began with one page, so equality shows both that the file took its place
    // and that saving and loading keep the report unchanged.
    EXPECT_EQ(other.report(), preview->report());
    EXPECT_EQ(other.findChild<QLabel*>("pageCount")->text(), "/ 30");

    // Not a saved report: said, and the report shown stays.
    p.writeFile("other.frp", "garbage");
    // Forgets the prompts recorded so far, so that the one text counted below can only come from
    // the refused file.
    p.prompts.clear();
    p.prompts.answerFile(p.file("other.frp"));
    EXPECT_FALSE(other.openReport());
    ASSERT_EQ(p.prompts.texts().size(), 1);
    EXPECT_EQ(p.prompts.last()->icon, Prompts::Critical);
    EXPECT_EQ(other.report().pageCount(), 30);
}

TEST_F(ReportPreviewTest, PrintsThroughThePrintDialogAndClosesWithItsCommand)
{
    const QString pdf = p.file("printed.pdf");
    // Stays in force for both attempts below, so whatever gets printed lands in this file. Its
    // absence after the first attempt therefore shows that nothing was printed.
    PdfPrinter printer(pdf);
    bool asked = false;
    // The comma expression notes the call and then returns false, the answer of a cancelled
    // dialog.
    preview->choosePrinter = [&](QPrinter&, QWidget*) { return asked = true, false; };  // cancelled
    act("printReport");
    EXPECT_TRUE(asked);
    EXPECT_FALSE(preview->printed());
    EXPECT_FALSE(QFile::exists(pdf));
    printWithoutDialog(*preview);
    act("printReport");
    EXPECT_TRUE(preview->printed());
    EXPECT_EQ(ReportTest::pdfPages(pdf), 30);
    EXPECT_TRUE(pdfWords(pdf, 30).contains(QStringLiteral("第30页内容")));

    EXPECT_FALSE(preview->findChild<QAction*>("pageSetup")->isVisible());  // table prints only
    act("help");
    // Help is the only record, so neither the cancelled print nor the finished one put up a
    // message.
    ASSERT_EQ(p.prompts.records.size(), 1);
    EXPECT_EQ(p.prompts.last()->title, QStringLiteral("帮助"));
    act("closePreview");
    EXPECT_FALSE(preview->isVisible());
    EXPECT_EQ(preview->result(), QDialog::Accepted);
}

TEST(ReportPreviewRunning, APreparationCanBeCancelledFromItsProgressDialogUnderTheBusyCursor)
{
    ReportObjectKinds::registerStandardKinds();
    MemoryDataSet rows(QStringLiteral("rows"), {ReportField{"MC", QStringLiteral("名称")}});
    for (int i = 0; i < 3000; ++i) rows.addRow({QStringLiteral("行%1").arg(i)});
    auto t = ReportTemplate::blank();
    ReportBand* master = t->ensureBand(ReportBand::Type::MasterData);
    master->dataSet = "rows";
    addText(master, "[rows.MC]", 0, 0);
    // With no delay the progress dialog is up as soon as the preparation lets events run.
    // Otherwise the timer below could fire before there is a visible dialog to cancel.
    ReportRunning::setProgressDelay(0);
    QString dialogText;
    bool busy = false;
    // Queued before prepare(), which returns only when it is done: the timer fires from the events
    // handled during the preparation, the only moment when the dialog and the cursor can be seen.
    QTimer::singleShot(0, [&] {
        // overrideCursor() is null when no cursor is set, so it is tested before its shape is
        // read.
        busy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) {
                dialogText = d->labelText();
                d->cancel();
            }
    });
    ScriptedPrompts prompts;
    const std::optional<PreparedReport> cancelled = ReportRunning::prepare(prompts, nullptr, *t, {&rows}, QString());
    ReportRunning::setProgressDelay(500);
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(busy);
    EXPECT_EQ(dialogText, QStringLiteral("正在准备报表…"));
    // The cancelled path has to take its wait cursor off again; one left on the stack would stay
    // over the whole application.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Not cancelled: the whole report.
    const std::optional<PreparedReport> whole = ReportRunning::prepare(prompts, nullptr, *t, {&rows}, QString());
    // The timer was a single shot, so nothing cancels this second run over the same rows.
    ASSERT_TRUE(whole);
    EXPECT_GT(whole->pageCount(), 10);
}

// The preview of a preparation opens once its first page is there; "取消" in the progress until then
// ends it there: no preview.
TEST(ReportPreviewRunning, CancelBeforeTheFirstPageOpensNoPreview)
{
    ReportObjectKinds::registerStandardKinds();
    MemoryDataSet rows(QStringLiteral("rows"), {ReportField{"MC", QStringLiteral("名称")}});
    for (int i = 0; i < 3000; ++i) rows.addRow({QStringLiteral("行%1").arg(i)});
    auto t = ReportTemplate::blank();
    ReportBand* master = t->ensureBand(ReportBand::Type::MasterData);
    master->dataSet = "rows";
    addText(master, "[rows.MC]", 0, 0);
    ReportRunning::setProgressDelay(0);
    QString dialogText;
    // Queued ahead of the call, as in the test above, so that it fires while the first page is
    // still being prepared.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) {
                dialogText = d->labelText();
                d->cancel();
            }
    });
    ScriptedPrompts prompts;
    // Counts previews through the hook, and would accept one that opened by mistake, so that the
    // test fails instead of waiting for a user.
    PreviewCloser closer;
    const auto outcome = ReportRunning::preview(prompts, nullptr, preparation(*t, {&rows}), QStringLiteral("行"));
    ReportRunning::setProgressDelay(500);
    // Cancelled is an outcome of its own, apart from Failed: the user chose to stop, so no message
    // is expected either.
    EXPECT_EQ(outcome, ReportRunning::PreviewOutcome::Cancelled);
    EXPECT_EQ(dialogText, QStringLiteral("正在准备报表…"));
    EXPECT_EQ(closer.shown, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(prompts.texts().isEmpty());
}

// Rows whose reading fails from one row on, as rows read over a lost server connection do (or a
// value past the decimal range).
class FailingRows : public MemoryDataSet {
public:
    FailingRows(int rows, int failAt, bool overflow = false)
        : MemoryDataSet(QStringLiteral("rows"), {ReportField{"MC", QStringLiteral("名称")}}), failAt_(failAt), overflow_(overflow)
    {
        // Every row is really stored, so the row count stays whole and the failure shows only when
        // a cell is read.
        for (int i = 0; i < rows; ++i) addRow({QStringLiteral("行%1").arg(i)});
    }
    // Both ways of reading a cell pass through fail() first, so the rows fail whichever of the two
    // the layout uses.
    Value value(int row, int field) const override
    {
        fail(row);
        return MemoryDataSet::value(row, field);
    }
    QString displayText(int row, int field) const override
    {
        fail(row);
        return MemoryDataSet::displayText(row, field);
    }

private:
    void fail(int row) const
    {
        // Rows before failAt_ read normally: with 10, rows 0 to 9 are good and row 10 is the first
        // to throw. With 0 no row can be read.
        if (row < failAt_) return;
        if (overflow_) throw DecimalOverflow();
        throw DbError(QStringLiteral("与数据库服务器的连接已断开，请检查网络和服务器后再试"));
    }
    int failAt_;
    bool overflow_;
};

std::unique_ptr<ReportTemplate> rowsTemplate()
{
    // The band's set name and the field in the text must match the data set built by the callers:
    // "rows" with its field MC.
    auto t = ReportTemplate::blank();
    ReportBand* master = t->ensureBand(ReportBand::Type::MasterData);
    master->dataSet = "rows";
    addText(master, "[rows.MC]", 0, 0);
    return t;
}

// Whatever the rows throw while a report is laid out ends the preparation with "报表准备失败！" and
// the reason, never the program: before the preview opens, in the slices laid out while it is open,
// when its print finishes the rest, and in the one-call preparation of a direct print.
TEST(ReportPreviewRunning, AFailingPreparationIsSaidAndEndsOnlyThePrint)
{
    ReportObjectKinds::registerStandardKinds();
    const QString lost = QStringLiteral("报表准备失败！\n与数据库服务器的连接已断开，请检查网络和服务器后再试");
    const QString overflow = QStringLiteral("报表准备失败！\n数值超出了可以计算的范围");
    enum class Act { None, Print };
    // shown is the number of previews expected to open, and said the one message expected in the
    // end.
    struct Case {
        const char* what;
        int failAt;
        bool overflow;
        Act act;
        int shown;
        QString said;
    };
    // Row 0 fails before there is a first page, so no preview opens. Row 2500 of 3000 lies far
    // beyond the first page, so the preview is already open when the layout reaches it.
    const Case cases[] = {
        {"on the first page", 0, false, Act::None, 0, lost},
        {"while the preview is open", 2500, false, Act::None, 1, lost},
        {"when 打印 finishes the rest", 2500, true, Act::Print, 1, overflow},
    };
    const std::unique_ptr<ReportTemplate> t = rowsTemplate();
    HangWatchdog watchdog(std::chrono::seconds(20));
    for (const Case& c : cases) {
        watchdog.doing(c.what);
        ScriptedPrompts prompts;
        FailingRows rows(3000, c.failAt, c.overflow);
        int shown = 0;
        bool printerChosen = false;
        // A PreviewCloser would accept the preview itself; here the failure has to end it, so the
        // hook only counts and prepares the print.
        ReportRunning::setPreviewHook([&](ReportPreview& preview) {
            ++shown;
            // Would agree to print if it were asked. It must not be: the rest of the report is
            // laid out first, and that fails.
            preview.choosePrinter = [&](QPrinter&, QWidget*) { return printerChosen = true; };
            // Runs once the preview handles events, with the layout unfinished. printReport() then
            // lays out the remaining rows, meets row 2500 and returns false.
            if (c.act == Act::Print) QTimer::singleShot(0, &preview, [&] { EXPECT_FALSE(preview.printReport()) << c.what; });
        });
        const ReportRunning::PreviewOutcome outcome =
            ReportRunning::preview(prompts, nullptr, preparation(*t, {&rows}), QStringLiteral("清单"));
        // The hook refers to variables of this round, so it is removed before they go out of
        // scope.
        ReportRunning::setPreviewHook({});
        EXPECT_EQ(outcome, ReportRunning::PreviewOutcome::Failed) << c.what;
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_FALSE(printerChosen) << c.what;
        // Exactly one text: when the print meets the failure, the preview does not report it a
        // second time.
        EXPECT_EQ(prompts.texts(), QStringList{c.said}) << c.what;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.what;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.what;
    }

    // The direct print's preparation.
    ScriptedPrompts prompts;
    FailingRows rows(3000, 10);
    EXPECT_FALSE(ReportRunning::prepare(prompts, nullptr, *t, {&rows}, QString()));
    EXPECT_EQ(prompts.texts(), QStringList{lost});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ReportPreviewRunning, NoPreviewForAReportWithoutPages)
{
    TempProgramDir p;
    PreviewCloser closer;
    EXPECT_FALSE(ReportRunning::preview(p.prompts, nullptr, PreparedReport{}, QStringLiteral("空")));
    EXPECT_EQ(closer.shown, 0);
    // The same closer serves both calls, so its count goes from 0 to 1. It also accepts this
    // preview, which would otherwise wait for the user.
    EXPECT_TRUE(ReportRunning::preview(p.prompts, nullptr, pagesOfText(2), QStringLiteral("两页")));
    EXPECT_EQ(closer.shown, 1);
}

// The order's page as the delivered template prints it: A5 landscape, one page.
PreparedReport a5LandscapeOrder()
{
    auto t = ReportTemplate::blank();
    t->page.paper = PageSettings::Paper::A5;
    t->page.landscape = true;
    addText(t->ensureBand(ReportBand::Type::ReportTitle), QStringLiteral("青禾影楼 销售单"), 0, 0, 180);
    // No data sets are passed: the title band is the only one and its text refers to no field.
    return prepare(*t, {});
}

// A fit mode takes its scale from the window's size, not from the scroll bar the scale brings up or
// takes away: at every width the view settles after a few layouts, without a horizontal scroll bar;
// one page (no vertical bar at most widths) and two (always one).
TEST(ReportPreviewFit, TheOrdersPagesSettleAtEveryWindowWidthInBothFitModes)
{
    TempProgramDir p;
    HangWatchdog watchdog(std::chrono::seconds(20));
    for (int pages : {1, 2}) {
        PreparedReport order = a5LandscapeOrder();
        // A5 is 148 by 210 mm upright; landscape swaps the sides.
        ASSERT_EQ(order.pages.front().size, QSizeF(210, 148));
        while (order.pageCount() < pages) order.pages.push_back(order.pages.front());
        ReportPreview preview(p.prompts, order, QStringLiteral("销售单"));
        preview.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
        ReportPageView* view = preview.pageView();
        for (const QString& zoom : {QStringLiteral("页宽"), QStringLiteral("整页")}) {
            preview.setZoom(zoom);
            // Every pixel width is tried, since a view may fail to settle only within a narrow
            // range: 801 widths in 2 modes for 2 page counts make 3204 sizes.
            for (int width = 500; width <= 1300; ++width) {
                const std::string where = std::to_string(pages) + " page(s), " + zoom.toStdString() + ", " +
                                          std::to_string(width) + " px wide";
                watchdog.doing("the preview of " + where);
                preview.resize(width, 680);
                // The window system may grant the new size later, so the checks wait until the
                // window really has it.
                ASSERT_TRUE(QTest::qWaitFor([&] { return preview.width() == width; }, 1000)) << where;
                // A scale taken from the space beside the scroll bar could flip for ever: bar in,
                // page smaller, bar out, page larger. Such a view would keep laying out until
                // settle() gives up after its 200 rounds, far beyond the 6 layouts allowed here.
                ASSERT_LE(settle(view), 6) << where;
                ASSERT_EQ(view->horizontalScrollBar()->maximum(), 0) << where;
                // Two pages need the vertical bar; one page fitted whole never does.
                if (pages > 1) {
                    ASSERT_GT(view->verticalScrollBar()->maximum(), 0) << where;
                } else if (zoom == QStringLiteral("整页")) {
                    // One page at "页宽" has no vertical check, because the answer changes with the
                    // width: a 210 by 148 page is about 350 px high when 500 wide, but about 916
                    // when 1300 wide, more than the window's 680.
                    ASSERT_EQ(view->verticalScrollBar()->maximum(), 0) << where;
                }
            }
        }
        // Still answering: the mouse on 关闭 closes it.
        clickCommand(preview, "closePreview");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !preview.isVisible(); }, 1000));
        EXPECT_EQ(preview.result(), QDialog::Accepted);
    }
}

}  // namespace
