// The takings chart in the prints: below the table print of 利润查询 and 销售单明细, and as the picture
// "chart" in the delivered template bb_xsd.frf; read back from the prepared report and the PDF.
#include "report/picture_object.h"
#include "report/table_print.h"
#include "report_ui/designer_property_panel.h"
#include "report_windows/report_windows_support.h"
#include "vouchers_reports/order_query_screen.h"
#include "vouchers_reports/sales_report_screens.h"
#include "vouchers_reports/takings_chart.h"

#include <QChartView>
#include <QDateEdit>
#include <QFile>
#include <QPushButton>
#include <QSet>

using namespace ReportWindowsTest;

namespace {

void click(QWidget* screen, const char* name)
{
    auto* b = screen->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    QTest::mouseClick(b, Qt::LeftButton);
}

// Paid orders over January 2026 with one line each.
void fillJanuary(Database& db)
{
    // Twenty days with one order each: the ID is the date plus 00001 and the amount 12.5 times the
    // day, so 12.5 on the 1st and 250 on the 20th. SS equals ZJE, which leaves WF at 0.
    for (int day = 1; day <= 20; ++day) {
        const QDate d(2026, 1, day);
        const QString id = d.toString("yyyyMMdd") + QStringLiteral("00001");
        const Decimal amount = Decimal::of("12.5") * Decimal(day);
        db.exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, RQ, QXRQ, SL, ZJE, SS, WF, ML, SH, QX) "
                "VALUES (?, '999', ?, ?, ?, 1, ?, ?, 0, ?, 'T', 'F')",
                {id, QStringLiteral("客人%1").arg(day), d, d, amount, amount, amount});
        db.exec("INSERT INTO xsd_mx (ID, BM, MC, DJ, SL, JE) VALUES (?, 'A01', '8寸', ?, 1, ?)", {id, amount, amount});
    }
}

// When pages is given, it receives one page number per picture, counted from 1 and in step with
// the returned list; it is appended to, not cleared.
QList<PreparedPicture> pictures(const PreparedReport& report, QList<int>* pages = nullptr)
{
    QList<PreparedPicture> out;
    for (int i = 0; i < report.pageCount(); ++i)
        for (const PreparedItem& item : report.pages[size_t(i)].items)
            if (const auto* p = std::get_if<PreparedPicture>(&item)) {
                out << *p;
                if (pages) *pages << i + 1;
            }
    return out;
}

// "page width height" of every image pdfimages lists.
QStringList pdfImages(const QString& path)
{
    QStringList out;
    const QStringList lines = ReportTest::runTool("pdfimages", {"-list", path}).split('\n', Qt::SkipEmptyParts);
    // pdfimages prints two header lines first; then page, number, type, width and height are the
    // leading columns. The type test drops masks, which it lists as rows of their own.
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList cells = lines[i].simplified().split(' ');
        if (cells.size() > 4 && cells[2] == QLatin1String("image")) out << QStringList{cells[0], cells[3], cells[4]}.join(' ');
    }
    return out;
}

// Looks at one pixel in three both ways, so the result is at most the true number of colours; that
// is enough to tell a drawing from an empty area.
int colours(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// The printed picture is the chart as shown, not empty, drawn at the chart's proportions.
void expectTheChart(const PreparedPicture& p, const QImage& chart)
{
    EXPECT_EQ(p.image->size(), chart.size());
    // QImage takes images of different formats as unequal, so both sides are brought to RGB32
    // before their pixels are compared.
    EXPECT_EQ(p.image->convertToFormat(QImage::Format_RGB32), chart.convertToFormat(QImage::Format_RGB32));
    EXPECT_GT(colours(p.image), 3);
    EXPECT_NEAR(p.rect.width() / p.rect.height(), double(chart.width()) / chart.height(), 0.01);
}

// The two texts can differ: the entry 利润查询 opens the screen 销售单查找.
struct Window {
    const char* entry;   // the menu entry
    const char* screen;  // the screen it opens
};

// Opens the window and runs its query over January, so the orders must be in the table before the
// call. Gives null when the expected screen did not open. Pending events are handled at the end,
// before a caller takes the chart's image.
QueryWindow* open(MainRun& run, const Window& c)
{
    run.window.trigger(QString::fromUtf8(c.entry));
    auto* w = qobject_cast<QueryWindow*>(run.window.openedScreen(QString::fromUtf8(c.screen)));
    if (!w) return nullptr;
    w->parentWidget()->resize(900, 640);
    w->fromDate()->setDate(QDate(2026, 1, 1));
    w->toDate()->setDate(QDate(2026, 1, 31));
    click(w, "queryButton");
    QApplication::processEvents();
    return w;
}

TakingsChart* chartOf(QueryWindow* w)
{
    if (auto* q = qobject_cast<Tbbxsd*>(w)) return q->chart();
    if (auto* d = qobject_cast<Tbbxsdmx*>(w)) return d->chart();
    return nullptr;
}

TEST(ChartPrinting, TheTablePrintOfAWindowWithAChartShowsItBelowTheTable)
{
    for (const Window c : {Window{"利润查询", "销售单查找"}, Window{"销售明细表", "销售明细表"}}) {
        SCOPED_TRACE(c.entry);
        MainRun run;
        fillJanuary(run.p.db());
        QueryWindow* w = open(run, c);
        ASSERT_NE(w, nullptr);
        TakingsChart* chart = chartOf(w);
        ASSERT_NE(chart, nullptr);
        ASSERT_TRUE(chart->isVisible());
        // Taken before printing, as the reference for the picture in the report and for the pixel
        // size found in the PDF.
        const QImage shown = chart->image();

        const QString pdf = run.p.file("table.pdf");
        PdfPrinter printer(pdf);
        PreparedReport prepared;
        // Has to exist before the click, since it acts on the preview that the click opens: it
        // prints without the dialog and copies the report out, so the pages can be examined after
        // the preview is gone.
        PreviewCloser closer([&prepared](ReportPreview& preview) {
            printWithoutDialog(preview);
            EXPECT_TRUE(preview.printReport());
            prepared = preview.report();
        });
        click(w, "printButton");  // 利润查询: PrintFormat/bb_xsd.frf does not exist here, the rows print as a table
        ASSERT_EQ(closer.shown, 1);
        QList<int> pages;
        const QList<PreparedPicture> found = pictures(prepared, &pages);
        ASSERT_EQ(found.size(), 1);
        expectTheChart(found[0], shown);
        EXPECT_EQ(pages, QList<int>{prepared.pageCount()});
        // Below the last row, inside the page's width.
        double lastRow = 0;
        // The IDs begin with the date, and of the days 1 to 20 only the 20th gives 2026012, so
        // this finds the bottom edge of order 2026012000001.
        for (const PreparedItem& item : prepared.pages.back().items)
            if (const auto* t = std::get_if<PreparedText>(&item); t && t->text.startsWith(QStringLiteral("2026012")))
                lastRow = std::max(lastRow, t->rect.bottom());
        EXPECT_GT(found[0].rect.top(), lastRow);
        EXPECT_LE(found[0].rect.right(), prepared.pages.back().size.width());
        // The PDF must hold one image, on the last page and with the chart's own pixel counts, so
        // it was neither split nor resampled.
        EXPECT_EQ(pdfImages(pdf), QStringList{QStringLiteral("%1 %2 %3").arg(prepared.pageCount()).arg(shown.width()).arg(shown.height())});
        const QString text = pdfWords(pdf, 1);
        EXPECT_TRUE(text.contains(QStringLiteral("2026010100001"))) << text.toStdString();
    }
}

TEST(ChartPrinting, ATablePrintWithoutRoomLeftPutsTheChartOnAPageOfItsOwn)
{
    TempProgramDir p;
    RowSet rows(p.db());
    rows.openQuery(QStringLiteral("SELECT ID FROM xsd_zb"));
    TablePrintOptions o;
    o.title = QStringLiteral("销售单明细");
    // The test inserts no orders, so the table takes little of the page and a picture of 158.75 by
    // 79.375 mm still fits below it.
    o.picture = QImage(600, 300, QImage::Format_RGB32);
    o.picture.fill(Qt::darkGreen);
    const PreparedReport fits = TablePrint::prepare(rows, o);
    ASSERT_EQ(fits.pageCount(), 1);
    ASSERT_EQ(pictures(fits).size(), 1);
    // 600 by 300 pixels of 96 per inch.
    EXPECT_NEAR(pictures(fits)[0].rect.width(), 600 * 25.4 / 96, 0.01);
    EXPECT_NEAR(pictures(fits)[0].rect.height(), 300 * 25.4 / 96, 0.01);

    // Wider and taller than the page: shrunk to it, on the next page, as the rest of the first is shorter.
    o.picture = QImage(2000, 4000, QImage::Format_RGB32);
    o.picture.fill(Qt::darkGreen);
    QList<int> pages;
    // At 96 pixels per inch the picture would be about 529 by 1058 mm. Both sides must shrink by
    // one factor, keeping the ratio of 1 to 2, and the result still needs more height than the
    // first page has left.
    const PreparedReport own = TablePrint::prepare(rows, o);
    const QList<PreparedPicture> found = pictures(own, &pages);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(own.pageCount(), 2);
    EXPECT_EQ(pages, QList<int>{2});
    EXPECT_LE(found[0].rect.right(), own.pages[1].size.width() + 1e-6);
    EXPECT_LE(found[0].rect.bottom(), own.pages[1].size.height());
    EXPECT_NEAR(found[0].rect.width() / found[0].rect.height(), 2000.0 / 4000, 0.001);
    // Each page keeps its number at the foot.
    int footers = 0;
    for (const PreparedPage& page : own.pages)
        for (const PreparedItem& item : page.items)
            if (const auto* t = std::get_if<PreparedText>(&item); t && t->text.startsWith(QStringLiteral("第"))) ++footers;
    EXPECT_EQ(footers, 2);
}

TEST(ChartPrinting, TheDeliveredOrderTemplatePrintsTheChartOfTheProfitViewAndNoRoomWithoutIt)
{
    // Both entries open the same screen class, but the chart is visible just in the profit view.
    // Printing the same orders through one template shows that the picture and its room depend on
    // that.
    for (const bool profitView : {true, false}) {
        SCOPED_TRACE(profitView ? "利润查询" : "销售单查找");
        MainRun run;
        QFile delivered(QStringLiteral(QINGHE_SOURCE_DIR "/resources/program/PrintFormat/bb_xsd.frf"));
        ASSERT_TRUE(delivered.open(QIODevice::ReadOnly));
        // With the template in the program directory the button prints through it and not as a
        // plain table, so the file is put there before the window opens.
        run.p.writeFile(QStringLiteral("PrintFormat/bb_xsd.frf"), delivered.readAll());
        fillJanuary(run.p.db());
        auto* w = qobject_cast<Tbbxsd*>(open(run, {profitView ? "利润查询" : "销售单查找", "销售单查找"}));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->chart()->isVisible(), profitView);
        const QImage shown = w->chart()->image();

        const QString pdf = run.p.file("bb_xsd.pdf");
        PdfPrinter printer(pdf);
        PreparedReport prepared;
        PreviewCloser closer([&prepared](ReportPreview& preview) {
            printWithoutDialog(preview);
            EXPECT_TRUE(preview.printReport());
            prepared = preview.report();
        });
        // Emptied so that the list checked below holds just the message of this print.
        run.p.prompts.clear();
        click(w, "printButton");
        ASSERT_EQ(closer.shown, 1);
        EXPECT_EQ(run.p.prompts.texts(), QStringList{"打印成功"});
        QList<int> pages;
        const QList<PreparedPicture> found = pictures(prepared, &pages);
        if (profitView) {
            ASSERT_EQ(found.size(), 1);
            expectTheChart(found[0], shown);
            EXPECT_EQ(pages, QList<int>{prepared.pageCount()});
            EXPECT_EQ(pdfImages(pdf), QStringList{QStringLiteral("%1 %2 %3").arg(prepared.pageCount()).arg(shown.width()).arg(shown.height())});
        } else {
            // The summary band ends at its totals: the 20 orders and their totals stay on one page.
            EXPECT_TRUE(found.isEmpty());
            EXPECT_EQ(prepared.pageCount(), 1);
            EXPECT_TRUE(pdfImages(pdf).isEmpty());
        }
        const QString text = pdfWords(pdf, 0);
        EXPECT_TRUE(text.contains(QStringLiteral("合计："))) << text.toStdString();
    }
}

// The designer lists every property of every object kind in Chinese, the picture's pictureName too.
TEST(ChartPrinting, TheDesignerNamesEveryObjectPropertyInChinese)
{
    // The kinds are registered first; over an empty list the loop below would pass without testing
    // anything.
    ReportObjectKinds::registerStandardKinds();
    for (const ReportObjectKinds::Kind& kind : ReportObjectKinds::kinds()) {
        const std::unique_ptr<ReportObject> o = kind.create();
        const QMetaObject* meta = o->metaObject();
        // Starting behind QObject's own properties skips objectName and leaves those that the
        // object classes declare.
        for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
            const QString name = QString::fromLatin1(meta->property(i).name());
            // A caption equal to the property's name counts as missing. The loop shows that a
            // different caption exists; the check after it fixes the exact wording for one
            // property.
            EXPECT_NE(DesignerPropertyPanel::caption(name), name) << kind.name.toStdString() << "." << name.toStdString();
        }
    }
    EXPECT_EQ(DesignerPropertyPanel::caption(QStringLiteral("pictureName")), QStringLiteral("窗口图片"));
}

}  // namespace
