/*
 * Drives the sales order query window through the main window and compares its grid, footers,
 * profit panel, exports and print calls with figures worked out by hand. OrderQueryRun fills the
 * database, starts the program, opens the window from a chosen entry and sets the date range; a
 * test then presses the query button to read the rows. The expected sums rest on the orders and
 * vouchers of fillStudio, so a changed amount there shifts the figures of several tests. The last
 * two tests add their own rows, in months that the shared data leaves empty.
 */
#include "orders/sales_order_form.h"
#include "query_test_support.h"
#include "spreadsheet/xls_reader.h"
#include "vouchers_reports/order_query.h"
#include "vouchers_reports/order_query_screen.h"

#include <QComboBox>
#include <QDateEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTableView>

namespace {

// Orders and vouchers over three months; January has a large expense.
void fillStudio(Database& db)
{
    // The two flags are SH and QX, followed by the amount due, the amount received, the margin and
    // the remark. Two orders are not fully paid: 200 due with 150 received, and 50 due with 20
    // received. Dates on the edges of months show whether the end days of a range count.
    const OrderRow orders[] = {
        {"2025123100001", "2025-12-31", "赵六", "T", "T", "80", "80", "30", ""},
        {"2026010500001", "2026-01-05", "张三", "T", "T", "100", "100", "40", "婚纱"},
        {"2026011000001", "2026-01-10", "李四", "F", "F", "200", "150", "80", ""},
        {"2026013100001", "2026-01-31", "王五", "T", "F", "50", "20", "10", "加急"},
        {"2026020100001", "2026-02-01", "张三丰", "T", "T", "300", "300", "120", ""},
    };
    for (const OrderRow& o : orders) addOrder(db, o);
    // This is the one order with a line, which the double-click test counts to see that the form
    // loaded the right order.
    addLine(db, "2026011000001", "A01", "8寸", "20", "10");
    // Dated the 1st, away from the order of 31 December, so that a query of that last day finds an
    // order but a voucher total of zero. The January vouchers are -500, 0 and 30, together -470.
    addVoucher(db, "2025120100001", "收入", "2025-12-01", "10");
    addVoucher(db, "2026010600001", "房租", "2026-01-06", "-500");
    addVoucher(db, "2026011500001", "零", "2026-01-15", "0");
    addVoucher(db, "2026012000001", "废品", "2026-01-20", "30");
    addVoucher(db, "2026020200001", "水电", "2026-02-02", "-20");
}

// The data goes in before start(). A failed start is reported by EXPECT_TRUE, which does not stop
// the test, so the tests still check the window for null themselves.
struct OrderQueryRun : MainRun {
    OrderQueryRun()
    {
        fillStudio(p.db());
        EXPECT_TRUE(start());
    }
    // Returns null if the window is not open or has another type, so callers assert on the result.
    // The entries lead to one window, looked up under one name. The default is the profit entry,
    // which sets the state box to 已审核: a test using it gets two January orders instead of three
    // unless it changes the box.
    Tbbxsd* open(const char* entry = "利润查询")
    {
        window.trigger(QString::fromUtf8(entry));
        return qobject_cast<Tbbxsd*>(window.openedScreen(QStringLiteral("销售单查找")));
    }
    // Sets the two date boxes without pressing the query button. The dates must be ISO text, since
    // QDate::fromString gives an invalid date for text it cannot read.
    static void range(Tbbxsd* w, const char* from, const char* to)
    {
        w->fromDate()->setDate(QDate::fromString(from, Qt::ISODate));
        w->toDate()->setDate(QDate::fromString(to, Qt::ISODate));
    }
};

// Looks at the palette of the box, which is where the profit panel is expected to put the red of a
// negative sum.
bool isRed(QLineEdit* e) { return e->palette().color(QPalette::Text) == QColor(Qt::red); }

// The order of the entries matters. The button comes first to see the window without its panel,
// because the plain entry no longer hides the panel once the profit entry has shown it. The
// pointer comparisons and the single subwindow prove that later entries reuse the window.
TEST(OrderQuery, OpenedFromItsThreeEntriesOnlyTheProfitEntryShowsThePanel)
{
    OrderQueryRun run;
    press(&run.window, "btnXsdQuery");  // "单据查询"
    auto* w = qobject_cast<Tbbxsd*>(run.window.openedScreen(QStringLiteral("销售单查找")));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("销售单查询"));
    EXPECT_EQ(w->size(), QSize(708, 465));
    EXPECT_FALSE(w->profitViewShown());
    EXPECT_EQ(w->stateBox()->currentText(), QStringLiteral("全部"));
    EXPECT_EQ(w->paymentBox()->currentText(), QStringLiteral("全部"));
    EXPECT_EQ(w->fromDate()->date(), QDate::currentDate());
    EXPECT_EQ(w->rows().rowCount(), 0);
    EXPECT_EQ(titles(w->grid()), QStringList({"单号", "客户姓名", "员工", "开单日期", "开单时间", "取像日期", "取相时间", "总数量",
                                              "总成本", "总金额", "实收", "未付", "毛利", "审核", "取相", "备注"}));
    EXPECT_EQ(labelled<QComboBox>(w, QStringLiteral("取相状态：")), w->stateBox());

    // "利润查询" switches the open window; the panel stays when it is brought forward again.
    EXPECT_EQ(run.open("利润查询"), w);
    EXPECT_TRUE(w->profitViewShown());
    // The profit entry moves the state box as well, so the next query leaves out orders whose SH
    // is F.
    EXPECT_EQ(w->stateBox()->currentText(), QStringLiteral("已审核"));
    EXPECT_EQ(w->rows().rowCount(), 0);  // not run
    EXPECT_EQ(run.open("销售单查找"), w);
    EXPECT_TRUE(w->profitViewShown());
    EXPECT_EQ(run.window.mdiArea()->subWindowList().size(), 1);
    EXPECT_TRUE(run.p.prompts.texts().isEmpty());
}

// The range starts and ends on the date of an order, so dropping either end day would lose a row,
// while the order of 31 December must stay out. One window serves the whole table of cases, so a
// query has to replace the rows of the one before.
TEST(OrderQuery, StateAndPaymentBoxesNarrowTheOrdersOfTheRangeBothDaysIncluded)
{
    OrderQueryRun run;
    Tbbxsd* w = run.open("销售单查找");
    ASSERT_NE(w, nullptr);
    OrderQueryRun::range(w, "2026-01-05", "2026-02-01");
    struct Case { const char* state; const char* payment; QStringList ids; };
    // The state box covers two flags, SH for 审核 and QX for 取相, and the payment box goes by what is
    // still owed. The boxes combine: 已取相 alone gives the orders of 5 January and 1 February, both
    // fully paid, so adding 欠款单据 leaves nothing. The last pair matches no known entry and
    // restricts nothing, which gives the four orders of the range.
    const Case cases[] = {
        {"全部", "全部", {"2026010500001", "2026011000001", "2026013100001", "2026020100001"}},
        {"未审核", "全部", {"2026011000001"}},
        {"已审核", "全部", {"2026010500001", "2026013100001", "2026020100001"}},
        {"未取相", "全部", {"2026011000001", "2026013100001"}},
        {"已取相", "全部", {"2026010500001", "2026020100001"}},
        {"全部", "欠款单据", {"2026011000001", "2026013100001"}},
        {"全部", "未欠款单据", {"2026010500001", "2026020100001"}},
        {"已取相", "欠款单据", {}},
        {"未取相", "未欠款单据", {}},
        {"随便", "什么", {"2026010500001", "2026011000001", "2026013100001", "2026020100001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " " + c.payment);
        w->stateBox()->setCurrentText(QString::fromUtf8(c.state));
        w->paymentBox()->setCurrentText(QString::fromUtf8(c.payment));
        press(w, "queryButton");
        // List equality covers the order too: the oldest order must come first.
        EXPECT_EQ(shown(w->rows(), "ID"), c.ids);
    }
    EXPECT_TRUE(run.p.prompts.texts().isEmpty());
}

// Expenses are stored as negative amounts, so the grand total is a plain sum of margin and voucher
// total: for January 130.00 + (-470.00) = -340.00.
TEST(OrderQuery, FootersAndProfitPanelFollowTheRowsShownWhileTheVoucherTotalCoversTheRange)
{
    OrderQueryRun run;
    Tbbxsd* w = run.open();
    ASSERT_NE(w, nullptr);
    // The profit entry has chosen 已审核. Without this reset the order of 10 January would be
    // missing, and January would show 2 rows and 150.00 instead of 3 rows and 350.00.
    w->stateBox()->setCurrentText(QStringLiteral("全部"));
    struct Case {
        const char* from;
        const char* to;
        const char* filter;
        int rows;
        const char* due;
        const char* margin;
        const char* vouchers;
        const char* grand;
        bool grandRed;
    };
    // January has 100 + 200 + 50 = 350.00 due and a margin of 40 + 80 + 10 = 130.00. With 张 one
    // order is left, and its 40.00 against the unchanged -470.00 gives -430.00. 加急 is found in the
    // remark rather than the name. February gives 120 - 20 = 100.00, which is positive and so not
    // red.
    const Case cases[] = {
        {"2026-01-01", "2026-01-31", "", 3, "350.00", "130.00", "-470.00", "-340.00", true},
        // The filter narrows the margin, not the voucher total.
        {"2026-01-01", "2026-01-31", "张", 1, "100.00", "40.00", "-470.00", "-430.00", true},
        {"2026-01-01", "2026-01-31", "加急", 1, "50.00", "10.00", "-470.00", "-460.00", true},
        {"2026-02-01", "2026-02-28", "", 1, "300.00", "120.00", "-20.00", "100.00", false},
        // No vouchers and no orders.
        {"2026-03-01", "2026-03-31", "", 0, "0.00", "0.00", "0.00", "0.00", false},
        {"2025-12-31", "2025-12-31", "", 1, "80.00", "30.00", "0.00", "30.00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.filter);
        OrderQueryRun::range(w, c.from, c.to);
        // Emptied first, so that the text of the previous case does not mix with the new one. The
        // filter is in place before the query runs, so newly read rows must be filtered as well.
        w->filterBox()->edit()->clear();
        typeText(w->filterBox()->edit(), QString::fromUtf8(c.filter));
        press(w, "queryButton");
        EXPECT_EQ(w->rows().rowCount(), c.rows);
        EXPECT_EQ(w->grid()->footerText("ZJE"), QString::fromLatin1(c.due));
        EXPECT_EQ(w->grid()->footerText("ID"), QStringLiteral("合计："));
        EXPECT_EQ(w->marginBox()->text(), QString::fromLatin1(c.margin));
        EXPECT_EQ(w->voucherTotalBox()->text(), QString::fromLatin1(c.vouchers));
        EXPECT_EQ(w->grandTotalBox()->text(), QString::fromLatin1(c.grand));
        EXPECT_EQ(isRed(w->grandTotalBox()), c.grandRed);
        // The expected colour follows from the sign of the expected text, so a total of 0.00 must
        // not be red.
        EXPECT_EQ(isRed(w->voucherTotalBox()), QByteArray(c.vouchers).startsWith('-'));
        EXPECT_FALSE(isRed(w->marginBox()));
    }
    // The filter works on the rows read, without another query.
    w->filterBox()->edit()->clear();
    EXPECT_EQ(w->rows().rowCount(), 1);
    // The grid turns the stored letter T into words, whereas an export writes the flags as they
    // are stored.
    EXPECT_EQ(cellText(w->grid(), 0, "SH"), QStringLiteral("已审核"));
    EXPECT_EQ(cellText(w->grid(), 0, "QX"), QStringLiteral("已取相"));
}

// The quoted text is no entry of the state box and therefore restricts nothing, which is why five
// orders appear once the filter is cleared. The empty prompt list at the end shows that the quote
// caused no database error.
TEST(OrderQuery, TypedTextNeverReachesTheStatement)
{
    OrderQueryRun run;
    Tbbxsd* w = run.open("销售单查找");
    ASSERT_NE(w, nullptr);
    OrderQueryRun::range(w, "2025-01-01", "2026-12-31");
    w->stateBox()->setCurrentText(QStringLiteral("' OR 1=1 --"));
    typeText(w->filterBox()->edit(), QStringLiteral("%"));
    press(w, "queryButton");
    EXPECT_EQ(w->rows().rowCount(), 0);  // "%" is a literal character of the filter
    w->filterBox()->edit()->clear();
    EXPECT_EQ(w->rows().rowCount(), 5);
    EXPECT_TRUE(run.p.prompts.texts().isEmpty());
}

// Renaming a table makes the next query fail in the database itself. The voucher table goes first,
// while the orders can still be read; the order table follows, to see that the rows already shown
// outlive a failed read.
TEST(OrderQuery, AFailingQueryShowsTheDatabaseTextAndKeepsWhatWasShown)
{
    OrderQueryRun run;
    Tbbxsd* w = run.open();
    ASSERT_NE(w, nullptr);
    OrderQueryRun::range(w, "2026-01-01", "2026-01-31");
    press(w, "queryButton");
    // Two rows and not three, because the profit entry chose 已审核 and the order of 10 January has
    // SH F.
    ASSERT_EQ(w->rows().rowCount(), 2);
    run.p.db().exec("ALTER TABLE zcd_zb RENAME TO zcd_old");
    press(w, "queryButton");
    ASSERT_EQ(run.p.prompts.records.size(), 1);
    EXPECT_EQ(run.p.prompts.last()->icon, Prompts::Critical);
    EXPECT_TRUE(run.p.prompts.last()->text.contains("zcd_zb")) << run.p.prompts.last()->text.toStdString();
    EXPECT_EQ(w->voucherTotalBox()->text(), QStringLiteral("-470.00"));
    run.p.db().exec("ALTER TABLE xsd_zb RENAME TO xsd_old");
    press(w, "queryButton");
    // One more message and not two, although both tables are now missing: a press that fails
    // reports a single error.
    EXPECT_EQ(run.p.prompts.records.size(), 2);
    EXPECT_EQ(shown(w->rows(), "ID"), QStringList({"2026010500001", "2026013100001"}));
}

// Exports twice from one window. Before a query has run, the date boxes still stand on today, yet
// the whole order table is written; after a query and a filter, the file holds just the rows
// shown.
TEST(OrderQuery, ExportWritesTheStoredFlagsOfTheRowsShownAndBeforeTheFirstRunEveryOrder)
{
    OrderQueryRun run;
    Tbbxsd* w = run.open("销售单查找");
    ASSERT_NE(w, nullptr);
    const QString before = run.p.file("before.xls");
    run.p.prompts.answerFile(before);
    press(w, "exportButton");
    EXPECT_EQ(proposedName(run.p.prompts), QStringLiteral("销售单查询"));
    QJsonObject sheet = XlsReader::read(before).value("sheets").toArray().at(0).toObject();
    // Row 0 holds the title and row 1 the headings, so the data begins at row 2 and five orders
    // make 7 rows.
    EXPECT_EQ(sheet.value("nrows").toInt(), 2 + 5);
    EXPECT_EQ(sheet.value("ncols").toInt(), 16);  // the customer code is not a column of the list
    EXPECT_EQ(XlsReader::cell(sheet, 0, 0).value("value").toString(), QStringLiteral("销售单查询"));
    EXPECT_EQ(XlsReader::cell(sheet, 1, 13).value("value").toString(), QStringLiteral("审核"));

    OrderQueryRun::range(w, "2026-01-01", "2026-01-31");
    press(w, "queryButton");
    typeText(w->filterBox()->edit(), QStringLiteral("李"));
    const QString after = run.p.file("after.xls");
    run.p.prompts.answerFile(after);
    press(w, "exportButton");
    sheet = XlsReader::read(after).value("sheets").toArray().at(0).toObject();
    // Title, headings and the order of 李四. Columns count from 0 in the order of the grid, so 12 is
    // 毛利, 13 is 审核 and 14 is 取相.
    ASSERT_EQ(sheet.value("nrows").toInt(), 3);
    EXPECT_EQ(XlsReader::cell(sheet, 2, 0).value("value").toString(), QStringLiteral("2026011000001"));
    EXPECT_EQ(XlsReader::cell(sheet, 2, 13).value("value").toString(), QStringLiteral("F"));
    EXPECT_EQ(XlsReader::cell(sheet, 2, 14).value("value").toString(), QStringLiteral("F"));
    EXPECT_EQ(XlsReader::cell(sheet, 2, 12).value("value").toDouble(), 80.0);
    EXPECT_EQ(XlsReader::cell(sheet, 0, 0).value("points").toDouble(), 18.0);
}

// Before the first run the export streams every order into the file without reading them into the
// window: the same cells, labels and formats as an export of the orders once read, and the grid stays empty.
TEST(OrderQuery, ExportBeforeTheFirstRunStreamsTheSameCellsAndLeavesTheGridEmpty)
{
    OrderQueryRun run;
    PrintRecorder rec;
    rec.install(run.p.dm());
    Tbbxsd* w = run.open("销售单查找");
    ASSERT_NE(w, nullptr);
    const QString streamed = run.p.file("streamed.xls");
    run.p.prompts.answerFile(streamed);
    press(w, "exportButton");
    // Checks both the rows of the window and the model behind the grid, since either could have
    // been filled by the export.
    EXPECT_EQ(w->rows().rowCount(), 0);
    EXPECT_EQ(w->grid()->view()->model()->rowCount(), 0);
    EXPECT_EQ(titles(w->grid()).size(), 16);

    press(w, "printButton");  // the template reads every order into the window
    ASSERT_EQ(w->rows().rowCount(), 5);
    const QString read = run.p.file("read.xls");
    run.p.prompts.answerFile(read);
    press(w, "exportButton");

    const QJsonArray streamedSheets = XlsReader::read(streamed).value("sheets").toArray();
    ASSERT_EQ(streamedSheets.size(), 1);
    const QJsonObject sheet = streamedSheets.at(0).toObject();
    EXPECT_EQ(XlsReader::cell(sheet, 1, 0).value("value").toString(), QStringLiteral("单号"));
    EXPECT_EQ(XlsReader::cell(sheet, 1, 5).value("value").toString(), QStringLiteral("取像日期"));
    EXPECT_EQ(XlsReader::cell(sheet, 2, 0).value("value").toString(), QStringLiteral("2025123100001"));
    // Compares the sheets as a whole, so a difference in whatever the reader reports fails the
    // test. The cells above are checked against fixed texts, because two files with the same
    // mistake would still be equal.
    EXPECT_EQ(streamedSheets, XlsReader::read(read).value("sheets").toArray());
    EXPECT_TRUE(run.p.prompts.texts().isEmpty());
}

// Print tries the template first and turns to the table on NoTemplate but not on Stopped, so a
// cancelled print does not start another one. The calls collect in rec.calls through the whole
// test, so the indices depend on the order of the presses.
TEST(OrderQuery, PrintUsesTheTemplateAndFallsBackToTheTableDesignIsNotModal)
{
    OrderQueryRun run;
    PrintRecorder rec;
    rec.install(run.p.dm());
    Tbbxsd* w = run.open("销售单查找");
    ASSERT_NE(w, nullptr);
    // Before the first run the template reads every order.
    press(w, "printButton");
    ASSERT_EQ(rec.calls.size(), 1);
    EXPECT_EQ(rec.calls[0].kind, "template");
    EXPECT_EQ(rec.calls[0].code, "bb_xsd");
    EXPECT_TRUE(rec.calls[0].modal);  // preview
    EXPECT_EQ(rec.calls[0].sources, (QStringList{"rows:5", "query:1"}));

    OrderQueryRun::range(w, "2026-01-01", "2026-01-31");
    press(w, "queryButton");
    typeText(w->filterBox()->edit(), QStringLiteral("王"));
    // Cancelled or declined: nothing more.
    rec.templateResult = PrintOutcome::Stopped;
    press(w, "printButton");
    ASSERT_EQ(rec.calls.size(), 2);
    // Drops the stopped attempt. The next press makes two calls, and these then land at index 1
    // for the template and index 2 for the table.
    rec.calls.removeLast();
    // No template to print with: the table.
    rec.templateResult = PrintOutcome::NoTemplate;
    press(w, "printButton");
    ASSERT_EQ(rec.calls.size(), 3);
    EXPECT_EQ(rec.calls[1].firstColumn, QStringList{"2026013100001"});
    const auto& table = rec.calls[2];
    EXPECT_EQ(table.kind, "table");
    EXPECT_EQ(table.firstColumn, QStringList{"2026013100001"});
    EXPECT_EQ(table.options.title, QStringLiteral("销售单查询"));
    EXPECT_TRUE(table.options.pageHeader.isEmpty());
    EXPECT_TRUE(table.options.pageFooter.isEmpty());
    EXPECT_EQ(table.options.paperCode, 9);
    EXPECT_TRUE(table.options.portrait);
    EXPECT_EQ(table.options.titleAlignment, 0);
    EXPECT_EQ(table.options.pageHeaderAlignment, 0);

    press(w, "designButton");
    ASSERT_EQ(rec.calls.size(), 4);
    EXPECT_EQ(rec.calls[3].kind, "setup");
    EXPECT_EQ(rec.calls[3].code, "bb_xsd");
    // Design is asked for without modality, unlike the preview above, so it does not block the
    // rest of the program.
    EXPECT_FALSE(rec.calls[3].modal);
}

// The profit view prints and designs its daily report over the days of the rows shown.
TEST(OrderQuery, TheProfitViewsDailyReportIsPrintedAndDesignedWithItsDays)
{
    OrderQueryRun run;
    PrintRecorder rec;
    rec.install(run.p.dm());
    Tbbxsd* w = run.open("销售单查找");
    ASSERT_NE(w, nullptr);
    for (const char* name : {"dailyButton", "dailyDesignButton"})
        EXPECT_FALSE(w->findChild<QPushButton*>(name)->isVisible()) << name;
    // The same window, now with the profit view. The entry chooses 已审核, so January gives the
    // orders of the 5th and the 31st, which is rows:2 below; the order of the 10th would otherwise
    // add a sixth day.
    w = run.open("利润查询");
    OrderQueryRun::range(w, "2026-01-01", "2026-01-31");
    press(w, "queryButton");
    press(w, "dailyButton");
    press(w, "dailyDesignButton");
    ASSERT_EQ(rec.calls.size(), 2);
    EXPECT_EQ(rec.calls[0].kind, "template");
    EXPECT_EQ(rec.calls[0].code, "bb_rb");
    EXPECT_TRUE(rec.calls[0].modal);
    // Paid orders on the 5th and the 31st, vouchers on the 6th, 15th and 20th.
    EXPECT_EQ(rec.calls[0].sources, (QStringList{"days:5", "query:1", "rows:2"}));
    EXPECT_EQ(rec.calls[1].kind, "setup");
    EXPECT_EQ(rec.calls[1].code, "bb_rb");
    EXPECT_FALSE(rec.calls[1].modal);
    // The designer gets the same data as the print, so a layout is designed against what will be
    // printed.
    EXPECT_EQ(rec.calls[1].sources, rec.calls[0].sources);
}

TEST(OrderQuery, WithoutTheReportModulePrintAndDesignSayNotProvidedOnce)
{
    OrderQueryRun run;
    // Empty hooks leave print and design with nothing to call. The two presses give one message
    // each, and print does not add a second one for the table.
    run.p.dm().printHooks() = PrintHooks{};
    Tbbxsd* w = run.open("销售单查找");
    ASSERT_NE(w, nullptr);
    press(w, "printButton");
    press(w, "designButton");
    EXPECT_EQ(run.p.prompts.texts(), QStringList({"尚未提供", "尚未提供"}));
}

TEST(OrderQuery, DoubleClickOpensTheOrderInTheSalesOrderForm)
{
    OrderQueryRun run;
    Tbbxsd* w = run.open("销售单查找");
    ASSERT_NE(w, nullptr);
    OrderQueryRun::range(w, "2026-01-01", "2026-02-28");
    press(w, "queryButton");
    // Rows count from 0: the order of 5 January comes first, so row 1 is the one of 10 January.
    doubleClickRow(w->grid(), 1);
    auto* form = qobject_cast<TXSD*>(run.window.openedScreen(QStringLiteral("销售单")));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->number(), QStringLiteral("2026011000001"));
    EXPECT_EQ(form->header().customerName, QStringLiteral("李四"));
    EXPECT_EQ(form->lines().rowCount(), 1);
}

}  // namespace

namespace {

TEST(OrderQuery, OrdersLinesAndVouchersEnteredWithTheShellAddUpInTheProgram)
{
    OrderQueryRun run;
    EXPECT_EQ(shell(run.p.db().path(),
                    "INSERT INTO xsd_zb (ID, KHBM, KHMC, RQ, SL, ZCB, ZJE, SS, WF, ML, SH, QX) VALUES "
                    "('2026040100001', '999', '壳', '2026-04-01', 2, 8.25, 12.5, 10, 2.5, 4.25, 'T', 'F');"
                    "INSERT INTO xsd_mx (ID, BM, MC, DJ, SL, JE) VALUES ('2026040100001', 'S1', '壳照', 6.25, 2, 12.5);"
                    "INSERT INTO zcd_zb (ID, XM, RQ, JE) VALUES ('2026040200001', '壳费', '2026-04-02', -1.5);"),
              QStringList{});
    Tbbxsd* w = run.open();
    ASSERT_NE(w, nullptr);
    OrderQueryRun::range(w, "2026-04-01", "2026-04-30");
    press(w, "queryButton");
    EXPECT_EQ(shown(w->rows(), "ID"), QStringList{"2026040100001"});
    EXPECT_EQ(w->grid()->footerText("ZJE"), QStringLiteral("12.50"));
    EXPECT_EQ(w->grid()->footerText("WF"), QStringLiteral("2.50"));
    EXPECT_EQ(w->marginBox()->text(), QStringLiteral("4.25"));
    EXPECT_EQ(w->voucherTotalBox()->text(), QStringLiteral("-1.50"));
    EXPECT_EQ(w->grandTotalBox()->text(), QStringLiteral("2.75"));

    run.window.trigger(QStringLiteral("销售汇总表"));
    auto* sum = qobject_cast<QueryWindow*>(run.window.openedScreen(QStringLiteral("销售汇总表")));
    ASSERT_NE(sum, nullptr);
    // This window adds up order lines instead of order heads: 2 pieces at 6.25 make 12.50, which
    // must match the ZJE footer above.
    sum->fromDate()->setDate(QDate(2026, 4, 1));
    sum->toDate()->setDate(QDate(2026, 4, 1));
    press(sum, "queryButton");
    EXPECT_EQ(sum->grid()->footerText("JE"), QStringLiteral("12.50"));
    EXPECT_EQ(cellText(sum->grid(), 0, "MC"), QStringLiteral("壳照"));
}

// Takes one sum by three routes: the panel, OrderQuery::voucherTotal called directly, and the
// footer of the voucher query. They must agree on a voucher whose ID is null, so a condition or
// join on the number would break this test.
TEST(OrderQuery, TheVoucherTotalIsTheSumOfTheRangesVouchersAsTheVoucherQueryShowsIt)
{
    // A voucher without a number (typed into the query grid by an earlier version) still counts.
    OrderQueryRun run;
    EXPECT_EQ(shell(run.p.db().path(), "INSERT INTO zcd_zb (ID, XM, RQ, JE) VALUES (NULL, '杂费', '2026-05-03', -50);"),
              QStringList{});
    Tbbxsd* w = run.open();
    ASSERT_NE(w, nullptr);
    OrderQueryRun::range(w, "2026-05-01", "2026-05-31");
    press(w, "queryButton");
    EXPECT_EQ(w->voucherTotalBox()->text(), QStringLiteral("-50.00"));
    // May has no orders, so the margin adds 0 and the grand total equals the voucher total.
    EXPECT_EQ(w->grandTotalBox()->text(), QStringLiteral("-50.00"));
    EXPECT_EQ(OrderQuery::voucherTotal(run.p.db(), QDate(2026, 5, 1), QDate(2026, 5, 31)), Decimal(-50));
    // A month without vouchers must give the value of a default Decimal, not an error.
    EXPECT_EQ(OrderQuery::voucherTotal(run.p.db(), QDate(2026, 6, 1), QDate(2026, 6, 30)), Decimal());

    run.window.trigger(QStringLiteral("收支单查找"));
    auto* vouchers = qobject_cast<QueryWindow*>(run.window.openedScreen(QStringLiteral("收支单查找")));
    ASSERT_NE(vouchers, nullptr);
    vouchers->fromDate()->setDate(QDate(2026, 5, 1));
    vouchers->toDate()->setDate(QDate(2026, 5, 31));
    press(vouchers, "queryButton");
    EXPECT_EQ(vouchers->grid()->footerText("JE"), QStringLiteral("-50.00"));
}

}  // namespace
