/*
 * Drives the sales order screen through its own buttons, fields and boxes and checks the results:
 * the PDF, the preview, the bytes sent to the receipt port, the prompts shown and the database
 * rows. The fixture first fills the company, goods and operator, writes a small template, names it
 * in the registry and opens the order form. Each test then enters an order and prints, confirms or
 * opens the design window. These windows are modal and the click that opens one returns after it
 * is closed, so whatever is to act inside it must be set up before the click.
 */
#include "db/row_set.h"
#include "orders/sales_order_form.h"
#include "printing/print_format_screen.h"
#include "printing/report_module.h"
#include "report_windows_support.h"
#include "services/text_codec.h"
#include "support/hang_watchdog.h"
#include "support/key_input.h"
#include "widgets/data_grid.h"
#include "widgets/row_set_model.h"

#include <QCheckBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace ReportWindowsTest;

namespace {

// Builds an expected order number: the date as eight digits, then n padded with zeros to five. For
// n = 1 on 9 March 2024 that is 2024030900001.
QString todaysNumber(int n) { return QDate::currentDate().toString("yyyyMMdd") + QString::number(n).rightJustified(5, '0'); }

// The tests expect order number 1 and query xsd_zb without a WHERE, so they rely on starting
// without orders and on entering just one each.
class OrderPrintingTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves only this method, but GoogleTest then skips the test body, so the
    // tests may use form without checking it.
    void SetUp() override
    {
        Database& db = run.p.db();
        // Without a WHERE this sets every row, and it needs one to be there already: an UPDATE of
        // an empty table changes nothing.
        db.exec("UPDATE bm_gsxx SET GSMC = ?, DH = ?", {QStringLiteral("青禾影楼"), "0755-1234567"});
        const QString add = "INSERT INTO bm_cc (BM, CC, DJ) VALUES (?, ?, ?)";
        // The expected totals come from these prices: C1, A6 and B8 make 30 + 6 + 48 = 84; B8 and
        // A6 alone make 54.
        db.exec(add, {"A6", QStringLiteral("6寸相片"), Decimal(6)});
        db.exec(add, {"C1", QStringLiteral("相册"), Decimal(30)});
        db.exec(add, {"B8", QStringLiteral("8寸水晶相框"), Decimal(48)});
        run.p.dm().currentOperator() = {"01", QStringLiteral("管理员"), "sa"};
        // The order with its lines and the company as a template reads them.
        auto t = ReportTemplate::blank();
        ReportBand* title = t->ensureBand(ReportBand::Type::ReportTitle);
        title->height = 20;
        addText(title, QStringLiteral("[company.GSMC] 电话[company.DH]"), 0, 0, 180);
        addText(title, QStringLiteral("单号[header.ID] 客户[header.KHMC]"), 0, 8, 180);
        ReportBand* lines = t->ensureBand(ReportBand::Type::MasterData);
        // Binds the band to the order's lines, so its text is printed once per line, with [LINE#]
        // counting 1, 2, 3.
        lines->dataSet = "lines";
        addText(lines, QStringLiteral("[LINE#]|[lines.MC]|[lines.JE:0.00]"), 0, 0, 180);
        // Prints the total twice, as a figure and in Chinese capitals: 84 gives 84.00 and 捌拾肆元整.
        addText(t->ensureBand(ReportBand::Type::Summary), QStringLiteral("合计[header.ZJE:0.00] [RMB(header.ZJE)]"), 0, 0, 180);
        QDir().mkpath(run.p.file("PrintFormat"));
        QString error;
        ASSERT_TRUE(TemplateFile::save(*t, run.p.file("PrintFormat/照相单.frf"), &error)) << error.toStdString();
        // The registry row holds the bare file name; it is looked up in the PrintFormat folder.
        db.exec("UPDATE gg_dj SET DZ = ? WHERE DM = 'xsd'", {QStringLiteral("照相单.frf")});

        run.window.findChild<QPushButton*>("btnXsd")->click();  // 照相开单
        // The cast gives null both when no such screen is open and when it is of another type, so
        // the one check below covers both.
        form = qobject_cast<TXSD*>(run.window.openedScreen(QStringLiteral("销售单")));
        ASSERT_TRUE(form);
    }
    // Searches all levels below the form and gives null when the name or the type does not match.
    template <class T> T* child(const char* name) const { return form->findChild<T*>(QString::fromLatin1(name)); }
    // Qt ignores click() on a disabled button, so the check turns a click without effect into a
    // failure. It ends only this helper: the calling test runs on with the failure recorded.
    void click(const char* name) const
    {
        auto* b = child<QAbstractButton>(name);
        ASSERT_TRUE(b && b->isEnabled()) << name;
        b->click();
    }
    // A new order of a walk-in customer with the lines, unsaved.
    void enterOrder(const QString& customer, const QStringList& codes)
    {
        click("btnNew");
        auto* name = child<QLineEdit>("editCustomerName");
        name->setFocus();
        // Selected so that the typed name replaces whatever the field holds.
        name->selectAll();
        typeText(name, customer);
        for (const QString& code : codes) {
            click("btnAddLine");
            DataGrid* g = form->grid();
            // Writes to the current row, so it counts on 增加 having made the new line current. The
            // column is found by its field, which keeps the test independent of the column order.
            ASSERT_TRUE(g->model()->setData(g->model()->index(form->lines().currentRow(), g->columnOf("BM")), code));
        }
        form->grid()->commitEdit();
    }
    // Prompts add up over a test; clear run.p.prompts before a step whose messages are to be
    // compared alone.
    QStringList messages() const { return run.p.prompts.texts(); }
    qint64 count(const char* sql) { return run.p.db().scalar(sql).toInteger(); }

    MainRun run;
    TXSD* form = nullptr;
};

TEST_F(OrderPrintingTest, PrintSavesTheOrderAndPreviewsHeaderLinesInGridOrderAndCompany)
{
    enterOrder(QStringLiteral("陈小春"), {"C1", "A6", "B8"});
    // Entering the order has written nothing yet, so the rows found later in the preview come from
    // the print button.
    EXPECT_EQ(count("SELECT count(*) FROM xsd_zb"), 0);
    const QString pdf = run.p.file("order.pdf");
    PdfPrinter printer(pdf);
    // The callback runs while the preview is open, inside the key press below, so its checks see
    // the state at that moment.
    PreviewCloser closer([&](ReportPreview& preview) {
        // Saved before the preview opened; nothing said yet.
        EXPECT_EQ(count("SELECT count(*) FROM xsd_mx"), 3);
        EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
        printWithoutDialog(preview);
        preview.printReport();
    });
    // By keyboard: the focus on "打印[&P]" and the space bar.
    auto* printButton = child<QPushButton>("btnPrint");
    ASSERT_EQ(printButton->text(), QStringLiteral("打印[&P]"));
    printButton->setFocus();
    QTest::keyClick(printButton, Qt::Key_Space);
    EXPECT_EQ(closer.shown, 1);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("打印成功")});
    // The blanks of the template do not appear in these words: "84.00 捌拾肆元整" is looked for as
    // "84.00捌拾肆元整".
    const QString text = pdfWords(pdf);
    for (const QString& part : {QStringLiteral("青禾影楼电话0755-1234567"), QStringLiteral("单号") + todaysNumber(1) + QStringLiteral("客户陈小春"),
                                QStringLiteral("1|相册|30.00"), QStringLiteral("2|6寸相片|6.00"), QStringLiteral("3|8寸水晶相框|48.00"),
                                QStringLiteral("合计84.00捌拾肆元整")})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    // C1 was entered before A6, so an order sorted by code would fail here.
    EXPECT_LT(text.indexOf(QStringLiteral("相册")), text.indexOf(QStringLiteral("6寸相片")));
    // The first line is current again after the print.
    EXPECT_EQ(form->lines().currentRow(), 0);

    // The company details are read afresh by the next print.
    run.p.db().exec("UPDATE bm_gsxx SET GSMC = ?", {QStringLiteral("青禾影楼二店")});
    QString firstLine;
    // Reads the prepared page, not a PDF, so the blank in the title stays. value(0) gives an empty
    // string on a page without texts, which fails the comparison instead of crashing.
    PreviewCloser again([&](ReportPreview& preview) { firstLine = preview.report().texts(0).value(0); });
    click("btnPrint");
    EXPECT_EQ(firstLine, QStringLiteral("青禾影楼二店 电话0755-1234567"));
}

// The template delivered with a new installation, as the registry of a new database names it.
TEST_F(OrderPrintingTest, TheDeliveredTemplatePrintsTheOrderAsTheStudioHandsItOver)
{
    // QFile::copy does not overwrite, so a file already there has to go first.
    QFile::remove(run.p.file("PrintFormat/xsd.frf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QINGHE_SOURCE_DIR "/resources/program/PrintFormat/xsd.frf"), run.p.file("PrintFormat/xsd.frf")));
    run.p.db().exec("UPDATE gg_dj SET DZ = 'xsd.frf' WHERE DM = 'xsd'");
    // The telephone number is never typed into the form; finding it in the print shows that it
    // came from this row.
    run.p.db().exec("INSERT INTO bm_kh (BM, MC, DH, JG) VALUES ('0007', ?, '13800001111', ?)",
                    {QStringLiteral("林小姐"), QStringLiteral("原价")});
    click("btnNew");
    auto* code = child<QLineEdit>("editCustomerCode");
    code->setFocus();
    code->selectAll();
    typeText(code, "0007");
    form->lookupCustomer();  // as leaving the field does
    ASSERT_EQ(child<QLineEdit>("editCustomerName")->text(), QStringLiteral("林小姐"));
    // enterOrder() is not used because it starts a new order and types a customer name, while this
    // customer is looked up by code.
    for (const char* c : {"B8", "A6"}) {
        click("btnAddLine");
        DataGrid* g = form->grid();
        ASSERT_TRUE(g->model()->setData(g->model()->index(form->lines().currentRow(), g->columnOf("BM")), QString::fromLatin1(c)));
    }
    const QString pdf = run.p.file("delivered.pdf");
    PdfPrinter printer(pdf);
    PreviewCloser closer([](ReportPreview& preview) {
        printWithoutDialog(preview);
        preview.printReport();
    });
    click("btnPrint");
    ASSERT_EQ(closer.shown, 1);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("打印成功")});
    const QString text = pdfWords(pdf);
    for (const QString& part : {QStringLiteral("青禾影楼"), QStringLiteral("0755-1234567"), todaysNumber(1), QStringLiteral("林小姐"),
                                QStringLiteral("13800001111"), QStringLiteral("8寸水晶相框"), QStringLiteral("48.00"),
                                QStringLiteral("6寸相片"), QStringLiteral("54.00"), QStringLiteral("伍拾肆元整")})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    EXPECT_LT(text.indexOf(QStringLiteral("8寸水晶相框")), text.indexOf(QStringLiteral("6寸相片")));
}

TEST_F(OrderPrintingTest, DirectPrintAndTheReceiptOptionChooseTheWay)
{
    // The receipt format is a plain text file in UTF-8. Its [id] is replaced by the order number,
    // and the result goes out in GBK, as checked at the end.
    run.p.writeFile("PrintFormat/xpjqh.piv", QStringLiteral("[Title]\r\nCount=1\r\nT0=小票[id]\r\n").toUtf8());
    // An ordinary file takes the place of the printer port, so the bytes sent can be read back.
    run.p.writeFile("lpt1", QByteArray());
    run.p.dm().settings().writeString("xsd", "lpt", run.p.file("lpt1"));
    enterOrder(QStringLiteral("王五"), {"A6"});
    const QString pdf = run.p.file("direct.pdf");
    PdfPrinter printer(pdf);
    PreviewCloser closer;

    // 不预览直接打印: straight to the printer.
    child<QCheckBox>("checkDirect")->setChecked(true);
    click("btnPrint");
    EXPECT_EQ(closer.shown, 0);
    // Counts the uses of the printer. It must still be 1 after the receipt below, which goes to
    // the port instead.
    EXPECT_EQ(printer.used, 1);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("打印成功")});
    EXPECT_TRUE(pdfWords(pdf).contains(QStringLiteral("客户王五")));

    // Both options ticked: the receipt, and no template.
    run.p.prompts.clear();
    child<QCheckBox>("checkReceipt")->setChecked(true);
    ASSERT_TRUE(child<QCheckBox>("checkReceipt")->isChecked());
    click("btnPrint");
    EXPECT_EQ(closer.shown, 0);
    EXPECT_EQ(printer.used, 1);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("打印成功")});
    QFile port(run.p.file("lpt1"));
    ASSERT_TRUE(port.open(QIODevice::ReadOnly));
    const QByteArray sent = port.readAll();
    // Still number 1: printing again keeps the number of the saved order. A failure shows hex, as
    // GBK bytes are not readable as UTF-8.
    EXPECT_TRUE(sent.contains(TextCodec::toGbk(QStringLiteral("小票") + todaysNumber(1)))) << sent.toHex().toStdString();
}

TEST_F(OrderPrintingTest, AMissingTemplateIsReportedAndPaymentIsNotConfirmed)
{
    run.p.db().exec("UPDATE gg_dj SET DZ = ? WHERE DM = 'xsd'", {QStringLiteral("不在.frf")});
    enterOrder(QStringLiteral("赵六"), {"A6"});
    // Makes 收款确认 print before it confirms, so that a failed print can hold the confirmation back.
    child<QCheckBox>("checkPrintOnConfirm")->setChecked(true);
    PreviewCloser closer;
    click("btnPrint");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("打印格式文件“%1”不存在！")
                                          .arg(QDir::toNativeSeparators(run.p.file("PrintFormat/不在.frf")))});
    run.p.prompts.clear();
    click("btnConfirmPayment");
    // Without any message the two checks below would pass for nothing, so one is required first.
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_FALSE(messages().contains(QStringLiteral("打印成功")));
    EXPECT_FALSE(messages().contains(QStringLiteral("收款确认成功！")));
    EXPECT_EQ(run.p.db().scalar("SELECT SH FROM xsd_zb").toText(), "F");
    EXPECT_EQ(closer.shown, 0);

    // With the template back, confirming prints first, then confirms.
    run.p.db().exec("UPDATE gg_dj SET DZ = ? WHERE DM = 'xsd'", {QStringLiteral("照相单.frf")});
    run.p.prompts.clear();
    click("btnConfirmPayment");
    EXPECT_EQ(closer.shown, 1);
    // The list is compared in order: the print is reported before the confirmation.
    EXPECT_EQ(messages(), QStringList({QStringLiteral("打印成功"), QStringLiteral("收款确认成功！")}));
    EXPECT_EQ(run.p.db().scalar("SELECT SH FROM xsd_zb").toText(), "T");
}

// A template with an aggregate that names nothing to add up and a figure its format rounds past the
// range: both print empty, the rest prints, and the payment is confirmed.
TEST_F(OrderPrintingTest, AnEmptySumAndAnOverflowInTheTemplatePrintEmptyAndThePaymentIsConfirmed)
{
    // Saved under the name SetUp has registered, so the registry row needs no change.
    auto t = ReportTemplate::blank();
    addText(t->ensureBand(ReportBand::Type::ReportTitle),
            QStringLiteral("[company.GSMC]|[SUM()]|[AVG()]|[922337203685477.5807:0]|单号[header.ID]"), 0, 0, 180);
    QString error;
    ASSERT_TRUE(TemplateFile::save(*t, run.p.file("PrintFormat/照相单.frf"), &error)) << error.toStdString();
    enterOrder(QStringLiteral("孙八"), {"A6"});
    child<QCheckBox>("checkPrintOnConfirm")->setChecked(true);
    QString printed;
    PreviewCloser closer([&](ReportPreview& preview) { printed = preview.report().texts(0).value(0); });
    click("btnConfirmPayment");
    EXPECT_EQ(closer.shown, 1);
    // The template has four bars between five parts. The three middle parts are empty, which
    // leaves the four bars side by side; the last figure would have rounded up to 922337203685478.
    EXPECT_EQ(printed, QStringLiteral("青禾影楼||||单号") + todaysNumber(1));
    EXPECT_EQ(messages(), QStringList({QStringLiteral("打印成功"), QStringLiteral("收款确认成功！")}));
    EXPECT_EQ(run.p.db().scalar("SELECT SH FROM xsd_zb").toText(), "T");
}

TEST_F(OrderPrintingTest, DesignOpensTheRegistryModallyOnTheOrderRowOnly)
{
    enterOrder(QStringLiteral("钱七"), {"A6"});
    click("btnSave");
    TGG_DJ* registry = ReportModule::registry(run.window);
    QStringList shown;
    bool modal = false;
    // Queued before the click, because the click does not return while the window is open. The
    // timer fires in the window's own event loop, and closing the window there lets the click
    // return.
    QTimer::singleShot(0, [&] {
        modal = QApplication::activeModalWidget() == registry;
        for (int r = 0; r < registry->rows().rowCount(); ++r) shown << registry->rows().value(r, "DM").toText();
        registry->close();
    });
    click("btnDesign");
    EXPECT_TRUE(modal);
    EXPECT_EQ(shown, QStringList{"xsd"});
    EXPECT_FALSE(registry->isVisible());
}

// The clerk at the counter: a new installation ticks every print option; unticked 使用小票打印格式
// (mouse) and 不预览直接打印 (keyboard), 打印 and 收款确认 show the A5 landscape order, which settles
// at its own size and at the widths where its page meets the vertical scroll bar, and 关闭 closes it.
TEST_F(OrderPrintingTest, ThePreviewOfTheDeliveredOrderSettlesAndClosesAtTheCounter)
{
    for (const char* name : {"xsd.frf", "xpjqh.piv"}) {  // as a new installation has them
        const QString file = QStringLiteral("PrintFormat/") + QString::fromLatin1(name);
        QFile::remove(run.p.file(file));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QINGHE_SOURCE_DIR "/resources/program/") + file, run.p.file(file)));
    }
    run.p.db().exec("UPDATE gg_dj SET DZ = 'xsd.frf' WHERE DM = 'xsd'");
    enterOrder(QStringLiteral("陈小春"), {"C1", "A6"});
    auto* receipt = child<QCheckBox>("checkReceipt");
    auto* direct = child<QCheckBox>("checkDirect");
    auto* onConfirm = child<QCheckBox>("checkPrintOnConfirm");
    // Ticked here so that the test starts from the same state whatever the boxes held; the mouse
    // and the space bar then untick two, and checkPrintOnConfirm stays on for the confirmation.
    for (QCheckBox* box : {receipt, direct, onConfirm}) box->setChecked(true);
    ASSERT_EQ(receipt->text(), QStringLiteral("使用小票打印格式"));
    ASSERT_EQ(direct->text(), QStringLiteral("不预览直接打印"));
    QTest::mouseClick(receipt, Qt::LeftButton);
    direct->setFocus();
    QTest::keyClick(direct, Qt::Key_Space);
    ASSERT_FALSE(receipt->isChecked());
    ASSERT_FALSE(direct->isChecked());

    HangWatchdog watchdog(std::chrono::seconds(20));
    int shown = 0;
    // Problems are collected as text instead of asserted, so the callback always goes on to close
    // the preview and one run names every width that failed.
    QStringList failures;
    // The hook refers to local variables of this test and has to be taken out before they go. Use
    // no ASSERT until then, since it would return early and leave the hook set.
    ReportRunning::setPreviewHook([&](ReportPreview& preview) {
        ++shown;
        // Put off until the preview's event loop runs, since the preview can be modal and laid out
        // only then. With the preview as context, the call is dropped if the preview is destroyed
        // first.
        QTimer::singleShot(0, &preview, [&] {
            watchdog.doing("the order's preview at its own size");
            ReportPageView* view = preview.pageView();
            if (QApplication::activeModalWidget() != &preview) failures << "not modal";
            if (preview.report().pages.front().size != QSizeF(210, 148)) failures << "not A5 landscape";
            if (settle(view) > 6) failures << "its own size";
            // Goes pixel by pixel, as the page meets the scroll bar only at certain widths: 201
            // widths for each preview, 402 for the two.
            for (int width = 800; width <= 1000; ++width) {
                watchdog.doing("the order's preview " + std::to_string(width) + " px wide");
                preview.resize(width, preview.height());
                // A resize may take effect later under a window manager. A bare "812" in the
                // failures means that this width was not reached, "812 px" that the page did not
                // settle at it.
                if (!QTest::qWaitFor([&] { return preview.width() == width; }, 1000)) failures << QString::number(width);
                if (settle(view) > 6) failures << QStringLiteral("%1 px").arg(width);
            }
            watchdog.doing("关闭 of the order's preview");
            clickCommand(preview, "closePreview");
        });
    });
    QTest::mouseClick(child<QPushButton>("btnPrint"), Qt::LeftButton);
    EXPECT_EQ(shown, 1);
    // The message follows the closing of the preview, although nothing was printed from it here.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("打印成功")});
    run.p.prompts.clear();
    QTest::mouseClick(child<QPushButton>("btnConfirmPayment"), Qt::LeftButton);
    ReportRunning::setPreviewHook({});
    // One preview from 打印 and one from 收款确认.
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(failures, QStringList());
    EXPECT_EQ(messages(), QStringList({QStringLiteral("打印成功"), QStringLiteral("收款确认成功！")}));
    EXPECT_EQ(run.p.db().scalar("SELECT SH FROM xsd_zb").toText(), "T");
}

}  // namespace
