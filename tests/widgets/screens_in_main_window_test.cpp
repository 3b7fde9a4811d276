// The screens as a clerk reaches them inside the main window: what the grids show, where the
// focus goes, which keys work.
#include "app/screens.h"
#include "core/login_test_support.h"
#include "db/database.h"
#include "db/row_set.h"
#include "masterdata/screen_test_support.h"
#include "orders/sales_order_form.h"
#include "shell/main_window.h"
#include "vouchers_reports/order_query_screen.h"
#include "vouchers_reports/sales_report_screens.h"
#include "vouchers_reports/takings_chart.h"
#include "support/recording_desktop_services.h"
#include "support/window_activation.h"
#include "widgets/data_navigator.h"
#include "widgets/filter_box.h"
#include "widgets/master_data_screen.h"

#include <QComboBox>
#include <QDir>
#include <QDateEdit>
#include <QInputMethodEvent>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolButton>

namespace {

// Runs the real main window over a temporary program directory, so that a test can click and type
// in screens opened from the menu. Every test builds a MainRun, which logs in, registers the
// screens and waits until the window is active; rows that a screen should show are inserted before
// it is opened. Input then goes to the focused widget, and results are read back from the grid,
// the row set, the recorded prompts or the database. The prompts and the desktop services are
// recorders shared by all screens of one run, so counts and queued answers carry over until
// cleared.
struct MainRun {
    // The login step and the screens are in place before start() is called. showNormal() ends any
    // maximized state, in which resize() would not give the 1024×768 the tests measure. Activation
    // matters because QApplication::focusWidget() is null while the application has no active
    // window.
    MainRun() : window(p.dm(), desktop)
    {
        window.setLoginStep([this] { return logInDirectly(p.dm(), "sa", "123"); });
        registerScreens(window);
        EXPECT_TRUE(window.start());
        window.showNormal();
        window.resize(1024, 768);
        window.show();
        EXPECT_TRUE(activateAndWait(&window)) << "active: " << activeWindowName();
    }
    // Returns null when the entry opened nothing or a screen of another type. A function that
    // returns a value cannot use ASSERT, so the failure is only recorded here and callers check
    // the pointer themselves. It works only for screens registered under the same name as their
    // menu entry.
    template <class T = ChildScreen> T* open(const char* entry)
    {
        window.menuEntry(QString::fromUtf8(entry))->trigger();
        auto* screen = qobject_cast<T*>(window.openedScreen(QString::fromUtf8(entry)));
        EXPECT_NE(screen, nullptr) << entry;
        if (screen) screen->parentWidget()->activateWindow();
        QApplication::processEvents();
        return screen;
    }
    // The order of these members matters: `window` is built from the other two, so it must come
    // last, and is therefore destroyed first.
    TempProgramDir p;
    RecordingDesktopServices desktop;
    TForm1 window;
};

// The grid columns from the first up to `last` lie inside the grid's visible area.
QStringList columnsOutOfView(DataGrid* grid, const QStringList& fields)
{
    QStringList out;
    const int visible = grid->view()->viewport()->width();
    for (const QString& f : fields) {
        const int c = grid->columnOf(f);
        const int right = grid->view()->columnViewportPosition(c) + grid->view()->columnWidth(c);
        // A column that ends exactly at the viewport's edge still counts as visible. With a
        // viewport of 400, a column at 300 that is 120 wide ends at 420 and is reported. An
        // unknown or hidden field is reported too, so a misspelt name cannot pass unnoticed.
        if (c < 0 || grid->view()->isColumnHidden(c) || right > visible) out << f;
    }
    return out;
}

// Types key by key into whatever has the focus, as a clerk does (the first key opens the cell).
void typeAtFocus(const QString& text)
{
    // The focus widget is looked up again for each character, because the cell editor opened by
    // the first key takes over the focus. The key code is unknown on purpose: the text alone
    // carries the character, which also works for Chinese.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

QStringList titles(DataGrid* grid, const QStringList& fields)
{
    QStringList out;
    for (const QString& f : fields) out << grid->model()->headerData(grid->columnOf(f), Qt::Horizontal).toString();
    return out;
}

}  // namespace

TEST(ScreensInMainWindow, OrderFormAtItsOpeningSizeShowsCodeThroughAmount)
{
    MainRun run;
    auto* form = run.open<TXSD>("销售单");
    ASSERT_NE(form, nullptr);
    // Measured before anything is clicked, since the column check below is meant for the size the
    // form opens with.
    EXPECT_EQ(form->size(), form->initialSize());
    form->findChild<QPushButton*>("btnNew")->click();
    DataGrid* grid = form->grid();
    const QStringList fields = {"BM", "MC", "DJ", "SL", "JE"};
    EXPECT_EQ(titles(grid, fields), QStringList({"编码", "名称", "单价", "数量", "金额"}));
    EXPECT_EQ(columnsOutOfView(grid, fields), QStringList());
}

TEST(ScreensInMainWindow, MasterDataGridsShowCodeNameAndTheFirstFigures)
{
    MainRun run;
    // The category T01 is inserted first, as the package row refers to it through LB.
    run.p.db().exec("INSERT INTO bm_txlb (BM, MC) VALUES ('T01', ?)", {QStringLiteral("婚纱套系")});
    run.p.db().exec("INSERT INTO bm_tx (BM, MC, SL, LB) VALUES ('A6', ?, ?, 'T01')",
                    {QStringLiteral("6寸相片"), Decimal(2)});
    struct Case { const char* entry; const char* grid; QStringList fields; };
    // An empty grid name means the first DataGrid found in the screen; 套系明细 has two grids, so
    // there they are told apart by object name.
    const Case cases[] = {
        {"商品（尺寸）设置", "", {"BM", "CC", "JJ", "DJ", "SJ1"}},
        {"客户资料", "", {"BM", "MC"}},
        {"套系明细", "itemGrid", {"BM", "MC", "SL"}},
        {"套系明细", "productGrid", {"BM", "CC", "DJ"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        auto* screen = run.open(c.entry);
        ASSERT_NE(screen, nullptr);
        auto* grid = *c.grid ? screen->findChild<DataGrid*>(QString::fromLatin1(c.grid)) : screen->findChild<DataGrid*>();
        ASSERT_NE(grid, nullptr);
        // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
        // user, so the signal is sent by hand to imitate picking the first package. Screens
        // without a combo box, or with an empty one, skip this.
        if (auto* packages = screen->findChild<QComboBox*>(); packages && packages->count() > 0) {
            packages->setCurrentIndex(0);
            Q_EMIT packages->activated(0);
        }
        EXPECT_EQ(columnsOutOfView(grid, c.fields), QStringList());
    }
}

TEST(ScreensInMainWindow, AMobileNumberShowsWholeInTheCustomersGrid)
{
    MainRun run;
    run.p.db().exec("INSERT INTO bm_kh (BM, MC, DH) VALUES ('0001', ?, '13800138000')", {QStringLiteral("张三")});
    auto* grid = run.open("客户资料")->findChild<DataGrid*>();
    ASSERT_NE(grid, nullptr);
    const int column = grid->columnOf("DH");
    const QModelIndex cell = grid->model()->index(0, column);
    // The displayed text is measured rather than the stored value, so both a number format that
    // changes the eleven digits and a column too narrow for them would fail.
    const QString shown = grid->model()->data(cell, Qt::DisplayRole).toString();
    EXPECT_EQ(shown, "13800138000");
    // The cell draws its text with a few pixels of margin on each side.
    EXPECT_GE(grid->view()->columnWidth(column), grid->view()->fontMetrics().horizontalAdvance(shown) + 8);
}

TEST(ScreensInMainWindow, TypedTextLandsInTheNewRowAfterPlusAndInTheRowAfterSave)
{
    struct Case { const char* entry; const char* code; const char* nameField; };
    const Case cases[] = {{"商品（尺寸）设置", "BM", "CC"}, {"客户资料", "BM", "MC"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // A fresh run for each case gives an empty database, so code 01 is free and the count
        // after saving can be exactly 1.
        MainRun run;
        auto* screen = run.open<MasterDataScreen>(c.entry);
        ASSERT_NE(screen, nullptr);
        QTest::mouseClick(screen->navigator()->button(DataNavigator::Insert), Qt::LeftButton);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // The click on the plus button must itself move the focus into the grid; the test never
        // sets it, and the typing below relies on it.
        EXPECT_EQ(focus, screen->grid()->view());
        typeAtFocus("01");
        // Tab leaves the code cell for the name cell, and Return then ends the edit there, so both
        // values are in the row set before it is read.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        typeAtFocus(QStringLiteral("五寸"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        RowSet& rows = screen->rows();
        const int row = rows.rowCount() - 1;
        EXPECT_EQ(rows.value(row, c.code).toText(), "01");
        EXPECT_EQ(rows.value(row, c.nameField).toText(), QStringLiteral("五寸"));

        QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
        // Asks the database, not the row set, so a row that was merely kept in memory would not
        // count as saved.
        EXPECT_EQ(run.p.db().scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE BM = '01'")
                                        .arg(screen->spec().table)).toInteger(), 1);
        EXPECT_EQ(QApplication::focusWidget(), screen->grid()->view());
        // Saving must bring the cursor back to the code column as well as the focus to the grid.
        // The field name is compared in upper case, so its spelling in the row set does not
        // matter.
        EXPECT_EQ(screen->grid()->currentField().toUpper(), "BM");
    }
}

TEST(ScreensInMainWindow, ScreenSaverKeyWhereTheScreenPassesItOn)
{
    // Ctrl + keypad 0: the order form and the products screen pass it on, but not from the products
    // grid; the customers screen keeps it.
    struct Case { const char* entry; const char* where; int started; };
    // `where` is "grid", "filter" or else the object name of a widget. `started` is the total of
    // screen saver starts, which begins at zero because every case has its own MainRun.
    const Case cases[] = {
        {"销售单", "editRemark", 1},
        {"商品（尺寸）设置", "filter", 1},
        {"商品（尺寸）设置", "grid", 0},
        {"客户资料", "filter", 0},
        {"客户资料", "grid", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + c.where);
        MainRun run;
        ChildScreen* screen = run.open(c.entry);
        ASSERT_NE(screen, nullptr);
        QWidget* target = nullptr;
        if (QString(c.where) == "grid") target = screen->findChild<DataGrid*>()->view();
        else if (QString(c.where) == "filter") target = screen->findChild<FilterBox*>()->edit();
        else target = screen->findChild<QWidget*>(c.where);
        ASSERT_NE(target, nullptr);
        target->setFocus();
        QApplication::processEvents();
        // The keypad modifier is what distinguishes this key from the 0 in the digit row.
        QTest::keyClick(target, Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier);
        EXPECT_EQ(run.desktop.screenSavers, c.started);
    }
}

TEST(ScreensInMainWindow, FullWidthFiguresCountAsTheirAsciiFormsAndBadOnesGetOneMessage)
{
    MainRun run;
    run.p.db().exec("INSERT INTO bm_cc (BM, CC, JJ, DJ) VALUES ('A6', ?, ?, ?)",
                    {QStringLiteral("6寸相片"), Decimal(1), Decimal(6)});
    auto* form = run.open<TXSD>("销售单");
    ASSERT_NE(form, nullptr);
    form->findChild<QPushButton*>("btnNew")->click();
    form->findChild<QToolButton*>("btnAddLine")->click();
    DataGrid* grid = form->grid();
    typeInto(grid, 0, "BM", "A6");
    // Price and quantity are typed in full-width characters, and 25.5 × 2 must give the amount 51.
    typeInto(grid, 0, "DJ", QStringLiteral("２５．５"));
    typeInto(grid, 0, "SL", QStringLiteral("２"));
    EXPECT_EQ(form->lines().value(0, "DJ").toDecimal(), Decimal::of("25.5"));
    EXPECT_EQ(form->lines().value(0, "JE").toDecimal(), Decimal(51));
    auto* received = form->findChild<QLineEdit*>("editReceived");
    received->setFocus();
    received->selectAll();
    typeText(received, QStringLiteral("２５．５"));
    // Moving the focus away ends the edit of the received amount. 51 less 25.5 leaves 25.50
    // outstanding, shown with two decimals.
    form->findChild<QLineEdit*>("editRemark")->setFocus();
    EXPECT_EQ(form->findChild<QLineEdit*>("editOutstanding")->text(), "25.50");
    form->findChild<QPushButton*>("btnSave")->click();
    // The saved header must hold the same figures: total 51, received 25.5 and outstanding 25.5.
    // The line's price is checked separately in xsd_mx.
    Query q = run.p.db().query("SELECT ZJE, SS, WF FROM xsd_zb");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.decimal(0), Decimal(51));
    EXPECT_EQ(q.decimal(1), Decimal::of("25.5"));
    EXPECT_EQ(q.decimal(2), Decimal::of("25.5"));
    EXPECT_EQ(run.p.db().scalar("SELECT DJ FROM xsd_mx").toDecimal(), Decimal::of("25.5"));

    // One twenty-digit figure: the same words in the order form and in the products grid.
    const QString huge = "99999999999999999999";
    // Earlier records are dropped so that the checks below can only see the message caused by this
    // figure.
    run.p.prompts.clear();
    received->setFocus();
    received->selectAll();
    typeText(received, huge);
    form->findChild<QLineEdit*>("editRemark")->setFocus();
    ASSERT_FALSE(run.p.prompts.records.isEmpty());
    EXPECT_EQ(run.p.prompts.last()->text, QStringLiteral("“找零后实收”的数值太大：“%1”").arg(huge));
    auto* products = run.open<MasterDataScreen>("商品（尺寸）设置");
    ASSERT_NE(products, nullptr);
    run.p.prompts.clear();
    // The answer is queued before typing, because the prompt comes up while typeInto() is still
    // running.
    run.p.prompts.answer(Prompts::Ok);
    typeInto(products->grid(), 0, "DJ", huge);
    ASSERT_FALSE(run.p.prompts.records.isEmpty());
    EXPECT_EQ(run.p.prompts.records.first().text, QStringLiteral("“原价”的数值太大：“%1”").arg(huge));
}

TEST(ScreensInMainWindow, FullWidthDateTypedIntoTheOrderDate)
{
    MainRun run;
    auto* form = run.open<TXSD>("销售单");
    ASSERT_NE(form, nullptr);
    form->findChild<QPushButton*>("btnNew")->click();
    auto* date = form->findChild<QDateEdit*>("editDate");
    ASSERT_NE(date, nullptr);
    // Typed key by key as an input method in full-width mode sends it, and as one committed text.
    struct Case { const char* how; QString typed; QDate shown; };
    // Eight digits without separators have to fill year, month and day. The two dates differ in
    // all three parts, so a value left over from the first case cannot satisfy the second.
    const Case cases[] = {
        {"keys", QStringLiteral("２０２４０３０７"), QDate(2024, 3, 7)},
        {"committed", QStringLiteral("２０２３１２３１"), QDate(2023, 12, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        date->setFocus();
        // Typing goes into the selected section, so the year has to be selected for the digits to
        // start there.
        date->setSelectedSection(QDateTimeEdit::YearSection);
        if (QString(c.how) == "keys") {
            typeText(date, c.typed);
        } else {
            // An input method can deliver the whole text in one event with no key presses, a path
            // that typeText() does not cover.
            QInputMethodEvent commit;
            commit.setCommitString(c.typed);
            QApplication::sendEvent(date, &commit);
        }
        // Leaving the field ends the edit before the date is read. It also means that the next
        // case really enters the field again.
        form->findChild<QLineEdit*>("editRemark")->setFocus();
        EXPECT_EQ(date->date().toString("yyyy-MM-dd"), c.shown.toString("yyyy-MM-dd"));
    }
}

// The order form, the products screen and the customers screen as a 1024×768 counter shows them,
// with a few rows. With QINGHE_SCREENSHOT_DIR set (scripts/screenshots.sh) the pictures are kept there.
TEST(ScreensInMainWindow, ScreenshotsAt1024x768)
{
    MainRun run;
    Database& db = run.p.db();
    const QString add = "INSERT INTO bm_cc (BM, CC, JJ, DJ, SJ1, SJ2, SJ3, SJ4, SJ5, BZ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    // Amounts are written as text, so a price such as 1.2 never passes through a binary
    // floating-point literal.
    auto d = [](const char* s) { return Value(Decimal::of(s)); };
    db.exec(add, {"A6", QStringLiteral("6寸相片"), d("1.2"), d("6"), d("5"), d("4.5"), d("4"), d("3.5"), d("3"), QStringLiteral("光面")});
    db.exec(add, {"B12", QStringLiteral("12寸水晶相框"), d("45"), d("12800"), d("11800"), d("10800"), d("9800"), d("8800"),
                  d("7800"), QStringLiteral("含框")});
    db.exec(add, {"C30", QStringLiteral("婚纱相册（30页）"), d("380"), d("99999.99"), d("88888"), d("77777"), d("66666"),
                  d("55555"), d("44444"), QString()});
    db.exec("INSERT INTO bm_kh (BM, MC, DH, JG, SR) VALUES ('0001', ?, '13800138000', ?, '1990-05-03'), "
            "('0002', ?, '13912345678', ?, '1985-11-20')",
            {QStringLiteral("张三"), QStringLiteral("售价一"), QStringLiteral("李四"), QStringLiteral("原价")});
    // Without the variable this is empty: the pictures are still taken and their size is checked,
    // but no file is written.
    const QString dir = qEnvironmentVariable("QINGHE_SCREENSHOT_DIR");

    // Opens a screen, lets `fill` prepare it, takes the picture and closes the screen again, so
    // that each shot starts with a new one. `fill` may be empty. An ASSERT in here leaves just
    // this lambda, and the test goes on with the next shot.
    auto shoot = [&](const char* entry, const QString& file, const std::function<void(ChildScreen*)>& fill) {
        ChildScreen* screen = run.open(entry);
        ASSERT_NE(screen, nullptr) << entry;
        if (fill) fill(screen);
        QApplication::processEvents();
        const QImage picture = run.window.grab().toImage();
        EXPECT_EQ(picture.size(), QSize(1024, 768));
        if (!dir.isEmpty()) {
            EXPECT_TRUE(picture.save(QDir(dir).filePath(file))) << file.toStdString();
        }
        // Queued before close(), which asks about the unsaved order and takes this answer.
        if (QString::fromUtf8(entry) == "销售单") run.p.prompts.answer(Prompts::No);  // the order shown is not kept
        screen->parentWidget()->close();
        // Deferred deletions are carried out now, so the closed screen is gone before the same
        // entry is opened again, as happens with the products screen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Also proves that the question about the order was really asked: otherwise the No would
        // still be waiting, and a later prompt would receive it.
        EXPECT_EQ(run.p.prompts.pendingAnswers(), 0);
    };
    shoot("销售单", "order-form.png", [](ChildScreen* s) {
        auto* form = qobject_cast<TXSD*>(s);
        form->findChild<QPushButton*>("btnNew")->click();
        for (const char* code : {"A6", "B12", "C30"}) {
            form->findChild<QToolButton*>("btnAddLine")->click();
            // The row is read after the click, so the code goes into the line that btnAddLine has
            // just made current.
            typeInto(form->grid(), form->lines().currentRow(), "BM", code);
        }
    });
    shoot("商品（尺寸）设置", "products.png", {});
    shoot("商品（尺寸）设置", "products-scrolled-right.png", [](ChildScreen* s) {
        auto* grid = s->findChild<DataGrid*>();
        // Pending layout has to be finished before the jump to the remark column, and the
        // scrolling it causes is processed before the frozen view is checked.
        QApplication::processEvents();
        grid->setCurrentCell(1, "BZ");
        QApplication::processEvents();
        EXPECT_TRUE(grid->frozenView()->isVisible());
    });
    shoot("客户资料", "customers.png", {});

    // 利润查询 with the takings chart of a month under its grid.
    for (int day = 1; day <= 31; ++day)
        for (int n = 0; n < day % 4; ++n) {
            const QDate d(2026, 3, day);
            // Each day gets day % 4 orders, so every fourth day is empty and March has 48 in all.
            // On day 3 the amounts are 300, 1300 and 2300.
            const Decimal due = Decimal::of("100") * Decimal(day + n * 10);
            // The ID is the date followed by a five-digit counter, such as 2026030300002 for the
            // third order of 3 March, which keeps it unique. Each order is paid in full, and its
            // profit is the amount less 35.
            db.exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, YG, RQ, SJ, SL, ZCB, ZJE, SS, WF, ML, SH, QX) "
                    "VALUES (?, '999', ?, '管理员', ?, '10:00:00', 1, 0, ?, ?, 0, ?, 'T', 'F')",
                    {d.toString("yyyyMMdd") + QString::number(n).rightJustified(5, '0'), QStringLiteral("张三"), d, due, due,
                     due - Decimal::of("35")});
        }
    // This entry opens a screen registered under another name, 销售单查找, so open(), which uses one
    // name for both, cannot be used.
    run.window.menuEntry(QStringLiteral("利润查询"))->trigger();
    auto* profit = qobject_cast<Tbbxsd*>(run.window.openedScreen(QStringLiteral("销售单查找")));
    ASSERT_NE(profit, nullptr);
    profit->parentWidget()->resize(880, 640);
    // Both ends of the range are set before query(), so the result does not depend on today's
    // date.
    profit->fromDate()->setDate(QDate(2026, 3, 1));
    profit->toDate()->setDate(QDate(2026, 3, 31));
    profit->query();
    QApplication::processEvents();
    EXPECT_TRUE(profit->chart()->isVisible());
    const QImage picture = run.window.grab().toImage();
    EXPECT_EQ(picture.size(), QSize(1024, 768));
    if (!dir.isEmpty()) {
        EXPECT_TRUE(picture.save(QDir(dir).filePath("profit-view-chart.png")));
    }

    // 销售单明细 at its own size with the chart of the month's lines.
    profit->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Derives one line from each order, with quantity 1 and the order total as both price and
    // amount, so the lines add up to the same sums as the orders.
    db.exec("INSERT INTO xsd_mx (ID, BM, MC, DJ, SL, JE) SELECT ID, 'A6', '6寸相片', ZJE, 1, ZJE FROM xsd_zb");
    run.window.menuEntry(QStringLiteral("销售明细表"))->trigger();
    auto* detail = qobject_cast<Tbbxsdmx*>(run.window.openedScreen(QStringLiteral("销售明细表")));
    ASSERT_NE(detail, nullptr);
    detail->fromDate()->setDate(QDate(2026, 3, 1));
    detail->toDate()->setDate(QDate(2026, 3, 31));
    detail->query();
    QApplication::processEvents();
    EXPECT_TRUE(detail->chart()->isVisible());
    EXPECT_GT(detail->grid()->height(), detail->chart()->height() / 2);  // the grid keeps room beside the chart
    if (!dir.isEmpty()) {
        EXPECT_TRUE(run.window.grab().toImage().save(QDir(dir).filePath("sales-detail-chart.png")));
    }
}

// Enter through a new row nobody filled in leaves the grid at its end: the row goes away and the
// next field has the focus; a row with text gets a new one after it instead.
TEST(ScreensInMainWindow, EnterPastAnEmptyNewRowLeavesTheGrid)
{
    MainRun run;
    auto* screen = run.open<MasterDataScreen>("商品（尺寸）设置");
    ASSERT_NE(screen, nullptr);
    QTest::mouseClick(screen->navigator()->button(DataNavigator::Insert), Qt::LeftButton);
    ASSERT_EQ(screen->rows().rowCount(), 1);
    DataGrid* grid = screen->grid();
    // A cell editor is a descendant of the grid and counts as inside it. The null check comes
    // first because there may be no focus widget at all.
    auto inGrid = [grid] { return QApplication::focusWidget() && grid->isAncestorOf(QApplication::focusWidget()); };
    // The limit of 30 ends the loop if Enter never leaves the grid; the expectation after it then
    // fails instead of the test hanging.
    for (int i = 0; i < 30 && inGrid(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(inGrid());
    EXPECT_TRUE(screen->isAncestorOf(QApplication::focusWidget()));
    // The new row has to vanish from the row set too, not just lose the focus.
    EXPECT_EQ(screen->rows().rowCount(), 0);

    // The second half starts from an empty grid again. With A1 typed, Enter must at some point
    // append a second row and keep the focus in the grid.
    grid->setFocus();
    QTest::mouseClick(screen->navigator()->button(DataNavigator::Insert), Qt::LeftButton);
    typeAtFocus("A1");
    for (int i = 0; i < 30 && screen->rows().rowCount() < 2; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(screen->rows().rowCount(), 2);
    EXPECT_TRUE(inGrid());
}
