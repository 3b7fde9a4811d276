#include "orders/sales_order_form.h"

#include "core/data_module.h"
#include "db/row_set.h"
#include "orders/customer_picker.h"
#include "orders/document_number.h"
#include "orders/product_picker.h"
#include "widgets/data_grid.h"
#include "widgets/prompts.h"
#include "widgets/window_keys.h"

#if __has_include("orders/receipt_printing.h")
#include "orders/receipt_printing.h"
#define QINGHE_HAS_RECEIPT 1
#endif

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kWalkIn = QStringLiteral("999");
const QDate kNoDate(1900, 1, 1);  // shown as blank: the date is missing

void setDate(QDateEdit* e, const QDate& d) { e->setDate(d.isValid() ? d : kNoDate); }
QDate dateOf(const QDateEdit* e) { return e->date() == kNoDate ? QDate() : e->date(); }

QDateEdit* dateEdit(QWidget* parent, const char* name)
{
    auto* e = new QDateEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    e->setCalendarPopup(true);
    e->setMinimumDate(kNoDate);
    e->setSpecialValueText(QStringLiteral(" "));
    return e;
}

QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
}

QLabel* label(const QString& text, QWidget* buddy)
{
    auto* l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
}

QPushButton* button(const QString& text, const char* name)
{
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Sets a flag for the length of a scope.
struct Raised {
    explicit Raised(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~Raised() { flag_ = before_; }
    bool& flag_;
    bool before_;
};

bool leftByUser(QEvent* event)
{
    if (event->type() != QEvent::FocusOut) return false;
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

}  // namespace

TXSD::TXSD(TDataModule2& dm, QWidget* parent)
    : ChildScreen(dm, parent), store_(dm.db()), pricing_(dm.db()), lines_(std::make_unique<RowSet>(dm.db()))
{
    setObjectName(QStringLiteral("TXSD"));
    setWindowTitle(QStringLiteral("销售单"));
    resize(initialSize());
    buildWindow();

    connect(lines_.get(), &RowSet::valueChanged, this, &TXSD::lineValueChanged);
    connect(lines_.get(), &RowSet::posted, this, [this](int) {
        if (!inRules_) recomputeTotals();
    });
    connect(lines_.get(), &RowSet::removed, this, [this] {
        if (!inRules_) recomputeTotals();
    });
    connect(lines_.get(), &RowSet::editStarted, this, [this] {
        if (!inRules_) changed_ = true;
    });

    keys().setEnterAsTab(true);
    keys().exceptEnterIn(grid_);
    keys().setScreenSaverKey(true);

    readPrintOptions();
    clearOrder();
}

TXSD::~TXSD() = default;

void TXSD::buildWindow()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);

    auto* toolbar = new QHBoxLayout;
    btnNew_ = button(QStringLiteral("新增[&A]"), "btnNew");
    btnSave_ = button(QStringLiteral("保存[&S]"), "btnSave");
    btnDelete_ = button(QStringLiteral("删除[&D]"), "btnDelete");
    btnDesign_ = button(QStringLiteral("设计[&J]"), "btnDesign");
    btnPrint_ = button(QStringLiteral("打印[&P]"), "btnPrint");
    btnExit_ = button(QStringLiteral("退出[&E]"), "btnExit");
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
    comboPhotographer_ = new QComboBox(headerBox_);
    comboPhotographer_->setObjectName(QStringLiteral("comboPhotographer"));
    comboPhotographer_->setEditable(true);
    comboPhotographer_->setInsertPolicy(QComboBox::NoInsert);
    comboPhotographer_->lineEdit()->setMaxLength(50);
    editRemark_ = lineEdit(headerBox_, "editRemark", 100);

    auto* top = new QHBoxLayout;
    top->addWidget(label(QStringLiteral("单号："), editId_));
    top->addWidget(editId_);
    top->addWidget(headerBox_, 1);
    root->addLayout(top);
    auto* hg = new QGridLayout(headerBox_);
    hg->setContentsMargins(0, 0, 0, 0);
    hg->addWidget(label(QStringLiteral("日期："), editDate_), 0, 0);
    hg->addWidget(editDate_, 0, 1);
    hg->addWidget(label(QStringLiteral("时间："), editTime_), 0, 2);
    hg->addWidget(editTime_, 0, 3);
    auto* customerRow = new QHBoxLayout;
    customerRow->addWidget(editCustomerCode_);
    customerRow->addWidget(btnCustomer_);
    customerRow->addWidget(editCustomerName_);
    customerRow->addWidget(comboLevel_);
    hg->addWidget(label(QStringLiteral("姓名："), editCustomerCode_), 1, 0);
    hg->addLayout(customerRow, 1, 1, 1, 3);
    hg->addWidget(label(QStringLiteral("摄影师："), comboPhotographer_), 2, 0);
    hg->addWidget(comboPhotographer_, 2, 1);
    hg->addWidget(label(QStringLiteral("备注："), editRemark_), 2, 2);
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
    bar->addWidget(label(QStringLiteral("套系选择："), comboPackage_));
    bar->addWidget(comboPackage_);
    bar->addWidget(label(QStringLiteral("取相日期："), editPickupDate_));
    bar->addWidget(editPickupDate_);
    bar->addWidget(label(QStringLiteral("取相时间："), editPickupTime_));
    bar->addWidget(editPickupTime_);
    bar->addStretch();
    root->addWidget(barBox_);

    grid_ = new DataGrid(dm().prompts(), this);
    grid_->setObjectName(QStringLiteral("gridLines"));
    grid_->setAccessibleName(QStringLiteral("销售明细"));
    grid_->setRowSet(lines_.get());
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
    bottom->addWidget(label(QStringLiteral("找零后实收："), editReceived_));
    bottom->addWidget(editReceived_);
    bottom->addWidget(label(QStringLiteral("应收："), editDue_));
    bottom->addWidget(editDue_);
    bottom->addWidget(label(QStringLiteral("未结："), editOutstanding_));
    bottom->addWidget(editOutstanding_);
    root->addWidget(bottomBox_);

    auto* actions = new QHBoxLayout;
    btnConfirmPayment_ = button(QStringLiteral("收款确认"), "btnConfirmPayment");
    btnWithdrawPayment_ = button(QStringLiteral("收款反确认"), "btnWithdrawPayment");
    btnConfirmPickup_ = button(QStringLiteral("取相确认"), "btnConfirmPickup");
    btnWithdrawPickup_ = button(QStringLiteral("取相反确认"), "btnWithdrawPickup");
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
    connect(editId_, &QLineEdit::textChanged, this, &TXSD::Edit_IDChange);
    connect(comboPackage_, &QComboBox::activated, this, [this](int i) { addPackage(comboPackage_->itemText(i)); });
    connect(comboLevel_, &QComboBox::activated, this, [this](int) { checkPriceLevel(); });
    connect(grid_, &DataGrid::ellipsisClicked, this, [this](const QString& field) {
        if (field.compare(QLatin1String("BM"), Qt::CaseInsensitive) == 0) chooseProduct();
    });
    // Leaving a column posts the line; the unsaved-changes flag stays as it was.
    connect(grid_, &DataGrid::columnExited, this, [this](const QString&) {
        const bool keep = changed_;
        try {
            lines_->post();
        } catch (const DbError& e) {
            dm().prompts().error(this, e.message());
        }
        changed_ = keep;
    });

    // Leaving the grid for another field of the form posts the line there, so that its totals are
    // in place before the amount received is typed (and a later post cannot reset that amount).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (!old || !now || !grid_->isAncestorOf(old) || grid_->isAncestorOf(now) || !isAncestorOf(now)) return;
        if (!lines_->isOpen() || !lines_->isEditing() || (lines_->isAppending() && !lines_->isRowModified())) return;
        const bool keep = changed_;
        try {
            if (grid_->commitEdit()) lines_->post();
        } catch (const DbError& e) {
            dm().prompts().error(this, e.message());
        }
        changed_ = keep;
    });

    // Edits by the user (not by the form filling its fields) count as unsaved work.
    auto touched = [this] {
        if (!showing_) headerTouched_ = true;
    };
    for (QLineEdit* e : {editTime_, editCustomerCode_, editCustomerName_, editRemark_, editPickupTime_, editReceived_})
        connect(e, &QLineEdit::textEdited, this, touched);
    for (QDateEdit* e : {editDate_, editPickupDate_}) connect(e, &QDateEdit::dateChanged, this, touched);
    connect(comboPhotographer_, &QComboBox::currentTextChanged, this, touched);

    editCustomerCode_->installEventFilter(this);
    editReceived_->installEventFilter(this);
    comboLevel_->installEventFilter(this);
    comboLevel_->lineEdit()->installEventFilter(this);
}

bool TXSD::eventFilter(QObject* watched, QEvent* event)
{
    if (leftByUser(event)) {
        if (watched == editCustomerCode_) lookupCustomer();
        else if (watched == editReceived_) computeOutstanding();
        else if (watched == comboLevel_ || watched == comboLevel_->lineEdit()) checkPriceLevel();
    }
    return ChildScreen::eventFilter(watched, event);
}

void TXSD::setupLineFields()
{
    struct { const char* name; const char* label; const char* format; bool visible; } fields[] = {
        {"ID", "单号", "", false},    {"BM", "编码", "", true},     {"MC", "名称", "", true},
        {"JJ", "成本价", "", false},  {"DJ", "单价", "##0.00", true}, {"SL", "数量", "", true},
        {"JE", "金额", "##0.00", true}, {"CBE", "成本额", "", false}, {"ML", "毛利", "", false},
        {"BZ", "备注", "", true},
    };
    for (const auto& f : fields) {
        const int i = lines_->fieldIndex(QString::fromLatin1(f.name));
        if (i < 0) continue;
        Field& field = lines_->field(i);
        field.label = QString::fromUtf8(f.label);
        field.displayFormat = QString::fromLatin1(f.format);
        field.visible = f.visible;
    }
    grid_->setColumns({"BM", "MC", "DJ", "SL", "JE", "BZ", "ID", "JJ", "CBE", "ML"});
}

QString TXSD::number() const { return editId_->text(); }
QString TXSD::priceLevel() const { return comboLevel_->currentText(); }

void TXSD::showOrder(const QString& number)
{
    if (editId_->text() == number) Edit_IDChange(number);
    else editId_->setText(number);
}

void TXSD::Edit_IDChange(const QString& number)
{
    if (number.isEmpty()) return;
    try {
        {
            Raised rules(inRules_);
            store_.openLines(*lines_, number);
        }
        setupLineFields();
        const std::optional<SalesOrderHeader> stored = store_.loadHeader(number);
        header_ = stored.value_or(SalesOrderHeader{});
        header_.id = number;
        // A stored header is put into editing (which marks the order changed); a new one is not.
        changed_ = stored.has_value();
        headerTouched_ = false;
        const bool existing = lines_->rowCount() > 0 && !lines_->value(0, QStringLiteral("BM")).toText().isEmpty();
        if (!existing) {
            const SalesOrderHeader d = store_.newOrderDefaults(number, QDateTime::currentDateTime());
            header_.date = d.date;
            header_.time = d.time;
            header_.pickupDate = d.pickupDate;
            header_.pickupTime = d.pickupTime;
            header_.paid = d.paid;
            header_.pickedUp = d.pickedUp;
            header_.customerName.clear();
            header_.remark.clear();
        }
        setHasOrder(true);
        showHeader();
        RefreshConfirmButtons();
        ApplyLockState();
    } catch (const DbError&) {
        // Loading errors are not reported. Half an order is not shown: nothing to save under this number.
        setHasOrder(false);
        applyButtons(ConfirmButtons{});
    }
}

void TXSD::setHasOrder(bool on)
{
    hasOrder_ = on;
    headerBox_->setEnabled(on);
    barBox_->setEnabled(on);
    grid_->setEnabled(on);
    bottomBox_->setEnabled(on);
}

void TXSD::clearOrder()
{
    lines_->close();
    header_ = SalesOrderHeader{};
    changed_ = false;
    headerTouched_ = false;
    setHasOrder(false);
    showHeader();
    applyButtons(ConfirmButtons{});
}

void TXSD::showHeader()
{
    showing_ = true;
    setDate(editDate_, header_.date);
    editTime_->setText(header_.time);
    editCustomerCode_->setText(header_.customerCode);
    editCustomerName_->setText(header_.customerName);
    comboPhotographer_->setEditText(header_.photographer);
    editRemark_->setText(header_.remark);
    setDate(editPickupDate_, header_.pickupDate);
    editPickupTime_->setText(header_.pickupTime);
    const bool any = hasOrder_;
    editReceived_->setText(any ? header_.totals.received.toString(2) : QString());
    editDue_->setText(any ? header_.totals.amountDue.toString(2) : QString());
    editOutstanding_->setText(any ? header_.totals.outstanding.toString(2) : QString());
    lastReceived_ = editReceived_->text();
    showing_ = false;
}

void TXSD::takeHeaderEdits()
{
    if (!hasOrder_) return;
    header_.id = editId_->text();
    header_.date = dateOf(editDate_);
    header_.time = editTime_->text();
    header_.customerCode = editCustomerCode_->text();
    header_.customerName = editCustomerName_->text();
    header_.photographer = comboPhotographer_->currentText();
    header_.remark = editRemark_->text();
    header_.pickupDate = dateOf(editPickupDate_);
    header_.pickupTime = editPickupTime_->text();
}

bool TXSD::takeReceived(bool quiet)
{
    if (!hasOrder_) return true;
    QString error;
    const auto v = OrderPricing::parseAmount(editReceived_->text(), QStringLiteral("找零后实收"), &error);
    if (!v) {
        if (!quiet) dm().prompts().info(this, error);
        editReceived_->setText(lastReceived_);
        editReceived_->setFocus();
        return false;
    }
    header_.totals.received = *v;
    editReceived_->setText(v->toString(2));
    lastReceived_ = editReceived_->text();
    return true;
}

void TXSD::computeOutstanding()
{
    if (!hasOrder_ || !takeReceived()) return;
    header_.totals.outstanding = OrderPricing::outstanding(header_.totals.amountDue, header_.totals.received);
    editOutstanding_->setText(header_.totals.outstanding.toString(2));
}

QList<LineAmounts> TXSD::lineAmounts() const
{
    QList<LineAmounts> out;
    if (!lines_->isOpen()) return out;
    for (int r = 0; r < lines_->rowCount(); ++r) {
        auto d = [&](const char* name) { return lines_->value(r, QString::fromLatin1(name)).toDecimal(); };
        out << LineAmounts{d("JJ"), d("DJ"), d("SL"), d("JE"), d("CBE"), d("ML")};
    }
    return out;
}

void TXSD::recomputeTotals()
{
    if (!hasOrder_) return;
    header_.totals = OrderPricing::totals(lineAmounts());
    showing_ = true;
    editReceived_->setText(header_.totals.received.toString(2));
    editDue_->setText(header_.totals.amountDue.toString(2));
    editOutstanding_->setText(header_.totals.outstanding.toString(2));
    lastReceived_ = editReceived_->text();
    showing_ = false;
}

// ---- price level -------------------------------------------------------------------------

void TXSD::setPriceLevelText(const QString& level)
{
    comboLevel_->setCurrentText(level);
    lastLevel_ = level;
}

bool TXSD::checkPriceLevel()
{
    const QString t = comboLevel_->currentText();
    if (t == lastLevel_) return true;
    if (!PriceLevel::parse(t)) {
        dm().prompts().info(this, QStringLiteral("价格等级只能是0到5，“%1”无效！").arg(t));
        comboLevel_->setCurrentText(lastLevel_);
        return false;
    }
    lastLevel_ = t.trimmed();
    comboLevel_->setCurrentText(lastLevel_);
    return true;
}

// ---- lines -------------------------------------------------------------------------------

void TXSD::setLine(const char* name, const Value& v)
{
    Raised rules(inRules_);
    lines_->setValue(QString::fromLatin1(name), v);
}

void TXSD::lineValueChanged(int, int field)
{
    if (inRules_) return;
    const QString name = lines_->field(field).name.toUpper();
    if (name == QLatin1String("BM")) productLookup();
    else if (name == QLatin1String("DJ") || name == QLatin1String("SL")) lineComputation(name, true);
    else if (name == QLatin1String("JJ")) lineComputation(name, false);
}

void TXSD::productLookup()
{
    lookupFailed_ = false;
    const QString code = lines_->fieldValue(QStringLiteral("BM")).toText();
    std::optional<Product> product;
    try {
        if (!code.isEmpty()) product = pricing_.findProduct(code);
    } catch (const DbError&) {
    }
    QString error;
    std::optional<LineAmounts> line;
    if (product) {
        const Value previous = lines_->fieldValue(QStringLiteral("DJ"));
        line = OrderPricing::priceLine(*product, priceLevel(),
                                       previous.isNull() ? std::nullopt : std::optional(previous.toDecimal()), &error);
    }
    if (!line) {
        lookupFailed_ = true;
        dm().prompts().info(this, product ? error : QStringLiteral("您输入的编码不存！"));
        {
            Raised rules(inRules_);
            lines_->remove();
        }
        if (!inRules_) recomputeTotals();
        return;
    }
    setLine("ID", number());
    setLine("MC", product->name.left(50));
    setLine("JJ", line->cost);
    setLine("DJ", line->price);
    setLine("SL", line->quantity);
    setLine("JE", line->amount);
    setLine("CBE", line->costAmount);
    setLine("ML", line->margin);
}

void TXSD::lineComputation(const QString& changed, bool withMargin)
{
    auto d = [&](const char* name) { return lines_->fieldValue(QString::fromLatin1(name)).toDecimal(); };
    QString error;
    auto line = OrderPricing::computeLine(d("DJ"), d("SL"), d("JJ"), &error);
    if (!line) {
        // The value beyond the limit is taken back to none; the amounts follow.
        dm().prompts().info(this, error);
        {
            Raised rules(inRules_);
            lines_->setValue(changed, Value());
        }
        line = OrderPricing::computeLine(d("DJ"), d("SL"), d("JJ"));
        if (!line) return;
    }
    if (lines_->fieldValue(QStringLiteral("DJ")).isDecimal()) setLine("DJ", line->price);
    if (lines_->fieldValue(QStringLiteral("SL")).isDecimal()) setLine("SL", line->quantity);
    setLine("JE", line->amount);
    setLine("CBE", line->costAmount);
    if (withMargin) setLine("ML", line->margin);
}

void TXSD::appendLine()
{
    if (!hasOrder_ || grid_->isReadOnly()) return;
    if (!grid_->commitEdit()) return;
    try {
        lines_->append();
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
    }
    grid_->setCurrentCell(lines_->currentRow(), QStringLiteral("BM"));
    grid_->setFocus();
}

void TXSD::deleteLine()
{
    if (!hasOrder_ || grid_->isReadOnly() || lines_->currentRow() < 0) return;
    try {
        lines_->remove();  // the totals follow at once
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
    }
}

void TXSD::setChosenProduct(const QString& code)
{
    if (!hasOrder_ || grid_->isReadOnly()) return;
    try {
        if (lines_->rowCount() == 0) lines_->append();
        // The same code again still re-prices the line and sets its quantity back to 1.
        if (lines_->fieldValue(QStringLiteral("BM")).toText() == code) setLine("BM", Value());
        lines_->setValue(QStringLiteral("BM"), code);
        if (!lookupFailed_) lines_->post();
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
    }
}

void TXSD::addPackage(const QString& packageName)
{
    if (!hasOrder_ || grid_->isReadOnly()) return;
    const bool keep = changed_;
    try {
        if (!grid_->commitEdit()) return;
        const QList<PackageItem> items = store_.packageItems(packageName);
        for (const PackageItem& item : items) {
            lines_->append();
            lines_->setValue(QStringLiteral("BM"), item.productCode);
            if (lookupFailed_) break;  // that line is gone again; the lines before it stay
            lines_->setValue(QStringLiteral("SL"), item.quantity);
        }
        lines_->post();
        recomputeTotals();
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
    }
    changed_ = keep;
}

void TXSD::chooseProduct()
{
    if (!hasOrder_ || grid_->isReadOnly()) return;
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
    if (!hasOrder_ || code.isEmpty()) return;
    std::optional<std::pair<QString, QString>> customer;
    try {
        customer = store_.findCustomer(code);
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
        return;
    }
    if (!customer) {
        dm().prompts().plain(this, QStringLiteral("你所输入的编码不存在！"));
        editCustomerCode_->clear();
        editCustomerName_->clear();
        header_.customerCode.clear();
        header_.customerName.clear();
        // Back into the code field once the focus has finished moving away.
        QMetaObject::invokeMethod(editCustomerCode_, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
        return;
    }
    header_.customerCode = code;
    header_.customerName = customer->first.left(40);
    editCustomerName_->setText(header_.customerName);
    if (const auto level = PriceLevel::fromCustomerPrice(customer->second)) setPriceLevelText(*level);
    editCustomerName_->setEnabled(code == kWalkIn);
}

void TXSD::chooseCustomer()
{
    Txzkh* picker = customerPicker ? customerPicker() : nullptr;
    if (!picker) {
        if (!ownCustomerPicker_) ownCustomerPicker_ = new Txzkh(dm(), this);
        picker = ownCustomerPicker_;
    }
    if (const auto chosen = picker->choose(); chosen && hasOrder_) {
        editCustomerCode_->setText(chosen->code);
        editCustomerName_->setText(chosen->name.left(40));
        header_.customerCode = chosen->code;
        header_.customerName = chosen->name.left(40);
        headerTouched_ = true;
        if (const auto level = PriceLevel::fromCustomerPrice(chosen->priceName)) setPriceLevelText(*level);
    }
    editCustomerName_->setEnabled(editCustomerCode_->text() == kWalkIn);
}

// ---- new, save, delete, close ------------------------------------------------------------

void TXSD::newOrder()
{
    QString next;
    try {
        next = NextDocumentNumber(dm().db(), QStringLiteral("xsd_zb"));
    } catch (const DocumentNumberError& e) {
        if (e.kind() == DocumentNumberError::Exhausted) dm().prompts().warn(this, e.message());
        else dm().prompts().error(this, e.message());
        return;
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
        return;
    }
    showOrder(next);  // the same number again still starts the order afresh

    editCustomerCode_->setEnabled(true);
    btnCustomer_->setEnabled(true);
    editCustomerCode_->setFocus();
    editCustomerCode_->setText(kWalkIn);
    header_.customerCode = kWalkIn;
    editCustomerName_->setEnabled(true);

    QStringList names;
    try {
        names = store_.employeeNames();
    } catch (const DbError&) {
    }
    showing_ = true;
    comboPhotographer_->clear();
    comboPhotographer_->addItems(names);
    comboPhotographer_->setCurrentIndex(names.isEmpty() ? -1 : 0);
    if (names.isEmpty()) comboPhotographer_->setEditText(QString());
    showing_ = false;
    header_.photographer = comboPhotographer_->currentText();
    if (names.isEmpty() || names.first().isEmpty())
        dm().prompts().plain(this, QStringLiteral("请在“基础资料-员工资料”中输入至少一个有姓名的员工"));

    comboPackage_->clear();
    try {
        comboPackage_->addItems(store_.packageNames());
        comboPackage_->setCurrentIndex(-1);
        comboPackage_->setEditText(QStringLiteral("套系选择"));
    } catch (const DbError&) {
        comboPackage_->setEditText(QStringLiteral("您没有设置套系"));
    }
}

bool TXSD::save()
{
    if (!grid_->commitEdit()) return false;
    takeHeaderEdits();
    if (editCustomerName_->text().isEmpty() || editCustomerCode_->text().isEmpty()) {
        dm().prompts().info(this, QStringLiteral("请输入客户编码和姓名!"));
        return false;
    }
    if (!bc()) return false;
    dm().prompts().plain(this, QStringLiteral("保存成功！"));
    return true;
}

bool TXSD::bc()
{
    if (!hasOrder_ || !grid_->commitEdit()) return false;
    takeHeaderEdits();
    if (!takeReceived()) return false;
    return writeOrder(true);
}

bool TXSD::writeOrder(bool dropEmptyLines)
{
    try {
        lines_->post();  // a line in edit runs its totals first
        Raised rules(inRules_);
        if (dropEmptyLines)
            for (int r = lines_->rowCount() - 1; r >= 0; --r)
                if (lines_->value(r, QStringLiteral("BM")).toText().isEmpty()) {
                    lines_->setCurrentRow(r);
                    lines_->remove();
                }
        // Every line carries the order's number.
        for (int r = 0; r < lines_->rowCount(); ++r)
            if (lines_->value(r, QStringLiteral("ID")).toText() != number()) {
                lines_->setCurrentRow(r);
                lines_->setValue(QStringLiteral("ID"), number());
                lines_->post();
            }
        if (lines_->rowCount() > 0) lines_->setCurrentRow(0);
    } catch (const DbError& e) {
        dm().prompts().info(this, e.withReason(QStringLiteral("保存失败！")));
        return false;
    }
    // The header always agrees with the lines it is stored with.
    const QList<LineAmounts> amounts = lineAmounts();
    if (!OrderPricing::matches(header_.totals, amounts)) header_.totals = OrderPricing::totals(amounts);
    header_.totals.outstanding = OrderPricing::outstanding(header_.totals.amountDue, header_.totals.received);
    header_.id = number();
    try {
        store_.save(header_, *lines_);
    } catch (const DbError& e) {
        showHeader();
        dm().prompts().info(this, e.withReason(QStringLiteral("保存失败！")));
        return false;
    }
    changed_ = false;
    headerTouched_ = false;
    showHeader();
    return true;
}

void TXSD::deleteOrder()
{
    if (!hasOrder_) {
        dm().prompts().plain(this, QStringLiteral("当前没有可以删除的单据"));
        return;
    }
    if (header_.paid == QLatin1String("T")) {
        dm().prompts().plain(this, QStringLiteral("当前单据已“收款确认”不能删除！"));
        return;
    }
    try {
        store_.remove(number());
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
        return;
    }
    dm().prompts().plain(this, QStringLiteral("删除成功!"));
    clearOrder();
    editId_->clear();
}

bool TXSD::queryClose()
{
    writePrintOptions();
    if (!grid_->commitEdit()) return false;  // the cell said why
    const bool pending = changed_ || headerTouched_ || (lines_->isOpen() && lines_->hasPendingChanges());
    if (!hasOrder_ || !pending) return true;
    const int answer = dm().prompts().ask(this, QStringLiteral("当前还没有保存，是否现在保存？"), QStringLiteral("提示"),
                                          Prompts::Yes | Prompts::No | Prompts::Cancel, Prompts::Information);
    if (answer == Prompts::Cancel) return false;
    if (answer == Prompts::No) return true;
    // Saved as the save button does; a failed save keeps the window open with the order.
    return bc();
}

// ---- payment and pickup ------------------------------------------------------------------

void TXSD::applyButtons(const ConfirmButtons& b)
{
    btnConfirmPayment_->setEnabled(hasOrder_ && b.confirmPayment);
    btnWithdrawPayment_->setEnabled(hasOrder_ && b.withdrawPayment);
    btnConfirmPickup_->setEnabled(hasOrder_ && b.confirmPickup);
    btnWithdrawPickup_->setEnabled(hasOrder_ && b.withdrawPickup);
}

void TXSD::RefreshConfirmButtons()
{
    try {
        const auto [sh, qx] = store_.storedFlags(number());
        applyButtons(ConfirmButtons::fromStoredFlags(sh, qx));
    } catch (const DbError&) {
    }
}

void TXSD::setLinesLocked(bool locked)
{
    grid_->setReadOnly(locked);
    btnAddLine_->setEnabled(!locked);
    btnDeleteLine_->setEnabled(!locked);
    comboPackage_->setEnabled(!locked);
}

void TXSD::ApplyLockState()
{
    const bool paid = header_.isPaid();
    const bool picked = paid && header_.isPickedUp();
    editCustomerName_->setEnabled(!paid);
    setLinesLocked(paid);
    editReceived_->setReadOnly(picked);
}

bool TXSD::storeTransition(const QString& paid, const QString& pickedUp)
{
    const QString paidBefore = header_.paid, pickedBefore = header_.pickedUp;
    header_.paid = paid;
    header_.pickedUp = pickedUp;
    applyButtons(ConfirmButtons::fromStoredFlags(paid, pickedUp));
    ApplyLockState();
    if (bc()) return true;
    // Nothing was stored: the order shows its stored state again.
    header_.paid = paidBefore;
    header_.pickedUp = pickedBefore;
    RefreshConfirmButtons();
    ApplyLockState();
    return false;
}

void TXSD::confirmPayment()
{
    if (!hasOrder_) return;
    try {
        if (checkPrintOnConfirm_->isChecked()) {
            const PrintOutcome printed = printOrder();
            if (printed == PrintOutcome::NoName || printed == PrintOutcome::NotSaved) return;
            if (printed == PrintOutcome::Failed) {
                dm().prompts().info(this, QStringLiteral("收款失败！"));
                return;
            }
        }
        if (editCustomerName_->text().isEmpty()) {
            dm().prompts().info(this, QStringLiteral("请输入客户姓名!"));
            return;
        }
        if (storeTransition(QStringLiteral("T"), header_.pickedUp))
            dm().prompts().plain(this, QStringLiteral("收款确认成功！"));
    } catch (const std::exception&) {
        dm().prompts().info(this, QStringLiteral("收款失败！"));
    }
}

void TXSD::transition(const QString& paid, const QString& pickedUp, const QString& success, const QString& failure)
{
    if (!hasOrder_) return;
    try {
        if (storeTransition(paid, pickedUp)) dm().prompts().plain(this, success);
    } catch (const std::exception&) {
        dm().prompts().info(this, failure);
    }
}

void TXSD::withdrawPayment()
{
    transition(QStringLiteral("F"), header_.pickedUp, QStringLiteral("收款反确认成功！"), QStringLiteral("收款反确认失败！"));
}

void TXSD::confirmPickup()
{
    transition(header_.paid, QStringLiteral("T"), QStringLiteral("取相确认成功！"), QStringLiteral("取相确认失败！"));
}

void TXSD::withdrawPickup()
{
    transition(header_.paid, QStringLiteral("F"), QStringLiteral("取相反确认成功！"), QStringLiteral("取相反确认失败！"));
}

// ---- printing ----------------------------------------------------------------------------

bool TXSD::print() { return printOrder() == PrintOutcome::Printed; }

TXSD::PrintOutcome TXSD::printOrder()
{
    if (!grid_->commitEdit()) return PrintOutcome::NotSaved;
    takeHeaderEdits();
    if (!hasOrder_ || editCustomerName_->text().isEmpty()) {
        dm().prompts().info(this, QStringLiteral("请输入客户姓名!"));
        return PrintOutcome::NoName;
    }
    if (!bc()) return PrintOutcome::NotSaved;
    if (checkReceipt_->isChecked()) {
        QString error;
        if (!printReceipt(&error)) {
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
    checkDirect_->setChecked(ini.readFlag(QStringLiteral("xsd"), QStringLiteral("yl"), true));
    checkPrintOnConfirm_->setChecked(ini.readFlag(QStringLiteral("xsd"), QStringLiteral("skdy"), true));
    checkReceipt_->setChecked(ini.readFlag(QStringLiteral("xsd"), QStringLiteral("gdxp"), true));
    if (checkReceipt_->isChecked()) receiptOptionToggled(true);
    connect(checkReceipt_, &QCheckBox::toggled, this, &TXSD::receiptOptionToggled);
}

void TXSD::receiptOptionToggled(bool on)
{
#ifdef QINGHE_HAS_RECEIPT
    if (on && !ReceiptPrinting::checkFormatFile(dm(), this)) {
        const QSignalBlocker block(checkReceipt_);
        checkReceipt_->setChecked(false);
    }
#else
    (void)on;
#endif
}

void TXSD::writePrintOptions()
{
    IniFile& ini = dm().settings();
    ini.writeFlag(QStringLiteral("xsd"), QStringLiteral("yl"), checkDirect_->isChecked());
    ini.writeFlag(QStringLiteral("xsd"), QStringLiteral("skdy"), checkPrintOnConfirm_->isChecked());
    ini.writeFlag(QStringLiteral("xsd"), QStringLiteral("gdxp"), checkReceipt_->isChecked());
}
