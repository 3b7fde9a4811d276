/*
 * Drives the sales order window through its widgets and checks three things after each action:
 * what the window shows, which messages were raised, and what the order tables xsd_zb and xsd_mx
 * hold. The fixture fills a temporary database with products, customers and packages, and its
 * helpers imitate the clerk: typing, leaving a field, adding lines, choosing a package. A line
 * counts towards the totals once it is posted, and messages pile up until they are cleared, so the
 * order of steps inside a test matters. Answers to questions are queued before the action that
 * asks, and pickers are given their handler before the click that opens them.
 */
#include "db/row_set.h"
#include "order_test_support.h"
#include "orders/customer_picker.h"
#include "orders/product_picker.h"
#include "orders/sales_order_form.h"
#include "services/text_codec.h"
#include "support/fake_devices.h"
#include "support/key_input.h"
#include "support/refusing_trigger.h"
#include "support/temp_program_dir.h"
#include "widgets/child_screen.h"
#include "widgets/data_grid.h"
#include "widgets/row_set_model.h"
#include "support/window_activation.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Date text in the form the tables store, for example today(7) for a pickup a week ahead.
QString today(int days = 0) { return QDate::currentDate().addDays(days).toString("yyyy-MM-dd"); }
// Order numbers are the date followed by five digits: 1 gives "00001" and 99999 uses up all the
// places.
QString todaysNumber(int n) { return QDate::currentDate().toString("yyyyMMdd") + QString::number(n).rightJustified(5, '0'); }

class SalesOrderFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stored as off so that opening the window does not tick the receipt format, which would
        // raise a message when a receipt printer is found and the format file is missing. The
        // receipt test deletes this key again.
        p.dm().settings().writeFlag("xsd", "gdxp", false);
        // JJ is the cost, from which CBE and ML are worked out. DJ is the price at level 0, and
        // SJ1 to SJ5 are the prices at levels 1 to 5. A6 therefore costs 1.2 and sells at 6 on
        // level 0 and at 5 on level 1.
        const QString add = "INSERT INTO bm_cc (BM, CC, JJ, DJ, SJ1, SJ2, SJ3, SJ4, SJ5) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
        auto d = [](const char* s) { return Value(Decimal::of(s)); };
        p.db().exec(add, {"A6", QStringLiteral("6寸相片"), d("1.2"), d("6"), d("5"), d("4.5"), d("4"), d("3.5"), d("3")});
        p.db().exec(add, {"B8", QStringLiteral("8寸水晶相框"), d("15"), d("48"), d("40"), d("38"), d("36"), d("34"), d("30")});
        p.db().exec(add, {"C1", QStringLiteral("相册"), d("8"), d("30"), d("25"), d("24"), d("23.456"), d("22"), d("20")});
        // One customer with price level 1 and one without a level, because the lookup treats the
        // two differently.
        p.db().exec("INSERT INTO bm_kh (BM, MC, JG) VALUES ('0001', ?, ?), ('0002', ?, '')",
                    {QStringLiteral("张三"), QStringLiteral("售价一"), QStringLiteral("李四")});
        // T01 holds two A6 and one B8; T02 has no products, for the case of a package that adds
        // nothing.
        p.db().exec("INSERT INTO bm_txlb (BM, MC) VALUES ('T01', ?), ('T02', ?)", {QStringLiteral("婚纱套系"), QStringLiteral("空套系")});
        p.db().exec("INSERT INTO bm_tx (BM, MC, SL, LB) VALUES ('A6', 'x', ?, 'T01'), ('B8', 'y', ?, 'T01')",
                    {Decimal(2), Decimal(1)});
        // The operator's name is what New puts into the photographer field.
        p.dm().currentOperator() = {"01", QStringLiteral("管理员"), "sa"};
    }

    TXSD& open()
    {
        // The new window is built before the assignment destroys the one held so far. Tests that
        // want the old one gone first call form.reset() before open().
        form = std::make_unique<TXSD>(p.dm());
        form->show();
        activate();
        return *form;
    }
    // The window takes the focus again (after a modal picker, for instance).
    void activate() const
    {
        // Many checks rest on focus moving between fields, and Qt delivers focus only in the
        // active window, so the helper waits for activation and names the active window if it
        // fails.
        EXPECT_TRUE(activateAndWait(form.get())) << "active: " << activeWindowName();
    }
    // Uses EXPECT because ASSERT can't be used in a function that returns a value. The failure
    // message gives the object name that was not found.
    template <class T> T* child(const char* name) const
    {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(name); }
    // click() does nothing on a disabled button and, unlike a mouse click, does not move the
    // focus. A text still being edited therefore stays uncommitted when the button's action
    // starts, and several tests below rely on that.
    void click(const char* name) const { child<QPushButton>(name)->click(); }
    bool enabled(const char* name) const { return child<QPushButton>(name)->isEnabled(); }
    // Moves the focus out of a field the way the user does.
    void leave(QWidget* w) const
    {
        // The field gets the focus first, so that it also loses it when it was never entered. The
        // focus then goes to the remark, or to the time when the remark itself is being left.
        w->setFocus();
        QWidget* other = edit("editRemark");
        if (other == w) other = edit("editTime");
        other->setFocus();
    }
    void type(QLineEdit* e, const QString& text) const
    {
        // Replaces the old content key by key but stays in the field. What the window does on
        // leaving the field happens only after leave() or another change of focus.
        e->setFocus();
        e->selectAll();
        typeText(e, text);
    }
    void cell(int row, const char* field, const QString& text) const
    {
        // Writes through the grid's model, the way a cell editor does, and not into the row set
        // behind it, so the grid's own conversion and refusals apply.
        DataGrid* g = form->grid();
        EXPECT_TRUE(g->model()->setData(g->model()->index(row, g->columnOf(field)), text)) << field;
    }
    void addLine(const QString& code) const
    {
        // The button posts the line being edited before it appends the next one. The new line is
        // itself still unposted when this helper returns, so the totals lag one line behind until
        // something else posts it.
        child<QToolButton>("btnAddLine")->click();
        cell(form->lines().currentRow(), "BM", code);
    }
    void choosePackage(const QString& name) const
    {
        auto* combo = child<QComboBox>("comboPackage");
        const int i = combo->findText(name);
        ASSERT_GE(i, 0);
        // Setting the index from code does not emit activated(), which Qt keeps for choices made
        // by the user, so the signal is sent by hand.
        combo->setCurrentIndex(i);
        Q_EMIT combo->activated(i);
    }
    // New order for a walk-in customer with a typed name.
    void startWalkIn(const QString& name)
    {
        // The code must be left before the name is typed: leaving it looks up customer 999 and
        // fills in 散客, which would overwrite a name entered earlier.
        click("btnNew");
        leave(edit("editCustomerCode"));
        type(edit("editCustomerName"), name);
    }
    QString row(const QString& sql, const QList<Value>& params = {})
    {
        // Only the first row is read, so a query that can match more needs a WHERE. Decimals get
        // two places and null is spelled out: a quantity of 5 reads "5.00", an unset remark
        // "null".
        Query q = p.db().query(sql, params);
        QStringList out;
        if (q.next())
            for (int i = 0; i < q.columnCount(); ++i) {
                const Value v = q.value(i);
                out << (v.isNull() ? QStringLiteral("null") : v.isDecimal() ? v.toDecimal().toString(2) : v.toText());
            }
        return out.join('|');
    }
    qint64 count(const QString& sql, const QList<Value>& params = {}) { return p.db().scalar(sql, params).toInteger(); }
    // Holds all messages since the last p.prompts.clear(), so a test clears them before the step
    // it wants to look at alone.
    QStringList messages() const { return p.prompts.texts(); }
    QString tables();

    // Members are destroyed in reverse order: the window goes first, then the program directory
    // with the data module it was built on, then the devices.
    FakeDevices devices;  // a computer without printers unless a test adds one
    TempProgramDir p;
    std::unique_ptr<TXSD> form;
};

TEST_F(SalesOrderFormTest, TheRoadOfOnePhotoOrder)
{
    // The confirmations, refusals and deletions are plain messages titled with the application's title.
    auto lastIsPlain = [this] {
        return p.prompts.last() && p.prompts.last()->title == Prompts::applicationTitle() && p.prompts.last()->icon == Prompts::NoIcon;
    };
    // The device has to exist before the window opens, since the default for printing on
    // confirmation depends on the printers found.
    devices.add("/dev/usb/lp0");  // a receipt printer: "收款确认后打印" starts ticked
    open();
    EXPECT_FALSE(edit("editCustomerCode")->isEnabled());
    EXPECT_FALSE(child<QToolButton>("btnCustomer")->isEnabled());
    EXPECT_FALSE(edit("editCustomerName")->isEnabled());
    EXPECT_TRUE(edit("editDue")->isReadOnly());
    EXPECT_TRUE(edit("editOutstanding")->isReadOnly());

    // New: today's first number, the walk-in customer, the company's pickup defaults.
    click("btnNew");
    // The order table is empty, so the count for today starts at 1. New only reserves the number
    // on screen; nothing is stored until a save.
    const QString number = todaysNumber(1);
    EXPECT_EQ(edit("editId")->text(), number);
    EXPECT_EQ(edit("editCustomerCode")->text(), "999");
    EXPECT_TRUE(edit("editCustomerCode")->isEnabled());
    EXPECT_TRUE(edit("editCustomerName")->isEnabled());
    // The clerk continues with the customer, so New has to leave the focus in the code field,
    // which was disabled a moment ago.
    EXPECT_EQ(QApplication::focusWidget(), edit("editCustomerCode"));
    EXPECT_EQ(child<QComboBox>("comboPhotographer")->currentText(), QStringLiteral("管理员"));
    EXPECT_EQ(child<QComboBox>("comboPackage")->currentText(), QStringLiteral("套系选择"));
    EXPECT_EQ(child<QDateEdit>("editDate")->date(), QDate::currentDate());
    EXPECT_EQ(child<QDateEdit>("editPickupDate")->date(), QDate::currentDate().addDays(7));
    EXPECT_EQ(edit("editPickupTime")->text(), QStringLiteral("下午"));
    EXPECT_FALSE(form->unsavedChanges());

    // Leaving the code: the walk-in customer's name, which stays editable; then the typed name.
    leave(edit("editCustomerCode"));
    EXPECT_EQ(edit("editCustomerName")->text(), QStringLiteral("散客"));
    EXPECT_TRUE(edit("editCustomerName")->isEnabled());
    type(edit("editCustomerName"), QStringLiteral("王小明"));
    // Level 1 is chosen before any line is added, so A6 is priced at 5 and not 6, C1 at 25 and B8
    // at 40.
    child<QComboBox>("comboLevel")->setCurrentIndex(1);

    // A line by code, one by the product picker, two by a package, all at price level 1.
    addLine("A6");
    EXPECT_EQ(form->lines().value(0, "MC").toText(), QStringLiteral("6寸相片"));
    EXPECT_EQ(edit("editDue")->text(), "0.00");  // the line is not posted yet
    child<QToolButton>("btnAddLine")->click();
    EXPECT_EQ(edit("editDue")->text(), "5.00");
    // The handler is set up before the click, because the modal picker keeps the click from
    // returning until it is closed.
    whenOpen<Tsp>([](Tsp* picker) {
        EXPECT_EQ(picker->windowTitle(), QStringLiteral("商品选择"));
        doubleClickRow(picker->grid(), "BM", "C1");
    });
    // The rectangle is empty when the cell shows no button, so it is checked before its centre is
    // clicked. The click goes to the viewport, where a table view receives its mouse events.
    const QRect button = form->grid()->ellipsisRect(1, "BM");
    ASSERT_FALSE(button.isEmpty());
    QTest::mouseClick(form->grid()->view()->viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_EQ(form->lines().value(1, "BM").toText(), "C1");
    // 5 for A6 plus 25 for C1. Unlike a typed code, a product taken from the picker is in the
    // total at once.
    EXPECT_EQ(edit("editDue")->text(), "30.00");
    activate();
    choosePackage(QStringLiteral("婚纱套系"));
    // Two lines entered singly and two from the package: 5 + 25 + 2 × 5 + 40 = 80, with 1 + 1 + 2
    // + 1 = 5 pieces. The amount received follows the amount due as long as nobody has typed one.
    ASSERT_EQ(form->lines().rowCount(), 4);
    EXPECT_EQ(form->grid()->footerText("SL"), "5");
    EXPECT_EQ(form->grid()->footerText("JE"), "80.00");
    EXPECT_EQ(form->grid()->footerText("BM"), QStringLiteral("合 计："));
    EXPECT_EQ(edit("editDue")->text(), "80.00");
    EXPECT_EQ(edit("editReceived")->text(), "80.00");
    EXPECT_EQ(edit("editOutstanding")->text(), "0.00");

    // 50 received of 80: 30 outstanding.
    type(edit("editReceived"), "50");
    leave(edit("editReceived"));
    EXPECT_EQ(edit("editOutstanding")->text(), "30.00");
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();

    click("btnSave");
    ASSERT_EQ(messages(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(p.prompts.last()->title, QStringLiteral("青禾影楼收费管理系统"));
    EXPECT_EQ(p.prompts.last()->icon, Prompts::NoIcon);
    EXPECT_FALSE(form->unsavedChanges());
    // The cost is 1.2 + 8 + 2 × 1.2 + 15 = 26.60, and the profit 80 − 26.60 = 53.40. The profit is
    // reckoned from the amount due, not from the 50 received.
    EXPECT_EQ(row("SELECT ID, KHBM, KHMC, YG, RQ, QXRQ, QXSJ, SL, ZCB, ZJE, SS, WF, ML, SH, QX FROM xsd_zb"),
              QStringList({number, "999", QStringLiteral("王小明"), QStringLiteral("管理员"), today(), today(7),
                           QStringLiteral("下午"), "5.00", "26.60", "80.00", "50.00", "30.00", "53.40", "F", "F"})
                  .join('|'));
    EXPECT_EQ(count("SELECT count(*) FROM xsd_mx WHERE ID = ?", {number}), 4);
    QStringList lines;
    // toShortString drops trailing zeros. Each line reads code, quantity, price, amount, cost and
    // profit, so two A6 give 10 − 2.4 = 7.6.
    for (Query q = p.db().query("SELECT BM, SL, DJ, JE, CBE, ML FROM xsd_mx ORDER BY rowid"); q.next();) {
        QStringList cells{q.text(0)};
        for (int i = 1; i < 6; ++i) cells << q.decimal(i).toShortString();
        lines << cells.join(':');
    }
    EXPECT_EQ(lines.join(' '), "A6:1:5:5:1.2:3.8 C1:1:25:25:8:17 A6:2:5:10:2.4:7.6 B8:1:40:40:15:25");

    // Reloaded by its number in a fresh window.
    form.reset();
    open();
    edit("editId")->setText(number);
    EXPECT_EQ(edit("editCustomerName")->text(), QStringLiteral("王小明"));
    EXPECT_EQ(form->lines().rowCount(), 4);
    EXPECT_EQ(edit("editDue")->text(), "80.00");
    EXPECT_EQ(edit("editReceived")->text(), "50.00");
    EXPECT_EQ(edit("editOutstanding")->text(), "30.00");
    EXPECT_EQ(child<QComboBox>("comboPhotographer")->currentText(), QStringLiteral("管理员"));
    EXPECT_TRUE(enabled("btnConfirmPayment"));
    EXPECT_FALSE(enabled("btnWithdrawPayment"));
    EXPECT_FALSE(enabled("btnConfirmPickup"));
    EXPECT_FALSE(enabled("btnWithdrawPickup"));

    // Payment confirmed: printing comes first ("收款确认后打印" is on by default) but is not there yet.
    p.prompts.clear();
    // The receipt format is off, so the ordinary print command runs and answers with its message.
    // That answer does not stop the confirmation, whereas a receipt printer that can't be opened
    // does, as the last test shows.
    click("btnConfirmPayment");
    EXPECT_EQ(messages(), QStringList({QStringLiteral("尚未提供"), QStringLiteral("收款确认成功！")}));
    EXPECT_TRUE(lastIsPlain());
    EXPECT_EQ(row("SELECT SH, QX FROM xsd_zb WHERE ID = ?", {number}), "T|F");
    // Payment locks the customer and the lines but leaves the amount received open, since the rest
    // may still be paid until the pickup is confirmed.
    EXPECT_FALSE(enabled("btnConfirmPayment"));
    EXPECT_TRUE(enabled("btnWithdrawPayment"));
    EXPECT_TRUE(enabled("btnConfirmPickup"));
    EXPECT_FALSE(enabled("btnWithdrawPickup"));
    EXPECT_TRUE(form->grid()->isReadOnly());
    EXPECT_FALSE(child<QToolButton>("btnAddLine")->isEnabled());
    EXPECT_FALSE(edit("editCustomerName")->isEnabled());
    EXPECT_FALSE(edit("editReceived")->isReadOnly());

    p.prompts.clear();
    click("btnDelete");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("当前单据已“收款确认”不能删除！")});
    EXPECT_TRUE(lastIsPlain());
    EXPECT_EQ(count("SELECT count(*) FROM xsd_zb"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM xsd_mx"), 4);

    p.prompts.clear();
    click("btnConfirmPickup");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("取相确认成功！")});
    EXPECT_TRUE(lastIsPlain());
    EXPECT_EQ(row("SELECT SH, QX FROM xsd_zb WHERE ID = ?", {number}), "T|T");
    // Pickup locks the amount received as well. Payment can't be withdrawn from here; the pickup
    // has to be withdrawn first, so the states are undone in reverse order.
    EXPECT_TRUE(edit("editReceived")->isReadOnly());
    EXPECT_FALSE(enabled("btnConfirmPickup"));
    EXPECT_TRUE(enabled("btnWithdrawPickup"));
    EXPECT_FALSE(enabled("btnWithdrawPayment"));

    p.prompts.clear();
    click("btnWithdrawPickup");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("取相反确认成功！")});
    EXPECT_TRUE(lastIsPlain());
    EXPECT_EQ(row("SELECT SH, QX FROM xsd_zb WHERE ID = ?", {number}), "T|F");
    EXPECT_FALSE(edit("editReceived")->isReadOnly());
    EXPECT_TRUE(form->grid()->isReadOnly());
    EXPECT_TRUE(enabled("btnConfirmPickup"));

    p.prompts.clear();
    click("btnWithdrawPayment");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("收款反确认成功！")});
    EXPECT_TRUE(lastIsPlain());
    // The amounts come through both confirmations and both withdrawals unchanged; only the two
    // flags moved.
    EXPECT_EQ(row("SELECT SH, QX, SS, WF FROM xsd_zb WHERE ID = ?", {number}), "F|F|50.00|30.00");
    EXPECT_FALSE(form->grid()->isReadOnly());
    EXPECT_TRUE(edit("editCustomerName")->isEnabled());
    EXPECT_TRUE(enabled("btnConfirmPayment"));
    EXPECT_FALSE(enabled("btnConfirmPickup"));

    // Open again: it can be deleted, and the window is empty afterwards.
    p.prompts.clear();
    click("btnDelete");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("删除成功!")});
    EXPECT_TRUE(lastIsPlain());
    EXPECT_EQ(count("SELECT count(*) FROM xsd_zb"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM xsd_mx"), 0);
    // After a deletion the window holds no order at all; it does not start a new one by itself.
    EXPECT_EQ(edit("editId")->text(), QString());
    EXPECT_FALSE(form->hasOrder());
}

TEST_F(SalesOrderFormTest, WindowTextsButtonsAndLineColumns)
{
    open();
    // The toolbar, left to right, with its Alt letters.
    const QStringList toolbar = {"btnNew", "btnSave", "btnDelete", "btnDesign", "btnPrint", "btnExit"};
    const QStringList captions = {QStringLiteral("新增[&A]"), QStringLiteral("保存[&S]"), QStringLiteral("删除[&D]"),
                                  QStringLiteral("设计[&J]"), QStringLiteral("打印[&P]"), QStringLiteral("退出[&E]")};
    for (int i = 0; i < toolbar.size(); ++i) {
        auto* b = child<QPushButton>(toolbar[i].toLatin1().constData());
        EXPECT_EQ(b->text(), captions[i]);
        // Each button is compared with its left neighbour, so swapped buttons fail even when all
        // the captions are right.
        if (i > 0) {
            EXPECT_LT(child<QPushButton>(toolbar[i - 1].toLatin1().constData())->x(), b->x()) << b->objectName().toStdString();
        }
    }
    for (auto [name, text] : {std::pair{"btnConfirmPayment", "收款确认"}, {"btnWithdrawPayment", "收款反确认"},
                              {"btnConfirmPickup", "取相确认"}, {"btnWithdrawPickup", "取相反确认"}})
        EXPECT_EQ(child<QPushButton>(name)->text(), QString::fromUtf8(text)) << name;
    for (auto [name, text] : {std::pair{"checkDirect", "不预览直接打印"}, {"checkPrintOnConfirm", "收款确认后打印"},
                              {"checkReceipt", "使用小票打印格式"}})
        EXPECT_EQ(child<QCheckBox>(name)->text(), QString::fromUtf8(text)) << name;

    // Each label names its input.
    auto buddyOf = [this](const QString& text) -> QWidget* {
        // The buddy is the field a label belongs to. The customer's label has to point to the
        // code, where the entry starts, and not to the name beside it.
        for (QLabel* l : form->findChildren<QLabel*>())
            if (l->text() == text) return l->buddy();
        return nullptr;
    };
    const std::pair<const char*, const char*> labels[] = {
        {"单号：", "editId"},           {"日期：", "editDate"},          {"时间：", "editTime"},
        {"姓名：", "editCustomerCode"}, {"摄影师：", "comboPhotographer"}, {"备注：", "editRemark"},
        {"套系选择：", "comboPackage"},  {"取相日期：", "editPickupDate"}, {"取相时间：", "editPickupTime"},
        {"找零后实收：", "editReceived"}, {"应收：", "editDue"},           {"未结：", "editOutstanding"},
    };
    for (auto [text, name] : labels) {
        QWidget* buddy = buddyOf(QString::fromUtf8(text));
        EXPECT_EQ(buddy ? buddy->objectName() : QString(), QString::fromLatin1(name)) << text;
    }
    EXPECT_EQ(child<QComboBox>("comboPackage")->currentText(), QStringLiteral("套系选择"));
    auto* level = child<QComboBox>("comboLevel");
    QStringList levels;
    for (int i = 0; i < level->count(); ++i) levels << level->itemText(i);
    EXPECT_EQ(levels, QStringList({"0", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(level->currentText(), "0");

    // The lines grid: six columns shown, four hidden, two amounts as "##0.00".
    click("btnNew");
    // Leaving the code runs the customer lookup, so it is finished before a line is added.
    leave(edit("editCustomerCode"));
    addLine("C1");
    DataGrid* g = form->grid();
    EXPECT_EQ(shownColumns(g), QStringList({QStringLiteral("BM:编码"), QStringLiteral("MC:名称"), QStringLiteral("DJ:单价"),
                                            QStringLiteral("SL:数量"), QStringLiteral("JE:金额"), QStringLiteral("BZ:备注")}));
    // The number, the cost price and the cost and profit of a line stay in the row set but must
    // not be visible in the grid.
    for (const char* hidden : {"ID", "JJ", "CBE", "ML"}) EXPECT_TRUE(g->isColumnHidden(hidden)) << hidden;
    // A price typed over the product's own is kept. With a quantity of 1 the amount follows at
    // once, and both cells show two decimals.
    cell(0, "DJ", "1234.5");
    EXPECT_EQ(g->model()->index(0, g->columnOf("DJ")).data().toString(), "1234.50");
    EXPECT_EQ(g->model()->index(0, g->columnOf("JE")).data().toString(), "1234.50");
}

TEST_F(SalesOrderFormTest, NewWithoutEmployeesOrPackagesAndPaymentWithoutAName)
{
    // Takes away both lists that New fills. The missing names give a message, while the missing
    // package table gives only a text in the package field, so exactly one message is expected.
    p.db().exec("UPDATE bm_yg SET MC = NULL");
    p.db().exec("DROP TABLE bm_txlb");
    open();
    click("btnNew");
    ASSERT_EQ(messages(), QStringList{QStringLiteral("请在“基础资料-员工资料”中输入至少一个有姓名的员工")});
    EXPECT_EQ(p.prompts.last()->title, Prompts::applicationTitle());
    EXPECT_EQ(p.prompts.last()->icon, Prompts::NoIcon);
    // The rest of New went on.
    EXPECT_EQ(edit("editCustomerCode")->text(), "999");
    EXPECT_EQ(child<QComboBox>("comboPackage")->currentText(), QStringLiteral("您没有设置套系"));

    // A payment cannot be confirmed without the customer's name; nothing changes.
    child<QCheckBox>("checkPrintOnConfirm")->setChecked(false);
    addLine("A6");
    EXPECT_EQ(edit("editCustomerName")->text(), QStringLiteral("散客"));  // the walk-in customer's, then taken away
    edit("editCustomerName")->clear();
    p.prompts.clear();
    click("btnConfirmPayment");
    ASSERT_EQ(messages(), QStringList{QStringLiteral("请输入客户姓名!")});
    EXPECT_EQ(p.prompts.last()->title, QStringLiteral("提示"));
    EXPECT_EQ(p.prompts.last()->icon, Prompts::Information);
    // The name is checked before anything is written: no header is left behind, and the buttons
    // and the grid stay as they were.
    EXPECT_EQ(count("SELECT count(*) FROM xsd_zb"), 0);
    EXPECT_TRUE(enabled("btnConfirmPayment"));
    EXPECT_FALSE(form->grid()->isReadOnly());

    // Nor saved without a name, and an unknown product says so in a box of its own.
    p.prompts.clear();
    click("btnSave");
    ASSERT_EQ(messages(), QStringList{QStringLiteral("请输入客户编码和姓名!")});
    EXPECT_EQ(p.prompts.last()->title, QStringLiteral("提示"));
    EXPECT_EQ(p.prompts.last()->icon, Prompts::Information);
    p.prompts.clear();
    addLine("ZZ");
    ASSERT_EQ(messages(), QStringList{QStringLiteral("您输入的编码不存！")});
    EXPECT_EQ(p.prompts.last()->title, QStringLiteral("提示"));
    EXPECT_EQ(p.prompts.last()->icon, Prompts::Information);
}

TEST_F(SalesOrderFormTest, WithoutPickupDaysTheNewOrderIsCollectedTheSameDay)
{
    // A null number of pickup days counts as none, so the pickup date equals the order date, and
    // New completes the rest of the header as usual.
    p.db().exec("UPDATE bm_gsxx SET QXTS = NULL");
    open();
    click("btnNew");
    EXPECT_TRUE(form->hasOrder());
    EXPECT_EQ(child<QDateEdit>("editDate")->date(), QDate::currentDate());
    EXPECT_EQ(child<QDateEdit>("editPickupDate")->date(), QDate::currentDate());
    EXPECT_EQ(edit("editPickupTime")->text(), QStringLiteral("下午"));
    EXPECT_EQ(form->header().paid, "F");
    EXPECT_EQ(form->header().pickedUp, "F");
    EXPECT_TRUE(enabled("btnConfirmPayment"));
}

TEST_F(SalesOrderFormTest, ASaveThatFailsHalfWayWritesNothingAndKeepsTheOrder)
{
    open();
    startWalkIn(QStringLiteral("赵六"));
    addLine("B8");
    addLine("A6");
    cell(1, "SL", "3");
    // The trigger refuses the lines and not the header. Finding no header afterwards shows that
    // the two are written together or not at all.
    RefusingTrigger::create(p.db(), "refuse_lines", "BEFORE INSERT", "xsd_mx", "line refused");
    click("btnSave");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("保存失败！\nline refused")});
    EXPECT_EQ(p.prompts.last()->icon, Prompts::Information);
    EXPECT_EQ(count("SELECT count(*) FROM xsd_zb"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM xsd_mx"), 0);
    EXPECT_FALSE(p.db().inTransaction());
    // Still on screen with its changes.
    EXPECT_EQ(form->lines().rowCount(), 2);
    EXPECT_EQ(form->lines().value(1, "SL").toDecimal(), Decimal(3));
    EXPECT_EQ(edit("editCustomerName")->text(), QStringLiteral("赵六"));
    // 48 + 3 × 6 = 66. The quantity typed last is part of the total although the save failed, so
    // the clerk can simply save again.
    EXPECT_EQ(edit("editDue")->text(), "66.00");

    RefusingTrigger::drop(p.db(), "refuse_lines", "xsd_mx");
    p.prompts.clear();
    click("btnSave");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(row("SELECT ZJE, SL FROM xsd_zb"), "66.00|4.00");
    EXPECT_EQ(count("SELECT count(*) FROM xsd_mx"), 2);

    // A stored order: a changed line and a new one, refused together with the header.
    cell(0, "SL", "2");
    addLine("C1");
    RefusingTrigger::create(p.db(), "refuse_lines", "BEFORE INSERT", "xsd_mx", "line refused");
    p.prompts.clear();
    click("btnSave");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("保存失败！\nline refused")});
    EXPECT_EQ(row("SELECT ZJE, SL FROM xsd_zb"), "66.00|4.00");
    EXPECT_EQ(row("SELECT SL FROM xsd_mx WHERE BM = 'B8'"), "1.00");
    EXPECT_EQ(count("SELECT count(*) FROM xsd_mx"), 2);
    EXPECT_EQ(form->lines().rowCount(), 3);
    RefusingTrigger::drop(p.db(), "refuse_lines", "xsd_mx");
    click("btnSave");
    // 2 × 48 + 3 × 6 + 30 = 144, with 2 + 3 + 1 = 6 pieces: the save after the refusal stores both
    // changes from the screen.
    EXPECT_EQ(row("SELECT ZJE, SL FROM xsd_zb"), "144.00|6.00");
    EXPECT_EQ(count("SELECT count(*) FROM xsd_mx"), 3);
}

TEST_F(SalesOrderFormTest, ALostCommitAnswerIsToldAndTheNextSaveStoresTheOrderOnce)
{
    // The connection drops after the commit reached the database: "保存失败！" with the reason,
    // then 保存 again stores nothing twice and keeps the number.
    open();
    startWalkIn(QStringLiteral("赵六"));
    addLine("B8");
    addLine("A6");
    const QString number = edit("editId")->text();
    bool lose = true;
    // std::exchange returns true once and leaves false behind, so the first commit loses its
    // answer and the later ones run normally.
    p.db().setCommitLoss([&lose] { return std::exchange(lose, false) ? Database::CommitLoss::Answer : Database::CommitLoss::None; });
    click("btnSave");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("保存失败！\n与数据库服务器的连接已断开，请检查网络和服务器后再试")});
    p.prompts.clear();
    click("btnSave");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("保存成功！")});
    // The first save did reach the database, so the second must recognise its own order. A fresh
    // number would store it twice, and inserting the lines again would leave four of them.
    EXPECT_EQ(edit("editId")->text(), number);
    EXPECT_EQ(count("SELECT count(*) FROM xsd_zb"), 1);
    EXPECT_EQ(row("SELECT ID, KHMC, ZJE FROM xsd_zb"), number + QStringLiteral("|赵六|54.00"));
    EXPECT_EQ(count("SELECT count(*) FROM xsd_mx WHERE ID = ?", {number}), 2);
}

TEST_F(SalesOrderFormTest, BadInputGetsAMessageAndNeverAWrongTotal)
{
    open();
    startWalkIn(QStringLiteral("钱七"));
    addLine("B8");
    child<QToolButton>("btnAddLine")->click();  // posts B8: 48 due
    // Drops the empty line that the click appended, which leaves one posted line with 48 due.
    form->lines().cancel();

    // Letters in the amount received.
    type(edit("editReceived"), "abc");
    leave(edit("editReceived"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("“找零后实收”只能输入数字，“abc”不是有效的数值")});
    // A refused amount is replaced by the last valid one, so the outstanding sum never gets
    // reckoned from text.
    EXPECT_EQ(edit("editReceived")->text(), "48.00");
    EXPECT_EQ(edit("editOutstanding")->text(), "0.00");

    // Letters typed and saved at once, without leaving the field: nothing is stored.
    p.prompts.clear();
    type(edit("editReceived"), "12元");
    // The focus is still in the field here. The save itself has to take over the typed text first,
    // and must stop when that text is refused.
    click("btnSave");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("“找零后实收”只能输入数字，“12元”不是有效的数值")});
    EXPECT_EQ(count("SELECT count(*) FROM xsd_zb"), 0);

    // A quantity of "abc" typed into the grid is refused by the cell.
    p.prompts.clear();
    DataGrid* g = form->grid();
    g->view()->setFocus();
    g->setCurrentCell(0, "SL");
    // The first key opens the cell's editor, which takes the focus; the next keys are therefore
    // sent to the focus widget and not to the view.
    QTest::keyClick(g->view(), 'a');
    QTest::keyClicks(QApplication::focusWidget(), "bc");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages().first(), QStringLiteral("“数量”只能输入数字，“abc”不是有效的数值"));
    // Escape gives up the refused text, and the line is back at the quantity and amount it had
    // before.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(form->lines().value(0, "SL").toDecimal(), Decimal(1));
    EXPECT_EQ(form->lines().value(0, "JE").toDecimal(), Decimal(48));

    // A quantity beyond any sense is taken back.
    p.prompts.clear();
    // The quantity is itself below the maximum of 1000000000000, but times the price of 48 it
    // gives 43200000000000. The quantity is emptied and the amount becomes 0, so no oversized
    // value stays in the line.
    cell(0, "SL", "900000000000");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("数值超出允许范围（最大1000000000000）！")});
    EXPECT_TRUE(form->lines().value(0, "SL").isNull());
    EXPECT_EQ(form->lines().value(0, "JE").toDecimal(), Decimal(0));
    cell(0, "SL", "2");
    EXPECT_EQ(form->lines().value(0, "JE").toDecimal(), Decimal(96));

    // A price level typed as "7" is refused when the field is left.
    p.prompts.clear();
    auto* level = child<QComboBox>("comboLevel");
    level->lineEdit()->setFocus();
    level->lineEdit()->selectAll();
    QTest::keyClicks(level->lineEdit(), "7");
    // An editable combo box accepts any text while it is typed, so the level is checked on leaving
    // the field. A refused one goes back to the level before, here 0.
    leave(level->lineEdit());
    EXPECT_EQ(messages(), QStringList{QStringLiteral("价格等级只能是0到5，“7”无效！")});
    EXPECT_EQ(level->currentText(), "0");

    // An unknown product code removes its line.
    p.prompts.clear();
    addLine("ZZ");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("您输入的编码不存！")});
    EXPECT_EQ(form->lines().rowCount(), 1);

    p.prompts.clear();
    click("btnSave");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("保存成功！")});
    // Two B8 make 96. The amount received follows because the changed line was posted after the
    // refused entries, so nothing is outstanding.
    EXPECT_EQ(row("SELECT ZJE, SS, WF, SL FROM xsd_zb"), "96.00|96.00|0.00|2.00");
    EXPECT_EQ(row("SELECT SL, JE FROM xsd_mx"), "2.00|96.00");
}

TEST_F(SalesOrderFormTest, CustomerLookupOnLeavingTheCode)
{
    open();
    click("btnNew");
    auto* level = child<QComboBox>("comboLevel");
    // The cases run one after the other in the same order, and each starts from the level the one
    // before left. That is why the customer without a level shows 1: it is left over from the
    // first case. Changing the sequence changes the expected levels.
    struct Case { const char* code; const char* name; bool nameEditable; const char* level; const char* message; } cases[] = {
        {"0001", "张三", false, "1", nullptr},  // a registered customer: name locked, level from 售价一
        {"0002", "李四", false, "1", nullptr},  // no price level: the level stays
        {"999", "散客", true, "0", nullptr},    // the walk-in customer's 原价
        {"4711", "", true, "0", "你所输入的编码不存在！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        p.prompts.clear();
        type(edit("editCustomerCode"), QString::fromLatin1(c.code));
        leave(edit("editCustomerCode"));
        EXPECT_EQ(edit("editCustomerName")->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(edit("editCustomerName")->isEnabled(), c.nameEditable);
        EXPECT_EQ(level->currentText(), c.level);
        EXPECT_EQ(messages(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
    }
    // After the unknown code the field is emptied and takes the focus back. Pending events are
    // processed before the focus is checked, so that a queued change of focus has been carried
    // out.
    EXPECT_EQ(edit("editCustomerCode")->text(), QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), edit("editCustomerCode"));

    // Saving without code or name is refused.
    p.prompts.clear();
    click("btnSave");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("请输入客户编码和姓名!")});
    EXPECT_EQ(count("SELECT count(*) FROM xsd_zb"), 0);
}

TEST_F(SalesOrderFormTest, AnotherNumberOrARenamedCustomerIsNeverLostSilently)
{
    // With 60 already stored, the next number given out is 61, which lets the test tell its own
    // order from the other one.
    const QString other = todaysNumber(60);
    p.db().exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, SH, QX) VALUES (?, '999', ?, 'F', 'F')", {other, QStringLiteral("陈一")});
    p.db().exec("INSERT INTO xsd_mx (ID, BM, MC, DJ, SL, JE) VALUES (?, 'A6', 'x', ?, 1, ?)", {other, Decimal(6), Decimal(6)});
    open();
    click("btnNew");
    type(edit("editCustomerCode"), "0001");
    leave(edit("editCustomerCode"));
    addLine("B8");
    click("btnSave");
    const QString mine = todaysNumber(61);
    ASSERT_EQ(row("SELECT KHMC FROM xsd_zb WHERE ID = ?", {mine}), QStringLiteral("张三"));

    // The customer was renamed meanwhile: tabbing through the code shows the new name, which counts as a change.
    p.db().exec("UPDATE bm_kh SET MC = ? WHERE BM = '0001'", {QStringLiteral("张三丰")});
    // Right after the save nothing counts as changed, so the change seen below comes from looking
    // up the customer again.
    EXPECT_FALSE(form->unsavedChanges());
    leave(edit("editCustomerCode"));
    EXPECT_EQ(edit("editCustomerName")->text(), QStringLiteral("张三丰"));
    EXPECT_TRUE(form->unsavedChanges());

    // Another number typed over it: the question first; 取消 keeps the order and its number.
    p.prompts.clear();
    // The answer is queued first because the question appears while the number is still being
    // typed. One message is expected for the whole number, not one for each key.
    p.prompts.answer(Prompts::Cancel);
    type(edit("editId"), other);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("当前还没有保存，是否现在保存？")});
    EXPECT_EQ(edit("editId")->text(), mine);
    EXPECT_EQ(form->header().id, mine);
    EXPECT_EQ(edit("editCustomerName")->text(), QStringLiteral("张三丰"));
    EXPECT_EQ(form->lines().rowCount(), 1);

    // 是 stores it, then shows the other order.
    p.prompts.clear();
    p.prompts.answer(Prompts::Yes);
    // The save on the way to another number reports nothing when it succeeds; the question stays
    // the only message.
    edit("editId")->setText(other);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("当前还没有保存，是否现在保存？")});
    EXPECT_EQ(row("SELECT KHMC FROM xsd_zb WHERE ID = ?", {mine}), QStringLiteral("张三丰"));
    EXPECT_EQ(edit("editId")->text(), other);
    EXPECT_EQ(edit("editCustomerName")->text(), QStringLiteral("陈一"));

    // An order only looked at is left without a question; 否 leaves edits unstored.
    p.prompts.clear();
    // Moving to another number asks only when something was really edited. This is a different
    // test from the one on closing, which also asks about a loaded order that was left alone.
    edit("editId")->setText(mine);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
    type(edit("editRemark"), QStringLiteral("加急"));
    p.prompts.answer(Prompts::No);
    edit("editId")->setText(other);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("当前还没有保存，是否现在保存？")});
    // The remark is still null in the table, so answering 否 dropped the edit and did not store it
    // on the way out.
    EXPECT_EQ(row("SELECT BZ FROM xsd_zb WHERE ID = ?", {mine}), "null");
    EXPECT_EQ(edit("editCustomerName")->text(), QStringLiteral("陈一"));
}

TEST_F(SalesOrderFormTest, CustomerPickerSetsCodeNameAndLevel)
{
    open();
    click("btnNew");
    whenOpen<Txzkh>([](Txzkh* picker) {
        EXPECT_EQ(picker->windowTitle(), QStringLiteral("客户选择"));
        // The two customers of the fixture and the walk-in customer.
        EXPECT_EQ(picker->customers().rowCount(), 3);  // the walk-in customer is listed here
        doubleClickRow(picker->grid(), "BM", "0001");
    });
    child<QToolButton>("btnCustomer")->click();
    EXPECT_EQ(edit("editCustomerCode")->text(), "0001");
    EXPECT_EQ(edit("editCustomerName")->text(), QStringLiteral("张三"));
    EXPECT_FALSE(edit("editCustomerName")->isEnabled());
    EXPECT_EQ(child<QComboBox>("comboLevel")->currentText(), "1");
    // The picker fills code, name and level itself, so the lookup on leaving the code has nothing
    // to complain about.
    EXPECT_TRUE(messages().isEmpty());

    // Leaving the picker without a choice changes nothing but the name lock.
    whenOpen<Txzkh>([](Txzkh* picker) { picker->reject(); });
    child<QToolButton>("btnCustomer")->click();
    EXPECT_EQ(edit("editCustomerCode")->text(), "0001");
}

TEST_F(SalesOrderFormTest, NumberFieldShowsStoredOrdersAndStartsNewOnes)
{
    const QString stored = todaysNumber(7);
    p.db().exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, YG, RQ, SJ, QXRQ, QXSJ, SL, ZJE, SS, WF, SH, QX, BZ) "
                "VALUES (?, '0001', ?, ?, '2024-01-02', '10:11:12', '2024-01-09', ?, 1, ?, ?, ?, 'T', 'F', ?)",
                {stored, QStringLiteral("张三"), QStringLiteral("前台"), QStringLiteral("上午"), Decimal(6), Decimal(6),
                 Decimal(0), QStringLiteral("加急")});
    p.db().exec("INSERT INTO xsd_mx (ID, BM, MC, DJ, SL, JE) VALUES (?, 'A6', 'x', ?, 1, ?)", {stored, Decimal(6), Decimal(6)});
    const QString noLines = todaysNumber(8);
    p.db().exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, RQ, SH, QX, BZ) VALUES (?, '0002', ?, '2020-05-05', 'T', 'T', 'old')",
                {noLines, QStringLiteral("李四")});
    open();

    // Typed character by character: the stored order appears with the last one.
    edit("editId")->setFocus();
    // Twelve of the thirteen characters are no stored number. The window treats them as a new
    // order dated today, which does not count as changed, so the last key can load the stored
    // order without a question.
    QTest::keyClicks(edit("editId"), stored.left(12));
    EXPECT_TRUE(form->hasOrder());
    EXPECT_EQ(form->header().date, QDate::currentDate());
    EXPECT_FALSE(form->unsavedChanges());
    QTest::keyClicks(edit("editId"), stored.right(1));
    EXPECT_EQ(edit("editCustomerName")->text(), QStringLiteral("张三"));
    EXPECT_EQ(child<QDateEdit>("editDate")->date(), QDate(2024, 1, 2));
    EXPECT_EQ(edit("editTime")->text(), "10:11:12");
    EXPECT_EQ(edit("editRemark")->text(), QStringLiteral("加急"));
    EXPECT_EQ(child<QComboBox>("comboPhotographer")->currentText(), QStringLiteral("前台"));
    // The name shows although the list is empty: the text is set from the header and needs no
    // matching entry.
    EXPECT_EQ(child<QComboBox>("comboPhotographer")->count(), 0);  // filled only by New
    EXPECT_TRUE(form->unsavedChanges());  // a loaded header is in editing
    EXPECT_TRUE(form->grid()->isReadOnly());  // paid
    EXPECT_TRUE(enabled("btnWithdrawPayment"));

    // A stored header without lines counts as a new order with fresh defaults.
    edit("editId")->setText(noLines);
    // The stored flags say paid and picked up, but without lines the header is not taken over:
    // flags, name, remark and date start fresh and the grid can be edited.
    EXPECT_EQ(form->header().paid, "F");
    EXPECT_EQ(edit("editCustomerName")->text(), QString());
    EXPECT_EQ(edit("editRemark")->text(), QString());
    EXPECT_EQ(child<QDateEdit>("editDate")->date(), QDate::currentDate());
    EXPECT_FALSE(form->grid()->isReadOnly());
    EXPECT_TRUE(enabled("btnWithdrawPickup"));  // the buttons follow the stored flags

    // New twice without saving gives the same number; the second asks about the line, then starts afresh.
    click("btnNew");
    // 7 and 8 are stored for today, so 9 follows. It is not used up until it is stored, which is
    // why the second New below arrives at the same number.
    EXPECT_EQ(edit("editId")->text(), todaysNumber(9));
    leave(edit("editCustomerCode"));
    addLine("A6");
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
    p.prompts.answer(Prompts::No);
    click("btnNew");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("当前还没有保存，是否现在保存？")});
    EXPECT_EQ(edit("editId")->text(), todaysNumber(9));
    EXPECT_EQ(form->lines().rowCount(), 0);
    // The one line left belongs to the stored order; the line that was discarded never reached the
    // table.
    EXPECT_EQ(count("SELECT count(*) FROM xsd_mx"), 1);
}

// An order typed into the number field reaches the grid in one reset, titled and formatted already;
// the next order the same way, a number without lines too.
TEST_F(SalesOrderFormTest, AnOrderLoadsIntoTheGridInOneReset)
{
    const QString first = todaysNumber(3), second = todaysNumber(4);
    for (const QString& id : {first, second})
        p.db().exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, RQ, SH, QX) VALUES (?, '0001', ?, '2024-01-02', 'F', 'F')",
                    {id, QStringLiteral("张三")});
    const QString line = "INSERT INTO xsd_mx (ID, BM, MC, DJ, SL, JE) VALUES (?, ?, 'x', ?, 1, ?)";
    p.db().exec(line, {first, "A6", Decimal(6), Decimal(6)});
    p.db().exec(line, {first, "B8", Decimal(48), Decimal(48)});
    p.db().exec(line, {second, "C1", Decimal::of("30.5"), Decimal::of("30.5")});
    open();
    DataGrid* g = form->grid();
    // Each entry records what the grid looks like at the moment of the reset. Titles or formats
    // set afterwards would be missing from it, and the comparison would fail even if the final
    // picture were right.
    QStringList resets;  // the grid's titles and first price at each reset
    // Declared after the list and therefore destroyed before it, which ends the connection. The
    // window outlives this function, and a later reset would otherwise write into a list that is
    // gone.
    QObject listening;   // gone before the list
    QObject::connect(g->model(), &QAbstractItemModel::modelReset, &listening, [&] {
        resets << shownColumns(g).join(' ') + " / "
                      + (g->model()->rowCount() ? g->model()->index(0, g->columnOf("DJ")).data().toString() : QString());
    });
    const QString titles = QStringLiteral("BM:编码 MC:名称 DJ:单价 SL:数量 JE:金额 BZ:备注");
    // The sequence goes from two lines to one, to none and back to the first order, so rows or
    // titles left over from an earlier load would show.
    const struct {
        QString number;
        QString shown;
        int lines;
    } cases[] = {{first, "6.00", 2}, {second, "30.50", 1}, {todaysNumber(5), "", 0}, {first, "6.00", 2}};
    for (const auto& c : cases) {
        resets.clear();
        edit("editId")->setText(c.number);
        // A second reset would add another entry to the joined text and fail the comparison.
        EXPECT_EQ(resets.join(" | ").toStdString(), (titles + " / " + c.shown).toStdString()) << c.number.toStdString();
        EXPECT_EQ(g->model()->rowCount(), c.lines);
        for (const char* hidden : {"ID", "JJ", "CBE", "ML"}) EXPECT_TRUE(g->isColumnHidden(hidden)) << hidden;
    }
    EXPECT_EQ(g->footerText("JE"), "54.00");
}

// Both tables of the order: every header as "ID|KHMC|SH" and every line as "ID:BM", in ID order.
QString SalesOrderFormTest::tables()
{
    QStringList zb, mx;
    // Sorting by number and then by row gives a fixed text for the comparison. A missing number is
    // spelled "null", so it can't be mistaken for an empty one.
    Query q = p.db().query("SELECT ID, KHMC, SH FROM xsd_zb ORDER BY ID, rowid");
    while (q.next()) zb << (q.value(0).isNull() ? QStringLiteral("null") : q.text(0)) + '|' + q.text(1) + '|' + q.text(2);
    Query l = p.db().query("SELECT ID, BM FROM xsd_mx ORDER BY ID, rowid");
    while (l.next()) mx << (l.value(0).isNull() ? QStringLiteral("null") : l.text(0)) + ':' + l.text(1);
    return zb.join(' ') + " / " + mx.join(' ');
}

TEST_F(SalesOrderFormTest, NumberFieldCasesAcrossTheCommandsThatWrite)
{
    const QString stored = todaysNumber(20);   // a stored order with a line
    const QString noLines = todaysNumber(30);  // a stored header without lines
    const QString typed = todaysNumber(40);    // not stored
    // The state both tables start from: two headers, and one line that belongs to the first of
    // them. An expected result equal to this means that the command changed nothing.
    const QString before = stored + QStringLiteral("|张三|F ") + noLines + QStringLiteral("|李四|F / ") + stored + ":A6";
    // The values index names, messages and after, so a new command has to be put at the same place
    // in all of them.
    enum Command { Save, CloseYes, Delete, ConfirmPayment };
    const char* names[] = {"保存", "close 是", "删除", "收款确认"};
    const QString noNumber = QStringLiteral("请先输入单号或按新增");
    const QString question = QStringLiteral("当前还没有保存，是否现在保存？");
    struct Case {
        const char* name;
        QString number;  // typed into the field after New; empty: the stored order's number is cleared
        QStringList messages[4];
        QString after[4];
    };
    // Without a number all four commands refuse and write nothing; closing asks its question
    // first. A typed number is stored as a new header with its line. A stored header without lines
    // is replaced under its number, and deleting it removes that header even though the window
    // held an unsaved order.
    const Case cases[] = {
        {"empty field",
         {},
         {{noNumber}, {question, noNumber}, {noNumber}, {noNumber}},
         {before, before, before, before}},
        {"typed new number",
         typed,
         {{QStringLiteral("保存成功！")}, {question}, {QStringLiteral("删除成功!")}, {QStringLiteral("收款确认成功！")}},
         {before.section(" / ", 0, 0) + " " + typed + QStringLiteral("|王五|F / ") + stored + ":A6 " + typed + ":B8",
          before.section(" / ", 0, 0) + " " + typed + QStringLiteral("|王五|F / ") + stored + ":A6 " + typed + ":B8", before,
          before.section(" / ", 0, 0) + " " + typed + QStringLiteral("|王五|T / ") + stored + ":A6 " + typed + ":B8"}},
        {"stored without lines",
         noLines,
         {{QStringLiteral("保存成功！")}, {question}, {QStringLiteral("删除成功!")}, {QStringLiteral("收款确认成功！")}},
         {stored + QStringLiteral("|张三|F ") + noLines + QStringLiteral("|王五|F / ") + stored + ":A6 " + noLines + ":B8",
          stored + QStringLiteral("|张三|F ") + noLines + QStringLiteral("|王五|F / ") + stored + ":A6 " + noLines + ":B8",
          stored + QStringLiteral("|张三|F / ") + stored + ":A6",
          stored + QStringLiteral("|张三|F ") + noLines + QStringLiteral("|王五|T / ") + stored + ":A6 " + noLines + ":B8"}},
    };
    for (const Case& c : cases)
        for (int command : {Save, CloseYes, Delete, ConfirmPayment}) {
            SCOPED_TRACE(std::string(c.name) + " × " + names[command]);
            // Each run starts from the same two headers and one line, because the command before
            // may have stored, deleted or confirmed something.
            p.db().exec("DELETE FROM xsd_zb");
            p.db().exec("DELETE FROM xsd_mx");
            p.db().exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, SH, QX) VALUES (?, '0001', ?, 'F', 'F'), (?, '0002', ?, 'F', 'T')",
                        {stored, QStringLiteral("张三"), noLines, QStringLiteral("李四")});
            p.db().exec("INSERT INTO xsd_mx (ID, BM, MC, DJ, SL, JE) VALUES (?, 'A6', 'x', ?, 1, ?)", {stored, Decimal(6), Decimal(6)});
            ASSERT_EQ(tables(), before);
            open();
            // Printing on confirmation would add a message of its own to the ones compared.
            child<QCheckBox>("checkPrintOnConfirm")->setChecked(false);
            if (c.number.isEmpty()) {
                // The order is loaded and then its number is cleared, so the window had a real
                // order before the field became empty.
                type(edit("editId"), stored);
                ASSERT_EQ(edit("editCustomerName")->text(), QStringLiteral("张三"));
                edit("editId")->clear();
            } else {
                click("btnNew");
                type(edit("editId"), c.number);
                ASSERT_EQ(edit("editId")->text(), c.number);
                // The customer is entered after the number, because typing a number starts a new
                // order or loads another one in place of the one New set up.
                type(edit("editCustomerCode"), "999");
                leave(edit("editCustomerCode"));
                type(edit("editCustomerName"), QStringLiteral("王五"));
                addLine("B8");
            }
            p.prompts.clear();
            switch (command) {
            case Save: click("btnSave"); break;
            case CloseYes:
                p.prompts.answer(Prompts::Yes);
                // close() returns false when the window stays open: without a number the save is
                // refused, and closing would lose what is on screen.
                EXPECT_EQ(form->close(), !c.number.isEmpty());
                break;
            case Delete: click("btnDelete"); break;
            case ConfirmPayment: click("btnConfirmPayment"); break;
            }
            EXPECT_EQ(messages(), c.messages[command]);
            EXPECT_EQ(tables(), c.after[command]);
            EXPECT_EQ(count("SELECT count(*) FROM xsd_zb WHERE ID IS NULL OR ID = ''"), 0);
            EXPECT_EQ(count("SELECT count(*) FROM xsd_mx WHERE ID IS NULL OR ID = ''"), 0);
            // Destroying the window sends no close event, so no question turns up between two
            // runs.
            form.reset();
        }
}

TEST_F(SalesOrderFormTest, TheAmountReceivedTypedByTheClerkSurvivesEveryPathThatSaves)
{
    enum Command { Save, ConfirmPayment, ConfirmPickup };
    const char* names[] = {"保存", "收款确认", "取相确认"};
    const QString disagreeing = todaysNumber(50);
    // Leaves the grid for the amount received, as the clerk does, and types it.
    auto typeReceived = [this](const QString& text) {
        // The grid has the focus first and then loses it, which posts a line still being edited.
        // Posting a changed line resets the amount received, so that has to happen before the
        // amount is typed.
        form->grid()->view()->setFocus();
        type(edit("editReceived"), text);
    };
    struct Case {
        const char* name;
        std::function<void()> setUp;
        const char* stored;  // SS|WF|ZJE
    };
    // Amounts are received, outstanding and due. B8 and C1 make 78, and the package at level 0
    // makes 2 × 6 + 48 = 60. With a line deleted, 84 shrinks to 78 while the typed 50 stays. The
    // last case has a stored header of 50 over lines worth 54: the due amount becomes 54, and 20
    // received leaves 34.
    const Case cases[] = {
        {"nothing else", [&] { startWalkIn(QStringLiteral("钱七")); addLine("B8"); addLine("C1"); typeReceived("50"); }, "50.00|28.00|78.00"},
        {"empty + line",
         [&] {
             startWalkIn(QStringLiteral("钱七"));
             addLine("B8");
             addLine("C1");
             child<QToolButton>("btnAddLine")->click();
             typeReceived("50");
         },
         "50.00|28.00|78.00"},
        {"package", [&] { startWalkIn(QStringLiteral("钱七")); choosePackage(QStringLiteral("婚纱套系")); typeReceived("50"); },
         "50.00|10.00|60.00"},
        {"line deleted",
         [&] {
             startWalkIn(QStringLiteral("钱七"));
             addLine("B8");
             addLine("C1");
             addLine("A6");
             typeReceived("50");
             child<QToolButton>("btnDeleteLine")->click();
         },
         "50.00|28.00|78.00"},
        {"stored totals that disagree",
         [&] {
             p.db().exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, ZJE, SS, WF, SH, QX) VALUES (?, '999', ?, ?, ?, ?, 'F', 'F')",
                         {disagreeing, QStringLiteral("钱七"), Decimal(50), Decimal(20), Decimal(30)});
             p.db().exec("INSERT INTO xsd_mx (ID, BM, MC, DJ, SL, JE) VALUES (?, 'A6', 'a', ?, 1, ?), (?, 'B8', 'b', ?, 1, ?)",
                         {disagreeing, Decimal(6), Decimal(6), disagreeing, Decimal(48), Decimal(48)});
             type(edit("editId"), disagreeing);
         },
         "20.00|34.00|54.00"},
    };
    for (const Case& c : cases)
        for (int command : {Save, ConfirmPayment, ConfirmPickup}) {
            SCOPED_TRACE(std::string(c.name) + " × " + names[command]);
            p.db().exec("DELETE FROM xsd_zb");
            p.db().exec("DELETE FROM xsd_mx");
            open();
            child<QCheckBox>("checkPrintOnConfirm")->setChecked(false);
            c.setUp();
            p.prompts.clear();
            // Pickup can't be confirmed on an unpaid order, so that command goes through the
            // payment first and passes two saves.
            click(command == Save ? "btnSave" : "btnConfirmPayment");
            if (command == ConfirmPickup) click("btnConfirmPickup");
            // Only the last message is compared, since the way to the pickup also leaves the one
            // for the payment.
            EXPECT_EQ(messages().last(), command == Save             ? QStringLiteral("保存成功！")
                                         : command == ConfirmPayment ? QStringLiteral("收款确认成功！")
                                                                     : QStringLiteral("取相确认成功！"));
            EXPECT_EQ(row("SELECT SS, WF, ZJE FROM xsd_zb"), c.stored);
            EXPECT_EQ(count("SELECT count(*) FROM xsd_zb"), 1);
            // The fields have to agree with the stored row, so the expected texts are cut from the
            // same string.
            EXPECT_EQ(edit("editReceived")->text(), QString(c.stored).section('|', 0, 0));
            EXPECT_EQ(edit("editOutstanding")->text(), QString(c.stored).section('|', 1, 1));
            form.reset();
        }
}

TEST_F(SalesOrderFormTest, NewRefusedWhenTheDayIsFull)
{
    // The highest number of the day is taken by a bare header. Counting on would need a sixth
    // digit and break the fixed length.
    p.db().exec("INSERT INTO xsd_zb (ID) VALUES (?)", {todaysNumber(99999)});
    open();
    edit("editId")->setText("X1");
    click("btnNew");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("今天的单号已用完（每天最多99999张），无法再新增单据！")});
    EXPECT_EQ(p.prompts.last()->icon, Prompts::Warning);
    EXPECT_EQ(p.prompts.last()->title, QStringLiteral("提示"));
    // The refusal comes before anything is reset, so the order on screen keeps its number.
    EXPECT_EQ(edit("editId")->text(), "X1");
}

TEST_F(SalesOrderFormTest, PackageAtAPriceLevelKeepsTheUnsavedFlag)
{
    open();
    startWalkIn(QStringLiteral("周八"));
    child<QComboBox>("comboLevel")->setCurrentIndex(1);
    // Neither the typed name nor the level has marked the new order as changed, so the next check
    // shows the effect of the package alone.
    ASSERT_FALSE(form->unsavedChanges());
    choosePackage(QStringLiteral("婚纱套系"));
    EXPECT_FALSE(form->unsavedChanges());
    ASSERT_EQ(form->lines().rowCount(), 2);
    EXPECT_EQ(form->lines().value(0, "DJ").toDecimal(), Decimal(5));
    EXPECT_EQ(form->lines().value(0, "SL").toDecimal(), Decimal(2));
    EXPECT_EQ(form->lines().value(0, "JE").toDecimal(), Decimal(10));
    EXPECT_EQ(form->lines().value(1, "JE").toDecimal(), Decimal(40));
    // Level 1 prices: 2 × 5 + 40 = 50.
    EXPECT_EQ(edit("editDue")->text(), "50.00");
    choosePackage(QStringLiteral("空套系"));
    EXPECT_EQ(form->lines().rowCount(), 2);
    click("btnSave");

    // A stored order is marked changed by loading; a package leaves that as well. Reopened, the
    // order prices at its customer's level: the walk-in customer's 原价 (12 + 48 more).
    edit("editId")->setText(QString());
    edit("editId")->setText(todaysNumber(1));
    ASSERT_TRUE(form->unsavedChanges());
    EXPECT_EQ(child<QComboBox>("comboLevel")->currentText(), "0");
    choosePackage(QStringLiteral("婚纱套系"));
    EXPECT_TRUE(form->unsavedChanges());
    EXPECT_EQ(form->lines().rowCount(), 4);
    // The stored lines keep their level 1 prices, 50 together; the 60 added now is at level 0.
    EXPECT_EQ(edit("editDue")->text(), "110.00");
}

TEST_F(SalesOrderFormTest, CloseAsksAndWritesThePrintOptions)
{
    open();
    startWalkIn(QStringLiteral("孙九"));
    addLine("A6");
    // This option differs from its default, so finding "F" in the settings shows that closing
    // really wrote it.
    child<QCheckBox>("checkDirect")->setChecked(false);

    p.prompts.answer(Prompts::Cancel);
    // A cancelled close keeps the window and the order, which the next steps go on using.
    EXPECT_FALSE(form->close());
    EXPECT_EQ(messages(), QStringList{QStringLiteral("当前还没有保存，是否现在保存？")});
    EXPECT_EQ(p.prompts.last()->title, QStringLiteral("提示"));
    EXPECT_EQ(p.prompts.last()->buttons, Prompts::Yes | Prompts::No | Prompts::Cancel);
    EXPECT_EQ(p.prompts.last()->icon, Prompts::Information);
    EXPECT_EQ(p.dm().settings().readString("xsd", "yl"), "F");  // written also when the close is cancelled
    EXPECT_EQ(p.dm().settings().readString("xsd", "skdy"), "F");  // no printer on this computer
    EXPECT_EQ(p.dm().settings().readString("xsd", "gdxp"), "F");

    // Yes saves the order (its empty lines dropped) and closes.
    child<QToolButton>("btnAddLine")->click();
    p.prompts.answer(Prompts::Yes);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(count("SELECT count(*) FROM xsd_zb"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM xsd_mx WHERE BM = 'A6'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM xsd_mx"), 1);

    // A stored order shown and left unchanged still asks; No closes without writing.
    open();
    // The new window takes the option from the settings the earlier one wrote.
    EXPECT_FALSE(child<QCheckBox>("checkDirect")->isChecked());
    edit("editId")->setText(todaysNumber(1));
    p.prompts.clear();
    p.prompts.answer(Prompts::No);
    EXPECT_TRUE(form->close());
    // Loading puts the header into editing, and that alone is enough for the question on closing.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("当前还没有保存，是否现在保存？")});

    // An empty window closes at once.
    open();
    p.prompts.clear();
    // With no order there is nothing to save, so no answer needs to be queued.
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(SalesOrderFormTest, StoredTotalsAlwaysAgreeWithTheStoredLines)
{
    open();
    startWalkIn(QStringLiteral("郑一"));
    addLine("B8");
    addLine("C1");
    addLine("A6");
    child<QToolButton>("btnAddLine")->click();
    // 48 + 30 + 6 = 84. The click before it posts the last line, which would otherwise be missing
    // from the sum.
    EXPECT_EQ(edit("editDue")->text(), "84.00");

    // A line deleted with the navigator leaves the totals at once.
    form->lines().setCurrentRow(1);
    child<QToolButton>("btnDeleteLine")->click();
    EXPECT_EQ(edit("editDue")->text(), "54.00");
    EXPECT_EQ(form->grid()->footerText("JE"), "54.00");

    // A line without a product but with a price and quantity typed: the save drops it, and the
    // header follows the lines that are stored; the amount received typed afterwards stays.
    child<QToolButton>("btnAddLine")->click();
    // This line would add 200 to the total if it counted. The save drops it for want of a product
    // and reckons the header from the two stored lines: cost 15 + 1.2 = 16.20, profit 54 − 16.20 =
    // 37.80.
    cell(2, "DJ", "100");
    cell(2, "SL", "2");
    type(edit("editReceived"), "20");
    click("btnSave");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(row("SELECT ZJE, SS, WF, SL, ZCB, ML FROM xsd_zb"), "54.00|20.00|34.00|2.00|16.20|37.80");
    EXPECT_EQ(p.db().scalar("SELECT sum(JE) FROM xsd_mx").toDecimal(), Decimal(54));
    EXPECT_EQ(count("SELECT count(*) FROM xsd_mx"), 2);

    // A quantity changed, then the amount received typed: leaving the grid posted the line first.
    DataGrid* g = form->grid();
    g->view()->setFocus();
    g->setCurrentCell(0, "SL");
    // The key starts editing the quantity of B8 and is not confirmed with Enter. Moving on to the
    // amount received has to finish the cell and post the line: 2 × 48 + 6 = 102, and 60 received
    // leaves 42.
    QTest::keyClick(g->view(), '2');
    type(edit("editReceived"), "60");
    EXPECT_EQ(edit("editDue")->text(), "102.00");
    click("btnSave");
    EXPECT_EQ(row("SELECT ZJE, SS, WF FROM xsd_zb"), "102.00|60.00|42.00");

    // Amount received typed and saved at once (Alt+S without leaving the field): outstanding follows.
    type(edit("editReceived"), "50");
    // The button does not take the focus, so the save must read the typed 50 itself and work out
    // the outstanding 52 before it writes.
    click("btnSave");
    EXPECT_EQ(row("SELECT ZJE, SS, WF FROM xsd_zb"), "102.00|50.00|52.00");
    EXPECT_EQ(edit("editOutstanding")->text(), "52.00");
}

TEST_F(SalesOrderFormTest, AFailedSaveInATransitionOrOnClosingKeepsTheStoredState)
{
    open();
    startWalkIn(QStringLiteral("冯二"));
    addLine("A6");
    child<QCheckBox>("checkPrintOnConfirm")->setChecked(false);
    click("btnConfirmPayment");
    ASSERT_EQ(messages(), QStringList{QStringLiteral("收款确认成功！")});

    // Updates of the header are refused from here on. The order is already stored, so each further
    // save runs into the trigger.
    RefusingTrigger::create(p.db(), "refuse_orders", "BEFORE UPDATE", "xsd_zb", "refused");
    p.prompts.clear();
    click("btnWithdrawPayment");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("保存失败！\nrefused")});
    EXPECT_EQ(row("SELECT SH FROM xsd_zb"), "T");
    // The window shows the stored state again: still paid.
    EXPECT_EQ(form->header().paid, "T");
    EXPECT_TRUE(enabled("btnWithdrawPayment"));
    EXPECT_TRUE(enabled("btnConfirmPickup"));
    EXPECT_FALSE(enabled("btnConfirmPayment"));
    EXPECT_TRUE(form->grid()->isReadOnly());

    // Yes on closing with a save that fails: the window stays open with the order.
    type(edit("editRemark"), QStringLiteral("加急"));
    p.prompts.clear();
    p.prompts.answer(Prompts::Yes);
    // A failed save counts as a reason to stay open; otherwise the remark would be lost although
    // the clerk chose to keep it.
    EXPECT_FALSE(form->close());
    EXPECT_EQ(messages(), QStringList({QStringLiteral("当前还没有保存，是否现在保存？"), QStringLiteral("保存失败！\nrefused")}));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(edit("editRemark")->text(), QStringLiteral("加急"));
    RefusingTrigger::drop(p.db(), "refuse_orders", "xsd_zb");
}

TEST_F(SalesOrderFormTest, TheStateStandsNextToTheNumberAndWhatItLocksIsGreyed)
{
    open();
    auto* state = child<QLabel>("labelState");
    EXPECT_EQ(state->text(), QString());
    auto* level = child<QComboBox>("comboLevel");
    EXPECT_GE(level->width(), level->minimumSizeHint().width());
    // Widths are measured against the font in use, so the checks hold whatever font the computer
    // has.
    EXPECT_GE(level->width(), level->fontMetrics().horizontalAdvance("0") * 3);
    QLineEdit* time = edit("editTime");
    // The field has room for a full time but not for more than two of them.
    EXPECT_LE(time->width(), time->fontMetrics().horizontalAdvance("00:00:00") * 2);
    EXPECT_GE(time->width(), time->fontMetrics().horizontalAdvance("00:00:00"));

    child<QCheckBox>("checkPrintOnConfirm")->setChecked(false);
    startWalkIn(QStringLiteral("褚三"));
    addLine("A6");
    EXPECT_EQ(state->text(), QStringLiteral("未收款"));
    EXPECT_GT(state->x(), edit("editId")->x());
    // The centres may differ by less than 4 pixels, which puts the label on the same row as the
    // number.
    EXPECT_LT(std::abs(state->geometry().center().y() - edit("editId")->geometry().center().y()), 4);
    // Read anew at each step and compared with the unlocked colour, so the test needs no
    // particular shade of grey.
    auto base = [this] { return form->grid()->view()->palette().color(QPalette::Base); };
    const QColor unlocked = base();

    // The steps build on each other: each button is enabled only by the state the one before it
    // left. The amount received is locked in the picked-up state alone.
    struct Step { const char* button; const char* state; bool nameEnabled; bool gridGrey; bool receivedEnabled; } steps[] = {
        {"btnConfirmPayment", "已收款", false, true, true},
        {"btnConfirmPickup", "已取相", false, true, false},
        {"btnWithdrawPickup", "已收款", false, true, true},
        {"btnWithdrawPayment", "未收款", true, false, true},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.button);
        click(st.button);
        EXPECT_EQ(state->text(), QString::fromUtf8(st.state));
        EXPECT_EQ(edit("editCustomerName")->isEnabled(), st.nameEnabled);
        EXPECT_EQ(base() != unlocked, st.gridGrey);
        EXPECT_EQ(edit("editReceived")->isEnabled(), st.receivedEnabled);
    }
    // A stored paid order loaded in a fresh window says so at once.
    const QString number = edit("editId")->text();
    click("btnConfirmPayment");
    form.reset();
    open();
    edit("editId")->setText(number);
    EXPECT_EQ(child<QLabel>("labelState")->text(), QStringLiteral("已收款"));
}

TEST_F(SalesOrderFormTest, AfterDeleteTheKeyboardStillReachesTheToolbar)
{
    open();
    startWalkIn(QStringLiteral("卫四"));
    addLine("A6");
    click("btnSave");
    // A button's Alt key clicks it a moment later, as on screen.
    auto altKey = [this](Qt::Key key, const std::function<bool()>& done) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        EXPECT_TRUE(focus->isEnabled());
        EXPECT_TRUE(form->isAncestorOf(focus));
        QTest::keyClick(focus, key, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor(done, 2000));
    };
    // Alt+D from inside the header, whose fields the deletion disables.
    edit("editRemark")->setFocus();
    altKey(Qt::Key_D, [this] { return !messages().isEmpty() && messages().last() == QStringLiteral("删除成功!"); });
    EXPECT_EQ(count("SELECT count(*) FROM xsd_zb"), 0);
    altKey(Qt::Key_A, [this] { return form->hasOrder(); });
    // The table is empty again, so the deleted number is given out once more.
    EXPECT_EQ(edit("editId")->text(), todaysNumber(1));
    EXPECT_EQ(edit("editCustomerCode")->text(), "999");
    // Deletes an order that was never stored, after which Alt+E must still find the toolbar and
    // close without a question.
    click("btnDelete");
    altKey(Qt::Key_E, [this] { return !form->isVisible(); });
}

TEST_F(SalesOrderFormTest, EnterMovesOnOutsideTheGridAndCtrlKeypad0StartsTheScreenSaver)
{
    open();
    click("btnNew");
    int screenSavers = 0;
    QObject::connect(form.get(), &ChildScreen::screenSaverRequested, [&] { ++screenSavers; });
    edit("editTime")->setFocus();
    QTest::keyClick(edit("editTime"), Qt::Key_Return);
    // Only the fact that the focus moved on inside the window is checked, not the field it
    // reached.
    EXPECT_NE(QApplication::focusWidget(), edit("editTime"));
    EXPECT_TRUE(form->isAncestorOf(QApplication::focusWidget()));
    // Qt marks the keypad's 0 with an extra modifier; that is the sole difference between this key
    // press and the one below, which must not count.
    QTest::keyClick(edit("editRemark"), Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(screenSavers, 1);
    QTest::keyClick(edit("editRemark"), Qt::Key_0, Qt::ControlModifier);  // the main keyboard's 0 is not the key
    EXPECT_EQ(screenSavers, 1);

    // A code typed straight into the empty grid starts the first line.
    DataGrid* empty = form->grid();
    ASSERT_EQ(form->lines().rowCount(), 0);
    empty->view()->setFocus();
    // Each key goes where the focus is, as on a keyboard.
    typeText(empty->view(), "A");
    typeText(QApplication::focusWidget(), "6");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(form->lines().rowCount(), 1);
    EXPECT_EQ(form->lines().value(0, "BM").toText(), "A6");
    EXPECT_EQ(form->lines().value(0, "MC").toText(), QStringLiteral("6寸相片"));
    form->lines().setCurrentRow(0);
    child<QToolButton>("btnDeleteLine")->click();
    ASSERT_EQ(form->lines().rowCount(), 0);

    // In the grid, Enter moves from cell to cell.
    addLine("A6");
    DataGrid* g = form->grid();
    g->view()->setFocus();
    // The grid handles Enter itself and moves to the next shown column, from the name to the
    // price, without giving the focus away.
    g->setCurrentCell(0, "MC");
    QTest::keyClick(g->view(), Qt::Key_Return);
    EXPECT_EQ(g->currentField(), "DJ");
    EXPECT_TRUE(g->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(SalesOrderFormTest, ReceiptPrintingThroughTheFormatFile)
{
    // Ticked by default where a receipt printer is found, but without a format file the option is
    // taken back at once.
    p.dm().settings().deleteKey("xsd", "gdxp");
    devices.add("/dev/usb/lp0");
    open();
    EXPECT_FALSE(child<QCheckBox>("checkReceipt")->isChecked());
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages().first(), QStringLiteral("打印格式文件%1不存在！").arg(QDir::toNativeSeparators(p.file("PrintFormat/xpjqh.piv"))));
    EXPECT_EQ(p.prompts.last()->title, QStringLiteral("提示："));

    // A number in brackets is a field width in characters: [khmc,4] pads a two-character name with
    // two blanks, and [spmc,6][je,8] sets the name to the left and the amount to the right within
    // 14 places. A field without a width is printed as it is. The file is written in GBK.
    p.writeFile("PrintFormat/xpjqh.piv", TextCodec::toGbk(QStringLiteral(
        "[Title]\r\nCount=2\r\nT0=单号[id]\r\nT1=[khmc,4]|\r\n[Data]\r\nCount=1\r\nD0=[spmc,6][je,8]\r\n"
        "[Footer]\r\nCount=1\r\nF0=实收[ss]\r\n")));
    // An ordinary empty file serves as the port, so that the printed bytes can be read back.
    p.writeFile("lpt1", QByteArray());
    p.dm().settings().writeString("xsd", "lpt", p.file("lpt1"));
    p.prompts.clear();
    // The format file exists now, so the tick stays and raises no message.
    child<QCheckBox>("checkReceipt")->setChecked(true);
    EXPECT_TRUE(child<QCheckBox>("checkReceipt")->isChecked());
    startWalkIn(QStringLiteral("吴十"));
    addLine("C1");
    click("btnPrint");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("打印成功")});
    // The order had not been saved by the clerk; printing stores it first, so the paper never
    // shows an order the database lacks.
    EXPECT_EQ(count("SELECT count(*) FROM xsd_mx"), 1);  // saved before printing
    QFile out(p.file("lpt1"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QStringList lines = {QStringLiteral("单号") + todaysNumber(1), QStringLiteral("吴十  |"),
                               QStringLiteral("相册       30.00"), QStringLiteral("实收30.00")};
    // The page is the encoded lines, each ended by CRLF, between one opening and one closing pair
    // of control bytes.
    QByteArray expected("\x1C\x26");
    for (const QString& l : lines) expected += TextCodec::toGbk(l) + "\r\n";
    EXPECT_EQ(out.readAll(), expected + "\x1C\x2E");

    // A printer that is not there: its message, no "打印成功", and payment confirmation stops.
    p.dm().settings().writeString("xsd", "lpt", p.file("missing-printer"));
    p.prompts.clear();
    click("btnConfirmPayment");
    ASSERT_EQ(messages().size(), 2);
    EXPECT_EQ(messages().first(), QStringLiteral("无法打开小票打印机“%1”：没有这个设备（打印机没有连接，或端口选错了）\n"
                                                 "请在 系统设置 → 小票打印机 中选择打印机，或在销售单中取消“使用小票打印格式”")
                                      .arg(QDir::toNativeSeparators(p.file("missing-printer"))));
    EXPECT_EQ(messages().last(), QStringLiteral("打印没有完成，收款未确认。可在销售单中取消“收款确认后打印”后再收款确认。"));
    // The order itself is stored since the earlier print, but its payment flag stays off because
    // printing comes before the confirmation and did not succeed.
    EXPECT_EQ(row("SELECT SH FROM xsd_zb"), "F");
    EXPECT_TRUE(enabled("btnConfirmPayment"));
}

}  // namespace
