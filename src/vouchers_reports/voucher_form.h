#pragma once
// TZCD: the voucher form "收支单" — one income or expense voucher of zcd_zb, by its number.

#include "widgets/child_screen.h"

#include <QPointer>
#include <QDate>
#include <functional>

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class RowSet;
class Txz_xm;

class TZCD : public ChildScreen {
    Q_OBJECT
public:
    explicit TZCD(TDataModule2& dm, QWidget* parent = nullptr);
    ~TZCD() override;

    QSize initialSize() const override { return QSize(550, 325); }
    bool queryClose() override;

    // Opening a stored voucher from another screen: writes the number into the number field.
    void showVoucher(const QString& number);
    // The number field's change handler: asks about unsaved changes, then shows the voucher with
    // this number or starts a new one. False when the user kept the current voucher.
    bool load(const QString& number);

    void newVoucher();     // "新增[&A]"
    bool save();           // "保存[&S]"
    void deleteVoucher();  // "删除[&D]"
    void design();         // "设计[&J]"
    void print();          // "打印[&P]"
    void chooseItem();     // "..." beside the item

    bool hasVoucher() const { return hasVoucher_; }
    bool unsavedChanges() const { return changed_; }
    RowSet& voucher() const { return *voucher_; }
    QLineEdit* numberField() const { return editId_; }
    QLineEdit* itemField() const { return editItem_; }
    QLineEdit* amountField() const { return editAmount_; }
    QDateEdit* dateField() const { return editDate_; }
    QPlainTextEdit* remarkField() const { return editRemark_; }

    // The long-lived item chooser of the main window; without it the form keeps its own.
    std::function<Txz_xm*()> itemChooser;
    // Today's date (tests fix it).
    std::function<QDate()> today = [] { return QDate::currentDate(); };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The company rows for printing and designing; false (and told) when they cannot be read.
    bool openCompany();
    void numberEdited(const QString& number);
    void clearVoucher();
    void showFields();
    // Copies the fields into the voucher row; false (message shown) when the amount is refused.
    bool takeFields();
    bool takeAmount(bool quiet);
    void colourAmount();
    // Writes the voucher in one transaction; false after a database error, with failure_ saying
    // why. A proposed number another counter stored meanwhile moves to the next free one
    // (renumbered_ holds the number left).
    bool write();
    void tellRenumbered();
    // The close question; false when the user chose to keep the form as it is.
    bool askToSave(bool closing);

    RowSet* voucher_;
    RowSet* company_;
    bool hasVoucher_ = false;
    bool changed_ = false;
    bool showing_ = false;
    QString shownNumber_;
    QString failure_ = QStringLiteral("保存失败！");  // the last failed write, with its reason
    QString renumbered_;     // the number the last write had to leave (taken by another counter)
    bool isNew_ = false;     // no voucher was stored under the number when it was loaded
    QString sentNumber_;     // the number of a save whose commit failed (its answer may be lost)
    bool proposed_ = false;  // the number is New's proposal, not one the clerk typed
    QString lastAmount_;
    QPointer<Txz_xm> ownChooser_;

    QLineEdit* editId_;
    QLineEdit* editItem_;
    QToolButton* btnItem_;
    QDateEdit* editDate_;
    QLineEdit* editAmount_;
    QPlainTextEdit* editRemark_;
    QWidget* fieldsBox_;
};
