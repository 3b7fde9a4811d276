// The voucher and the order query printed through the report module, read back from PDF files.
#include "report_windows/report_windows_support.h"
#include "vouchers_reports/order_query_screen.h"
#include "vouchers_reports/voucher_form.h"
#include "widgets/filter_box.h"

#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

using namespace ReportWindowsTest;

namespace {

// A missing button ends only this helper, because a fatal assertion returns from the function it
// stands in. The calling test goes on with its next line, and the failure names the button.
void click(QWidget* screen, const char* name)
{
    auto* b = screen->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    QTest::mouseClick(b, Qt::LeftButton);
}

void addVoucher(Database& db, const char* id, const char* item, QDate day, const char* amount)
{
    db.exec("INSERT INTO zcd_zb (ID, XM, RQ, JE) VALUES (?, ?, ?, ?)", {id, QString::fromUtf8(item), day, Decimal::of(amount)});
}

TEST(QueryPrinting, TheVoucherPrintsAsShownThroughTheDeliveredTemplate)
{
    MainRun run;
    QFile delivered(QStringLiteral(QINGHE_SOURCE_DIR "/resources/program/PrintFormat/zcd.frf"));
    ASSERT_TRUE(delivered.open(QIODevice::ReadOnly));
    // The template has to be in the run's PrintFormat folder before the print button is pressed.
    run.p.writeFile(QStringLiteral("PrintFormat/zcd.frf"), delivered.readAll());
    addVoucher(run.p.db(), "2026010600001", "房租", QDate(2026, 1, 6), "-500");
    run.window.trigger(QStringLiteral("收支单"));
    auto* form = qobject_cast<TZCD*>(run.window.openedScreen(QStringLiteral("收支单")));
    ASSERT_NE(form, nullptr);
    form->showVoucher("2026010600001");
    form->itemField()->setFocus();
    form->itemField()->selectAll();
    // The new text replaces the selected 房租 and is left unsaved, so the form and the database now
    // differ. That difference tells whether the print took its text from the fields or from the
    // table.
    typeText(form->itemField(), QStringLiteral("二月房租"));

    const QString pdf = run.p.file("zcd.pdf");
    PdfPrinter printer(pdf);
    // The preview is modal, so the click below does not return until it closes. The printing
    // therefore has to be handed over beforehand as a callback that runs while the preview is
    // open.
    PreviewCloser closer([](ReportPreview& preview) {
        printWithoutDialog(preview);
        EXPECT_TRUE(preview.printReport());
    });
    // Cleared so that the exact comparison of the prompts below sees only what this print says.
    run.p.prompts.clear();
    click(form, "btnPrint");
    EXPECT_EQ(closer.shown, 1);
    EXPECT_TRUE(closer.wasModal);
    const QString text = pdfWords(pdf, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("二月房租"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2026010600001"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("青禾影楼"))) << text.toStdString();
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"打印成功"});
    EXPECT_EQ(run.p.db().scalar("SELECT XM FROM zcd_zb").toText(), QStringLiteral("房租"));  // not saved
}

TEST(QueryPrinting, WithoutItsTemplateTheOrderQueryPrintsTheRowsShownAsATable)
{
    MainRun run;
    // SH is T and QX is F here, which the printed table shows as the words 已审核未取相.
    const QList<Value> order{"2026011000001", QStringLiteral("李四"), QDate(2026, 1, 10), Decimal::of("200"), "T", "F"};
    run.p.db().exec("INSERT INTO xsd_zb (ID, KHMC, RQ, ZJE, SH, QX) VALUES (?, ?, ?, ?, ?, ?)", order);
    run.p.db().exec("INSERT INTO xsd_zb (ID, KHMC, RQ, ZJE, SH, QX) VALUES (?, ?, ?, ?, ?, ?)",
                    {"2026011100001", QStringLiteral("王五"), QDate(2026, 1, 11), Decimal::of("80"), "F", "F"});
    run.window.trigger(QStringLiteral("销售单查找"));
    auto* w = qobject_cast<Tbbxsd*>(run.window.openedScreen(QStringLiteral("销售单查找")));
    ASSERT_NE(w, nullptr);
    w->fromDate()->setDate(QDate(2026, 1, 1));
    w->toDate()->setDate(QDate(2026, 1, 31));
    click(w, "queryButton");
    // Both orders lie in the January range, so only this filter text can keep 王五 off the paper.
    typeText(w->filterBox()->edit(), QStringLiteral("李"));

    const QString pdf = run.p.file("bb_xsd.pdf");
    PdfPrinter printer(pdf);
    PreviewCloser closer([](ReportPreview& preview) {
        printWithoutDialog(preview);
        EXPECT_TRUE(preview.printReport());
    });
    run.p.prompts.clear();
    click(w, "printButton");  // PrintFormat/bb_xsd.frf does not exist here
    EXPECT_EQ(closer.shown, 1);
    // At least one prompt appears and none of them reports success, yet the PDF is still written
    // from the rows on screen.
    ASSERT_GE(run.p.prompts.records.size(), 1);
    EXPECT_FALSE(run.p.prompts.texts().contains(QStringLiteral("打印成功")));
    const QString text = pdfWords(pdf, 1);
    EXPECT_TRUE(text.startsWith(QStringLiteral("销售单查询"))) << text.toStdString();
    // Number and customer are matched as one run of text, so the two cells must follow each other
    // in the row.
    EXPECT_TRUE(text.contains(QStringLiteral("2026011000001李四"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("已审核未取相"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("王五")));
    const QSizeF a4 = ReportTest::pdfPageSize(pdf);
    // The width is in millimetres: 210 is A4 upright, with 1 mm of tolerance.
    EXPECT_NEAR(a4.width(), 210, 1);
}

}  // namespace
