#include "db/row_set.h"
#include "masterdata/products_screen.h"
#include "report/report_module.h"
#include "report/table_page_setup_dialog.h"
#include "report_windows_support.h"
#include "widgets/filter_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace ReportWindowsTest;

namespace {

class TablePrintingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Transaction tx(run.p.db());
        for (int i = 1; i <= 130; ++i)
            run.p.db().exec("INSERT INTO bm_cc (BM, CC, DJ) VALUES (?, ?, ?)",
                            {QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')),
                             (i % 2 ? QStringLiteral("寸照") : QStringLiteral("相框")) + QString::number(i), Decimal(i)});
        tx.commit();
        run.window.trigger(QStringLiteral("商品（尺寸）设置"));
        screen = qobject_cast<TBM_CC*>(run.window.openedScreen(QStringLiteral("商品（尺寸）设置")));
        ASSERT_TRUE(screen);
    }
    // Presses "打 印" and prints from the preview (to a PDF file).
    QString printToPdf(const char* name, const std::function<void(ReportPreview&)>& more = {})
    {
        const QString pdf = run.p.file(QString::fromLatin1(name));
        PdfPrinter printer(pdf);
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
        EXPECT_EQ(text.contains(QStringLiteral("商品资料")), page == 1) << page;  // the title once
        EXPECT_TRUE(text.contains(QStringLiteral("编码名称成本价原价售价一"))) << page << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("第%1页").arg(page))) << page;
    }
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
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<TablePageSetupDialog*>(QApplication::activeModalWidget());
            if (!dialog) return ADD_FAILURE() << "no page set-up";
            EXPECT_EQ(dialog->paperBox()->currentText(), "A4");
            dialog->paperBox()->setCurrentIndex(dialog->paperBox()->findText("A3"));
            dialog->accept();
        });
        const int before = preview.report().pageCount();
        setup->trigger();
        EXPECT_LT(preview.report().pageCount(), before);
    });
    const QSizeF a3 = ReportTest::pdfPageSize(pdf);
    EXPECT_NEAR(a3.width(), 297, 1);
    EXPECT_NEAR(a3.height(), 420, 1);
}

TEST_F(TablePrintingTest, ARowSetThatIsNotOpenIsRefusedWithTheErrorBox)
{
    RowSet closed(run.p.db());
    PreviewCloser closer;
    ReportModule::printAsTable(run.p.dm(), &run.window, closed, TablePrintOptions{});
    EXPECT_EQ(closer.shown, 0);
    ASSERT_EQ(run.p.prompts.texts(), QStringList{QStringLiteral("数据没有打开，无法打印。")});
    EXPECT_EQ(run.p.prompts.last()->icon, Prompts::Critical);
}

}  // namespace
