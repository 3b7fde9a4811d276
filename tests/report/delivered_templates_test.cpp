/*
 * Prints the delivered templates to PDF and looks for the expected words in the text read back
 * from it. A case adds its rows, wraps them in data sets named as the templates address them,
 * loads a template by its code and passes both to printed(). This covers the whole path from the
 * template registry over preparing and painting to the finished file. The set-up registers the
 * object kinds and stores one order, on which the cases build.
 */
#include "db/row_set.h"
#include "db/schema.h"
#include "report/query_data_set.h"
#include "report/report_object_kinds.h"
#include "report/report_painter.h"
#include "report/report_preparer.h"
#include "report/row_set_data_set.h"
#include "report/template_file.h"

#include "report_test_support.h"

#include <QTemporaryDir>

namespace {

using ReportTest::pdfPages;
using ReportTest::pdfText;
using ReportTest::squeezed;

// The delivered templates as the program directory holds them, over a database with one order and one voucher.
class DeliveredTemplatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReportObjectKinds::registerStandardKinds();
        db.open(dir.filePath("t.db"), QString(), true);
        Schema::create(db, {});
        // An UPDATE, because the new database already holds the company row; the cases expect its
        // name, which is not set here.
        db.exec("UPDATE bm_gsxx SET DH = ?, DZ = ?", {"0571-8888 6666", QStringLiteral("杭州市西湖路12号")});
        db.exec("INSERT INTO bm_kh (BM, MC, DH, JG) VALUES (?, ?, ?, ?)",
                {"K001", QStringLiteral("王小丫"), "13900001111", QStringLiteral("原价")});
        // The amounts belong together: 123.45 in total less 100 paid leaves 23.45 open. The forms
        // are expected to print all three.
        db.exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, YG, RQ, SJ, QXRQ, QXSJ, SL, ZJE, SS, WF, SH, QX, BZ) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {"2024061500003", "K001", QStringLiteral("王小丫"), QStringLiteral("李摄影"), QDate(2024, 6, 15), "10:20:30",
                 QDate(2024, 6, 22), QStringLiteral("下午"), Decimal(0), Decimal::of("123.45"), Decimal(100),
                 Decimal::of("23.45"), "T", "F", QStringLiteral("加急，底片全要")});
    }

    // Takes the numbers as text so that they become exact decimals. The totals in the order's own
    // row are not updated.
    void addLine(const QString& order, const QString& name, const char* qty, const char* price, const char* amount)
    {
        db.exec("INSERT INTO xsd_mx (ID, BM, MC, DJ, SL, JE) VALUES (?, ?, ?, ?, ?, ?)",
                {order, "B1", name, Decimal::of(price), Decimal::of(qty), Decimal::of(amount)});
    }

    // Goes from the code to the file name in gg_dj and then to the file in the source tree. A
    // failed load marks the case as failed but still returns null, so the caller has to check
    // before using the result.
    std::unique_ptr<ReportTemplate> delivered(const QString& code)
    {
        // The registry of a new database names the file.
        const QString file = db.scalar("SELECT DZ FROM gg_dj WHERE DM = ?", {code}).toText();
        QString error;
        auto t = TemplateFile::load(QString(QINGHE_SOURCE_DIR) + "/resources/program/PrintFormat/" + file, &error);
        EXPECT_NE(t, nullptr) << error.toStdString();
        return t;
    }

    QString printed(const ReportTemplate& t, const ReportDataSets& sets, int* pages = nullptr)
    {
        PrepareOptions options;
        // A fixed time keeps the printed output independent of the day the test runs.
        options.now = QDateTime(QDate(2024, 6, 15), QTime(11, 0, 0));
        const PreparedReport r = prepare(t, sets, options);
        const QString pdf = dir.filePath("out.pdf");
        QString error;
        EXPECT_TRUE(ReportPainter::writePdf(r, pdf, &error)) << error.toStdString();
        // Counted in the written PDF and not in the prepared report. The file stays in place until
        // the next call overwrites it, so a case can read single pages from it afterwards.
        if (pages) *pages = pdfPages(pdf);
        return pdfText(pdf);
    }

    QTemporaryDir dir;
    Database db;
};

TEST_F(DeliveredTemplatesTest, OrderFormPrintsHeaderEveryLineTotalsAndCapitals)
{
    addLine("2024061500003", QStringLiteral("5寸精修照片"), "3", "33.33", "99.99");
    addLine("2024061500003", QStringLiteral("水晶相框"), "1", "23.46", "23.46");
    RowSet lines(db);
    // Sorting by rowid keeps the lines in the order in which they were added.
    lines.openTable("xsd_mx", "ID = ?", "rowid", {"2024061500003"});
    const RowSetDataSet linesSet("lines", lines);
    // The telephone number comes from the customer table. The LEFT JOIN would keep the order even
    // without a matching customer.
    const QueryDataSet header("header", db,
                              "SELECT z.*, k.DH FROM xsd_zb z LEFT JOIN bm_kh k ON k.BM = z.KHBM WHERE z.ID = ?",
                              {"2024061500003"});
    const QueryDataSet company("company", db, "SELECT * FROM bm_gsxx");
    const auto t = delivered("xsd");
    ASSERT_NE(t, nullptr);

    const QString text = printed(*t, {&header, &linesSet, &company});
    const QString s = squeezed(text);
    // The squeezed text has no blanks, so neighbouring cells run together: quantity 3, price 33.33
    // and amount 99.99 read as 333.3399.99. For the same reason the company's number appears as
    // 0571-88886666.
    for (const char* expected : {"青禾影楼", "杭州市西湖路12号", "0571-88886666", "单号：2024061500003", "客户：王小丫",
                                 "电话：13900001111", "摄影师：李摄影", "2024-06-1510:20:30", "2024-06-22下午",
                                 "5寸精修照片", "333.3399.99", "水晶相框", "123.4623.46", "123.45",
                                 "实收：100.00元", "未付：23.45元", "壹佰贰拾叁元肆角伍分", "加急，底片全要", "顾客签字：",
                                 "第1页共1页"})
        EXPECT_TRUE(s.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

TEST_F(DeliveredTemplatesTest, LongOrderContinuesOnTheNextPageWithItsColumnHeader)
{
    for (int i = 1; i <= 30; ++i)
        addLine("2024061500003", QStringLiteral("照片%1号").arg(i), "1", "10", "10");
    RowSet lines(db);
    lines.openTable("xsd_mx", "ID = ?", "rowid", {"2024061500003"});
    const RowSetDataSet linesSet("lines", lines);
    // Needs no condition, because the database holds only the order from the set-up.
    const QueryDataSet header("header", db, "SELECT * FROM xsd_zb");
    const QueryDataSet company("company", db, "SELECT * FROM bm_gsxx");
    int pages = 0;
    const QString s = squeezed(printed(*delivered("xsd"), {&header, &linesSet, &company}, &pages));
    ASSERT_GE(pages, 2);
    for (int p = 1; p <= pages; ++p) {
        const QString page = squeezed(pdfText(dir.filePath("out.pdf"), p));
        // Only pages that carry lines must repeat the column header; a page with nothing but
        // totals is passed over.
        if (page.contains(QStringLiteral("照片"))) {
            EXPECT_TRUE(page.contains(QStringLiteral("序号名称数量单价金额备注"))) << p;
        }
    }
    // With 2 pages the header appears once, with 3 pages twice.
    EXPECT_EQ(s.count(QStringLiteral("序号名称数量单价金额备注")), pages - 1);  // the totals moved to a page of their own
    for (int i = 1; i <= 30; ++i) EXPECT_TRUE(s.contains(QStringLiteral("照片%1号").arg(i))) << i;
    EXPECT_TRUE(s.contains(QStringLiteral("第%1页共%1页").arg(pages)));
    // The capitals come from the order's stored total of 123.45, not from the 30 lines of 10,
    // which would add up to 300. They must appear once and not on each page.
    EXPECT_EQ(s.count(QStringLiteral("壹佰贰拾叁元肆角伍分")), 1);
}

TEST_F(DeliveredTemplatesTest, VoucherPrintsItsFieldsAndTheCapitalAmount)
{
    db.exec("INSERT INTO bm_zcdxm (BM, MC) VALUES ('01', ?)", {QStringLiteral("房租")});
    // The amount is negative, so the sign must show both in the figures and, as 负, in the
    // capitals.
    db.exec("INSERT INTO zcd_zb (ID, XM, RQ, JE, BZ) VALUES (?, ?, ?, ?, ?)",
            {"2024061500001", QStringLiteral("房租"), QDate(2024, 6, 15), Decimal::of("-3500"), QStringLiteral("六月份")});
    const QueryDataSet header("header", db, "SELECT * FROM zcd_zb WHERE ID = ?", {"2024061500001"});
    const QueryDataSet company("company", db, "SELECT * FROM bm_gsxx");
    const QString s = squeezed(printed(*delivered("zcd"), {&header, &company}));
    for (const char* expected : {"青禾影楼", "收支单", "单号：2024061500001", "日期：2024-06-15", "房租", "-3500.00元",
                                 "负叁仟伍佰元整", "六月份", "经手人："})
        EXPECT_TRUE(s.contains(QString::fromUtf8(expected))) << expected << "\n" << s.toStdString();
}

TEST_F(DeliveredTemplatesTest, OrderListPrintsRowsDisplayWordsAndTotals)
{
    // Chosen to complement the first order: 123.45 + 76.55 gives a total of 200.00, and 100 +
    // 76.55 gives 176.55 paid. Its two flags are the reverse of the first order's, so both words
    // of each pair must be printed.
    db.exec("INSERT INTO xsd_zb (ID, KHMC, YG, RQ, QXRQ, SL, ZJE, SS, WF, ML, SH, QX) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {"2024061500004", QStringLiteral("赵六"), QStringLiteral("李摄影"), QDate(2024, 6, 15), QDate(2024, 6, 20),
             Decimal(2), Decimal::of("76.55"), Decimal::of("76.55"), Decimal(0), Decimal(30), "F", "T"});
    RowSet rows(db);
    rows.openQuery("SELECT * FROM xsd_zb ORDER BY ID");
    const QStringList words[] = {{QStringLiteral("已审核"), QStringLiteral("未审核")}, {QStringLiteral("已取相"), QStringLiteral("未取相")}};
    for (int k = 0; k < 2; ++k) {
        // The display function is called after this loop has ended, so it captures its own copy of
        // the words. The first word stands for "T", the second for any other value.
        const QStringList w = words[k];
        rows.field(rows.fieldIndex(k == 0 ? "SH" : "QX")).displayText = [w](const Value& v) {
            return v.toText() == "T" ? w[0] : w[1];
        };
    }
    const RowSetDataSet set("rows", rows);
    const QueryDataSet company("company", db, "SELECT * FROM bm_gsxx");
    const QString text = printed(*delivered("bb_xsd"), {&set, &company});
    const QString s = squeezed(text);
    // The list shows display words in place of the stored T and F. The capitals are those of the
    // summed total of 200.00, not of a single order.
    for (const char* expected : {"青禾影楼销售单查询", "共2单", "2024061500003", "王小丫", "已审核", "未取相",
                                 "2024061500004", "赵六", "未审核", "已取相", "76.55", "合计：", "200.00", "176.55",
                                 "总金额（大写）：贰佰元整", "第1页/共1页"})
        EXPECT_TRUE(s.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

}  // namespace
