/*
 * Checks the voucher query screen from its date range to the printed and exported rows. Each test
 * starts with five stored vouchers and a range that leaves one of them out; most then press the
 * query button and look at rows, footers, prompts or the table. Changes and deletions in the grid
 * go to zcd_zb, where the voucher form reads them. In the other direction, a double click on a row
 * loads that voucher into the form, which first asks about unsaved changes.
 */
#include "query_test_support.h"
#include "spreadsheet/xls_reader.h"
#include "vouchers_reports/voucher_form.h"
#include "vouchers_reports/voucher_query_screen.h"

#include <QComboBox>
#include <QDateEdit>

namespace {

struct VoucherQueryRun : MainRun {
    VoucherQueryRun()
    {
        // The amounts cover the cases of the kind box: an expense, a zero and two incomes. The
        // fifth voucher lies in February, outside the range set below.
        addVoucher(p.db(), "2026010600001", "房租", "2026-01-06", "-500", "一月");
        addVoucher(p.db(), "2026011500001", "零", "2026-01-15", "0");
        addVoucher(p.db(), "2026012000001", "废品", "2026-01-20", "30.5", "卖废纸");
        addVoucher(p.db(), "2026013100001", "押金", "2026-01-31", "200");
        addVoucher(p.db(), "2026020200001", "水电", "2026-02-02", "-20");
        EXPECT_TRUE(start());
        press(&window, "btnZcdQuery");  // "收支单查询"
        // The screen is looked up as 收支单查找, although its window title reads 收支单查询.
        w = qobject_cast<Tbbzcd*>(window.openedScreen(QStringLiteral("收支单查找")));
        EXPECT_NE(w, nullptr);
        if (w) {
            // The first and the fourth voucher lie exactly on the two ends of the range, and the
            // tests expect both, so both ends count.
            w->fromDate()->setDate(QDate(2026, 1, 6));
            w->toDate()->setDate(QDate(2026, 1, 31));
        }
    }
    Tbbzcd* w = nullptr;
};

TEST(VoucherQuery, IncomeAndExpenseSplitTheWholeListAndTheirFootersAddUp)
{
    VoucherQueryRun run;
    ASSERT_NE(run.w, nullptr);
    EXPECT_EQ(run.w->windowTitle(), QStringLiteral("收支单查询"));
    EXPECT_EQ(titles(run.w->grid()), QStringList({"单号", "项目", "日期", "金额", "备注"}));
    EXPECT_EQ(run.w->kindBox()->currentText(), QStringLiteral("全部"));
    struct Case { const char* kind; QStringList ids; const char* footer; };
    // The totals are -500 + 0 + 30.5 + 200 = -269.50 for all and 30.5 + 200 = 230.50 for income.
    // The zero voucher is neither income nor expense, and 其它 restricts nothing.
    const Case cases[] = {
        {"全部", {"2026010600001", "2026011500001", "2026012000001", "2026013100001"}, "-269.50"},
        {"收入", {"2026012000001", "2026013100001"}, "230.50"},
        {"支出", {"2026010600001"}, "-500.00"},
        {"其它", {"2026010600001", "2026011500001", "2026012000001", "2026013100001"}, "-269.50"},
    };
    for (const Case& c : cases) {
        // Names the kind in failure messages, as the same checks run for all four.
        SCOPED_TRACE(c.kind);
        run.w->kindBox()->setCurrentText(QString::fromUtf8(c.kind));
        press(run.w, "queryButton");
        QStringList ids = shown(run.w->rows(), "ID");
        // The order of the grid is not under test, so the numbers are sorted before comparing.
        ids.sort();
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(run.w->grid()->footerText("JE"), QString::fromLatin1(c.footer));
    }
    // With a filter the footer sums only the matching vouchers.
    run.w->kindBox()->setCurrentText(QStringLiteral("全部"));
    // Typed before the query runs, so it has to hold for the new result. The text occurs only in
    // the remark 卖废纸, which shows that remarks are searched too.
    typeText(run.w->filterBox()->edit(), QStringLiteral("废纸"));
    press(run.w, "queryButton");
    EXPECT_EQ(shown(run.w->rows(), "ID"), QStringList{"2026012000001"});
    EXPECT_EQ(run.w->grid()->footerText("JE"), QStringLiteral("30.50"));
    EXPECT_EQ(run.w->grid()->footerText("ID"), QStringLiteral("合计："));
}

TEST(VoucherQuery, AnAmountChangedInTheGridIsStoredWhenTheCursorLeavesTheRow)
{
    VoucherQueryRun run;
    ASSERT_NE(run.w, nullptr);
    press(run.w, "queryButton");
    // The row is found by its number; indexOf gives -1 when it is missing, and the assertion stops
    // there.
    const int row = shown(run.w->rows(), "ID").indexOf("2026013100001");
    ASSERT_GE(row, 0);
    typeInto(run.w->grid(), row, "JE", "250");
    // Any other row will do, since leaving the edited one is what stores the amount: row 1 when
    // the voucher is in row 0, otherwise row 0.
    run.w->grid()->setCurrentCell(row == 0 ? 1 : 0, "XM");
    Query q = run.p.db().query("SELECT JE FROM zcd_zb WHERE ID = ?", {"2026013100001"});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.decimal(0), Decimal::of("250"));
    // The voucher form shows the stored change.
    auto* form = run.window.openScreenAs<TZCD>(QStringLiteral("收支单"));
    ASSERT_NE(form, nullptr);
    // The whole number is set at once, which loads the voucher just as typing it does.
    form->numberField()->setText("2026013100001");
    EXPECT_EQ(form->amountField()->text(), QStringLiteral("250.00"));

    // Ctrl+Del asks the grid's question, then deletes the voucher from the table.
    run.window.trigger(QStringLiteral("收支单查找"));
    const int zero = shown(run.w->rows(), "ID").indexOf("2026011500001");
    run.w->grid()->setCurrentCell(zero, "XM");
    run.p.prompts.clear();
    run.p.prompts.answer(Prompts::Yes);
    QTest::keyClick(run.w->grid()->view(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"是否删除当前记录？"});
    // The voucher must be gone from the table as well as from the rows shown.
    EXPECT_EQ(run.p.db().scalar("SELECT count(*) FROM zcd_zb WHERE ID = ?", {"2026011500001"}).toInteger(), 0);
    EXPECT_FALSE(shown(run.w->rows(), "ID").contains("2026011500001"));
}

TEST(VoucherQuery, DoubleClickOpensTheVoucherAndAsksFirstWhenTheFormHoldsChanges)
{
    VoucherQueryRun run;
    ASSERT_NE(run.w, nullptr);
    press(run.w, "queryButton");
    auto* form = run.window.openScreenAs<TZCD>(QStringLiteral("收支单"));
    ASSERT_NE(form, nullptr);
    form->numberField()->setText("2026020200001");
    form->itemField()->setFocus();
    form->itemField()->setText(QStringLiteral("水电费"));
    form->remarkField()->setFocus();  // leaving the item sets the changed flag
    ASSERT_TRUE(form->unsavedChanges());

    const int row = shown(run.w->rows(), "ID").indexOf("2026010600001");
    // With Cancel the form keeps both its voucher and the text not yet saved.
    run.p.prompts.answer(Prompts::Cancel);
    doubleClickRow(run.w->grid(), row);
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"当前还没有保存，是否现在保存？"});
    EXPECT_EQ(form->numberField()->text(), QStringLiteral("2026020200001"));
    EXPECT_EQ(form->itemField()->text(), QStringLiteral("水电费"));

    run.p.prompts.answer(Prompts::Yes);
    // With Yes the pending 水电费 is stored first, and then the clicked voucher is loaded.
    doubleClickRow(run.w->grid(), row);
    EXPECT_EQ(form->numberField()->text(), QStringLiteral("2026010600001"));
    EXPECT_EQ(form->itemField()->text(), QStringLiteral("房租"));
    // Cells of this grid can be edited, so the double click must not open an editor as well.
    EXPECT_FALSE(run.w->grid()->isEditorOpen());
    EXPECT_EQ(tableRows(run.p.db(), "SELECT XM FROM zcd_zb WHERE ID = ?", {"2026020200001"}), QStringList{"水电费"});
}

TEST(VoucherQuery, ExportAndPrintTakeTheRowsShownBeforeTheFirstRunExportReadsEveryVoucher)
{
    VoucherQueryRun run;
    ASSERT_NE(run.w, nullptr);
    PrintRecorder rec;
    rec.install(run.p.dm());
    // Nothing was queried yet: printing is refused with an error message and no print call is
    // made.
    press(run.w, "printButton");
    EXPECT_TRUE(rec.calls.isEmpty());
    ASSERT_EQ(run.p.prompts.records.size(), 1);
    EXPECT_EQ(run.p.prompts.last()->icon, Prompts::Critical);

    const QString all = run.p.file("all.xls");
    run.p.prompts.answerFile(all);
    press(run.w, "exportButton");
    EXPECT_EQ(proposedName(run.p.prompts), QStringLiteral("收支单查询"));
    QJsonObject sheet = XlsReader::read(all).value("sheets").toArray().at(0).toObject();
    // Two lines above the data plus all five vouchers: before the first query the export does not
    // apply the date range.
    EXPECT_EQ(sheet.value("nrows").toInt(), 2 + 5);

    press(run.w, "queryButton");
    // Narrows the queried rows to 房租, so the printout and the second export each get one voucher.
    typeText(run.w->filterBox()->edit(), QStringLiteral("房"));
    press(run.w, "printButton");
    ASSERT_EQ(rec.calls.size(), 1);
    EXPECT_EQ(rec.calls[0].firstColumn, QStringList{"2026010600001"});
    EXPECT_EQ(rec.calls[0].options.title, QStringLiteral("收支单查询"));
    EXPECT_EQ(rec.calls[0].options.paperCode, 9);
    const QString some = run.p.file("some.xls");
    run.p.prompts.answerFile(some);
    press(run.w, "exportButton");
    sheet = XlsReader::read(some).value("sheets").toArray().at(0).toObject();
    ASSERT_EQ(sheet.value("nrows").toInt(), 3);
    // Rows and columns count from zero: row 2 is the first voucher, column 3 the amount. It has to
    // be a number with a format, not text.
    EXPECT_EQ(XlsReader::cell(sheet, 2, 3).value("value").toDouble(), -500.0);
    EXPECT_EQ(XlsReader::cell(sheet, 2, 3).value("format").toString(), QStringLiteral("0.00"));
}

}  // namespace

TEST(VoucherQuery, TheGridAddsNoVoucherNeitherByInsertNorPastTheLastRow)
{
    // New vouchers come from the voucher form, with a number; the grid edits the stored ones.
    VoucherQueryRun run;
    ASSERT_NE(run.w, nullptr);
    press(run.w, "queryButton");
    DataGrid* grid = run.w->grid();
    const int n = grid->model()->rowCount();
    ASSERT_EQ(n, 4);
    // The last cell of the last row, where moving on would append a row in a grid that allows it.
    grid->setCurrentCell(n - 1, "BZ");
    grid->view()->setFocus();
    QTest::keyClick(grid->view(), Qt::Key_Insert);
    EXPECT_EQ(grid->model()->rowCount(), n);
    QTest::keyClick(grid->view(), Qt::Key_Down);
    QTest::keyClick(grid->view(), Qt::Key_Return);
    EXPECT_EQ(grid->model()->rowCount(), n);
    EXPECT_FALSE(run.w->rows().isAppending());
    // All five stored vouchers are still there, including the one outside the range, and the next
    // check finds no row without a number or date.
    EXPECT_EQ(run.p.db().scalar("SELECT count(*) FROM zcd_zb").toInteger(), 5);
    EXPECT_EQ(run.p.db().scalar("SELECT count(*) FROM zcd_zb WHERE ID IS NULL OR RQ IS NULL").toInteger(), 0);
    EXPECT_TRUE(run.p.prompts.texts().isEmpty());
}
