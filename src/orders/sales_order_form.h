#pragma once
// TXSD: the sales order form "销售单" — number, header, lines, totals, payment and pickup, printing.

#include "db/value.h"
#include "orders/order_pricing.h"
#include "orders/sales_order_document.h"
#include "orders/sales_order_header.h"
#include "orders/sales_order_store.h"
#include "widgets/child_screen.h"

#include <QPointer>
#include <functional>
#include <memory>

class DataGrid;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class RowSet;
class Tsp;
class Txzkh;

class TXSD : public ChildScreen {
    Q_OBJECT
public:
    // Receipt port name of the form.
    static QString receiptPort() { return QStringLiteral("LPT1"); }

    explicit TXSD(TDataModule2& dm, QWidget* parent = nullptr);
    ~TXSD() override;

    QSize initialSize() const override { return QSize(708, 465); }
    // Writes the print options, then asks about unsaved changes.
    bool queryClose() override;

    // Opening a stored order from another screen: writes the number into the number field.
    void showOrder(const QString& number);
    // The number field's change handler: shows the order with this number (or starts a new one),
    // after the close question when the order shown holds unsaved changes.
    void Edit_IDChange(const QString& number);

    // The toolbar.
    void newOrder();   // "新增[&A]"
    bool save();       // "保存[&S]"
    // The save routine: drops lines without a product code, writes header and lines in one
    // transaction. False (after "保存失败！") when nothing was written.
    bool bc();
    void deleteOrder();  // "删除[&D]"
    void design();       // "设计[&J]"
    // "打印[&P]": checks the name, saves, prints. False when the order was not printed.
    bool print();

    // Payment and pickup.
    void confirmPayment();   // "收款确认"
    void withdrawPayment();  // "收款反确认"
    void confirmPickup();    // "取相确认"
    void withdrawPickup();   // "取相反确认"
    void RefreshConfirmButtons();
    void ApplyLockState();

    // The customer lookup run when the focus leaves the code field.
    void lookupCustomer();
    // "..." beside the code: the customer picker.
    void chooseCustomer();
    // "..." in the code column: the product picker.
    void chooseProduct();
    // Sets the current line's product (a new line when there is none) and posts it.
    void setChosenProduct(const QString& code);
    // Adds the items of the first package with this name as lines at the order's price level.
    void addPackage(const QString& packageName);
    // The line navigator.
    void appendLine();
    void deleteLine();

    // State, for the pickers and for tests.
    bool hasOrder() const { return doc_.hasOrder(); }
    const SalesOrderHeader& header() const { return doc_.header(); }
    RowSet& lines() const { return doc_.lines(); }
    SalesOrderDocument& document() { return doc_; }
    DataGrid* grid() const { return grid_; }
    QString number() const;
    QString priceLevel() const;
    bool unsavedChanges() const { return doc_.changedFlag(); }

    // Template printing and its design, provided by the report module; while unset, both say
    // "尚未提供". The printer returns false (having shown its error) when nothing was printed.
    std::function<bool(TXSD& form, bool direct)> templatePrinter;
    std::function<void(TXSD& form)> formatSetup;
    // The long-lived pickers of the main window; without them the form keeps its own.
    std::function<Txzkh*()> customerPicker;
    std::function<Tsp*()> productPicker;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class PrintOutcome { Printed, Unavailable, NoName, NotSaved, Failed };
    PrintOutcome printOrder();
    void buildWindow();
    void setupLineFields();
    void showHeader();
    void showTotals();
    void takeHeaderEdits();
    void clearOrder();
    void setHasOrder(bool on);
    // The number field is empty: says so. True when there is a number to write under.
    bool requireNumber();
    // The close question for the order shown: true when it may be left (saved or discarded).
    // Asked on unsaved changes, or with `onlyEdits` only when something was really changed.
    bool askToLeave(bool onlyEdits);
    // Shows the state next to the number and greys what the state locks.
    void showState();
    void applyButtons(const ConfirmButtons& b);
    void setLinesLocked(bool locked);
    void setPriceLevelText(const QString& level);
    bool checkPriceLevel();
    bool takeReceived(bool quiet = false);
    void computeOutstanding();

    // A transition of the payment and pickup flags, stored by a save; on a failed save the
    // shown order goes back to its stored state.
    bool storeTransition(const QString& paid, const QString& pickedUp);
    // A transition started by one of the buttons, with its success and failure messages.
    void transition(const QString& paid, const QString& pickedUp, const QString& success, const QString& failure);
    bool writeOrder(bool dropEmptyLines);
    bool printReceipt(QString* error);
    void readPrintOptions();
    void writePrintOptions();
    void receiptOptionToggled(bool on);

    SalesOrderDocument doc_;
    bool showing_ = false;         // widgets are being filled from the order
    QString shownNumber_;          // the number of the order shown, to go back to on 取消
    QString lastLevel_ = QStringLiteral("0");
    QString lastReceived_;
    QMetaObject::Connection focusConnection_;
    QPointer<Txzkh> ownCustomerPicker_;
    QPointer<Tsp> ownProductPicker_;

    QPushButton* btnNew_;
    QPushButton* btnSave_;
    QPushButton* btnDelete_;
    QPushButton* btnDesign_;
    QPushButton* btnPrint_;
    QPushButton* btnExit_;
    QLineEdit* editId_;
    QLabel* labelState_;
    QWidget* headerBox_;
    QDateEdit* editDate_;
    QLineEdit* editTime_;
    QLineEdit* editCustomerCode_;
    QToolButton* btnCustomer_;
    QLineEdit* editCustomerName_;
    QComboBox* comboLevel_;
    QComboBox* comboPhotographer_;
    QLineEdit* editRemark_;
    QWidget* barBox_;
    QToolButton* btnAddLine_;
    QToolButton* btnDeleteLine_;
    QComboBox* comboPackage_;
    QDateEdit* editPickupDate_;
    QLineEdit* editPickupTime_;
    DataGrid* grid_;
    QWidget* bottomBox_;
    QLineEdit* editReceived_;
    QLineEdit* editDue_;
    QLineEdit* editOutstanding_;
    QPushButton* btnConfirmPayment_;
    QPushButton* btnWithdrawPayment_;
    QPushButton* btnConfirmPickup_;
    QPushButton* btnWithdrawPickup_;
    QCheckBox* checkDirect_;
    QCheckBox* checkPrintOnConfirm_;
    QCheckBox* checkReceipt_;
};
