/*
 * Prints the product table with the screen's own button and reads the resulting PDF back. The
 * fixture fills the database before it opens the screen; printToPdf then goes from the button
 * through the preview to the file. The click returns only after the print is over, so whatever a
 * test does to a preview or a progress dialog is set up before it, in a hook or a timer. A second
 * fixture differs only in its 3000 products, enough to act while rows are still being measured or
 * pages still being added.
 */
#include "db/row_set.h"
#include "masterdata/products_screen.h"
#include "printing/report_module.h"
#include "report_ui/table_page_setup_dialog.h"
#include "report_windows_support.h"
#include "widgets/filter_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include "report/table_print.h"
#include "report_ui/report_page_view.h"

using namespace ReportWindowsTest;

namespace {

// Each test starts with the product screen open over freshly inserted rows. SetUp calls
// productCount(), which a derived fixture may override; the call comes after construction, so the
// override takes effect.
class TablePrintingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Transaction tx(run.p.db());
        // Odd numbers are named "寸照" and even ones "相框", so a filter on either word keeps half.
        // Row 1 is P001, "寸照1" at price 1; row 2 is P002, "相框2" at price 2. Codes are padded to
        // three digits and simply grow longer from 1000 on.
        for (int i = 1; i <= productCount(); ++i)
            run.p.db().exec("INSERT INTO bm_cc (BM, CC, DJ) VALUES (?, ?, ?)",
                            {QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')),
                             (i % 2 ? QStringLiteral("寸照") : QStringLiteral("相框")) + QString::number(i), Decimal(i)});
        tx.commit();
        run.window.trigger(QStringLiteral("商品（尺寸）设置"));
        screen = qobject_cast<TBM_CC*>(run.window.openedScreen(QStringLiteral("商品（尺寸）设置")));
        ASSERT_TRUE(screen);
    }
    virtual int productCount() const { return 130; }
    // Presses "打 印" and prints from the preview (to a PDF file).
    QString printToPdf(const char* name, const std::function<void(ReportPreview&)>& more = {})
    {
        const QString pdf = run.p.file(QString::fromLatin1(name));
        PdfPrinter printer(pdf);
        // Runs inside the open preview. The page count is taken before more() acts, so pages is
        // that of the first layout even if more() changes the paper. The closer accepts the
        // preview afterwards, which lets the click below return.
        PreviewCloser closer([&](ReportPreview& preview) {
            pages = preview.report().pageCount();
            if (more) more(preview);
            printWithoutDialog(preview);
            EXPECT_TRUE(preview.printReport());
        });
        auto* button = screen->findChild<QPushButton*>("printButton");
        EXPECT_EQ(button->text(), QStringLiteral("打 印"));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(closer.shown, 1);
        EXPECT_EQ(closer.titles, QStringList{QStringLiteral("预览 - 商品资料")});
        return pdf;
    }

    MainRun run;
    TBM_CC* screen = nullptr;
    int pages = 0;
};

TEST_F(TablePrintingTest, TheProductsPrintTheFilteredRowsWithTheHeaderAndPageNumberOnEveryPage)
{
    typeText(screen->filterBox()->edit(), QStringLiteral("寸照"));
    // The odd numbers from 1 to 130 are 65.
    ASSERT_EQ(screen->rows().rowCount(), 65);
    const QString pdf = printToPdf("products.pdf");
    ASSERT_GE(pages, 2);
    EXPECT_EQ(ReportTest::pdfPages(pdf), pages);
    const QSizeF a4 = ReportTest::pdfPageSize(pdf);
    EXPECT_NEAR(a4.width(), 210, 1);
    EXPECT_NEAR(a4.height(), 297, 1);
    QString all;
    for (int page = 1; page <= pages; ++page) {
        const QString text = pdfWords(pdf, page);
        all += text;
        // Comparing the two truth values checks both sides at once: the title must be on page 1
        // and must be missing from every later page.
        EXPECT_EQ(text.contains(QStringLiteral("商品资料")), page == 1) << page;  // the title once
        // pdfWords removes the blanks, so the header's column captions run together into one
        // string.
        EXPECT_TRUE(text.contains(QStringLiteral("编码名称成本价原价售价一"))) << page << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("第%1页").arg(page))) << page;
    }
    // Name and price run together too: "寸照1" and "1.00" read as "寸照11.00". The line below is the
    // last filtered row, "寸照129" with "129.00".
    EXPECT_TRUE(all.contains(QStringLiteral("寸照11.00"))) << all.left(600).toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("寸照129129.00")));
    EXPECT_FALSE(all.contains(QStringLiteral("相框")));
    EXPECT_EQ(screen->rows().currentRow(), 0);  // back on the first row
    EXPECT_TRUE(run.p.prompts.texts().isEmpty()) << run.p.prompts.texts().join('\n').toStdString();
}

TEST_F(TablePrintingTest, PageSetUpLaysTheTableOutAgainOnTheChosenPaper)
{
    const QString pdf = printToPdf("a3.pdf", [&](ReportPreview& preview) {
        QAction* setup = preview.findChild<QAction*>("pageSetup");
        ASSERT_TRUE(setup && setup->isVisible());
        EXPECT_EQ(setup->text(), QStringLiteral("页面设置"));
        // Queued before the command is triggered, because the set-up dialog is modal and trigger()
        // returns only once it is closed.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<TablePageSetupDialog*>(QApplication::activeModalWidget());
            if (!dialog) return ADD_FAILURE() << "no page set-up";
            EXPECT_EQ(dialog->paperBox()->currentText(), "A4");
            dialog->paperBox()->setCurrentIndex(dialog->paperBox()->findText("A3"));
            dialog->accept();
        });
        const int before = preview.report().pageCount();
        setup->trigger();
        // A3 has twice the area of A4, so the same rows need fewer pages.
        EXPECT_LT(preview.report().pageCount(), before);
    });
    // printToPdf prints after this change, so the file's page size shows that the chosen paper
    // also reaches the printer.
    const QSizeF a3 = ReportTest::pdfPageSize(pdf);
    EXPECT_NEAR(a3.width(), 297, 1);
    EXPECT_NEAR(a3.height(), 420, 1);
}

TEST_F(TablePrintingTest, ARowSetThatIsNotOpenIsRefusedWithTheErrorBox)
{
    RowSet closed(run.p.db());
    PreviewCloser closer;
    // Called directly with a row set that was never opened, since the screen's button would print
    // the screen's own open rows.
    ReportModule::printAsTable(run.p.dm(), &run.window, closed, TablePrintOptions{});
    EXPECT_EQ(closer.shown, 0);
    ASSERT_EQ(run.p.prompts.texts(), QStringList{QStringLiteral("数据没有打开，无法打印。")});
    EXPECT_EQ(run.p.prompts.last()->icon, Prompts::Critical);
}

// Enough products that the preview opens before the table is laid out to its end.
class LargeTablePrintingTest : public TablePrintingTest {
protected:
    int productCount() const override { return 3000; }
};

TEST_F(LargeTablePrintingTest, ThePreviewShowsPageOneWhileTheRestIsLaidOutAndCancelClosesIt)
{
    ASSERT_EQ(screen->rows().rowCount(), 3000);
    PrintHooks& hooks = run.p.dm().printHooks();
    const auto original = hooks.printAsTable;
    TablePrintOptions asked;
    // Passes the call on unchanged, but keeps the options the screen asked for, so that the test
    // can lay out the same table itself and compare.
    hooks.printAsTable = [&](QWidget* parent, RowSet& rows, const TablePrintOptions& options) {
        asked = options;
        original(parent, rows, options);
    };
    auto* button = screen->findChild<QPushButton*>("printButton");

    // Shown at once with page 1 drawn; the count grows slice by slice to the whole table.
    PreparedReport shown;
    QStringList counts;
    bool drawnWhilePreparing = false;
    auto hook = [&](ReportPreview& preview) {
        ASSERT_TRUE(preview.preparing());
        EXPECT_EQ(preview.currentPage(), 0);
        preview.show();
        // grab() draws the viewport at once, without the event loop, so the list of painted pages
        // is filled while the preparation is still under way.
        preview.pageView()->viewport()->grab();
        drawnWhilePreparing = preview.preparing() && preview.pageView()->lastPaintedPages().contains(0);
        auto* status = preview.findChild<QWidget*>("prepareStatus");
        EXPECT_TRUE(status->isVisible());
        EXPECT_TRUE(preview.findChild<QProgressBar*>("prepareProgress")->value() > 0);
        EXPECT_EQ(preview.findChild<QPushButton*>("cancelPrepare")->text(), QStringLiteral("取消"));
        auto* label = preview.findChild<QLabel*>("pageCount");
        // The slices are called here instead of being left to the event loop, so the label can be
        // read before each one. The final count is read after the loop.
        while (preview.preparing()) {
            counts << label->text();
            preview.prepareSlice();
        }
        counts << label->text();
        EXPECT_FALSE(status->isVisible());
        shown = preview.report();
        // Queued, so that it closes the preview from its event loop after the hook has returned.
        QTimer::singleShot(0, &preview, &QDialog::accept);
    };
    {
        ReportRunning::setPreviewHook(hook);
        QTest::mouseClick(button, Qt::LeftButton);
        ReportRunning::setPreviewHook({});
    }
    EXPECT_TRUE(drawnWhilePreparing);
    // The table laid out in one call with the same options: the slices must add up to exactly the
    // same report.
    const PreparedReport whole = TablePrint::prepare(screen->rows(), asked);
    ASSERT_GT(whole.pageCount(), 20);
    EXPECT_EQ(shown, whole);
    ASSERT_GE(counts.size(), 2);
    EXPECT_TRUE(counts.first().endsWith(QStringLiteral("…"))) << counts.first().toStdString();
    EXPECT_EQ(counts.last(), QStringLiteral("/ %1").arg(whole.pageCount()));
    int last = 0;
    for (QString c : counts) {
        // Leaves the bare number, "/ 12…" becoming "12". The counts may stand still from one slice
        // to the next but must not go down.
        c.remove(QStringLiteral("/ ")).remove(QStringLiteral("…"));
        EXPECT_GE(c.toInt(), last) << c.toStdString();
        last = c.toInt();
    }

    // "取消" while preparing closes the preview; no message follows.
    bool closedByCancel = false;
    PreviewCloser closer([&](ReportPreview& preview) {
        ASSERT_TRUE(preview.preparing());
        QTest::mouseClick(preview.findChild<QPushButton*>("cancelPrepare"), Qt::LeftButton);
        // Read right after the click: the closer accepts the preview once this function returns,
        // and that would hide it in any case.
        closedByCancel = !preview.isVisible() && preview.preparationCancelled() && !preview.preparing();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(closer.shown, 1);
    EXPECT_TRUE(closedByCancel);

    // Printing from a preview still preparing prints every page.
    const QString pdf = run.p.file("large.pdf");
    PdfPrinter printer(pdf);
    // This hook takes the place of the one set by closer, which is still alive, so from here on
    // only this one acts.
    PreviewCloser printing([&](ReportPreview& preview) {
        printWithoutDialog(preview);
        EXPECT_TRUE(preview.preparing());
        EXPECT_TRUE(preview.printReport());
        // printReport() lays out the remaining pages before it prints, so nothing is left to
        // prepare afterwards.
        EXPECT_FALSE(preview.preparing());
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(ReportTest::pdfPages(pdf), whole.pageCount());
    EXPECT_TRUE(pdfWords(pdf, whole.pageCount()).contains(QStringLiteral("第%1页").arg(whole.pageCount())));
    EXPECT_TRUE(run.p.prompts.texts().isEmpty()) << run.p.prompts.texts().join('\n').toStdString();
    screen->rows().first();
}

// "取消" in the progress shown while the rows are measured (by mouse or Escape) ends the print:
// no preview, no message, the cursor back; the next print shows the preview.
TEST_F(LargeTablePrintingTest, CancelWhileTheRowsAreMeasuredEndsThePrintWithoutAPreview)
{
    auto* button = screen->findChild<QPushButton*>("printButton");
    // With no delay the progress is visible by the time the timer below looks for it.
    ReportRunning::setProgressDelay(0);
    struct Case {
        const char* how;
        std::function<void(QProgressDialog&)> cancel;
    };
    const Case cases[] = {
        {"mouse", [](QProgressDialog& d) {
             QPushButton* cancel = d.findChild<QPushButton*>();
             ASSERT_TRUE(cancel);
             EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
             QTest::mouseClick(cancel, Qt::LeftButton);
         }},
        {"Escape", [](QProgressDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QString label, title;
        // Values no running dialog would show: if the timer finds no dialog, the check of the
        // total against 3000 fails.
        int measured = -1, total = -1;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) {
                    // Read before cancelling, because a cancelled progress dialog is reset and
                    // hidden.
                    label = d->labelText();
                    title = d->windowTitle();
                    measured = d->value();
                    total = d->maximum();
                    c.cancel(*d);
                }
        });
        PreviewCloser closer;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(label, QStringLiteral("正在准备报表…"));
        EXPECT_EQ(title, QStringLiteral("准备报表"));
        // The progress counts rows, so its maximum is the number of products.
        EXPECT_EQ(total, 3000);
        EXPECT_LT(measured, 3000);  // still measuring
        EXPECT_EQ(closer.shown, 0);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(run.p.prompts.texts().isEmpty()) << run.p.prompts.texts().join('\n').toStdString();
    }
    ReportRunning::setProgressDelay(500);
    // With the usual delay back, a print after the two cancelled ones must open its preview, so a
    // cancel may leave nothing behind that stops the next.
    PreviewCloser closer;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(closer.shown, 1);
    EXPECT_EQ(screen->rows().currentRow(), 0);
}

}  // namespace
