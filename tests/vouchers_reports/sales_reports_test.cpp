/*
 * Checks the sales summary and the sales detail against one small set of orders whose totals can
 * be added up by hand. SalesRun writes the orders before the window starts, and open() brings up a
 * screen and sets its dates without running the query. A test then presses the query button and
 * compares rows, footers, exports or recorded prints. Several tests depend on that gap between
 * opening and querying, or change the data between two runs.
 */
#include "orders/sales_order_form.h"
#include "query_test_support.h"
#include "spreadsheet/xls_reader.h"
#include "vouchers_reports/sales_report_screens.h"

#include <QDateEdit>
#include <algorithm>

namespace {

// The paid orders have five lines worth 40, 30, 25, 25 and 90, together 210 for a quantity of 8.
// The unpaid order of 李四 would add 100 and a quantity of 5, so a report that let it in would show
// at once.
void fillSales(Database& db)
{
    addOrder(db, {"2026010500001", "2026-01-05", "张三", "T", "T", "70", "70", "70", ""});
    addOrder(db, {"2026011000001", "2026-01-10", "李四", "F", "F", "100", "0", "100", ""});
    addOrder(db, {"2026013100001", "2026-01-31", "王五", "T", "F", "50", "50", "50", ""});
    addOrder(db, {"2026020100001", "2026-02-01", "张三丰", "T", "T", "90", "90", "90", ""});
    addLine(db, "2026010500001", "A01", "8寸", "20", "2");
    addLine(db, "2026010500001", "A02", "相框", "30", "1");
    addLine(db, "2026011000001", "A01", "8寸", "20", "5");
    addLine(db, "2026013100001", "A01", "8寸", "25", "1");
    // Same code as the line above but another name, which separates grouping by code and name from
    // grouping by code alone.
    addLine(db, "2026013100001", "A01", "8寸加塑", "25", "1");
    addLine(db, "2026020100001", "A02", "相框", "30", "3");
}

struct SalesRun : MainRun {
    SalesRun()
    {
        fillSales(p.db());
        EXPECT_TRUE(start());
    }
    // Gives null when the opened screen is missing or of another class, so callers assert the
    // result first. The query is not run here.
    template <class W> W* open(const char* entry, const char* from, const char* to)
    {
        window.trigger(QString::fromUtf8(entry));
        auto* w = qobject_cast<W*>(window.openedScreen(QString::fromUtf8(entry)));
        if (w) {
            w->fromDate()->setDate(QDate::fromString(from, Qt::ISODate));
            w->toDate()->setDate(QDate::fromString(to, Qt::ISODate));
        }
        return w;
    }
};

// "BM/MC SL JE" of every row, sorted (the statements leave the order to the database).
QStringList summaryRows(const RowSet& rows)
{
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << QStringLiteral("%1/%2 %3 %4")
                   .arg(rows.value(r, "BM").toText(), rows.value(r, "MC").toText(),
                        rows.value(r, "SL").toDecimal().toShortString(), rows.value(r, "JE").toDecimal().toString(2));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(SalesReports, SummaryGroupsThePaidLinesOfTheRangeByCodeAndName)
{
    SalesRun run;
    auto* w = run.open<Tbbxsdhz>("销售汇总表", "2026-01-05", "2026-01-31");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("销售单汇总表"));
    // Four names are asked for and three captions come back: the summary shows no print button.
    EXPECT_EQ(buttonsLeftToRight(w, {"queryButton", "exportButton", "printButton", "exitButton"}),
              QStringList({"汇总[&H]", "导出[&O]", "退出[&E]"}));
    EXPECT_EQ(titles(w->grid()), QStringList({"编码", "名称", "数量", "金额"}));
    EXPECT_EQ(w->filterBox(), nullptr);
    press(w, "queryButton");
    // Two prices of one product form one row; a changed name its own; the unpaid order is absent.
    EXPECT_EQ(summaryRows(w->rows()), QStringList({"A01/8寸 3 65.00", "A01/8寸加塑 1 25.00", "A02/相框 1 30.00"}));
    EXPECT_EQ(w->grid()->footerText("BM"), QStringLiteral("合计:"));
    EXPECT_EQ(w->grid()->footerText("JE"), QStringLiteral("120.00"));

    // Withdrawing a payment removes its lines at the next run.
    run.p.db().exec("UPDATE xsd_zb SET SH = 'F' WHERE ID = ?", {"2026013100001"});
    press(w, "queryButton");
    // The order of 31 January takes one 8寸 at 25 with it, so 65 falls to 40, and the 8寸加塑 row
    // disappears altogether.
    EXPECT_EQ(summaryRows(w->rows()), QStringList({"A01/8寸 2 40.00", "A02/相框 1 30.00"}));
    // The period goes by the order date: the February order's pickup date lies in this range.
    w->fromDate()->setDate(QDate(2026, 2, 2));
    w->toDate()->setDate(QDate(2026, 2, 10));
    press(w, "queryButton");
    // That order is dated 1 February, one day before the range, and its pickup date is 8 February,
    // inside it. A query by pickup date would find a row here.
    EXPECT_EQ(w->rows().rowCount(), 0);
    // Without rows the sum shows as 0.00 and not as an empty footer.
    EXPECT_EQ(w->grid()->footerText("JE"), QStringLiteral("0.00"));
    EXPECT_TRUE(run.p.prompts.texts().isEmpty());
}

TEST(SalesReports, DetailFootersEqualTheSummaryFootersAndTheFilterNarrowsThem)
{
    SalesRun run;
    auto* sum = run.open<Tbbxsdhz>("销售汇总表", "2026-01-01", "2026-02-28");
    auto* detail = run.open<Tbbxsdmx>("销售明细表", "2026-01-01", "2026-02-28");
    ASSERT_NE(sum, nullptr);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->windowTitle(), QStringLiteral("销售单明细"));
    EXPECT_EQ(titles(detail->grid()), QStringList({"单号", "客户姓名", "编码", "名称", "单价", "数量", "金额", "备注"}));
    press(sum, "queryButton");
    press(detail, "queryButton");
    EXPECT_EQ(detail->rows().rowCount(), 5);
    EXPECT_FALSE(shown(detail->rows(), "ID").contains("2026011000001"));
    EXPECT_EQ(detail->grid()->footerText("JE"), sum->grid()->footerText("JE"));
    EXPECT_EQ(detail->grid()->footerText("SL"), sum->grid()->footerText("SL"));
    // All five paid lines: 40 + 30 + 25 + 25 + 90. Comparing the two screens with each other alone
    // would also pass if both were wrong in the same way.
    EXPECT_EQ(detail->grid()->footerText("JE"), QStringLiteral("210.00"));
    // The colon is the full-width one here, while the summary footer uses the ASCII colon.
    EXPECT_EQ(detail->grid()->footerText("ID"), QStringLiteral("合计："));

    struct Case { const char* filter; int rows; const char* amount; };
    // The filter searches several columns. 张三 also finds 张三丰, so 70 and 90 give 160.00 on three
    // lines; a02 finds A02 regardless of case, 30 and 90; 20260131 matches the order number. The
    // empty text brings back all five lines.
    const Case cases[] = {{"加塑", 1, "25.00"}, {"张三", 3, "160.00"}, {"a02", 2, "120.00"}, {"20260131", 2, "50.00"}, {"", 5, "210.00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        detail->filterBox()->edit()->clear();
        typeText(detail->filterBox()->edit(), QString::fromUtf8(c.filter));
        EXPECT_EQ(detail->rows().rowCount(), c.rows);
        EXPECT_EQ(detail->grid()->footerText("JE"), QString::fromLatin1(c.amount));
    }
    // The filter stays in force when the query runs again.
    typeText(detail->filterBox()->edit(), QStringLiteral("相框"));
    press(detail, "queryButton");
    // 相框 stands on one paid line of each of these two customers; without the filter five rows
    // would return.
    EXPECT_EQ(shown(detail->rows(), "khmc"), QStringList({"张三", "张三丰"}));
}

TEST(SalesReports, BeforeTheFirstRunExportReadsEveryLineAndTheDetailPrintSaysTheRowsAreNotOpen)
{
    SalesRun run;
    PrintRecorder rec;
    rec.install(run.p.dm());
    // No order is dated 1 January, so any product row in the export shows that the dates were not
    // applied before the first run.
    auto* sum = run.open<Tbbxsdhz>("销售汇总表", "2026-01-01", "2026-01-01");
    auto* detail = run.open<Tbbxsdmx>("销售明细表", "2026-01-01", "2026-01-01");
    ASSERT_NE(sum, nullptr);
    ASSERT_NE(detail, nullptr);
    const QString file = run.p.file("hz.xls");
    run.p.prompts.answerFile(file);
    press(sum, "exportButton");
    EXPECT_EQ(proposedName(run.p.prompts), QStringLiteral("销售单汇总表"));
    const QJsonObject sheet = XlsReader::read(file).value("sheets").toArray().at(0).toObject();
    // Row 1, counted from 0, holds the headings, so two rows precede the three products 8寸, 8寸加塑
    // and 相框.
    EXPECT_EQ(sheet.value("nrows").toInt(), 2 + 3);  // the unpaid order's lines too
    EXPECT_EQ(XlsReader::cell(sheet, 1, 3).value("value").toString(), QStringLiteral("金额"));

    // The export may have left prompts behind, and the count below must cover only the refused
    // print.
    run.p.prompts.clear();
    press(detail, "printButton");
    // The refusal comes before any print hook is called, and one critical prompt is all the user
    // gets.
    EXPECT_TRUE(rec.calls.isEmpty());
    ASSERT_EQ(run.p.prompts.records.size(), 1);
    EXPECT_EQ(run.p.prompts.last()->icon, Prompts::Critical);

    detail->fromDate()->setDate(QDate(2026, 1, 1));
    detail->toDate()->setDate(QDate(2026, 1, 31));
    press(detail, "queryButton");
    typeText(detail->filterBox()->edit(), QStringLiteral("王五"));
    press(detail, "printButton");
    ASSERT_EQ(rec.calls.size(), 1);
    // 王五 has two lines in one order, so its number appears twice: the print takes the filtered
    // rows and not the whole query result.
    EXPECT_EQ(rec.calls[0].firstColumn, QStringList({"2026013100001", "2026013100001"}));
    EXPECT_EQ(rec.calls[0].options.title, QStringLiteral("销售单明细"));
    EXPECT_EQ(rec.calls[0].options.paperCode, 9);
    EXPECT_TRUE(rec.calls[0].options.portrait);
}

TEST(SalesReports, AFailingReportShowsTheDatabaseTextAndADetailDoubleClickOpensTheOrder)
{
    SalesRun run;
    // Only one order falls on this day and it has one line, so row 0 is certain to be order
    // 2026020100001.
    auto* detail = run.open<Tbbxsdmx>("销售明细表", "2026-02-01", "2026-02-01");
    ASSERT_NE(detail, nullptr);
    press(detail, "queryButton");
    ASSERT_EQ(detail->rows().rowCount(), 1);
    doubleClickRow(detail->grid(), 0, 2);
    auto* form = qobject_cast<TXSD*>(run.window.openedScreen(QStringLiteral("销售单")));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->number(), QStringLiteral("2026020100001"));

    // With the table renamed the next run of the report fails inside the database, and the error
    // text names the table it could not find.
    run.p.db().exec("ALTER TABLE xsd_mx RENAME TO xsd_mx_old");
    run.p.prompts.clear();
    press(detail, "queryButton");
    ASSERT_EQ(run.p.prompts.records.size(), 1);
    EXPECT_EQ(run.p.prompts.last()->icon, Prompts::Critical);
    EXPECT_TRUE(run.p.prompts.last()->text.contains("xsd_mx"));
    // The row of the last successful run stays on screen after the failure.
    EXPECT_EQ(detail->rows().rowCount(), 1);
}

}  // namespace
