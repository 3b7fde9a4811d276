/*
 * Checks how a template and its data sets become pages of placed texts, frames and pictures, and
 * what happens to those pages afterwards. The fixture gives a small page with known margins, so
 * that positions can be worked out by hand; tests add bands and rows, call run() and then look at
 * the texts or the rectangles of the result. Further tests prepare in slices, stop halfway, paint
 * to an image, write a PDF, and save and read back. The tests around the QR library depend on what
 * the process has loaded so far and skip themselves when a code was drawn earlier.
 */
#include "report/libqrencode_loader.h"
#include "report/memory_data_set.h"
#include "report/picture_object.h"
#include "report/qr_code_object.h"
#include "report/rect_object.h"
#include "report/report_object_kinds.h"
#include "report/report_painter.h"
#include "report/report_preparer.h"
#include "report/text_object.h"

#include "report_test_support.h"

#include <QBuffer>
#include <QDataStream>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// A small page (100 × 50 mm, margins 5) with bands of known heights, over the data set "rows".
class ReportPreparerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReportObjectKinds::registerStandardKinds();
        // With 5 mm margins the bands have 90 mm across and 40 mm down, from 5 to 45 on the page.
        t.page.paper = PageSettings::Paper::Custom;
        t.page.paperWidth = 100;
        t.page.paperHeight = 50;
        t.page.marginLeft = t.page.marginTop = t.page.marginRight = t.page.marginBottom = 5;
    }

    // Without a text the band stays without an object, so that a test can add its own. The
    // template owns the band; the pointer is for further changes only.
    ReportBand* band(ReportBand::Type type, double height, const QString& text = {})
    {
        ReportBand* b = t.ensureBand(type);
        b->height = height;
        if (!text.isEmpty()) addText(b, text, height);
        return b;
    }

    // Each text starts at the top left of its band, so several in one band overlap until they are
    // moved with setY. The band owns the object, and the returned pointer is valid as long as the
    // band keeps it. The default width is that between the margins.
    static TextObject* addText(ReportBand* b, const QString& text, double height, double width = 90)
    {
        auto* o = static_cast<TextObject*>(b->add(std::make_unique<TextObject>()));
        o->text = text;
        o->setGeometry(QRectF(0, 0, width, height));
        o->padding = 0;
        return o;
    }

    // The numbering starts at 1 on each call, so a second call would repeat the names.
    void addRows(int n)
    {
        for (int i = 1; i <= n; ++i) rows.addRow({QStringLiteral("行%1").arg(i)});
    }

    PreparedReport run(const PrepareOptions& o = {}) { return prepare(t, {&rows}, o); }

    // Texts of every page.
    static std::vector<QStringList> texts(const PreparedReport& r)
    {
        std::vector<QStringList> out;
        for (int p = 0; p < r.pageCount(); ++p) out.push_back(r.texts(p));
        return out;
    }

    // Top of the first text reading `text` on the page.
    static double topOf(const PreparedReport& r, int page, const QString& text)
    {
        // Positions are those on the page, margin included: the first band of a page is found at
        // 5. The -1 for a missing text therefore cannot be mistaken for a place in the body.
        for (const PreparedItem& item : r.pages[size_t(page)].items)
            if (const auto* x = std::get_if<PreparedText>(&item); x && x->text == text) return x->rect.top();
        return -1;
    }

    ReportTemplate t;
    MemoryDataSet rows{"rows", {{"MC", "名称", FieldType::Text}}};
    QTemporaryDir dir;
};

TEST_F(ReportPreparerTest, BandsFillPagesAndRepeatTheirHeaders)
{
    band(ReportBand::Type::ReportTitle, 5, QStringLiteral("标题"));
    band(ReportBand::Type::PageHeader, 5, QStringLiteral("页眉"));
    band(ReportBand::Type::ColumnHeader, 5, QStringLiteral("名称"));
    // On page 1 title, page header and column header fill 5 to 20, so the rows stand at 20 and 30
    // and end at 40, where the footer begins. Page 2 has no title and starts its rows at 15 and
    // 25; a third would end at 45, inside the footer, and moves on. Page 3 holds row 5, the master
    // footer and the summary.
    band(ReportBand::Type::MasterData, 10, "[rows.MC]");
    band(ReportBand::Type::MasterFooter, 5, QStringLiteral("共[COUNT()]行"));
    band(ReportBand::Type::Summary, 5, QStringLiteral("完"));
    band(ReportBand::Type::PageFooter, 5, QStringLiteral("第[PAGE#]页/共[TOTALPAGES]页"));
    addRows(5);
    const PreparedReport r = run();
    // 40 mm between the margins, 5 of them for the footer.
    const std::vector<QStringList> expected = {
        {QStringLiteral("标题"), QStringLiteral("页眉"), QStringLiteral("名称"), QStringLiteral("行1"), QStringLiteral("行2"),
         QStringLiteral("第1页/共3页")},
        {QStringLiteral("页眉"), QStringLiteral("名称"), QStringLiteral("行3"), QStringLiteral("行4"), QStringLiteral("第2页/共3页")},
        {QStringLiteral("页眉"), QStringLiteral("名称"), QStringLiteral("行5"), QStringLiteral("共5行"), QStringLiteral("完"),
         QStringLiteral("第3页/共3页")},
    };
    // Page 1 already names three pages, although the count is known only after the last row has
    // been placed.
    EXPECT_EQ(texts(r), expected);
    EXPECT_EQ(topOf(r, 0, QStringLiteral("行1")), 20);
    EXPECT_EQ(topOf(r, 0, QStringLiteral("行2")), 30);  // ends right at the footer
    EXPECT_EQ(topOf(r, 1, QStringLiteral("行3")), 15);
    EXPECT_EQ(topOf(r, 2, QStringLiteral("第3页/共3页")), 40);  // the footer sits at the bottom margin
    EXPECT_EQ(r.pages[0].size, QSizeF(100, 50));
}

TEST_F(ReportPreparerTest, ABandThatDoesNotFitMovesToTheNextPage)
{
    band(ReportBand::Type::MasterData, 10, "[rows.MC]");
    band(ReportBand::Type::MasterFooter, 15, QStringLiteral("合计"));
    addRows(3);
    // Rows at 5, 15, 25; the footer (25..40 would end at 50) goes to page 2 without a column header.
    band(ReportBand::Type::ColumnHeader, 0);
    const PreparedReport r = run();
    ASSERT_EQ(r.pageCount(), 2);
    // The footer moves as a whole and no row is taken along with it.
    EXPECT_EQ(r.texts(1), QStringList{QStringLiteral("合计")});
    EXPECT_EQ(topOf(r, 1, QStringLiteral("合计")), 5);
}

TEST_F(ReportPreparerTest, AutoHeightGrowsTheBandAndOversizedBandsStillProgress)
{
    // The band gets no text here because the one added next needs a narrow width of 20 mm to make
    // the long name wrap.
    ReportBand* data = band(ReportBand::Type::MasterData, 6);
    TextObject* grow = addText(data, "[rows.MC]", 6, 20);  // one line fits
    grow->wordWrap = true;
    grow->autoHeight = true;
    grow->frame = ReportStyle::AllSides;
    rows.addRow({QStringLiteral("短")});
    rows.addRow({QStringLiteral("很长的名称会折成好几行")});
    rows.addRow({QStringLiteral("后")});
    const PreparedReport r = run();
    ASSERT_EQ(r.pageCount(), 1);
    // The first row keeps its 6 mm, so the second starts at 5 + 6 = 11. The distance from there to
    // the third row is the height to which the second band has grown.
    const double second = topOf(r, 0, rows.displayText(1, 0));
    const double third = topOf(r, 0, QStringLiteral("后"));
    EXPECT_EQ(second, 11);
    EXPECT_GT(third - second, 12);  // several lines of about 5 mm
    // The frame grew with the text.
    double frameHeight = 0;
    // The frame of the second row is recognised by its top, which it shares with the text.
    for (const PreparedItem& item : r.pages[0].items)
        if (const auto* f = std::get_if<PreparedFrame>(&item); f && f->rect.top() == second) frameHeight = f->rect.height();
    EXPECT_NEAR(frameHeight, third - second, 1e-9);

    // A band taller than the page is printed cut, one a page, and the report ends.
    data->height = 500;
    // 500 mm never fit into 40, not even on a fresh page. Moving on again and again would not end,
    // so each of the three rows is printed on a page of its own.
    EXPECT_EQ(run().pageCount(), 3);
}

TEST_F(ReportPreparerTest, EmptyTemplatesAndEmptyData)
{
    EXPECT_EQ(run().pageCount(), 0);  // nothing to print: no preview
    band(ReportBand::Type::ReportTitle, 5, QStringLiteral("标题"));
    band(ReportBand::Type::ColumnHeader, 5, QStringLiteral("名称"));
    band(ReportBand::Type::MasterData, 5, "[rows.MC]");
    const PreparedReport r = run();
    ASSERT_EQ(r.pageCount(), 1);
    // Without rows the column header is left out as well; the title alone makes the page.
    EXPECT_EQ(r.texts(0), QStringList{QStringLiteral("标题")});
    // A master band over a data set that is not offered prints no rows.
    addRows(2);
    // The two rows just added belong to the set "rows". The band names another one, and
    // preparation does not fall back to the set that is there.
    t.band(ReportBand::Type::MasterData)->dataSet = "lines";
    EXPECT_EQ(run().texts(0), QStringList{QStringLiteral("标题")});
}

// Laid out a few rows at a time, the pages come while the rest is prepared: those with the page
// count are shown first with a provisional count and redone once it is known; the finished pages
// equal those of one call.
TEST_F(ReportPreparerTest, SlicedPreparationHandsOutPagesAsTheyComeAndEndsEqualToOneCall)
{
    // The last field tells whether the texts of page 1 are expected to change after they were
    // first handed out.
    struct Case {
        const char* name;
        QString footer;
        bool redone;
    };
    const Case cases[] = {
        {"page numbers", QStringLiteral("第[PAGE#]页"), false},
        {"page count", QStringLiteral("第[PAGE#]页/共[TOTALPAGES]页"), true},
    };
    band(ReportBand::Type::ReportTitle, 5, QStringLiteral("标题"));
    band(ReportBand::Type::ColumnHeader, 5, QStringLiteral("名称"));
    band(ReportBand::Type::MasterData, 10, "[rows.MC]");
    band(ReportBand::Type::Summary, 5, QStringLiteral("共[COUNT()]行"));
    // The text is only a placeholder; each case puts its own footer into the same object.
    ReportBand* footer = band(ReportBand::Type::PageFooter, 5, QStringLiteral("-"));
    addRows(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        static_cast<TextObject*>(footer->objects().front().get())->text = c.footer;
        const PreparedReport whole = run();
        // Page 1 takes two rows and the later ones three each, as they have no title, so 40 rows
        // need 14 pages: enough to be handed out in several parts.
        ASSERT_GT(whole.pageCount(), 10);
        std::unique_ptr<ReportPreparation> p = preparation(t, {&rows});
        PreparedReport shown;
        std::vector<int> counts;
        bool firstWhileRunning = false, redone = false;
        // step() returns true once everything is prepared, so the body runs only between slices
        // and sees the unfinished report.
        while (!p->step(3)) {
            // Taken before deliver() changes the report, and only if a page exists, since page 0
            // cannot be asked for otherwise.
            const QStringList before = shown.isEmpty() ? QStringList() : shown.texts(0);
            // deliver() brings the shown report up to date and returns true only if there was
            // something new.
            if (p->deliver(shown)) counts.push_back(shown.pageCount());
            EXPECT_EQ(p->pagesDone(), shown.pageCount());
            EXPECT_LE(p->rowsDone(), p->rowsTotal());
            if (!shown.isEmpty()) firstWhileRunning = true;
            redone = redone || (!before.isEmpty() && before != shown.texts(0));
        }
        EXPECT_TRUE(firstWhileRunning);
        // The change is looked for inside the loop, so with a page count the corrected page 1 must
        // arrive before the last slice is done.
        EXPECT_EQ(redone, c.redone);
        // The shown report may grow or stay as it is, but no page once shown is taken away again.
        EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
        EXPECT_LT(counts.front(), whole.pageCount());
        // The last step ended the loop before its pages were fetched, so one more call is needed
        // to complete the report.
        EXPECT_TRUE(p->deliver(shown));
        EXPECT_FALSE(p->deliver(shown));  // nothing more after the finished report
        EXPECT_EQ(shown, whole);
        EXPECT_EQ(texts(shown), texts(whole));
        EXPECT_EQ(p->rowsDone(), p->rowsTotal());
    }
    // A template without bands finishes at once without pages.
    ReportTemplate empty;
    std::unique_ptr<ReportPreparation> none = preparation(empty, {&rows});
    // With no bands there is nothing to slice, so the first step already reports the end.
    EXPECT_TRUE(none->step(1));
    EXPECT_EQ(none->pagesDone(), 0);
}

TEST_F(ReportPreparerTest, ProgressCanStopALargeReport)
{
    band(ReportBand::Type::MasterData, 1, "[rows.MC]");
    addRows(5000);
    int calls = 0;
    PrepareOptions o;
    o.progress = [&](int done, int total) {
        EXPECT_EQ(total, 5000);
        // Returning false asks to stop. The first two calls give true and the third false, so
        // exactly three calls are expected and none after that.
        return ++calls < 3;
    };
    const PreparedReport r = run(o);
    EXPECT_TRUE(r.cancelled);
    // A stopped report gives back no pages at all, not the part that was ready.
    EXPECT_EQ(r.pageCount(), 0);
    EXPECT_EQ(calls, 3);
}

TEST_F(ReportPreparerTest, PicturesComeFromBelowTheBaseFolderOrFromTheTemplate)
{
    QImage img(6, 3, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(dir.filePath("logo.png")));
    QTemporaryDir outside;
    ASSERT_TRUE(img.save(outside.filePath("secret.png")));
    MemoryDataSet company("company", {{"LOG", "图片", FieldType::Text}});
    ReportBand* title = band(ReportBand::Type::ReportTitle, 20);
    // All pictures get the same 20 mm square; which of them were printed is seen only from the
    // number and shape of the results.
    auto picture = [&](const QString& file) {
        auto* p = static_cast<PictureObject*>(title->add(std::make_unique<PictureObject>()));
        p->fileName = file;
        p->setGeometry(QRectF(0, 0, 20, 20));
        return p;
    };
    picture("[company.LOG]");
    // This picture exists and can be read, but it lies outside the base folder. It is named once
    // by its full path and once by a path that climbs out with "..", and neither may print. The
    // missing file is left out too, without ending the report.
    picture(outside.filePath("secret.png"));
    picture("../" + QFileInfo(outside.path()).fileName() + "/secret.png");
    picture("missing.png");
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    // An embedded picture needs no file name and is not bound to the base folder.
    picture({})->imageData = png;
    company.addRow({"logo.png"});

    PrepareOptions o;
    // Relative picture names are looked up below this folder; the name logo.png comes from the
    // data set.
    o.baseDir = dir.path();
    const PreparedReport r = prepare(t, {&company}, o);
    std::vector<QRectF> shown;
    for (const PreparedItem& item : r.pages[0].items)
        if (const auto* p = std::get_if<PreparedPicture>(&item)) shown.push_back(p->rect);
    // The company picture and the embedded one, kept in proportion (6:3 in a 20 mm square).
    ASSERT_EQ(shown.size(), 2u);
    // A 6:3 picture in a square of 20 becomes 20 × 10. The 10 mm left over are shared above and
    // below, so its top is 5 + 5 = 10.
    EXPECT_EQ(shown[0], QRectF(5, 10, 20, 10));
    EXPECT_EQ(shown[1], QRectF(5, 10, 20, 10));
}

TEST_F(ReportPreparerTest, APictureTheWindowOffersByNamePrintsAndOneNotOfferedTakesNoRoom)
{
    // Summary: the total at the top, the offered picture "chart" below it; the page footer after.
    band(ReportBand::Type::MasterData, 5, "[rows.MC]");
    ReportBand* summary = band(ReportBand::Type::Summary, 30, QStringLiteral("合计"));
    // The helper made the text as high as the band. It has to shrink to 5 mm, or the band would
    // still need 30 mm when the picture is left out.
    summary->objects().front()->setGeometry(QRectF(0, 0, 90, 5));
    auto* chart = static_cast<PictureObject*>(summary->add(std::make_unique<PictureObject>()));
    // Written with a capital here and offered as "chart" below: the names are matched without
    // letter case.
    chart->pictureName = QStringLiteral("Chart");
    chart->setGeometry(QRectF(0, 6, 90, 24));
    band(ReportBand::Type::PageFooter, 5, QStringLiteral("页脚"));
    addRows(2);
    QImage img(40, 8, QImage::Format_RGB32);
    img.fill(Qt::darkBlue);

    const struct { bool offered; int pages; } cases[] = {{true, 2}, {false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered);
        PrepareOptions o;
        if (c.offered) o.pictures.insert(QStringLiteral("chart"), img);
        const PreparedReport r = run(o);
        std::vector<PreparedPicture> shown;
        for (const auto& page : r.pages)
            for (const PreparedItem& item : page.items)
                if (const auto* p = std::get_if<PreparedPicture>(&item)) shown.push_back(*p);
        // Two rows (10 mm) and a 30 mm summary pass the 35 mm between the margins and the footer;
        // without its picture the summary ends at its total (5 mm) and stays on the first page.
        EXPECT_EQ(r.pageCount(), c.pages);
        ASSERT_EQ(shown.size(), c.offered ? 1u : 0u);
        if (c.offered) {
            // The picture is handed on in its own size; only the rectangle says how large it is
            // printed.
            EXPECT_EQ(shown[0].image.get(), img);
            EXPECT_EQ(shown[0].rect, QRectF(5, 5 + 6 + 3, 90, 18));  // 40:8 in 90 × 24, centred
        }
        // Joining and splitting only turns the list built here into a plain one. When the picture
        // pushes the summary to page 2, that page holds just the total and the footer.
        EXPECT_EQ(texts(r).back(), (QStringList{c.offered ? QStringList{"合计"} : QStringList{"行1", "行2", "合计"}}
                                        << QStringList{"页脚"}).join('|').split('|'));
    }
}

TEST_F(ReportPreparerTest, QrCodeIsASharpSquareOfItsText)
{
    ReportBand* title = band(ReportBand::Type::ReportTitle, 30);
    auto* qr = static_cast<QrCodeObject*>(title->add(std::make_unique<QrCodeObject>()));
    qr->text = QStringLiteral("单号[rows.MC]");
    qr->setGeometry(QRectF(0, 0, 30, 20));
    // A QR code holds fewer than 3000 bytes even at its largest size, so 5000 characters cannot be
    // encoded. The object then prints nothing, and only one picture is found below.
    auto* tooLong = static_cast<QrCodeObject*>(title->add(std::make_unique<QrCodeObject>()));
    tooLong->text = QString("x").repeated(5000);
    addRows(1);
    const PreparedReport r = run();
    std::vector<PreparedPicture> codes;
    for (const PreparedItem& item : r.pages[0].items)
        if (const auto* p = std::get_if<PreparedPicture>(&item)) codes.push_back(*p);
    ASSERT_EQ(codes.size(), 1u);
    // The box is 30 × 20, so the code is a square of 20 in its middle: 5 + (30 - 20) / 2 = 10 from
    // the left.
    EXPECT_EQ(codes[0].rect, QRectF(10, 5, 20, 20));
    EXPECT_FALSE(codes[0].smooth);
    // A version 1 code has 21 modules to a side, so the image has one pixel for each module and no
    // white border. It is enlarged only when painted, which is why smoothing must be off to keep
    // the edges sharp.
    EXPECT_EQ(codes[0].image->width(), 21);  // version 1 carries this short text
    EXPECT_EQ(codes[0].image->pixelColor(0, 0), QColor(Qt::black));  // finder pattern corner
}

namespace {

// Asks the system rather than the loader: on Linux this file lists everything mapped into the
// process. If it cannot be opened the answer is false, and the test that expects the library to be
// there fails.
bool libqrencodeMapped()
{
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libqrencode.so");
}

}  // namespace

// libqrencode is opened by the first QR code; without it the code's place says what is missing.
TEST_F(ReportPreparerTest, TheQrLibraryIsOpenedOnlyForAQrCode)
{
    // Whether the library is open is a state of the whole process, not of the fixture, so the case
    // means something only before the first QR code.
    if (LibqrencodeLoader::isLoaded()) GTEST_SKIP() << "libqrencode was opened by an earlier case of this process";
    ReportBand* title = band(ReportBand::Type::ReportTitle, 30, QStringLiteral("标题"));
    addRows(1);
    // A report without a code is prepared first, to show that neither the report nor the other
    // objects open the library.
    EXPECT_EQ(run().texts(0), QStringList{QStringLiteral("标题")});
    EXPECT_FALSE(libqrencodeMapped());
    EXPECT_FALSE(LibqrencodeLoader::isLoaded());
    // The code is added to the same template only now, so the second run differs from the first in
    // nothing else.
    auto* qr = static_cast<QrCodeObject*>(title->add(std::make_unique<QrCodeObject>()));
    qr->text = QStringLiteral("单号");
    qr->setGeometry(QRectF(40, 0, 20, 20));
    const PreparedReport r = run();
    EXPECT_TRUE(std::any_of(r.pages[0].items.begin(), r.pages[0].items.end(),
                            [](const PreparedItem& i) { return std::holds_alternative<PreparedPicture>(i); }));
    EXPECT_TRUE(libqrencodeMapped());
}

TEST_F(ReportPreparerTest, WithoutTheQrLibraryTheCodesPlaceSaysWhatIsMissing)
{
    if (LibqrencodeLoader::isLoaded()) GTEST_SKIP() << "libqrencode was opened by an earlier case of this process";
    // Must come before the first code is prepared, as the library is looked for at that moment.
    // The name belongs to no installed file, so opening it fails on a machine that has the library
    // as well.
    LibqrencodeLoader::useFile("libqrencode-not-installed.so.4");
    ReportBand* title = band(ReportBand::Type::ReportTitle, 30, QStringLiteral("标题"));
    auto* qr = static_cast<QrCodeObject*>(title->add(std::make_unique<QrCodeObject>()));
    qr->text = QStringLiteral("单号");
    qr->setGeometry(QRectF(40, 0, 20, 20));
    addRows(1);
    const PreparedReport r = run();
    // The message names the library and its package, not the file name that was tried.
    EXPECT_EQ(r.texts(0), (QStringList{QStringLiteral("标题"), QStringLiteral("找不到二维码库 libqrencode.so.4（Debian 软件包 libqrencode4）")}));
    std::vector<PreparedText> shown;
    for (const PreparedItem& item : r.pages[0].items)
        if (const auto* t = std::get_if<PreparedText>(&item)) shown.push_back(*t);
    ASSERT_EQ(shown.size(), 2u);
    // The box starts 40 mm into the band, so with the margin it is at 45 on the page; the message
    // takes the full place of the code.
    EXPECT_EQ(shown[1].rect, QRectF(45, 5, 20, 20));  // the code's place on the page
    EXPECT_FALSE(LibqrencodeLoader::isLoaded());
}

TEST_F(ReportPreparerTest, PaintsOnAnyDeviceAndSavedPagesReadBackEqual)
{
    ReportBand* title = band(ReportBand::Type::ReportTitle, 20, QStringLiteral("标题"));
    auto* rect = static_cast<RectObject*>(title->add(std::make_unique<RectObject>()));
    rect->setGeometry(QRectF(40, 0, 20, 10));
    rect->fillColor = Qt::black;
    const PreparedReport r = run();

    // 2 pixels a millimetre: the rectangle covers x 90..130, y 10..30.
    QImage page(200, 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    ReportPainter::paint(r, 0, painter);
    painter.end();
    // The three points lie inside the rectangle, to the right of it and below it.
    EXPECT_EQ(page.pixelColor(110, 20), QColor(Qt::black));
    EXPECT_EQ(page.pixelColor(150, 20), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(110, 60), QColor(Qt::white));
    // The title text stays inside its 90 mm box; a text too wide for its box is cut at the box.
    auto inkRight = [](const QImage& img, int top, int bottom) {
        int right = -1;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 128) right = qMax(right, x);
        return right;
    };
    PreparedReport narrow;
    // The page is put together by hand, without a template, so that painting alone is tested. The
    // sixteen characters of 12 points need far more than the 15 mm of the box and would run well
    // past its right edge.
    narrow.pages.push_back(PreparedPage{QSizeF(100, 50), {}});
    narrow.pages[0].items.push_back(PreparedText{QRectF(10, 10, 15, 6), QString(QStringLiteral("很长")).repeated(8),
                                                 PreparedFont{QStringLiteral("宋体"), 12}, Qt::AlignLeft | Qt::AlignVCenter});
    QImage cut(200, 100, QImage::Format_RGB32);
    cut.fill(Qt::white);
    QPainter cutter(&cut);
    ReportPainter::paint(narrow, 0, cutter);
    cutter.end();
    // The box covers 10 to 16 mm from the top, which is pixel rows 20 to 32.
    const int right = inkRight(cut, 20, 32);
    // The lower bound makes sure that text was painted at all; an empty image would pass the upper
    // one.
    EXPECT_GT(right, 30);
    EXPECT_LE(right, 50);  // 25 mm = 50 pixels

    QBuffer file;
    file.open(QIODevice::ReadWrite);
    ASSERT_TRUE(r.write(file));
    // Writing left the position at the end, so reading has to start over from the beginning.
    file.seek(0);
    PreparedReport back;
    QString error;
    ASSERT_TRUE(back.read(file, &error)) << error.toStdString();
    EXPECT_TRUE(back == r);

    // A file of another kind, a saved report that lost its last 7 bytes, and an empty file.
    for (const QByteArray& bad : {QByteArray("%PDF-1.4 not ours"), file.data().left(file.data().size() - 7), QByteArray()}) {
        QBuffer in;
        in.setData(bad);
        in.open(QIODevice::ReadOnly);
        PreparedReport kept = r;
        EXPECT_FALSE(kept.read(in, &error));
        EXPECT_TRUE(error == QStringLiteral("这个文件不是保存的报表。") || error == QStringLiteral("保存的报表已损坏。")) << error.toStdString();
        EXPECT_TRUE(kept == r);  // a failed read keeps what was shown
    }
}

// The preview keeps every item of every page: an item stays small, its font and colour a handle.
TEST(PreparedItems, AreSmallAndKeepTheirFontAndColour)
{
    // Upper limits, not exact sizes. A new field in one of these types has to stay within them or
    // move behind a handle.
    EXPECT_LE(sizeof(PreparedItem), 72u);  // a text's rectangle and string take 56 bytes; the variant adds its index
    EXPECT_LE(sizeof(PreparedText), 64u);
    EXPECT_LE(sizeof(PreparedLine), 48u);
    EXPECT_LE(sizeof(PreparedFrame), 56u);
    EXPECT_LE(sizeof(PreparedPicture), 56u);

    const PreparedFont bold{QStringLiteral("黑体"), 14.5, true, false, true};
    // a and b build their fonts separately, so the comparison below shows that equal fonts and
    // colours compare equal, whichever item they came from.
    const PreparedText a(QRectF(1, 2, 3, 4), QStringLiteral("金额"), bold, Qt::AlignRight, true, QColor(200, 10, 20, 128));
    const PreparedText b(QRectF(1, 2, 3, 4), QStringLiteral("金额"), PreparedFont{QStringLiteral("黑体"), 14.5, true, false, true},
                         Qt::AlignRight, true, QColor(200, 10, 20, 128));
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.font.get(), bold);
    EXPECT_EQ(a.color.get(), QColor(200, 10, 20, 128));
    EXPECT_EQ(a.alignment, Qt::AlignRight);
    EXPECT_TRUE(a.wordWrap);
    EXPECT_FALSE(PreparedFontRef(PreparedFont{QStringLiteral("黑体"), 14.6, true, false, true}) == a.font);
    // Only the opacity differs: a colour given without it is fully opaque, while the one in a has
    // 128.
    EXPECT_FALSE(PreparedColorRef(QColor(200, 10, 20)) == a.color);
    EXPECT_EQ(PreparedText().font.get(), PreparedFont());
    EXPECT_EQ(PreparedText().color.get(), QColor(Qt::black));
    EXPECT_EQ(PreparedFrame().fill.get(), QColor(Qt::transparent));
}

// A report saved before the items were made small, written here field by field: it loads, and is
// written back byte for byte the same.
TEST(PreparedItems, AReportSavedByTheFirstVersionLoads)
{
    QByteArray saved;
    {
        // The block ends the stream before the bytes are read again.
        QDataStream s(&saved, QIODevice::WriteOnly);
        // Fixes how Qt encodes strings, colours and rectangles, so that the bytes do not change
        // with the Qt version in use.
        s.setVersion(QDataStream::Qt_6_0);
        // The head ends with one page, its size of 297 × 210 and the three items that follow.
        s << quint32(0x51485250) << quint16(1) << quint32(1) << QSizeF(297, 210) << quint32(3);
        // Each item begins with a number for its kind, here a text. The order of the fields and
        // the width of the integers are the format itself: changing either makes saved reports
        // unreadable.
        s << quint8(1) << QRectF(10, 20, 30, 8) << QStringLiteral("单价[元]") << QStringLiteral("黑体") << 14.5 << true << false
          << true << qint32(Qt::AlignRight | Qt::AlignVCenter) << true << QColor(200, 10, 20);
        // A line: both ends, width, colour and style. The final 1 has to come back as Dash, so the
        // order of the line styles is part of the format too.
        s << quint8(2) << QPointF(0, 5) << QPointF(100, 5) << 0.5 << QColor(Qt::blue) << qint32(1);
        // A frame: rectangle, fill, sides as a set of bits, line width and colour.
        s << quint8(3) << QRectF(5, 5, 50, 20) << QColor(Qt::transparent) << qint32(ReportStyle::LeftSide | ReportStyle::TopSide)
          << 0.3 << QColor(Qt::red);
    }
    QBuffer in(&saved);
    in.open(QIODevice::ReadOnly);
    PreparedReport r;
    QString error;
    ASSERT_TRUE(r.read(in, &error)) << error.toStdString();
    ASSERT_EQ(r.pageCount(), 1);
    const auto& items = r.pages[0].items;
    // Must hold before the items are taken out by index; std::get then throws if an item came back
    // as another kind.
    ASSERT_EQ(items.size(), 3u);
    const auto& t = std::get<PreparedText>(items[0]);
    EXPECT_EQ(t.rect, QRectF(10, 20, 30, 8));
    EXPECT_EQ(t.text, QStringLiteral("单价[元]"));
    EXPECT_EQ(t.font.get(), (PreparedFont{QStringLiteral("黑体"), 14.5, true, false, true}));
    EXPECT_EQ(t.alignment, Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_TRUE(t.wordWrap);
    EXPECT_EQ(t.color.get(), QColor(200, 10, 20));
    const auto& l = std::get<PreparedLine>(items[1]);
    EXPECT_EQ(l.to, QPointF(100, 5));
    EXPECT_EQ(l.width, 0.5);
    EXPECT_EQ(l.color.get(), QColor(Qt::blue));
    EXPECT_EQ(l.style, ReportStyle::LineStyle::Dash);
    const auto& f = std::get<PreparedFrame>(items[2]);
    EXPECT_EQ(f.fill.alpha(), 0);
    EXPECT_EQ(f.sides, ReportStyle::LeftSide | ReportStyle::TopSide);
    EXPECT_EQ(f.color.get(), QColor(Qt::red));

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(r.write(out));
    // Compared as hexadecimal text, so that a failure shows readable digits instead of raw bytes.
    EXPECT_EQ(out.data().toHex().toStdString(), saved.toHex().toStdString());
}

TEST_F(ReportPreparerTest, ChineseFontNamesPrintInTheSerifAndSansCjkFonts)
{
    ReportBand* title = band(ReportBand::Type::ReportTitle, 20);
    addText(title, QStringLiteral("宋体的字"), 6)->fontName = QStringLiteral("宋体");
    TextObject* sans = addText(title, QStringLiteral("黑体的字"), 6);
    sans->fontName = QStringLiteral("黑体");
    // The texts stand at 0, 7 and 14 mm and are 6 high, so they fill the 20 mm band without
    // touching and come out of the PDF as separate lines.
    sans->setY(7);
    TextObject* latin = addText(title, QStringLiteral("Arial 页"), 6);
    latin->fontName = "Arial";
    latin->setY(14);
    const QString pdf = dir.filePath("fonts.pdf");
    QString error;
    ASSERT_TRUE(ReportPainter::writePdf(run(), pdf, &error)) << error.toStdString();
    // Lists the fonts the PDF really uses. The machine therefore needs this tool and the Noto CJK
    // fonts, and either Liberation Sans or DejaVu Sans in place of Arial.
    const QString fonts = ReportTest::runTool("pdffonts", {pdf});
    EXPECT_TRUE(fonts.contains("NotoSerifCJK")) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains("NotoSansCJK")) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains("LiberationSans") || fonts.contains("DejaVuSans")) << fonts.toStdString();
    // The blank in "Arial 页" is gone after squeezing, and empty lines are skipped, so only the
    // characters and their order are compared.
    EXPECT_EQ(ReportTest::squeezed(ReportTest::pdfText(pdf)).split('\n', Qt::SkipEmptyParts).mid(0, 3),
              QStringList({QStringLiteral("宋体的字"), QStringLiteral("黑体的字"), QStringLiteral("Arial页")}));
}

}  // namespace
