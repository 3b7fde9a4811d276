// One photo order taken at the counter from 照相开单 to 取相确认, then found again in the queries and
// their export, with the products and packages a technician entered through the sqlcipher shell.
#include "orders/sales_order_form.h"
#include "report_windows_support.h"
#include "spreadsheet/xls_reader.h"
#include "support/sqlcipher_shell.h"
#include "vouchers_reports/order_query_screen.h"
#include "vouchers_reports/query_window.h"
#include "vouchers_reports/voucher_form.h"
#include "vouchers_reports/voucher_query_screen.h"
#include "widgets/data_navigator.h"
#include "widgets/master_data_screen.h"
#include "orders/product_picker.h"
#include "widgets/data_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <functional>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

using namespace ReportWindowsTest;

namespace {

// Order and voucher numbers start with this day: on 2 January 2024 the first one would be
// 2024010200001.
QString today() { return QDate::currentDate().toString("yyyyMMdd"); }

// Types into a cell as a clerk does (editor opened, text typed) and presses Enter.
void typeInto(DataGrid* grid, int row, const char* field, const QString& text)
{
    grid->setCurrentCell(row, field);
    grid->view()->edit(grid->view()->currentIndex());
    QWidget* editor = grid->editor();
    ASSERT_NE(editor, nullptr) << field;
    // The cell editor may be a line edit itself or a widget that contains one, so both are tried.
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) line = editor->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr) << field;
    // Selecting first makes the typed text replace the old value instead of adding to it.
    line->selectAll();
    typeText(line, text);
    QTest::keyClick(line, Qt::Key_Return);
}

// A failed ASSERT here leaves only this helper, and the calling test carries on with its next
// statement.
void press(QWidget* screen, const char* objectName)
{
    auto* b = screen->findChild<QAbstractButton*>(objectName);
    ASSERT_NE(b, nullptr) << objectName;
    // Checked beforehand because a click on a hidden or disabled button would have no effect and
    // the failure would only appear later, in some other check.
    ASSERT_TRUE(b->isVisible() && b->isEnabled()) << objectName;
    QTest::mouseClick(b, Qt::LeftButton);
}

// Gives one string per output line, with the columns joined by "|". Empty lines are dropped, so
// statements without output give an empty list, and several SELECTs in one call simply follow each
// other.
QStringList shellRows(const QString& file, const QString& sql) { return SqlcipherShell::run(file, sql).split('\n', Qt::SkipEmptyParts); }

TEST(CounterRoad, OnePhotoOrderFromTheCounterToTheQueriesAndTheirExport)
{
    MainRun run;
    run.window.activateWindow();
    Database& db = run.p.db();
    // The company name is looked for in the printed PDF further down.
    db.exec("UPDATE bm_gsxx SET GSMC = ?, DH = ?", {QStringLiteral("青禾影楼"), "0755-1234567"});
    // The technician's rows, in natural units.
    ASSERT_EQ(shellRows(db.path(),
                        "INSERT INTO bm_cc (BM, CC, JJ, DJ, SJ1) VALUES ('S1', '证件照', 5, 20, 18);"
                        "INSERT INTO bm_cc (BM, CC, JJ, DJ, SJ1) VALUES ('A6', '6寸相片', 1.5, 6, 5);"
                        "INSERT INTO bm_txlb (BM, MC) VALUES ('T01', '婚纱套系');"
                        "INSERT INTO bm_tx (BM, MC, SL, LB) VALUES ('A6', '6寸相片', 2, 'T01');"
                        "INSERT INTO bm_kh (BM, MC, DH, JG) VALUES ('0007', '林小姐', '13800001111', '原价');"),
              QStringList{});
    // QFile::copy never overwrites, so a template already there has to go first.
    QFile::remove(run.p.file("PrintFormat/xsd.frf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QINGHE_SOURCE_DIR "/resources/program/PrintFormat/xsd.frf"), run.p.file("PrintFormat/xsd.frf")));
    db.exec("UPDATE gg_dj SET DZ = 'xsd.frf' WHERE DM = 'xsd'");

    run.window.findChild<QPushButton*>("btnXsd")->click();  // 照相开单
    auto* form = qobject_cast<TXSD*>(run.window.openedScreen(QStringLiteral("销售单")));
    ASSERT_NE(form, nullptr);
    // Keyboard focus needs an active window; the events are processed so that the activation has
    // taken effect before any typing.
    form->parentWidget()->activateWindow();
    QApplication::processEvents();
    press(form, "btnNew");
    auto* code = form->findChild<QLineEdit*>("editCustomerCode");
    code->setFocus();
    code->selectAll();
    typeText(code, "0007");
    // Leaving the field is what brings in the customer: the name expected next comes from the
    // bm_kh row with code 0007.
    QTest::keyClick(code, Qt::Key_Tab);
    EXPECT_EQ(form->findChild<QLineEdit*>("editCustomerName")->text(), QStringLiteral("林小姐"));

    // A line by its code with a quantity, then the package.
    press(form, "btnAddLine");
    typeInto(form->grid(), 0, "BM", "S1");
    typeInto(form->grid(), 0, "SL", "2");
    EXPECT_EQ(form->lines().value(0, "MC").toText(), QStringLiteral("证件照"));
    // 2 x 20 = 40, so the line uses the price in DJ and not the 18 in SJ1.
    EXPECT_EQ(form->lines().value(0, "JE").toDecimal(), Decimal(40));
    auto* package = form->findChild<QComboBox*>("comboPackage");
    const int p = package->findText(QStringLiteral("婚纱套系"));
    ASSERT_GE(p, 0);
    package->setCurrentIndex(p);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
    // has to emit it for the package to be added.
    Q_EMIT package->activated(p);
    // The package has a single row, A6 with quantity 2, so it adds one line to the one typed
    // before, and that line comes to 2 x 6 = 12.
    ASSERT_EQ(form->lines().rowCount(), 2);
    EXPECT_EQ(form->lines().value(1, "JE").toDecimal(), Decimal(12));
    EXPECT_EQ(form->grid()->footerText("JE"), QStringLiteral("52.00"));

    auto* received = form->findChild<QLineEdit*>("editReceived");
    received->setFocus();
    received->selectAll();
    typeText(received, "50");
    // Moving the focus away ends the input in the amount field; the outstanding sum is then 52 -
    // 50 = 2.
    form->findChild<QLineEdit*>("editRemark")->setFocus();
    EXPECT_EQ(form->findChild<QLineEdit*>("editOutstanding")->text(), "2.00");
    press(form, "btnSave");
    const QString id = today() + "00001";
    // The margin in ML is the total less the cost of the lines: 52 - (2 x 5 + 2 x 1.5) = 39. Both
    // flags at the end are still F, as nothing has been confirmed yet.
    EXPECT_EQ(shellRows(db.path(), "SELECT ID, KHBM, KHMC, ZJE, SS, WF, ML, SH, QX FROM xsd_zb;"),
              QStringList{id + "|0007|林小姐|52|50|2|39|F|F"});
    // Descending order puts S1 before A6. The last column is the cost of the whole line, 10 and 3,
    // not of one piece.
    EXPECT_EQ(shellRows(db.path(), "SELECT BM, DJ, SL, JE, CBE FROM xsd_mx ORDER BY BM DESC;"),
              QStringList({"S1|20|2|40|10", "A6|6|2|12|3"}));

    // 收款确认 with "收款确认后打印": the template printed into a PDF, then the payment confirmed.
    const QString pdf = run.p.file("road.pdf");
    // The PDF printer and the closer must be in place before the confirm button is pressed,
    // because that click opens the preview which the closer then prints from.
    PdfPrinter printer(pdf);
    PreviewCloser closer([](ReportPreview& preview) {
        printWithoutDialog(preview);
        preview.printReport();
    });
    form->findChild<QCheckBox*>("checkPrintOnConfirm")->setChecked(true);
    // Cleared so that the list compared below holds just the messages of this step.
    run.p.prompts.clear();
    press(form, "btnConfirmPayment");
    EXPECT_EQ(closer.shown, 1);
    // The order counts: the print is reported before the payment confirmation.
    EXPECT_EQ(run.p.prompts.texts(), QStringList({QStringLiteral("打印成功"), QStringLiteral("收款确认成功！")}));
    const QString text = pdfWords(pdf);
    // The last entry is the total of 52 written out in Chinese capital numerals.
    for (const QString& part : {QStringLiteral("青禾影楼"), id, QStringLiteral("林小姐"), QStringLiteral("证件照"),
                                QStringLiteral("40.00"), QStringLiteral("52.00"), QStringLiteral("伍拾贰元整")})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    run.p.prompts.clear();
    press(form, "btnConfirmPickup");
    // Both flags were F after the save and have to be T once payment and pickup are confirmed.
    EXPECT_EQ(shellRows(db.path(), "SELECT SH, QX FROM xsd_zb;"), QStringList{"T|T"});

    // 销售单查询 / 利润查询: the footers and the profit panel.
    run.window.trigger(QStringLiteral("利润查询"));
    // The menu entry and the screen it opens have different titles, so the screen is looked up
    // under 销售单查找.
    auto* query = qobject_cast<Tbbxsd*>(run.window.openedScreen(QStringLiteral("销售单查找")));
    ASSERT_NE(query, nullptr);
    press(query, "queryButton");
    ASSERT_EQ(query->rows().rowCount(), 1);
    EXPECT_EQ(query->grid()->footerText("ZJE"), QStringLiteral("52.00"));
    EXPECT_EQ(query->grid()->footerText("SS"), QStringLiteral("50.00"));
    EXPECT_EQ(query->grid()->footerText("WF"), QStringLiteral("2.00"));
    EXPECT_EQ(query->marginBox()->text(), QStringLiteral("39.00"));
    // Equal to the margin because this run has no vouchers; a voucher amount would be added here.
    EXPECT_EQ(query->grandTotalBox()->text(), QStringLiteral("39.00"));
    const QString xls = run.p.file("orders.xls");
    // The file name is queued first, since the export asks for it during the click.
    run.p.prompts.answerFile(xls);
    press(query, "exportButton");
    const QJsonObject sheet = XlsReader::read(xls).value("sheets").toArray().at(0).toObject();
    // The single order is in the third row, index 2, with two other rows above it.
    ASSERT_EQ(sheet.value("nrows").toInt(), 3);
    EXPECT_EQ(XlsReader::cell(sheet, 2, 0).value("value").toString(), id);
    EXPECT_EQ(XlsReader::cell(sheet, 2, 1).value("value").toString(), QStringLiteral("林小姐"));
    // Read as a number: the amount must arrive in the sheet as 52 and not as formatted text.
    EXPECT_EQ(XlsReader::cell(sheet, 2, 9).value("value").toDouble(), 52.0);
    EXPECT_EQ(XlsReader::cell(sheet, 2, 12).value("value").toDouble(), 39.0);

    // The sales summary and detail of today.
    struct Report { const char* entry; const char* field; const char* footer; };
    // Each entry serves both as the menu text to trigger and as the title under which the opened
    // screen is found.
    const Report reports[] = {{"销售汇总表", "JE", "52.00"}, {"销售明细表", "JE", "52.00"}};
    for (const Report& r : reports) {
        SCOPED_TRACE(r.entry);
        run.window.trigger(QString::fromUtf8(r.entry));
        auto* w = qobject_cast<QueryWindow*>(run.window.openedScreen(QString::fromUtf8(r.entry)));
        ASSERT_NE(w, nullptr);
        press(w, "queryButton");
        EXPECT_EQ(w->grid()->footerText(r.field), QString::fromLatin1(r.footer));
    }
}

}  // namespace

namespace {

// Asked again for each key, since a key may move the focus or open an editor. It is null when no
// widget of the program has the focus, so a window must be active first.
QWidget* focus() { return QApplication::focusWidget(); }
void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(focus(), k, m); }
// Types key by key into whatever has the focus (the first key opens a cell).
void typeAtFocus(const QString& text)
{
    // The character travels as the event's text with an unknown key code, which lets Chinese
    // characters and full-width digits through although no key stands for them.
    for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, focus(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
}
// An Alt key clicks its button a moment later, as on screen.
void altKey(Qt::Key k, const std::function<bool()>& done)
{
    key(k, Qt::AltModifier);
    // Waits up to two seconds while events are processed and goes on as soon as the condition
    // holds; a failure names the key.
    EXPECT_TRUE(QTest::qWaitFor(done, 2000)) << QTest::toString(QKeySequence(k).toString());
}
// Enter until the focus is in the widget with this name (or its open cell editor); false after a round.
bool enterUntil(QWidget* window, const char* name)
{
    // Thirty Enters are the limit, so a focus chain that never reaches the widget ends in false
    // and not in an endless loop. The position is checked before each Enter, so nothing is pressed
    // if the focus is already there.
    for (int i = 0; i < 30; ++i) {
        // Climbs from the focused widget through its parents and stops below the window. An open
        // cell editor therefore counts as being in its grid.
        for (QWidget* w = focus(); w && w != window; w = w->parentWidget())
            if (w->objectName() == QLatin1String(name)) return true;
        key(Qt::Key_Return);
    }
    return false;
}

// The order typed with the keyboard alone: Alt+A, Enter from field to field, Insert for a line,
// Enter through the line and out of the grid to the amount received, Alt+S.
TEST(CounterRoad, AnOrderByKeyboardAloneFromNewToSaved)
{
    MainRun run;
    run.window.activateWindow();
    run.p.db().exec("INSERT INTO bm_cc (BM, CC, JJ, DJ) VALUES ('S1', ?, ?, ?)", {QStringLiteral("证件照"), Decimal(5), Decimal(20)});
    run.window.findChild<QPushButton*>("btnXsd")->click();
    auto* form = qobject_cast<TXSD*>(run.window.openedScreen(QStringLiteral("销售单")));
    ASSERT_NE(form, nullptr);
    form->parentWidget()->activateWindow();
    QApplication::processEvents();
    altKey(Qt::Key_A, [&] { return form->hasOrder(); });
    ASSERT_TRUE(enterUntil(form, "editCustomerName"));
    // Only a name is typed and no code, so this order works without a customer record.
    typeAtFocus(QStringLiteral("陈小春"));
    ASSERT_TRUE(enterUntil(form, "gridLines"));
    key(Qt::Key_Insert);
    typeAtFocus("S1");
    key(Qt::Key_Return);  // to 名称
    key(Qt::Key_Return);  // to 单价
    key(Qt::Key_Return);  // to 数量
    // A full-width 3, as a Chinese input method may produce it; it must count as 3, giving 3 x 20
    // = 60.
    typeAtFocus(QStringLiteral("３"));
    key(Qt::Key_Return);
    EXPECT_EQ(form->lines().value(0, "JE").toDecimal(), Decimal(60));
    // On through the new, untouched line and out of the grid.
    ASSERT_TRUE(enterUntil(form, "editReceived"));
    typeAtFocus("50");
    key(Qt::Key_Return);
    EXPECT_EQ(form->findChild<QLineEdit*>("editOutstanding")->text(), "10.00");
    // The save counts as done once the form reports no unsaved changes; only then is the database
    // read.
    altKey(Qt::Key_S, [&] { return !form->unsavedChanges(); });
    // The first string is the order and the second its lines. Just one line comes back, so the
    // untouched line passed on the way out of the grid was not stored.
    EXPECT_EQ(shellRows(run.p.db().path(), "SELECT KHMC, ZJE, SS, WF FROM xsd_zb; SELECT BM, SL, JE FROM xsd_mx;"),
              QStringList({QStringLiteral("陈小春|60|50|10"), "S1|3|60"}));
    EXPECT_EQ(run.p.prompts.texts(), QStringList{QStringLiteral("保存成功！")});
}

// A voucher typed with the keyboard alone (full-width minus and digits), saved, printed through the
// delivered template, then shown in the voucher query and in the profit panel.
TEST(CounterRoad, AVoucherByKeyboardSavedPrintedAndCountedInTheProfit)
{
    MainRun run;
    run.window.activateWindow();
    Database& db = run.p.db();
    QFile delivered(QStringLiteral(QINGHE_SOURCE_DIR "/resources/program/PrintFormat/zcd.frf"));
    ASSERT_TRUE(delivered.open(QIODevice::ReadOnly));
    run.p.writeFile(QStringLiteral("PrintFormat/zcd.frf"), delivered.readAll());
    run.window.trigger(QStringLiteral("收支单"));
    auto* form = qobject_cast<TZCD*>(run.window.openedScreen(QStringLiteral("收支单")));
    ASSERT_NE(form, nullptr);
    form->parentWidget()->activateWindow();
    QApplication::processEvents();
    const QString id = today() + "00001";
    // Starting a new voucher fills in its number, so the number appearing is the sign that the
    // form is ready for input.
    altKey(Qt::Key_A, [&] { return form->numberField()->text() == id; });
    // enterUntil goes by object name, so the name is taken from the field itself. The temporary
    // byte array lives until the call has returned.
    ASSERT_TRUE(enterUntil(form, form->itemField()->objectName().toLatin1().constData()));
    typeAtFocus(QStringLiteral("快递费"));
    ASSERT_TRUE(enterUntil(form, form->amountField()->objectName().toLatin1().constData()));
    typeAtFocus(QStringLiteral("－５０"));
    key(Qt::Key_Return);
    // Enter turns the full-width input into ordinary characters with two decimals.
    EXPECT_EQ(form->amountField()->text(), QStringLiteral("-50.00"));
    // Typed without looking for a field: the Enter after the amount has moved on to the remark, as
    // the BZ column below confirms.
    typeAtFocus(QStringLiteral("顺丰"));
    altKey(Qt::Key_S, [&] { return run.p.prompts.texts().contains(QStringLiteral("保存成功！")); });
    EXPECT_EQ(shellRows(db.path(), "SELECT ID, XM, JE, BZ FROM zcd_zb;"), QStringList{id + QStringLiteral("|快递费|-50|顺丰")});

    const QString pdf = run.p.file("zcd.pdf");
    PdfPrinter printer(pdf);
    PreviewCloser closer([](ReportPreview& preview) {
        printWithoutDialog(preview);
        preview.printReport();
    });
    run.p.prompts.clear();
    // The printer and closer above have to exist by now, as this key opens the preview. The wait
    // ends once the closer has seen it.
    altKey(Qt::Key_P, [&] { return closer.shown == 1; });
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"打印成功"});
    const QString text = pdfWords(pdf, 1);
    for (const QString& part : {id, QStringLiteral("快递费"), QStringLiteral("-50.00"), QStringLiteral("顺丰")})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();

    run.window.trigger(QStringLiteral("收支单查找"));
    auto* vouchers = qobject_cast<Tbbzcd*>(run.window.openedScreen(QStringLiteral("收支单查找")));
    ASSERT_NE(vouchers, nullptr);
    press(vouchers, "queryButton");
    ASSERT_EQ(vouchers->rows().rowCount(), 1);
    EXPECT_EQ(vouchers->grid()->footerText("JE"), QStringLiteral("-50.00"));
    run.window.trigger(QStringLiteral("利润查询"));
    auto* profit = qobject_cast<Tbbxsd*>(run.window.openedScreen(QStringLiteral("销售单查找")));
    ASSERT_NE(profit, nullptr);
    press(profit, "queryButton");
    EXPECT_EQ(profit->voucherTotalBox()->text(), QStringLiteral("-50.00"));
    // There are no orders in this run, so the grand total is the voucher sum alone: an expense
    // entered as -50 lowers the profit by 50.
    EXPECT_EQ(profit->grandTotalBox()->text(), QStringLiteral("-50.00"));
}

// A product, a customer and an employee typed into their screens, then used by an order: the
// customer by code, the product through the picker from the keyboard, the employee as photographer.
TEST(CounterRoad, MasterDataEnteredOnTheirScreensServeTheNextOrder)
{
    MainRun run;
    run.window.activateWindow();
    // The texts are typed in field order with a Tab after each. The first one must be the code,
    // because the check after saving looks the record up by it.
    struct Entry { const char* screen; QStringList typed; };
    const Entry entries[] = {
        {"商品（尺寸）设置", {"P9", QStringLiteral("全家福"), "30", QStringLiteral("１２０")}},
        {"客户资料", {"0100", QStringLiteral("周先生")}},
        {"员工资料", {"09", QStringLiteral("小王")}},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.screen);
        run.window.trigger(QString::fromUtf8(e.screen));
        auto* screen = qobject_cast<MasterDataScreen*>(run.window.openedScreen(QString::fromUtf8(e.screen)));
        ASSERT_NE(screen, nullptr);
        screen->parentWidget()->activateWindow();
        QApplication::processEvents();
        QTest::mouseClick(screen->navigator()->button(DataNavigator::Insert), Qt::LeftButton);
        for (const QString& t : e.typed) {
            // If an editor already has the focus, its content is replaced; otherwise the first
            // typed key opens the cell.
            if (auto* editor = qobject_cast<QLineEdit*>(focus())) editor->selectAll();
            typeAtFocus(t);
            // The Tab after the last text matters too, as it takes the focus out of that field
            // before the save button is clicked.
            key(Qt::Key_Tab);
        }
        run.p.prompts.clear();
        QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
        // A table name cannot be bound as a parameter, so it is put into the statement from the
        // screen's own spec, while the code is bound.
        EXPECT_EQ(run.p.db().scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE BM = ?").arg(screen->spec().table), {e.typed[0]})
                      .toInteger(), 1);
        // value(0) gives an empty string if no message came, so the check fails normally instead
        // of reading past the end of the list.
        EXPECT_EQ(run.p.prompts.texts().value(0).trimmed(), QStringLiteral("保存成功！"));
        screen->parentWidget()->close();
    }
    // The price typed in full-width digits has to be stored as plain 120.
    EXPECT_EQ(shellRows(run.p.db().path(), "SELECT BM, CC, JJ, DJ FROM bm_cc;"), QStringList{QStringLiteral("P9|全家福|30|120")});

    run.window.findChild<QPushButton*>("btnXsd")->click();
    auto* form = qobject_cast<TXSD*>(run.window.openedScreen(QStringLiteral("销售单")));
    ASSERT_NE(form, nullptr);
    form->parentWidget()->activateWindow();
    QApplication::processEvents();
    press(form, "btnNew");
    auto* code = form->findChild<QLineEdit*>("editCustomerCode");
    code->selectAll();
    typeAtFocus("0100");
    key(Qt::Key_Return);
    EXPECT_EQ(form->findChild<QLineEdit*>("editCustomerName")->text(), QStringLiteral("周先生"));
    auto* photographer = form->findChild<QComboBox*>("comboPhotographer");
    // Checked before choosing, because it shows that the employee saved above has reached the list
    // of this form.
    ASSERT_GE(photographer->findText(QStringLiteral("小王")), 0);
    photographer->setCurrentText(QStringLiteral("小王"));
    press(form, "btnAddLine");
    // Ctrl+Enter in the code cell: the picker, filtered, Down into the list, Enter chooses.
    QTimer::singleShot(0, [&] {
        // This runs from the picker's own event loop, while the Ctrl+Enter below is still waiting
        // for the picker to close. It therefore has to be scheduled before that key is sent.
        auto* picker = qobject_cast<Tsp*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        // Until the picker is the active window, the focus, and with it the typed keys, could
        // still belong to another widget.
        EXPECT_TRUE(QTest::qWaitFor([picker] { return QApplication::activeWindow() == picker; }));
        EXPECT_EQ(focus(), picker->filterBox()) << (focus() ? focus()->metaObject()->className() + std::string(" ") + focus()->objectName().toStdString() + " in " + focus()->window()->objectName().toStdString() : "none");
        typeAtFocus(QStringLiteral("全家"));
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        // A picker left open would keep the test waiting forever, so it is closed here and the
        // failure recorded.
        if (picker->isVisible()) {
            ADD_FAILURE() << "Enter did not choose";
            picker->reject();
        }
    });
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(form->lines().rowCount(), 1);
    EXPECT_EQ(form->lines().value(0, "BM").toText(), "P9");
    // No quantity is typed: the new line starts at 1, so the amount is 1 x 120.
    EXPECT_EQ(form->lines().value(0, "JE").toDecimal(), Decimal(120));
    press(form, "btnSave");
    // The fifth column is the cost of the order, 1 x 30 from the purchase price typed on the
    // product screen.
    EXPECT_EQ(shellRows(run.p.db().path(), "SELECT KHBM, KHMC, YG, ZJE, ZCB FROM xsd_zb; SELECT BM, MC, DJ, SL, JE FROM xsd_mx;"),
              QStringList({QStringLiteral("0100|周先生|小王|120|30"), QStringLiteral("P9|全家福|120|1|120")}));
}

// 账套备份, then 账套恢复 and the exit backup each with an order open and not saved: the order's
// question comes first, the form works on the restored database, the exit copy holds the order saved
// at the question.
TEST(CounterRoad, BackupRestoreAndExitWithAnUnsavedOrderOpen)
{
    MainRun run;
    run.window.activateWindow();
    Database& db = run.p.db();
    db.exec("UPDATE bm_gsxx SET BF = NULL");
    db.exec("INSERT INTO bm_cc (BM, CC, JJ, DJ) VALUES ('S1', ?, ?, ?)", {QStringLiteral("证件照"), Decimal(5), Decimal(20)});
    run.window.findChild<QPushButton*>("btnXsd")->click();
    auto* form = qobject_cast<TXSD*>(run.window.openedScreen(QStringLiteral("销售单")));
    ASSERT_NE(form, nullptr);
    // Takes the form as a parameter because the restore may leave a different form object open,
    // and the same steps are used on both.
    auto enterOrder = [&](TXSD* f, const QString& name) {
        press(f, "btnNew");
        auto* edit = f->findChild<QLineEdit*>("editCustomerName");
        edit->setFocus();
        edit->selectAll();
        typeText(edit, name);
        press(f, "btnAddLine");
        // The row just added is the current one, so the code goes there whatever its index.
        typeInto(f->grid(), f->lines().currentRow(), "BM", "S1");
    };
    enterOrder(form, QStringLiteral("张三"));
    press(form, "btnSave");
    QDir().mkpath(run.p.file("backup"));
    run.p.prompts.clear();
    // Given without an extension; the restore below picks road.bak, so the backup has to add .bak
    // itself.
    run.p.prompts.answerFile(run.p.file("backup/road"));
    run.window.menuEntry(QStringLiteral("账套备份"))->trigger();
    EXPECT_EQ(run.p.prompts.texts(), QStringList{QStringLiteral("备份成功！")});

    const QString question = QStringLiteral("当前还没有保存，是否现在保存？");
    enterOrder(form, QStringLiteral("李四"));
    run.p.prompts.clear();
    // Answers are queued before the action that asks for them: No discards the open order, then
    // the file name serves the restore.
    run.p.prompts.answer(Prompts::No);
    run.p.prompts.answerFile(run.p.file("backup/road.bak"));
    run.window.menuEntry(QStringLiteral("账套恢复"))->trigger();
    ASSERT_FALSE(run.p.prompts.texts().isEmpty());
    EXPECT_EQ(run.p.prompts.texts().first(), question);
    EXPECT_EQ(run.p.prompts.texts().last(), QStringLiteral("成功恢复数据！"));
    // Only the order saved before the backup is left; 李四 was declined at the question and is in
    // neither database.
    EXPECT_EQ(shellRows(db.path(), "SELECT KHMC FROM xsd_zb;"), QStringList{QStringLiteral("张三")});

    // The order form open again on the restored database takes the next number there.
    form = qobject_cast<TXSD*>(run.window.openedScreen(QStringLiteral("销售单")));
    // The form is fetched again because the pointer from before the restore may no longer be
    // valid.
    ASSERT_NE(form, nullptr);
    enterOrder(form, QStringLiteral("王五"));
    // The restored database holds one order of today, so the next number ends in 00002.
    EXPECT_EQ(form->number(), today() + "00002");
    EXPECT_EQ(form->lines().value(0, "JE").toDecimal(), Decimal(20));

    // Exit: the order saved at its question, then the exit copy holds it.
    run.p.prompts.clear();
    run.p.prompts.answer(Prompts::Yes);  // save the order
    run.p.prompts.answer(Prompts::Yes);  // back up
    run.window.close();
    // The window has to be gone once the questions are answered, so neither the save nor the
    // backup may hold up the exit.
    EXPECT_FALSE(run.window.isVisible());
    ASSERT_FALSE(run.p.prompts.texts().isEmpty());
    EXPECT_EQ(run.p.prompts.texts().first(), question);
    // The exit copy is named after the day and lands in the folder used for the first backup. It
    // holds both orders at 20 each, which shows that the open order was saved before the copy was
    // made.
    EXPECT_EQ(shellRows(run.p.file("backup/" + today() + ".bak"), "SELECT KHMC, ZJE FROM xsd_zb ORDER BY ID;"),
              QStringList({QStringLiteral("张三|20"), QStringLiteral("王五|20")}));
}

}  // namespace
