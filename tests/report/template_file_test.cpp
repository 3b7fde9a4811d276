/*
 * Checks that a print template survives being written to XML and read back, and that broken input
 * is refused with a readable message. The fixture registers the object kinds first, because the
 * tests create objects by kind name. The main test builds a varied template, saves and loads it,
 * and compares the pages prepared from the original, the loaded copy and a clone. The others feed
 * damaged bytes, missing or unwritable paths and unusable attribute values, then check the message
 * or the values that remain.
 */
#include "report/memory_data_set.h"
#include "report/picture_object.h"
#include "report/qr_code_object.h"
#include "report/report_object_kinds.h"
#include "report/report_preparer.h"
#include "report/template_file.h"
#include "report/text_object.h"

#include "report_test_support.h"
#include "support/small_disk.h"

#include <QBuffer>
#include <QMetaProperty>
#include <QTemporaryDir>

namespace {

class TemplateFileTest : public ::testing::Test {
protected:
    // Runs before each test, so the registration has to bear being repeated within one process.
    void SetUp() override { ReportObjectKinds::registerStandardKinds(); }

    // Adds an object of a registered kind and sets its properties by name, as the property panel does.
    static ReportObject* add(ReportBand* band, const QString& kind, const QVariantMap& props)
    {
        ReportObject* o = band->add(ReportObjectKinds::create(kind));
        // The map is walked in key order, not in the order the caller wrote it, so no property may
        // depend on another being set first. A misspelt name gives index -1, an invalid property
        // whose write returns false, and the failure then shows the name.
        for (auto it = props.cbegin(); it != props.cend(); ++it) {
            const QMetaProperty p = o->metaObject()->property(o->metaObject()->indexOfProperty(it.key().toLatin1()));
            EXPECT_TRUE(p.write(o, it.value())) << it.key().toStdString();
        }
        return o;
    }

    // Requires the read to fail and hands back its message. Only the first 80 bytes of the input
    // are shown on failure.
    QString readError(const QByteArray& xml)
    {
        QString error;
        EXPECT_EQ(TemplateFile::read(xml, &error), nullptr) << xml.left(80).toStdString();
        return error;
    }

    // Each test gets its own fixture and so its own empty folder, which is deleted with the
    // fixture.
    QTemporaryDir dir;
};

TEST_F(TemplateFileTest, SavedAndLoadedTemplatePreparesTheSamePages)
{
    auto t = ReportTemplate::blank();
    t->page.paper = PageSettings::Paper::A5;
    t->page.landscape = true;
    // A fraction, so a margin cut to a whole number on the way through the file would show up.
    t->page.marginLeft = 7.5;
    ReportBand* title = t->ensureBand(ReportBand::Type::ReportTitle);
    title->height = 18;
    // The values cover string, number, bool, enum, colour and side flags, so each of these has to
    // survive its conversion to and from text.
    add(title, "text", {{"text", QStringLiteral("[company.GSMC] 取件单")}, {"fontName", QStringLiteral("黑体")},
                        {"fontSize", 16.0}, {"bold", true}, {"width", 120.0}, {"height", 10.0},
                        {"hAlign", QVariant::fromValue(ReportStyle::HAlign::Center)}, {"fillColor", QColor(230, 230, 230)},
                        {"frame", int(ReportStyle::TopSide | ReportStyle::BottomSide)}});
    add(title, "qrcode", {{"text", "[company.GSMC]"}, {"x", 150.0}, {"width", 15.0}, {"height", 15.0},
                          {"errorLevel", QVariant::fromValue(QrCodeObject::ErrorLevel::H)}});
    QImage dot(4, 3, QImage::Format_RGB32);
    dot.fill(Qt::red);
    QByteArray png;
    // The buffer writes straight into png, which therefore holds the finished image once save has
    // run and can be passed on as a property.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    dot.save(&buffer, "PNG");
    add(title, "picture", {{"imageData", png}, {"x", 170.0}, {"width", 8.0}, {"height", 6.0}});
    ReportBand* data = t->ensureBand(ReportBand::Type::MasterData);
    data->height = 6;
    data->dataSet = "lines";
    // The long text wraps in a width of 40 and the object may grow, so the comparison also covers
    // bands that become higher than their set 6.
    add(data, "text", {{"text", QStringLiteral("[lines.MC]：[lines.JE:0.00]元，很长的备注会折行并撑高栏目")},
                       {"width", 40.0}, {"autoHeight", true}, {"wordWrap", true}, {"frame", int(ReportStyle::AllSides)}});
    add(data, "line", {{"y", 5.0}, {"width", 180.0}, {"height", 0.0},
                       {"style", QVariant::fromValue(ReportStyle::LineStyle::Dash)}});
    add(t->ensureBand(ReportBand::Type::PageFooter), "rect", {{"width", 50.0}, {"frameWidth", 0.5}});

    MemoryDataSet company("company", {{"GSMC", "公司名称", FieldType::Text}});
    company.addRow({QStringLiteral("青禾影楼")});
    MemoryDataSet lines("lines", {{"MC", "名称", FieldType::Text}, {"JE", "金额", FieldType::Decimal}});
    // Forty rows at a band height of 6 need at least 240, more than the 148 of an A5 sheet lying
    // on its side, so the report must break across pages.
    for (int i = 0; i < 40; ++i) lines.addRow({QStringLiteral("第%1项").arg(i), Decimal(i)});
    const ReportDataSets sets = {&company, &lines};
    PrepareOptions options;
    // A fixed time keeps the reports comparable, as they are prepared one after another.
    options.now = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5));

    const QString path = dir.filePath("round.frf");
    QString error;
    ASSERT_TRUE(TemplateFile::save(*t, path, &error)) << error.toStdString();
    const std::unique_ptr<ReportTemplate> loaded = TemplateFile::load(path, &error);
    ASSERT_NE(loaded, nullptr) << error.toStdString();

    const PreparedReport before = prepare(*t, sets, options);
    const PreparedReport after = prepare(*loaded, sets, options);
    // Guards the comparison below: two empty or single-page reports could be equal without proving
    // much.
    ASSERT_GT(before.pageCount(), 1);
    EXPECT_TRUE(before == after);
    EXPECT_TRUE(prepare(*t->clone(), sets, options) == before);
    // Comparing the written bytes also catches a lost property that happens to leave the pages
    // unchanged.
    EXPECT_EQ(TemplateFile::write(*loaded), TemplateFile::write(*t));
    EXPECT_EQ(loaded->page.pageSize(), QSizeF(210, 148));
}

TEST_F(TemplateFileTest, BadFilesGiveAClearMessage)
{
    const QByteArray good = TemplateFile::write(*ReportTemplate::blank());
    struct Case {
        QByteArray xml;
        QString message;
    };
    // Some messages are given only as far as their fixed beginning. In the last case the entities
    // grow tenfold at each step, from 10 characters to 10,000 for d, so eight references would
    // make a text of 80,000; the reader has to refuse it as damaged.
    const Case cases[] = {
        {good.left(good.size() / 2), QStringLiteral("打印格式文件不完整")},
        {"PK\x03\x04 binary \x01\x02", QStringLiteral("打印格式文件已损坏，不是可以读取的打印格式（第 1 行第 1 列）。")},
        {"", QStringLiteral("打印格式文件不完整（文件在第 1 行中断）。")},
        {"<?xml version=\"1.0\"?><html/>", QStringLiteral("打印格式文件不是本程序的打印格式。")},
        {"<qinghe-report version=\"2\"/>",
         QStringLiteral("打印格式文件的格式版本为 2，本程序只能读取版本 1 及以前的格式，请先升级程序。")},
        {"<qinghe-report/>", QStringLiteral("打印格式文件没有有效的格式版本。")},
        {"<qinghe-report version=\"1\"><band type=\"masterData\"><chart/></band></qinghe-report>",
         QStringLiteral("打印格式文件中有本程序不认识的对象类型“chart”。")},
        {"<qinghe-report version=\"1\"><band type=\"sideBar\"/></qinghe-report>",
         QStringLiteral("打印格式文件中有本程序不认识的栏目“sideBar”。")},
        {"<qinghe-report version=\"1\"><text/></qinghe-report>",
         QStringLiteral("打印格式文件中有本程序不认识的内容“text”。")},
        {"<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
         "<qinghe-report version=\"1\"><band type=\"title\"><text text=\"&d;&d;&d;&d;&d;&d;&d;&d;\"/></band></qinghe-report>",
         QStringLiteral("打印格式文件已损坏")},
    };
    for (const Case& c : cases) EXPECT_TRUE(readError(c.xml).startsWith(c.message)) << readError(c.xml).toStdString();
}

TEST_F(TemplateFileTest, EveryCutOrDamagedDeliveredFileIsRefusedOrPrintsWithoutCrashing)
{
    QFile f(QString(QINGHE_SOURCE_DIR) + "/resources/program/PrintFormat/xsd.frf");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    MemoryDataSet lines("lines", {{"MC", "名称", FieldType::Text}});
    lines.addRow({QStringLiteral("5寸")});
    // Damage is placed at every 37th byte: 0, 37, 74 and so on. The first cut leaves an empty
    // input.
    for (qsizetype cut = 0; cut < whole.size(); cut += 37) {
        // The second variant works on a copy and swaps one byte for a quote and an opening
        // bracket, which upsets the markup while the rest of the file stays in place.
        for (const QByteArray& bad : {whole.left(cut), QByteArray(whole).replace(cut, 1, "\"<")}) {
            QString error;
            const auto t = TemplateFile::read(bad, &error);
            if (!t) {
                EXPECT_TRUE(error.startsWith(QStringLiteral("打印格式文件"))) << cut << error.toStdString();
                continue;
            }
            // The pages are not compared with anything; getting through the call is the check,
            // since a damaged file may still parse into an odd template.
            prepare(*t, {&lines});
        }
    }
}

TEST_F(TemplateFileTest, FileFaultsNameTheFile)
{
    QString error;
    EXPECT_EQ(TemplateFile::load(dir.filePath("xsd.frf"), &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("打印格式文件“xsd.frf”不存在！"));

    QFile f(dir.filePath("bad.frf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<qinghe-report version=\"9\"/>");
    // Closing flushes the buffered bytes, so the load below sees the whole file.
    f.close();
    EXPECT_EQ(TemplateFile::load(f.fileName(), &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("打印格式文件“bad.frf”的格式版本为 9，本程序只能读取版本 1 及以前的格式，请先升级程序。"));

    EXPECT_FALSE(TemplateFile::save(*ReportTemplate::blank(), dir.filePath("no/such/folder/x.frf"), &error));
    EXPECT_EQ(error, QStringLiteral("打印格式文件“x.frf”无法保存：文件或文件夹不存在"));
    // A full disk: the system's reason, and the older file stays whole.
    SmallDisk disk(dir.filePath("full"), 64);
    // Without the small disk the remaining checks are left out and the test ends as passed.
    if (!disk.ok()) return;
    const QString kept = dir.filePath("full/x.frf");
    ASSERT_TRUE(TemplateFile::save(*ReportTemplate::blank(), kept, &error)) << error.toStdString();
    const QByteArray before = [&] { QFile k(kept); return k.open(QIODevice::ReadOnly) ? k.readAll() : QByteArray(); }();
    {
        QFile filler(dir.filePath("full/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        // The flush is needed because a write may only reach the buffer; the full disk then shows
        // up when the bytes are pushed out. The file is closed after the loop but stays there, so
        // the disk remains full.
        while (filler.write(QByteArray(4096, 'x')) == 4096 && filler.flush()) {}
    }
    auto other = ReportTemplate::blank();
    // The extra band makes this template differ from the kept one, so a partial or complete
    // overwrite would change the bytes compared at the end.
    other->ensureBand(ReportBand::Type::ReportTitle);
    EXPECT_FALSE(TemplateFile::save(*other, kept, &error));
    EXPECT_EQ(error, QStringLiteral("打印格式文件“x.frf”无法保存：磁盘已满"));
    QFile k(kept);
    ASSERT_TRUE(k.open(QIODevice::ReadOnly));
    EXPECT_EQ(k.readAll(), before);
}

TEST_F(TemplateFileTest, BadValuesAreSkippedAndUnknownAttributesIgnored)
{
    QString error;
    // Each unusable value leaves the default in place: "Letter" gives A4, "abc" a margin of 10,
    // and 1e999, too large for a double, a width of 20. The valid text beside them is still taken
    // over.
    const auto t = TemplateFile::read(
        "<qinghe-report version=\"1\"><page paper=\"Letter\" marginLeft=\"abc\" colour=\"x\"/>"
        "<band type=\"title\" height=\"nan\"><text text=\"ok\" width=\"1e999\" bold=\"yes\" future=\"1\"/></band>"
        "</qinghe-report>", &error);
    ASSERT_NE(t, nullptr) << error.toStdString();
    EXPECT_EQ(t->page.paper, PageSettings::Paper::A4);
    EXPECT_EQ(t->page.marginLeft, 10);
    const auto* text = qobject_cast<const TextObject*>(t->band(ReportBand::Type::ReportTitle)->objects().at(0).get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "ok");
    EXPECT_FALSE(text->bold);
    EXPECT_EQ(text->width(), 20);
}

}  // namespace
