#include "db/row_set.h"
#include "db/schema.h"
#include "report/memory_data_set.h"
#include "report/report_fonts.h"
#include "report/report_painter.h"
#include "report/report_preparer.h"
#include "report/row_set_data_set.h"
#include "report/table_print.h"

#include "report_test_support.h"
#include "support/read_only_path.h"
#include "support/small_disk.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <iostream>
#include <memory>

namespace {

using ReportTest::pdfPages;
using ReportTest::pdfPageSize;
using ReportTest::pdfText;
using ReportTest::squeezed;

class TablePrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.open(dir.filePath("t.db"), QString(), true);
        Schema::create(db, {});
    }

    void addOrders(int n)
    {
        Transaction tx(db);
        for (int i = 1; i <= n; ++i)
            db.exec("INSERT INTO xsd_zb (ID, KHMC, RQ, ZJE, SH, BZ) VALUES (?, ?, ?, ?, ?, ?)",
                    {QStringLiteral("20240615%1").arg(i, 5, 10, QChar('0')), QStringLiteral("客户%1").arg(i),
                     QDate(2024, 6, 15), Decimal::of("12.5") + Decimal(i), i % 2 ? "T" : "F", QStringLiteral("  备注%1  ").arg(i)});
        tx.commit();
    }

    // The order list as a screen holds it: labels, a display format and the flag words.
    void openOrders(RowSet& rows, const QStringList& columns = {"ID", "KHMC", "RQ", "ZJE", "SH", "BZ"})
    {
        rows.openTable("xsd_zb", {}, "ID", {}, columns);
        const QHash<QString, QString> labels = {{"ID", "单号"}, {"KHMC", "客户姓名"}, {"RQ", "开单日期"}, {"ZJE", "总金额"},
                                                {"SH", "审核"}, {"BZ", "备注"}, {"YG", "员工"}, {"QXSJ", "取相时间"},
                                                {"KHBM", "客户编码"}, {"SJ", "开单时间"}};
        for (int f = 0; f < rows.fieldCount(); ++f) rows.field(f).label = labels.value(rows.field(f).name.toUpper(), rows.field(f).name);
        if (int f = rows.fieldIndex("ZJE"); f >= 0) {
            rows.field(f).displayFormat = "##0.00";
            rows.field(f).alignment = Qt::AlignRight | Qt::AlignVCenter;
        }
        if (int f = rows.fieldIndex("SH"); f >= 0)
            rows.field(f).displayText = [](const Value& v) { return v.toText() == "T" ? QStringLiteral("已审核") : QStringLiteral("未审核"); };
    }

    QString print(const RowSet& rows, const TablePrintOptions& o)
    {
        const QString pdf = dir.filePath("table.pdf");
        QString error;
        EXPECT_TRUE(ReportPainter::writePdf(TablePrint::prepare(rows, o), pdf, &error)) << error.toStdString();
        return pdf;
    }

    QTemporaryDir dir;
    Database db;
};

TEST_F(TablePrintTest, EveryPageHasTheColumnHeaderAndItsNumber)
{
    addOrders(300);
    RowSet rows(db);
    openOrders(rows);
    TablePrintOptions o;
    o.title = QStringLiteral("销售单查询");
    const QString pdf = print(rows, o);
    const int pages = pdfPages(pdf);
    ASSERT_GT(pages, 3);
    QString all;
    for (int p = 1; p <= pages; ++p) {
        const QString text = pdfText(pdf, p);
        const QString s = squeezed(text);
        EXPECT_TRUE(s.contains(QStringLiteral("单号客户姓名开单日期总金额审核备注"))) << p;
        EXPECT_TRUE(s.contains(QStringLiteral("第%1页").arg(p))) << p;
        EXPECT_EQ(s.contains(QStringLiteral("销售单查询")), p == 1) << p;  // the title once, on the first page
        all += text;
    }
    // Every row once, in order, with display format, display words and trimmed blanks.
    qsizetype at = 0;
    for (int i = 1; i <= 300; ++i) {
        const QString id = QStringLiteral("20240615%1").arg(i, 5, 10, QChar('0'));
        const qsizetype found = all.indexOf(id, at);
        ASSERT_GT(found, at - 1) << i;
        at = found;
        EXPECT_EQ(all.count(id), 1) << i;
    }
    const QString first = pdfText(pdf, 1);
    EXPECT_TRUE(first.contains(QRegularExpression(QStringLiteral("2024061500001\\s+客户1\\s+2024-06-15\\s+13.50\\s+已审核\\s+备注1\\n"))))
        << first.toStdString();
    EXPECT_TRUE(first.contains(QRegularExpression(QStringLiteral("客户2\\s+2024-06-15\\s+14.50\\s+未审核")))) << first.toStdString();
    EXPECT_TRUE(pdfPageSize(pdf).width() < pdfPageSize(pdf).height());
}

// The preview keeps every page: an amount paid in full shares one copy with its total, and a figure
// made for the print takes no more room than its digits.
TEST_F(TablePrintTest, TextsOfARowShareOneCopyAndFiguresAreCutToTheirLength)
{
    addOrders(50);
    db.exec("UPDATE xsd_zb SET SS = ZJE WHERE ID <= '2024061500025'");
    RowSet rows(db);
    openOrders(rows, {"ID", "ZJE", "SS"});
    rows.field(rows.fieldIndex("SS")).displayFormat = "##0.00";
    const PreparedReport r = TablePrint::prepare(rows, TablePrintOptions{});
    int paid = 0, figures = 0;
    for (const PreparedPage& page : r.pages) {
        const PreparedText* last = nullptr;
        for (const PreparedItem& item : page.items) {
            const auto* t = std::get_if<PreparedText>(&item);
            if (!t) continue;
            if (t->text.contains('.')) {
                ++figures;
                EXPECT_EQ(t->text.capacity(), t->text.size()) << t->text.toStdString();
                if (last && last->text == t->text) {
                    ++paid;
                    EXPECT_EQ(last->text.constData(), t->text.constData()) << t->text.toStdString();
                }
            }
            last = t;
        }
    }
    EXPECT_EQ(paid, 25);
    EXPECT_EQ(figures, 50 + 25);  // the unpaid ones print no 实收
}

TEST_F(TablePrintTest, FooterTextAndAlignments)
{
    addOrders(3);
    RowSet rows(db);
    openOrders(rows);
    TablePrintOptions o;
    o.title = QStringLiteral("销售明细");
    o.pageHeader = QStringLiteral("2024-06-01至2024-06-30");
    o.pageFooter = QStringLiteral("青禾影楼");
    EXPECT_EQ(TablePrint::footerText(o), QStringLiteral("青禾影楼    第[PAGE#]页"));
    o.titleAlignment = 1;
    o.pageHeaderAlignment = 2;
    const PreparedReport r = TablePrint::prepare(rows, o);
    ASSERT_EQ(r.pageCount(), 1);
    const QStringList texts = r.texts(0);
    EXPECT_EQ(texts.first(), QStringLiteral("销售明细"));
    EXPECT_EQ(texts.at(1), QStringLiteral("2024-06-01至2024-06-30"));
    EXPECT_EQ(texts.last(), QStringLiteral("青禾影楼    第1页"));
    const auto& items = r.pages[0].items;
    EXPECT_EQ(std::get<PreparedText>(items.at(0)).alignment & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(std::get<PreparedText>(items.at(1)).alignment & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(std::get<PreparedText>(items.at(0)).font, (PreparedFont{QStringLiteral("黑体"), 15, true}));
    o.pageFooter.clear();
    EXPECT_EQ(TablePrint::prepare(rows, o).texts(0).last(), QStringLiteral("第1页"));
    o.pageFooter = QStringLiteral("青禾影楼[[东门店]");
    EXPECT_EQ(TablePrint::prepare(rows, o).texts(0).last(), QStringLiteral("青禾影楼[东门店]    第1页"));
}

// Sliced, the table hands out each page once the next one opens, footer included; a footer that
// names the page count is written when the count is known. The end equals the one-call table.
TEST_F(TablePrintTest, SlicedTableHandsOutFinishedPagesAndEndsEqualToOneCall)
{
    addOrders(300);
    RowSet rows(db);
    openOrders(rows);
    for (const QString& footer : {QStringLiteral("青禾影楼"), QStringLiteral("共[TOTALPAGES]页")}) {
        SCOPED_TRACE(footer.toStdString());
        TablePrintOptions o;
        o.title = QStringLiteral("销售明细");
        o.pageFooter = footer;
        const PreparedReport whole = TablePrint::prepare(rows, o);
        ASSERT_GT(whole.pageCount(), 3);
        std::unique_ptr<ReportPreparation> p = TablePrint::preparation(rows, o);
        EXPECT_EQ(p->rowsTotal(), 300);
        PreparedReport shown;
        int whileRunning = 0;
        while (!p->step(7)) {
            p->deliver(shown);
            whileRunning = shown.pageCount();
            if (!shown.isEmpty() && !footer.contains("TOTALPAGES")) {
                EXPECT_EQ(shown.texts(shown.pageCount() - 1), whole.texts(shown.pageCount() - 1));
            }
        }
        // All but the last page or two (the last rows may open and close a page in the final step).
        EXPECT_GE(whileRunning, whole.pageCount() - 2);
        EXPECT_LT(whileRunning, whole.pageCount());
        EXPECT_TRUE(p->deliver(shown));
        EXPECT_EQ(shown, whole);
        EXPECT_EQ(p->rowsDone(), 300);
    }
    const PreparedReport counted = TablePrint::prepare(rows, [] {
        TablePrintOptions o;
        o.pageFooter = QStringLiteral("共[TOTALPAGES]页");
        return o;
    }());
    EXPECT_EQ(counted.texts(0).last(), QStringLiteral("共%1页    第1页").arg(counted.pageCount()));
}

TEST_F(TablePrintTest, OrientationAndPaperFollowTheWidthAndCode)
{
    addOrders(5);
    db.exec("UPDATE xsd_zb SET BZ = ?", {QString(QStringLiteral("很长的备注文字")).repeated(6)});
    RowSet narrow(db), wide(db), slightly(db);
    openOrders(narrow, {"ID", "KHMC"});
    openOrders(wide, {"ID", "KHBM", "KHMC", "YG", "RQ", "SJ", "QXSJ", "ZJE", "SH", "BZ"});
    struct Case {
        RowSet* rows;
        int paperCode;
        bool portrait;
        QSizeF page;
    };
    const Case cases[] = {
        {&narrow, 9, true, {210, 297}},
        {&narrow, 8, true, {297, 420}},
        {&narrow, 9, false, {297, 210}},  // asked for landscape
        {&wide, 9, true, {297, 210}},     // too wide for portrait: turned
        {&wide, 8, true, {297, 420}},     // fits A3 portrait
    };
    for (const Case& c : cases) {
        TablePrintOptions o;
        o.title = "T";
        o.paperCode = c.paperCode;
        o.portrait = c.portrait;
        const QSizeF size = pdfPageSize(print(*c.rows, o));
        EXPECT_NEAR(size.width(), c.page.width(), 1) << c.paperCode << c.portrait;
        EXPECT_NEAR(size.height(), c.page.height(), 1) << c.paperCode << c.portrait;
    }
    // Nothing of the wide table is cut off: the last column reads back whole.
    EXPECT_TRUE(squeezed(pdfText(print(wide, {}))).contains(QString(QStringLiteral("很长的备注文字")).repeated(6)));
}

// Right edge of the table on the first page.
double tableRight(const PreparedReport& r)
{
    double right = 0;
    for (const PreparedItem& item : r.pages[0].items)
        if (const auto* l = std::get_if<PreparedLine>(&item)) right = qMax(right, qMax(l->from.x(), l->to.x()));
    return right;
}

TEST_F(TablePrintTest, UpToTwentyPercentTooWideStaysPortraitAndShrinks)
{
    // A one-column table whose natural width lies between 1.05 and 1.15 times the A4 width.
    TablePrintOptions landscape;
    landscape.portrait = false;
    for (int n = 10; n < 200; ++n) {
        MemoryDataSet set("rows", {{"BZ", QStringLiteral("备注"), FieldType::Text}});
        set.addRow({QString(QStringLiteral("宽")).repeated(n)});
        const double natural = tableRight(TablePrint::prepare(set, landscape));
        if (natural < 210 * 1.05) continue;
        ASSERT_LT(natural, 210 * 1.15);
        const PreparedReport r = TablePrint::prepare(set, {});
        EXPECT_EQ(r.pages[0].size, QSizeF(210, 297));
        EXPECT_NEAR(tableRight(r), 210, 0.01);
        set.addRow({QString(QStringLiteral("宽")).repeated(n * 13 / 10)});  // now 30 % too wide
        EXPECT_EQ(TablePrint::prepare(set, {}).pages[0].size, QSizeF(297, 210));
        return;
    }
    FAIL() << "no width found";
}

TEST_F(TablePrintTest, FilteredAndEmptyRowSets)
{
    addOrders(20);
    RowSet rows(db);
    openOrders(rows);
    rows.setFilter(QStringLiteral("客户1"), {"KHMC"});  // 客户1, 客户10 … 客户19
    const QString s = squeezed(pdfText(print(rows, {})));
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(s.contains(QStringLiteral("20240615%1").arg(i, 5, 10, QChar('0'))), i == 1 || (i >= 10 && i <= 19)) << i;

    rows.setFilter(QStringLiteral("没有这个客户"), {"KHMC"});
    TablePrintOptions o;
    o.title = QStringLiteral("空表");
    const QString pdf = print(rows, o);
    EXPECT_EQ(pdfPages(pdf), 1);
    EXPECT_TRUE(squeezed(pdfText(pdf)).contains(QStringLiteral("单号客户姓名开单日期总金额审核备注")));
}

TEST_F(TablePrintTest, HiddenFieldsStayOutAndTheTemplateFormPrintsTheSameCells)
{
    addOrders(4);
    RowSet rows(db);
    openOrders(rows);
    rows.field(rows.fieldIndex("BZ")).visible = false;
    const PreparedReport direct = TablePrint::prepare(rows, {});
    EXPECT_FALSE(direct.texts(0).contains(QStringLiteral("备注")));
    EXPECT_FALSE(direct.texts(0).contains(QStringLiteral("备注1")));

    // The same table as a template over the data set "rows" (what the designer opens).
    const RowSetDataSet set("rows", rows, true);
    const auto t = TablePrint::buildTemplate(set, {});
    const PreparedReport viaTemplate = prepare(*t, {&set});
    ASSERT_EQ(viaTemplate.pageCount(), 1);
    EXPECT_EQ(viaTemplate.texts(0), direct.texts(0));
}

// Every text of a table page inside its rectangle at the font it is drawn with (the painter cuts
// what runs out); a text with line breaks is laid out line by line.
void expectEveryTextFits(const PreparedReport& r)
{
    for (int p = 0; p < r.pageCount(); ++p) {
        for (const PreparedItem& item : r.pages[size_t(p)].items) {
            const auto* t = std::get_if<PreparedText>(&item);
            if (!t || t->text.isEmpty()) continue;
            const QFontMetricsF m(ReportFonts::font(t->font));
            const QStringList lines = t->text.split('\n');
            for (const QString& line : lines)
                EXPECT_LE(m.horizontalAdvance(line), t->rect.width() * ReportFonts::kUnitsPerMm + 0.5)
                    << p << " " << line.toStdString();
            EXPECT_LE(m.height() + (lines.size() - 1) * m.lineSpacing(), t->rect.height() * ReportFonts::kUnitsPerMm + 0.5)
                << p << " " << t->text.toStdString();
        }
    }
}

// The body font of a table page: the font of its most texts.
double bodyPoints(const PreparedReport& r)
{
    QHash<double, int> count;
    for (const PreparedItem& item : r.pages[0].items)
        if (const auto* t = std::get_if<PreparedText>(&item)) ++count[t->font->pointSize];
    double best = 0;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (best == 0 || it.value() > count.value(best)) best = it.key();
    return best;
}

// A shrunk table never cuts a figure: padding shrinks with the font, number columns stay as wide as
// their widest figure, and below 7 pt long texts wrap in their cells instead.
TEST_F(TablePrintTest, NoFigureIsCutAndLongTextsWrapBelowTheReadableSize)
{
    const QString longRemark = QString(QStringLiteral("客户要求加洗照片并装裱相框")).repeated(16).left(200);
    struct Case {
        const char* what;
        std::function<void(MemoryDataSet&)> fill;
        QStringList figures;  // read back whole by pdftotext
        QString wrapped;      // a long text read back whole with its line breaks removed
    };
    const ReportField date{"RQ", QStringLiteral("日期"), FieldType::Date};
    const ReportField amount{"JE", QStringLiteral("金额"), FieldType::Decimal, Qt::AlignRight | Qt::AlignVCenter};
    const ReportField unpaid{"WF", QStringLiteral("未付"), FieldType::Decimal, Qt::AlignRight | Qt::AlignVCenter};
    const ReportField remark{"BZ", QStringLiteral("备注"), FieldType::Text};
    const Case cases[] = {
        {"vouchers, one long remark", [&](MemoryDataSet& s) {
             s.addField(date), s.addField(amount), s.addField(remark);
             s.addRow({QDate::currentDate(), Decimal::of("-12345.67"), QStringLiteral("短")});
             s.addRow({QDate::currentDate(), Decimal::of("-1.5"), longRemark});
         }, {"-12345.67", "-1.5"}, longRemark},
        {"orders, a 40-character remark", [&](MemoryDataSet& s) {
             s.addField({"ID", QStringLiteral("单号")}), s.addField({"KHMC", QStringLiteral("客户姓名")});
             s.addField(date), s.addField(amount), s.addField(unpaid), s.addField(remark);
             s.addRow({"2024061500001", QStringLiteral("张三"), QDate(2024, 6, 15), Decimal::of("1288"), Decimal(0),
                       longRemark.left(40)});
             s.addRow({"2024061500002", QStringLiteral("李四"), QDate(2024, 6, 15), Decimal::of("-88.8"), Decimal::of("-88.8"),
                       QStringLiteral("好")});
         }, {"1288", "-88.8", "0"}, {}},
        {"many columns of figures, slightly too wide", [&](MemoryDataSet& s) {
             QList<Value> row;
             for (int c = 0; c < 16; ++c) {
                 s.addField({QStringLiteral("N%1").arg(c), QStringLiteral("数%1").arg(c), FieldType::Decimal, Qt::AlignRight});
                 row << Decimal::of("-1234567.89");
             }
             s.addRow(row);
         }, {"-1234567.89"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDataSet set("rows");
        c.fill(set);
        TablePrintOptions o;
        o.portrait = false;
        const PreparedReport r = TablePrint::prepare(set, o);
        expectEveryTextFits(r);
        EXPECT_GE(bodyPoints(r), 7.0);
        EXPECT_LE(tableRight(r), 297 + 0.01);
        const QString pdf = dir.filePath("table.pdf");
        ASSERT_TRUE(ReportPainter::writePdf(r, pdf, nullptr));
        const QString text = pdfText(pdf);
        for (const QString& figure : c.figures) {
            // As the data set shows a decimal; whole: no digit, point or sign cut before or after.
            const QRegularExpression whole(QStringLiteral("(^|\\s)%1(\\s|$)").arg(QRegularExpression::escape(figure)));
            EXPECT_TRUE(text.contains(whole)) << figure.toStdString() << "\n" << text.toStdString();
        }
        if (!c.wrapped.isEmpty()) {
            // Wrapped in its cell: the text broken into lines, each read back whole.
            const PreparedText* cell = nullptr;
            for (const PreparedItem& item : r.pages[0].items)
                if (const auto* t = std::get_if<PreparedText>(&item); t && QString(t->text).remove('\n') == c.wrapped) cell = t;
            ASSERT_TRUE(cell);
            const QStringList lines = cell->text.split('\n');
            EXPECT_GT(lines.size(), 1);
            for (const QString& line : lines) EXPECT_TRUE(squeezed(text).contains(line)) << line.toStdString();
        }
    }
}

// A row that does not fit on the rest of a page starts the next one; a row taller than a whole page
// continues there line by line. Nothing is drawn over the page footer.
TEST_F(TablePrintTest, ARowTallerThanThePageContinuesOnTheNextPageAndNeverRunsOverTheFooter)
{
    auto text = [](int row, int chars) {
        return (QStringLiteral("第%1行").arg(row) + QString(QStringLiteral("客户要求加洗照片并装裱相框")).repeated(2000)).left(chars);
    };
    const QStringList texts = {QStringLiteral("短1"), text(2, 3500), text(3, 3500), text(4, 16000), QStringLiteral("短5")};
    MemoryDataSet set("rows", {{"BZ", QStringLiteral("备注"), FieldType::Text}});
    for (const QString& t : texts) set.addRow({t});
    TablePrintOptions o;
    o.title = QStringLiteral("备注清单");
    o.pageHeader = QStringLiteral("2024年6月");
    const PreparedReport r = TablePrint::prepare(set, o);
    expectEveryTextFits(r);
    EXPECT_GE(bodyPoints(r), 7.0);

    // Per row the pages it is on and its text put together again.
    QList<QList<int>> pagesOf(texts.size());
    QStringList joined(texts.size());
    const QStringList notRows = {o.title, o.pageHeader, QStringLiteral("备注")};
    qsizetype row = 0;  // the row the cells read so far belong to
    for (int p = 0; p < r.pageCount(); ++p) {
        const PreparedText* footer = nullptr;
        for (const PreparedItem& item : r.pages[size_t(p)].items)
            if (const auto* t = std::get_if<PreparedText>(&item); t && t->text == QStringLiteral("第%1页").arg(p + 1)) footer = t;
        ASSERT_TRUE(footer) << p;
        const double top = footer->rect.top();
        EXPECT_TRUE(r.texts(p).contains(QStringLiteral("备注"))) << p;
        for (const PreparedItem& item : r.pages[size_t(p)].items) {
            if (const auto* l = std::get_if<PreparedLine>(&item)) {
                EXPECT_LE(qMax(l->from.y(), l->to.y()), top + 1e-6) << p;
            } else if (const auto* t = std::get_if<PreparedText>(&item); t && t != footer) {
                EXPECT_LE(t->rect.bottom(), top + 1e-6) << p << " " << t->text.left(20).toStdString();
                if (notRows.contains(t->text)) continue;
                const QString part = QString(t->text).remove('\n');
                while (row < texts.size() && !texts.at(row).mid(joined.at(row).size()).startsWith(part)) ++row;
                ASSERT_LT(row, texts.size()) << "a text of no row on page " << p << ": " << part.left(20).toStdString();
                pagesOf[row] << p;
                joined[row] += part;
            }
        }
    }
    for (int i = 0; i < texts.size(); ++i)  // every line once, in order
        EXPECT_TRUE(joined.at(i) == texts.at(i)) << i << ": " << joined.at(i).size() << " of " << texts.at(i).size();
    EXPECT_EQ(pagesOf.at(0), QList<int>{0});
    EXPECT_EQ(pagesOf.at(1).size(), 1);  // over half a page: whole on one page,
    EXPECT_EQ(pagesOf.at(2), QList<int>{pagesOf.at(1).front() + 1});  // the next one moved to the next page
    const QList<int>& tall = pagesOf.at(3);
    ASSERT_GE(tall.size(), 3);  // taller than two pages: from the rest of that page on, page after page
    EXPECT_EQ(tall.front(), pagesOf.at(2).front());
    for (int i = 1; i < tall.size(); ++i) EXPECT_EQ(tall.at(i), tall.at(i - 1) + 1);
    EXPECT_EQ(pagesOf.at(4), QList<int>{tall.back()});
    EXPECT_EQ(r.pageCount(), tall.back() + 1);
}

// A PDF that cannot be written says why in Chinese, not in Qt's words ("Unknown error").
TEST_F(TablePrintTest, APdfThatCannotBeWrittenSaysWhy)
{
    addOrders(200);
    RowSet rows(db);
    openOrders(rows);
    const PreparedReport report = TablePrint::prepare(rows, TablePrintOptions());
    QDir(dir.path()).mkpath("locked");
    std::unique_ptr<SmallDisk> disk;
    std::unique_ptr<ReadOnlyPath> locked;
    struct Case {
        const char* what;
        std::function<bool()> prepare;  // false: this system cannot provoke it
        QString path, reason;
    };
    const Case cases[] = {
        {"disk full", [&] {
             disk = std::make_unique<SmallDisk>(dir.filePath("full"), 64, 0);
             return disk->ok();
         }, dir.filePath("full/orders.pdf"), "磁盘已满"},
        {"folder without the right to write", [&] {
             locked = std::make_unique<ReadOnlyPath>(dir.filePath("locked"));
             return locked->ok();
         }, dir.filePath("locked/orders.pdf"), ::geteuid() == 0 ? "操作不被允许（文件或文件夹被设为不可修改）" : "没有访问权限"},
        {"missing folder", [] { return true; }, dir.filePath("missing/orders.pdf"), "文件或文件夹不存在"},
    };
    for (const Case& c : cases) {
        if (!c.prepare()) {
            std::cout << "skipped (this system mounts or locks nothing for the test): " << c.what << std::endl;
            continue;
        }
        QString error;
        EXPECT_FALSE(ReportPainter::writePdf(report, c.path, &error)) << c.what;
        EXPECT_EQ(error, QString("无法写入文件“orders.pdf”：") + c.reason) << c.what;
        EXPECT_FALSE(QFile::exists(c.path)) << c.what;
        disk.reset();
        locked.reset();
    }
}

}  // namespace
