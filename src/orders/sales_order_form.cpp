/*
 * Shows one sales order on screen and passes what the clerk does to doc_, a SalesOrderDocument,
 * which holds the data and its rules. A change in the number field loads that order, and the
 * document's signals bring totals and refusals back to the widgets. Header fields and the amount
 * received are taken over on demand, so commands call takeHeaderEdits or takeReceived before they
 * save, leave the order or alter lines. Saving, printing and the payment and pickup steps meet in
 * bc. showing_ is set while code fills fields, to keep the number field from loading an order.
 */
#include "orders/sales_order_form.h"

#include "orders/number_proposal.h"

#include "db/concurrent_change.h"
#include "db/row_set.h"
#include "orders/customer_picker.h"
#include "orders/document_number.h"
#include "orders/number_proposal.h"
#include "orders/print_options.h"
#include "orders/product_picker.h"
#include "services/data_module.h"
#include "services/prompts.h"
#include "widgets/data_grid.h"
#include "widgets/window_keys.h"

#if __has_include("orders/receipt_printing.h")
#include "orders/receipt_printing.h"
#include "widgets/form_controls.h"
// Set when the receipt header can be included. printReceipt and receiptOptionToggled have their
// working part under it; without it the first returns false with an empty error and the second
// does nothing.
#define QINGHE_HAS_RECEIPT 1
#endif

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The customer code newOrder starts with. With it, and while the order is unpaid, the customer
// lookup leaves the name field open for typing.
const QString kWalkIn = QStringLiteral("999");
const QDate kNoDate(1900, 1, 1);  // shown as blank: the date is missing

// These two convert between a missing date and kNoDate, so an invalid QDate comes back invalid and
// takeEdits sees no difference. A stored 1 January 1900 would read back as missing.
void setDate(QDateEdit* e, const QDate& d) { e->setDate(d.isValid() ? d : kNoDate); }
QDate dateOf(const QDateEdit* e) { return e->date() == kNoDate ? QDate() : e->date(); }

QDateEdit* dateEdit(QWidget* parent, const char* name)
{
    auto* e = new QDateEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    e->setCalendarPopup(true);
    // QDateEdit shows the special text while the date equals the minimum, so kNoDate has to be the
    // minimum date for the field to look blank.
    e->setMinimumDate(kNoDate);
    e->setSpecialValueText(QStringLiteral(" "));
    return e;
}

QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // A length of 0 leaves Qt's own limit in place; the read-only amount fields are made that way.
    if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
}

}  // namespace

TXSD::TXSD(TDataModule2& dm, QWidget* parent) : ChildScreen(dm, parent), doc_(dm.db())
{
    setObjectName(QStringLiteral("TXSD"));
    setWindowTitle(QStringLiteral("销售单"));
    resize(initialSize());
    // The widgets must exist before the document's signals are connected, since showTotals writes
    // to them; clearOrder at the end causes the first such call and disables the order fields.
    buildWindow();

    connect(&doc_, &SalesOrderDocument::totalsChanged, this, &TXSD::showTotals);
    connect(&doc_, &SalesOrderDocument::lineRefused, this, [this](const QString& message) { this->dm().prompts().info(this, message); });
    connect(&doc_, &SalesOrderDocument::lookupError, this, [this](const QString& message) { this->dm().prompts().error(this, message); });

    keys().setEnterAsTab(true);
    // Inside the grid Enter is left to the grid itself instead of moving on like Tab.
    keys().exceptEnterIn(grid_);
    keys().setScreenSaverKey(true);

    readPrintOptions();
    clearOrder();
}

TXSD::~TXSD()
{
    // The application-wide focus signal must not reach a half-destroyed form.
    disconnect(focusConnection_);
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    disconnect(&doc_, nullptr, this, nullptr);
}

void TXSD::buildWindow()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);

    auto* toolbar = new QHBoxLayout;
    btnNew_ = namedButton(QStringLiteral("新增[&A]"), "btnNew");
    btnSave_ = namedButton(QStringLiteral("保存[&S]"), "btnSave");
    btnDelete_ = namedButton(QStringLiteral("删除[&D]"), "btnDelete");
    btnDesign_ = namedButton(QStringLiteral("设计[&J]"), "btnDesign");
    btnPrint_ = namedButton(QStringLiteral("打印[&P]"), "btnPrint");
    btnExit_ = namedButton(QStringLiteral("退出[&E]"), "btnExit");
    for (QPushButton* b : {btnNew_, btnSave_, btnDelete_, btnDesign_, btnPrint_, btnExit_}) toolbar->addWidget(b);
    toolbar->addStretch();
    root->addLayout(toolbar);

    // Header: the number field stays usable; the rest only while an order is shown.
    editId_ = lineEdit(this, "editId", 13);
    headerBox_ = new QWidget(this);
    editDate_ = dateEdit(headerBox_, "editDate");
    editTime_ = lineEdit(headerBox_, "editTime", 50);
    editCustomerCode_ = lineEdit(headerBox_, "editCustomerCode", 50);
    btnCustomer_ = new QToolButton(headerBox_);
    btnCustomer_->setObjectName(QStringLiteral("btnCustomer"));
    btnCustomer_->setText(QStringLiteral("..."));
    btnCustomer_->setAccessibleName(QStringLiteral("客户选择"));
    editCustomerName_ = lineEdit(headerBox_, "editCustomerName", 40);
    editCustomerName_->setAccessibleName(QStringLiteral("客户姓名"));
    comboLevel_ = new QComboBox(headerBox_);
    comboLevel_->setObjectName(QStringLiteral("comboLevel"));
    comboLevel_->setAccessibleName(QStringLiteral("价格等级"));
    comboLevel_->setEditable(true);
    comboLevel_->setInsertPolicy(QComboBox::NoInsert);
    comboLevel_->addItems({"0", "1", "2", "3", "4", "5"});
    comboLevel_->setCurrentIndex(0);
    // Wide enough for its text next to the drop-down arrow.
    comboLevel_->setMinimumContentsLength(3);
    comboLevel_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    comboLevel_->setToolTip(QStringLiteral("价格等级：0 原价，1-5 售价一至售价五"));
    comboPhotographer_ = new QComboBox(headerBox_);
    comboPhotographer_->setObjectName(QStringLiteral("comboPhotographer"));
    comboPhotographer_->setEditable(true);
    comboPhotographer_->setInsertPolicy(QComboBox::NoInsert);
    comboPhotographer_->lineEdit()->setMaxLength(50);
    editRemark_ = lineEdit(headerBox_, "editRemark", 100);

    auto* top = new QHBoxLayout;
    top->addWidget(buddyLabel(QStringLiteral("单号："), editId_));
    top->addWidget(editId_);
    labelState_ = new QLabel(this);
    labelState_->setObjectName(QStringLiteral("labelState"));
    labelState_->setAccessibleName(QStringLiteral("单据状态"));
    top->addWidget(labelState_);
    top->addWidget(headerBox_, 1);
    root->addLayout(top);
    auto* hg = new QGridLayout(headerBox_);
    hg->setContentsMargins(0, 0, 0, 0);
    hg->addWidget(buddyLabel(QStringLiteral("日期："), editDate_), 0, 0);
    hg->addWidget(editDate_, 0, 1);
    hg->addWidget(buddyLabel(QStringLiteral("时间："), editTime_), 0, 2);
    // A time is short: its field does not stretch across the form.
    editTime_->setMaximumWidth(editTime_->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) * 2);
    hg->addWidget(editTime_, 0, 3, Qt::AlignLeft);
    auto* customerRow = new QHBoxLayout;
    customerRow->addWidget(editCustomerCode_);
    customerRow->addWidget(btnCustomer_);
    customerRow->addWidget(editCustomerName_);
    customerRow->addWidget(comboLevel_);
    hg->addWidget(buddyLabel(QStringLiteral("姓名："), editCustomerCode_), 1, 0);
    hg->addLayout(customerRow, 1, 1, 1, 3);
    hg->addWidget(buddyLabel(QStringLiteral("摄影师："), comboPhotographer_), 2, 0);
    hg->addWidget(comboPhotographer_, 2, 1);
    hg->addWidget(buddyLabel(QStringLiteral("备注："), editRemark_), 2, 2);
    hg->addWidget(editRemark_, 2, 3);

    barBox_ = new QWidget(this);
    auto* bar = new QHBoxLayout(barBox_);
    bar->setContentsMargins(0, 0, 0, 0);
    btnAddLine_ = new QToolButton(barBox_);
    btnAddLine_->setObjectName(QStringLiteral("btnAddLine"));
    btnAddLine_->setText(QStringLiteral("+"));
    btnAddLine_->setToolTip(QStringLiteral("增加一行"));
    btnAddLine_->setAccessibleName(QStringLiteral("增加一行"));
    btnDeleteLine_ = new QToolButton(barBox_);
    btnDeleteLine_->setObjectName(QStringLiteral("btnDeleteLine"));
    btnDeleteLine_->setText(QStringLiteral("-"));
    btnDeleteLine_->setToolTip(QStringLiteral("删除一行"));
    btnDeleteLine_->setAccessibleName(QStringLiteral("删除一行"));
    comboPackage_ = new QComboBox(barBox_);
    comboPackage_->setObjectName(QStringLiteral("comboPackage"));
    comboPackage_->setEditable(true);
    comboPackage_->setInsertPolicy(QComboBox::NoInsert);
    comboPackage_->setMinimumWidth(120);
    comboPackage_->setEditText(QStringLiteral("套系选择"));
    editPickupDate_ = dateEdit(barBox_, "editPickupDate");
    editPickupTime_ = lineEdit(barBox_, "editPickupTime", 50);
    bar->addWidget(btnAddLine_);
    bar->addWidget(btnDeleteLine_);
    bar->addWidget(buddyLabel(QStringLiteral("套系选择："), comboPackage_));
    bar->addWidget(comboPackage_);
    bar->addWidget(buddyLabel(QStringLiteral("取相日期："), editPickupDate_));
    bar->addWidget(editPickupDate_);
    bar->addWidget(buddyLabel(QStringLiteral("取相时间："), editPickupTime_));
    bar->addWidget(editPickupTime_);
    bar->addStretch();
    root->addWidget(barBox_);

    grid_ = new DataGrid(dm().prompts(), this);
    grid_->setObjectName(QStringLiteral("gridLines"));
    grid_->setAccessibleName(QStringLiteral("销售明细"));
    // The setup has to be in place before doc_ opens its lines, because it is applied as a load
    // makes the fields.
    setupLineFields();
    grid_->setRowSet(&doc_.lines());
    grid_->setColumns({"BM", "MC", "DJ", "SL", "JE", "BZ", "ID", "JJ", "CBE", "ML"});
    for (const char* hidden : {"ID", "JJ", "CBE", "ML"}) grid_->setColumnHidden(QString::fromLatin1(hidden));
    grid_->setColumnReadOnly(QStringLiteral("JE"));
    grid_->setEllipsisButton(QStringLiteral("BM"));
    grid_->setFooterText(QStringLiteral("BM"), QStringLiteral("合 计："));
    for (const char* sum : {"SL", "JE", "JJ", "CBE", "ML"}) grid_->setFooterSum(QString::fromLatin1(sum));
    root->addWidget(grid_, 1);

    bottomBox_ = new QWidget(this);
    auto* bottom = new QHBoxLayout(bottomBox_);
    bottom->setContentsMargins(0, 0, 0, 0);
    editReceived_ = lineEdit(bottomBox_, "editReceived", 20);
    editDue_ = lineEdit(bottomBox_, "editDue", 0);
    editDue_->setReadOnly(true);
    editDue_->setFocusPolicy(Qt::NoFocus);
    editOutstanding_ = lineEdit(bottomBox_, "editOutstanding", 0);
    editOutstanding_->setReadOnly(true);
    editOutstanding_->setFocusPolicy(Qt::NoFocus);
    for (QLineEdit* e : {editReceived_, editDue_, editOutstanding_}) e->setAlignment(Qt::AlignRight);
    bottom->addWidget(buddyLabel(QStringLiteral("找零后实收："), editReceived_));
    bottom->addWidget(editReceived_);
    bottom->addWidget(buddyLabel(QStringLiteral("应收："), editDue_));
    bottom->addWidget(editDue_);
    bottom->addWidget(buddyLabel(QStringLiteral("未结："), editOutstanding_));
    bottom->addWidget(editOutstanding_);
    root->addWidget(bottomBox_);

    auto* actions = new QHBoxLayout;
    btnConfirmPayment_ = namedButton(QStringLiteral("收款确认"), "btnConfirmPayment");
    btnWithdrawPayment_ = namedButton(QStringLiteral("收款反确认"), "btnWithdrawPayment");
    btnConfirmPickup_ = namedButton(QStringLiteral("取相确认"), "btnConfirmPickup");
    btnWithdrawPickup_ = namedButton(QStringLiteral("取相反确认"), "btnWithdrawPickup");
    checkDirect_ = new QCheckBox(QStringLiteral("不预览直接打印"));
    checkDirect_->setObjectName(QStringLiteral("checkDirect"));
    checkPrintOnConfirm_ = new QCheckBox(QStringLiteral("收款确认后打印"));
    checkPrintOnConfirm_->setObjectName(QStringLiteral("checkPrintOnConfirm"));
    checkReceipt_ = new QCheckBox(QStringLiteral("使用小票打印格式"));
    checkReceipt_->setObjectName(QStringLiteral("checkReceipt"));
    for (QWidget* w : std::initializer_list<QWidget*>{btnConfirmPayment_, btnWithdrawPayment_, btnConfirmPickup_,
                                                      btnWithdrawPickup_, checkDirect_, checkPrintOnConfirm_, checkReceipt_})
        actions->addWidget(w);
    actions->addStretch();
    root->addLayout(actions);

    // Before New the customer can be neither typed nor chosen.
    editCustomerCode_->setEnabled(false);
    btnCustomer_->setEnabled(false);
    editCustomerName_->setEnabled(false);

    connect(btnNew_, &QPushButton::clicked, this, &TXSD::newOrder);
    connect(btnSave_, &QPushButton::clicked, this, &TXSD::save);
    connect(btnDelete_, &QPushButton::clicked, this, &TXSD::deleteOrder);
    connect(btnDesign_, &QPushButton::clicked, this, &TXSD::design);
    connect(btnPrint_, &QPushButton::clicked, this, &TXSD::print);
    connect(btnExit_, &QPushButton::clicked, this, &QWidget::close);
    connect(btnConfirmPayment_, &QPushButton::clicked, this, &TXSD::confirmPayment);
    connect(btnWithdrawPayment_, &QPushButton::clicked, this, &TXSD::withdrawPayment);
    connect(btnConfirmPickup_, &QPushButton::clicked, this, &TXSD::confirmPickup);
    connect(btnWithdrawPickup_, &QPushButton::clicked, this, &TXSD::withdrawPickup);
    connect(btnCustomer_, &QToolButton::clicked, this, &TXSD::chooseCustomer);
    connect(btnAddLine_, &QToolButton::clicked, this, &TXSD::appendLine);
    connect(btnDeleteLine_, &QToolButton::clicked, this, &TXSD::deleteLine);
    // textChanged also fires when code sets the text, which showOrder relies on; places that must
    // not load an order raise showing_ first. While the clerk types, the order under the number so
    // far is loaded at each change.
    connect(editId_, &QLineEdit::textChanged, this, &TXSD::Edit_IDChange);
    // activated comes from the user's choice and not from code, so filling the list in newOrder
    // adds no package.
    connect(comboPackage_, &QComboBox::activated, this, [this](int i) { addPackage(comboPackage_->itemText(i)); });
    connect(comboLevel_, &QComboBox::activated, this, [this](int) { checkPriceLevel(); });
    connect(grid_, &DataGrid::ellipsisClicked, this, [this](const QString& field) {
        if (field.compare(QLatin1String("BM"), Qt::CaseInsensitive) == 0) chooseProduct();
    });
    // Leaving a column posts the line; the unsaved-changes flag stays as it was.
    connect(grid_, &DataGrid::columnExited, this, [this](const QString&) {
        try {
            doc_.postLine();
        } catch (const DbError& e) {
            dm().prompts().error(this, e.message());
        }
    });

    // Leaving the grid for another field of the form posts the line there, so that its totals are
    // in place before the amount received is typed (and a later post cannot reset that amount).
    focusConnection_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Lets through a move from inside the grid, cell editors included, to a widget of this
        // form outside it. Switching to another program gives no such pair of widgets, so the line
        // then stays in edit.
        if (!old || !now || !grid_->isAncestorOf(old) || grid_->isAncestorOf(now) || !isAncestorOf(now)) return;
        RowSet& lines = doc_.lines();
        // A line just appended and still blank is not posted, so a look at another field does not
        // leave an empty row behind.
        if (!lines.isOpen() || !lines.isEditing() || (lines.isAppending() && !lines.isRowModified())) return;
        try {
            if (grid_->commitEdit()) doc_.postLine();
        } catch (const DbError& e) {
            dm().prompts().error(this, e.message());
        }
    });
    // Connected after the list is filled, so the document's own starting level 0 stands. From here
    // on unfinished text reaches the document too; checkPriceLevel puts a bad level right when the
    // box is left.
    connect(comboLevel_, &QComboBox::currentTextChanged, &doc_, &SalesOrderDocument::setPriceLevel);

    editCustomerCode_->installEventFilter(this);
    editReceived_->installEventFilter(this);
    grid_->view()->installEventFilter(this);
    // An editable combo box has a line edit of its own, so both are watched for the focus leaving.
    // A second check is cheap: checkPriceLevel returns at once when the text equals lastLevel_.
    comboLevel_->installEventFilter(this);
    comboLevel_->lineEdit()->installEventFilter(this);
}

bool TXSD::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_->view() && event->type() == QEvent::KeyPress) {
        // A character typed into the empty grid starts the first line with it.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (plain && !key->text().isEmpty() && key->text().at(0).isPrint() && hasOrder() && !grid_->isReadOnly()
            && lines().isOpen() && lines().rowCount() == 0) {
            // The key is not consumed here: once the line is appended and its BM cell made
            // current, the event is passed on, so the grid can open the editor with that
            // character.
            appendLine();
            if (lines().rowCount() > 0) grid_->setCurrentCell(0, QStringLiteral("BM"));
        }
    }
    if (WindowKeys::isFocusLeftByUser(event)) {
        if (watched == editCustomerCode_) lookupCustomer();
        else if (watched == editReceived_) computeOutstanding();
        else if (watched == comboLevel_ || watched == comboLevel_->lineEdit()) checkPriceLevel();
    }
    return ChildScreen::eventFilter(watched, event);
}

void TXSD::setupLineFields()
{
    // Given to the fields as each load makes them, so the grid shows an order in one reset.
    doc_.lines().setFieldSetup([](Field& field) {
        // Matched by name without regard to case; a field that is not in the table keeps what the
        // row set gave it.
        struct { const char* name; const char* label; const char* format; bool visible; } static const fields[] = {
            {"ID", "单号", "", false},    {"BM", "编码", "", true},     {"MC", "名称", "", true},
            {"JJ", "成本价", "", false},  {"DJ", "单价", "##0.00", true}, {"SL", "数量", "", true},
            {"JE", "金额", "##0.00", true}, {"CBE", "成本额", "", false}, {"ML", "毛利", "", false},
            {"BZ", "备注", "", true},
        };
        for (const auto& f : fields) {
            if (field.name.compare(QLatin1String(f.name), Qt::CaseInsensitive) != 0) continue;
            field.label = QString::fromUtf8(f.label);
            field.displayFormat = QString::fromLatin1(f.format);
            field.visible = f.visible;
            return;
        }
    });
}

QString TXSD::number() const { return editId_->text(); }
QString TXSD::priceLevel() const { return comboLevel_->currentText(); }

void TXSD::showOrder(const QString& number)
{
    // QLineEdit sends no textChanged when the text stays the same, so the load is called directly
    // then; otherwise New with an unchanged number would leave the form without an order.
    if (editId_->text() == number) Edit_IDChange(number);
    else editId_->setText(number);
}

// True means the order on screen may be left: there was nothing to save, the clerk chose No, or
// the save worked. Pending input is taken first, since a value still in a widget is unknown to the
// document. With onlyEdits real changes count; without it a stored order that was merely opened is
// asked about as well, because load marks it changed.
bool TXSD::askToLeave(bool onlyEdits)
{
    if (!grid_->commitEdit()) return false;  // the cell said why
    takeHeaderEdits();
    if (!takeReceived()) return false;
    if (!(onlyEdits ? doc_.hasEdits() : doc_.hasUnsavedChanges())) return true;
    const int answer = dm().prompts().ask(this, QStringLiteral("当前还没有保存，是否现在保存？"), QStringLiteral("提示"),
                                          Prompts::Yes | Prompts::No | Prompts::Cancel, Prompts::Information);
    if (answer == Prompts::Cancel) return false;
    if (answer == Prompts::No) return true;
    // Saved as the save button does; a failed save keeps the order.
    if (!requireNumber()) return false;
    return bc();
}

void TXSD::Edit_IDChange(const QString& number)
{
    // An emptied field leaves the order shown in place, so clearing it to type another number
    // loses nothing.
    if (number.isEmpty() || showing_) return;
    // Another number leaves the order shown: its unsaved changes are asked about first.
    if (doc_.hasOrder() && number != doc_.number() && (takeHeaderEdits(), doc_.hasEdits())) {
        // The comma expression above hands the header fields to the document before hasEdits is
        // read; without it a remark just typed would be lost unasked. The number is copied because
        // the field is about to show the old one.
        const QString typed = number;
        const int cursor = editId_->cursorPosition();
        {
            // While asking, the field shows the order the question is about.
            showing_ = true;
            editId_->setText(doc_.number());
            showing_ = false;
        }
        // If the clerk stays, the field keeps the old number, which is still that of the order
        // held. Otherwise the typed number and the cursor go back, without starting this method a
        // second time.
        if (!askToLeave(true)) return;
        showing_ = true;
        editId_->setText(typed);
        editId_->setCursorPosition(cursor);
        showing_ = false;
    }
    try {
        doc_.load(number);
        setPriceLevelText(doc_.priceLevel());
        setHasOrder(true);
        shownNumber_ = number;
        showHeader();
        RefreshConfirmButtons();
        ApplyLockState();
    } catch (const DbError&) {
        // Loading errors are not reported. Half an order is not shown: nothing to save under this number.
        setHasOrder(false);
        // load has emptied the document, so the buttons go off and the state label becomes blank;
        // the typed number stays in its field.
        applyButtons(ConfirmButtons{});
        showState();
    }
}

// Disabling a container disables the fields in it. Enabling it again respects a field's own
// setting, such as the customer code that is closed until New.
void TXSD::setHasOrder(bool on)
{
    headerBox_->setEnabled(on);
    barBox_->setEnabled(on);
    grid_->setEnabled(on);
    bottomBox_->setEnabled(on);
}

void TXSD::clearOrder()
{
    doc_.clear();
    setHasOrder(false);
    showHeader();
    applyButtons(ConfirmButtons{});
    showState();
}

// A number in the field is not enough: after a failed load it is still there while the document
// holds no order.
bool TXSD::requireNumber()
{
    if (!editId_->text().trimmed().isEmpty() && doc_.hasOrder()) return true;
    dm().prompts().info(this, SalesOrderDocument::noNumberMessage());
    return false;
}

void TXSD::showHeader()
{
    const SalesOrderHeader& h = doc_.header();
    showing_ = true;
    setDate(editDate_, h.date);
    editTime_->setText(h.time);
    editCustomerCode_->setText(h.customerCode);
    editCustomerName_->setText(h.customerName);
    comboPhotographer_->setEditText(h.photographer);
    editRemark_->setText(h.remark);
    setDate(editPickupDate_, h.pickupDate);
    editPickupTime_->setText(h.pickupTime);
    showing_ = false;
    showTotals();
}

// Runs on totalsChanged and overwrites the amount received, which is why the line commands call
// takeReceived first: an amount typed but not yet taken would vanish at the next recompute.
void TXSD::showTotals()
{
    const bool any = doc_.hasOrder();
    const OrderTotals& t = doc_.totals();
    showing_ = true;
    editReceived_->setText(any ? t.received.toString(2) : QString());
    editDue_->setText(any ? t.amountDue.toString(2) : QString());
    editOutstanding_->setText(any ? t.outstanding.toString(2) : QString());
    // Read back from the field rather than from the total, so takeReceived can tell by comparing
    // text whether the clerk typed something since.
    lastReceived_ = editReceived_->text();
    showing_ = false;
}

void TXSD::takeHeaderEdits()
{
    if (!doc_.hasOrder()) return;
    doc_.takeEdits({dateOf(editDate_), editTime_->text(), editCustomerCode_->text(), editCustomerName_->text(),
                    comboPhotographer_->currentText(), editRemark_->text(), dateOf(editPickupDate_), editPickupTime_->text()});
}

bool TXSD::takeReceived(bool quiet)
{
    if (!doc_.hasOrder() || editReceived_->text() == lastReceived_) return true;
    QString error;
    const auto v = OrderPricing::parseAmount(editReceived_->text(), QStringLiteral("找零后实收"), &error);
    if (!v) {
        if (!quiet) dm().prompts().info(this, error);
        // A bad amount does not reach the document: the text last shown returns, the field gets
        // the focus, and callers stop on false.
        editReceived_->setText(lastReceived_);
        editReceived_->setFocus();
        return false;
    }
    doc_.setReceived(*v);
    // Needed although setReceived signals: 88 typed over 88.00 is the same amount, so no signal
    // comes and the text would stay 88. This call puts 88.00 back.
    showTotals();
    return true;
}

void TXSD::computeOutstanding()
{
    if (doc_.hasOrder()) takeReceived();
}

// ---- price level -------------------------------------------------------------------------

void TXSD::setPriceLevelText(const QString& level)
{
    // The combo box passes a new text on to the document, so both hold the same level; lastLevel_
    // is what checkPriceLevel goes back to.
    comboLevel_->setCurrentText(level);
    lastLevel_ = level;
}

bool TXSD::checkPriceLevel()
{
    const QString t = comboLevel_->currentText();
    if (t == lastLevel_) return true;
    if (!PriceLevel::parse(t)) {
        dm().prompts().info(this, QStringLiteral("价格等级只能是0到5，“%1”无效！").arg(t));
        // Setting the old text also sends the old level to the document, which had received the
        // bad text while it was typed.
        comboLevel_->setCurrentText(lastLevel_);
        return false;
    }
    lastLevel_ = t.trimmed();
    comboLevel_->setCurrentText(lastLevel_);
    return true;
}

// ---- lines -------------------------------------------------------------------------------

void TXSD::appendLine()
{
    if (!hasOrder() || grid_->isReadOnly()) return;
    if (!takeReceived()) return;  // a typed amount received is taken before the lines move
    // An open cell editor is closed first, so that its text lands in the line it was typed in.
    if (!grid_->commitEdit()) return;
    try {
        doc_.appendLine();
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
    }
    grid_->setCurrentCell(lines().currentRow(), QStringLiteral("BM"));
    grid_->setFocus();
}

void TXSD::deleteLine()
{
    if (!hasOrder() || grid_->isReadOnly() || lines().currentRow() < 0) return;
    if (!takeReceived()) return;  // a typed amount received is taken before the lines move
    try {
        doc_.removeLine();  // the totals follow at once
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
    }
}

void TXSD::setChosenProduct(const QString& code)
{
    if (!hasOrder() || grid_->isReadOnly()) return;
    if (!takeReceived()) return;  // a typed amount received is taken before the lines move
    try {
        // The result is not needed: a refusal reaches the clerk through lineRefused or
        // lookupError.
        doc_.setProduct(code);
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
    }
}

void TXSD::addPackage(const QString& packageName)
{
    if (!hasOrder() || grid_->isReadOnly()) return;
    if (!takeReceived()) return;  // a typed amount received is taken before the lines move
    try {
        if (!grid_->commitEdit()) return;
        // The items are read before the first line is added, so a failed query leaves the lines as
        // they were.
        doc_.addPackage(doc_.store().packageItems(packageName));
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
    }
}

void TXSD::chooseProduct()
{
    if (!hasOrder() || grid_->isReadOnly()) return;
    // A picker supplied through productPicker is used first. Otherwise the form makes its own
    // once, as its child, and keeps it for later calls.
    Tsp* picker = productPicker ? productPicker() : nullptr;
    if (!picker) {
        if (!ownProductPicker_) ownProductPicker_ = new Tsp(dm(), this);
        picker = ownProductPicker_;
    }
    if (const auto code = picker->choose(priceLevel())) setChosenProduct(*code);
}

// ---- customer ----------------------------------------------------------------------------

void TXSD::lookupCustomer()
{
    const QString code = editCustomerCode_->text();
    if (!hasOrder() || code.isEmpty()) return;
    std::optional<std::pair<QString, QString>> customer;
    try {
        customer = doc_.store().findCustomer(code);
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
        return;
    }
    if (!customer) {
        dm().prompts().plain(this, QStringLiteral("你所输入的编码不存在！"));
        editCustomerCode_->clear();
        editCustomerName_->clear();
        // The document is emptied along with the two fields; the empty level leaves the price
        // level as it is.
        doc_.setCustomer(QString(), QString(), QString());
        // Back into the code field once the focus has finished moving away.
        QMetaObject::invokeMethod(editCustomerCode_, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
        return;
    }
    // Cut to the 40 characters the name field holds. If the document kept a longer name, takeEdits
    // would find the field different and mark the order changed.
    const QString name = customer->first.left(40);
    const QString level = PriceLevel::fromCustomerPrice(customer->second).value_or(QString());
    doc_.setCustomer(code, name, level);
    editCustomerName_->setText(name);
    if (!level.isEmpty()) setPriceLevelText(level);
    editCustomerName_->setEnabled(code == kWalkIn && !doc_.header().isPaid());
}

void TXSD::chooseCustomer()
{
    Txzkh* picker = customerPicker ? customerPicker() : nullptr;
    if (!picker) {
        if (!ownCustomerPicker_) ownCustomerPicker_ = new Txzkh(dm(), this);
        picker = ownCustomerPicker_;
    }
    if (const auto chosen = picker->choose(); chosen && hasOrder()) {
        const QString name = chosen->name.left(40);
        const QString level = PriceLevel::fromCustomerPrice(chosen->priceName).value_or(QString());
        editCustomerCode_->setText(chosen->code);
        editCustomerName_->setText(name);
        // The document is told at once, so the customer's level prices the lines set from now on,
        // and takeEdits later finds the same code and name.
        doc_.setCustomer(chosen->code, name, level);
        if (!level.isEmpty()) setPriceLevelText(level);
    }
    editCustomerName_->setEnabled(editCustomerCode_->text() == kWalkIn && !doc_.header().isPaid());
}

// ---- new, save, delete, close ------------------------------------------------------------

void TXSD::newOrder()
{
    // A number is fetched before the order shown is touched, so without a proposal, or if the
    // clerk cancels in askToLeave, the present order stays.
    const std::optional<QString> proposed = NumberProposal::next(this, dm().prompts(), dm().db(), QStringLiteral("xsd_zb"));
    if (!proposed) return;
    QString next = *proposed;
    if (!askToLeave(true)) return;
    doc_.clear();      // already asked: the order shown is left
    showOrder(next);   // the same number again still starts the order afresh
    // Another counter may have stored an order under the number since it was proposed.
    for (int round = 0; round < 100 && hasOrder() && doc_.numberInUse(); ++round) {
        // numberInUse reports what load just found under the number. A round proposes and loads
        // again, 100 times at the most; if no further number can be had, the loop stops with what
        // is shown.
        try {
            next = NextDocumentNumber(dm().db(), QStringLiteral("xsd_zb"));
        } catch (const std::exception&) {
            break;
        }
        if (next == doc_.number()) break;  // lines without an order under it: shown as they are
        doc_.clear();
        showOrder(next);
    }
    // Edit_IDChange does not report a failed load, so this is where New stops after one.
    if (!hasOrder()) return;
    // Only a proposal: another counter may save under it first (the save then takes the next one).
    doc_.setNumberProposed(true);

    editCustomerCode_->setEnabled(true);
    btnCustomer_->setEnabled(true);
    editCustomerCode_->setFocus();
    editCustomerCode_->setText(kWalkIn);
    // On a new order without a name this leaves the changed flag alone. The name for 999 follows
    // in lookupCustomer, when the focus leaves the code field.
    doc_.setCustomer(kWalkIn, QString(), QString());
    editCustomerName_->setEnabled(true);

    QStringList names;
    try {
        // A failed query is treated like an empty list: the box stays blank and the clerk gets the
        // hint below.
        names = doc_.store().employeeNames();
    } catch (const DbError&) {
    }
    showing_ = true;
    comboPhotographer_->clear();
    comboPhotographer_->addItems(names);
    comboPhotographer_->setCurrentIndex(names.isEmpty() ? -1 : 0);
    if (names.isEmpty()) comboPhotographer_->setEditText(QString());
    showing_ = false;
    // Given to the document directly, so that takeEdits does not see the preselected name as a
    // change by the clerk.
    doc_.setPhotographer(comboPhotographer_->currentText());
    if (names.isEmpty() || names.first().isEmpty())
        dm().prompts().plain(this, QStringLiteral("请在“基础资料-员工资料”中输入至少一个有姓名的员工"));

    comboPackage_->clear();
    try {
        comboPackage_->addItems(doc_.store().packageNames());
        // Adding items to an empty combo box selects the first one; -1 undoes that, so no package
        // looks chosen.
        comboPackage_->setCurrentIndex(-1);
        comboPackage_->setEditText(QStringLiteral("套系选择"));
    } catch (const DbError&) {
        comboPackage_->setEditText(QStringLiteral("您没有设置套系"));
    }
}

bool TXSD::save()
{
    if (!grid_->commitEdit()) return false;
    if (!requireNumber()) return false;
    takeHeaderEdits();
    if (editCustomerName_->text().isEmpty() || editCustomerCode_->text().isEmpty()) {
        dm().prompts().info(this, QStringLiteral("请输入客户编码和姓名!"));
        return false;
    }
    if (!bc()) return false;
    // The success message is here and not in bc, so that the payment steps, printing and leaving
    // can save with messages of their own.
    dm().prompts().plain(this, QStringLiteral("保存成功！"));
    return true;
}

// A caller such as storeTransition comes here without having taken any input, so the open cell,
// the header fields and the amount received are read here. Doing so again after save alters
// nothing, since unchanged values are skipped.
bool TXSD::bc()
{
    if (!hasOrder() || !grid_->commitEdit()) return false;
    if (!requireNumber()) return false;
    takeHeaderEdits();
    if (!takeReceived()) return false;
    return writeOrder(true);
}

bool TXSD::writeOrder(bool dropEmptyLines)
{
    QString renumbered;
    try {
        renumbered = doc_.save(dropEmptyLines);
    } catch (const ConcurrentChangeError& e) {
        // Another counter's change stays; the clerk's edits stay on screen, unsaved.
        showHeader();
        dm().prompts().warn(this, e.message());
        return false;
    } catch (const DbError& e) {
        // save may have posted a line and renewed the totals before it failed, so the fields are
        // filled from the document again.
        showHeader();
        dm().prompts().info(this, e.withReason(QStringLiteral("保存失败！")));
        return false;
    }
    if (!renumbered.isEmpty()) {
        // The number field shows the number stored, without loading it again.
        showing_ = true;
        editId_->setText(doc_.number());
        showing_ = false;
        shownNumber_ = doc_.number();
    }
    showHeader();
    showState();
    if (!renumbered.isEmpty()) dm().prompts().info(this, SalesOrderDocument::renumberedMessage(renumbered, doc_.number()));
    return true;
}

void TXSD::deleteOrder()
{
    if (!requireNumber()) return;
    // Decided by the flag the document holds, without asking the database again; a change made by
    // another counter is caught by doc_.remove below.
    if (doc_.header().paid == QLatin1String("T")) {
        dm().prompts().plain(this, QStringLiteral("当前单据已“收款确认”不能删除！"));
        return;
    }
    try {
        doc_.remove();
    } catch (const ConcurrentChangeError& e) {
        dm().prompts().warn(this, e.message());
        return;
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
        return;
    }
    dm().prompts().plain(this, QStringLiteral("删除成功!"));
    // doc_.remove leaves the document holding the order, so it is cleared here.
    clearOrder();
    showing_ = true;
    editId_->clear();
    showing_ = false;
    // The disabled button had the focus: the number field takes it, so Alt+A and Alt+E work on.
    editId_->setFocus();
}

bool TXSD::queryClose()
{
    // The print options are written even when the clerk then cancels the closing.
    writePrintOptions();
    return askToLeave(false);
}

// ---- payment and pickup ------------------------------------------------------------------

void TXSD::applyButtons(const ConfirmButtons& b)
{
    btnConfirmPayment_->setEnabled(hasOrder() && b.confirmPayment);
    btnWithdrawPayment_->setEnabled(hasOrder() && b.withdrawPayment);
    btnConfirmPickup_->setEnabled(hasOrder() && b.confirmPickup);
    btnWithdrawPickup_->setEnabled(hasOrder() && b.withdrawPickup);
}

void TXSD::RefreshConfirmButtons()
{
    try {
        // The flags are read from the database, not from the document, so the buttons reflect what
        // is stored. If the query fails they stay as they were.
        const auto [sh, qx] = doc_.store().storedFlags(doc_.number());
        applyButtons(ConfirmButtons::fromStoredFlags(sh, qx));
    } catch (const DbError&) {
    }
}

void TXSD::setLinesLocked(bool locked)
{
    grid_->setReadOnly(locked);
    // A locked grid looks locked.
    const QColor base = palette().color(locked ? QPalette::Window : QPalette::Base);
    // Compared first, so that an unchanged state does not set the palette again.
    if (grid_->view()->palette().color(QPalette::Base) != base) {
        QPalette look = grid_->view()->palette();
        look.setColor(QPalette::Base, base);
        grid_->view()->setPalette(look);
    }
    btnAddLine_->setEnabled(!locked);
    btnDeleteLine_->setEnabled(!locked);
    comboPackage_->setEnabled(!locked);
}

void TXSD::ApplyLockState()
{
    // Payment locks the lines and the customer name; pickup on top of it locks the amount
    // received. Pickup counts only together with payment, so withdrawing the payment of a
    // picked-up order frees the amount again.
    const bool paid = doc_.header().isPaid();
    const bool picked = paid && doc_.header().isPickedUp();
    editCustomerName_->setEnabled(!paid);
    setLinesLocked(paid);
    editReceived_->setReadOnly(picked);
    editReceived_->setEnabled(!picked);
    showState();
}

void TXSD::showState()
{
    const SalesOrderHeader& h = doc_.header();
    QString text;
    if (doc_.hasOrder()) {
        text = !h.isPaid() ? QStringLiteral("未收款") : h.isPickedUp() ? QStringLiteral("已取相") : QStringLiteral("已收款");
    }
    labelState_->setText(text);
}

bool TXSD::storeTransition(const QString& paid, const QString& pickedUp)
{
    // Copies, because setFlags overwrites the originals. The new flags go into the document before
    // bc, which stores the header as it stands; buttons and locks change along with them and are
    // put back if bc returns false.
    const QString paidBefore = doc_.header().paid, pickedBefore = doc_.header().pickedUp;
    doc_.setFlags(paid, pickedUp);
    applyButtons(ConfirmButtons::fromStoredFlags(paid, pickedUp));
    ApplyLockState();
    if (bc()) return true;
    // Nothing was stored: the order shows its stored state again.
    doc_.setFlags(paidBefore, pickedBefore);
    // The buttons follow the database here, the locks follow the flags just restored.
    RefreshConfirmButtons();
    ApplyLockState();
    return false;
}

void TXSD::confirmPayment()
{
    if (!requireNumber()) return;
    try {
        if (checkPrintOnConfirm_->isChecked()) {
            // Printing comes first, so that a failed print leaves the payment unconfirmed. NoName
            // and NotSaved end here without another message. Unavailable does not stop the method,
            // so the payment can still be confirmed where there is nothing to print with.
            const PrintOutcome printed = printOrder();
            if (printed == PrintOutcome::NoName || printed == PrintOutcome::NotSaved) return;
            if (printed == PrintOutcome::Failed) {
                // Why was said by the print; here what to do.
                dm().prompts().info(this, QStringLiteral("打印没有完成，收款未确认。可在销售单中取消“收款确认后打印”后再收款确认。"));
                return;
            }
        }
        if (editCustomerName_->text().isEmpty()) {
            dm().prompts().info(this, QStringLiteral("请输入客户姓名!"));
            return;
        }
        if (storeTransition(QStringLiteral("T"), doc_.header().pickedUp))
            dm().prompts().plain(this, QStringLiteral("收款确认成功！"));
    } catch (const std::exception&) {
        dm().prompts().info(this, QStringLiteral("收款失败！"));
    }
}

// Shared by the three steps that do not print; a caller passes the flag it does not change as it
// stands. A false result shows no further message here, because that is left to the save.
void TXSD::transition(const QString& paid, const QString& pickedUp, const QString& success, const QString& failure)
{
    if (!requireNumber()) return;
    try {
        if (storeTransition(paid, pickedUp)) dm().prompts().plain(this, success);
    } catch (const std::exception&) {
        dm().prompts().info(this, failure);
    }
}

void TXSD::withdrawPayment()
{
    transition(QStringLiteral("F"), header().pickedUp, QStringLiteral("收款反确认成功！"), QStringLiteral("收款反确认失败！"));
}

void TXSD::confirmPickup()
{
    transition(header().paid, QStringLiteral("T"), QStringLiteral("取相确认成功！"), QStringLiteral("取相确认失败！"));
}

void TXSD::withdrawPickup()
{
    transition(header().paid, QStringLiteral("F"), QStringLiteral("取相反确认成功！"), QStringLiteral("取相反确认失败！"));
}

// ---- printing ----------------------------------------------------------------------------

bool TXSD::print() { return printOrder() == PrintOutcome::Printed; }

TXSD::PrintOutcome TXSD::printOrder()
{
    if (!grid_->commitEdit()) return PrintOutcome::NotSaved;
    if (!requireNumber()) return PrintOutcome::NotSaved;
    takeHeaderEdits();
    if (editCustomerName_->text().isEmpty()) {
        dm().prompts().info(this, QStringLiteral("请输入客户姓名!"));
        return PrintOutcome::NoName;
    }
    // The order is saved before it is printed, so the paper matches what is stored and carries the
    // final number if the save had to change it.
    if (!bc()) return PrintOutcome::NotSaved;
    if (checkReceipt_->isChecked()) {
        QString error;
        if (!printReceipt(&error)) {
            // An empty error stands for a program built without receipt printing; a real failure
            // has a text, which printReceipt makes sure of.
            if (error.isEmpty()) {
                dm().prompts().plain(this, QStringLiteral("尚未提供"));
                return PrintOutcome::Unavailable;
            }
            dm().prompts().error(this, error);
            return PrintOutcome::Failed;
        }
    } else if (!templatePrinter) {
        dm().prompts().plain(this, QStringLiteral("尚未提供"));
        return PrintOutcome::Unavailable;
    } else if (!templatePrinter(*this, checkDirect_->isChecked())) {
        return PrintOutcome::Failed;
    }
    dm().prompts().plain(this, QStringLiteral("打印成功"));
    return PrintOutcome::Printed;
}

bool TXSD::printReceipt(QString* error)
{
#ifdef QINGHE_HAS_RECEIPT
    const SalesOrderHeader& header_ = doc_.header();
    RowSet* lines_ = &doc_.lines();
    // Filled from the document rather than the widgets; printOrder has just saved, so the header
    // fields are already taken over.
    ReceiptOrder order;
    order.ID = header_.id;
    order.KHBM = header_.customerCode;
    order.KHMC = header_.customerName;
    order.ZJE = header_.totals.amountDue;
    order.SS = header_.totals.received;
    order.WF = header_.totals.outstanding;
    order.QX = header_.pickedUp;
    for (int r = 0; r < lines_->rowCount(); ++r) {
        auto v = [&](const char* name) { return lines_->value(r, QString::fromLatin1(name)); };
        order.lines << ReceiptLine{v("BM").toText(), v("MC").toText(), v("SL").toDecimal(),
                                   v("DJ").toDecimal(), v("JE").toDecimal(), v("BZ").toText()};
    }
    order.operatorCode = dm().currentOperator().code;
    if (ReceiptPrinting::PrintXP(dm(), order, error)) return true;
    // Filled in so that printOrder does not take the failure for missing receipt support.
    if (error->isEmpty()) *error = QStringLiteral("小票打印失败");
    return false;
#else
    error->clear();
    return false;
#endif
}

void TXSD::design()
{
    if (formatSetup) formatSetup(*this);
    else dm().prompts().plain(this, QStringLiteral("尚未提供"));
}

void TXSD::readPrintOptions()
{
    IniFile& ini = dm().settings();
    const PrintOptions o = PrintOptions::read(ini, [&ini] { return PrintOptions::present(ini); });
    checkDirect_->setChecked(o.direct);
    checkPrintOnConfirm_->setChecked(o.printOnConfirm);
    checkReceipt_->setChecked(o.receipt);
    if (checkReceipt_->isChecked()) receiptOptionToggled(true);
    // Connected last, so that setting the boxes above does not call the slot; a stored receipt
    // option is checked once by the direct call instead. Calling this method again would add a
    // second connection.
    connect(checkReceipt_, &QCheckBox::toggled, this, &TXSD::receiptOptionToggled);
}

void TXSD::receiptOptionToggled(bool on)
{
#ifdef QINGHE_HAS_RECEIPT
    if (on && !ReceiptPrinting::checkFormatFile(dm(), this)) {
        // Without the blocker, clearing the box would send toggled and call this method again.
        const QSignalBlocker block(checkReceipt_);
        checkReceipt_->setChecked(false);
    }
#else
    (void)on;
#endif
}

void TXSD::writePrintOptions()
{
    PrintOptions o;
    o.direct = checkDirect_->isChecked();
    o.printOnConfirm = checkPrintOnConfirm_->isChecked();
    o.receipt = checkReceipt_->isChecked();
    o.write(dm().settings());
}
