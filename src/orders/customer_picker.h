#pragma once
// Txzkh: the customer picker "客户选择" — customers read as needed, filter, add with a proposed code, held save.

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class DataGrid;
class MasterDataScreen;
class QKeyEvent;
class QLineEdit;
class RowSet;
class RowSetPages;
class TDataModule2;

struct ChosenCustomer {
    QString code;       // BM
    QString name;       // MC
    QString priceName;  // JG
};

class Txzkh : public QDialog {
    Q_OBJECT
public:
    explicit Txzkh(TDataModule2& dm, QWidget* parent = nullptr);
    ~Txzkh() override;

    // Reads the first customers in code order again (dropping unsaved changes), empties the filter
    // and shows the picker modally, centred on the screen, the focus in "过滤：". The customer
    // double-clicked (or chosen with Enter), or nullopt when left without one (Esc, 退出).
    std::optional<ChosenCustomer> choose();

    // "保存[&S]": writes every held change in one transaction; "保存成功！", or on failure a
    // rollback, a warning and every change kept.
    bool save();
    // The navigator's add: a new row at the end with the proposed code.
    void appendCustomer();
    // Chooses the current row and closes the picker.
    void chooseCurrent();
    // "历史记录" (Ctrl+H): the current customer's orders; the one double-clicked is opened after
    // the picker closed without a choice.
    void showHistory();
    // Opens an order in the sales order form (set where the picker is made).
    std::function<void(const QString& number)> openOrder;

    RowSet& customers() const;
    DataGrid* grid() const;
    QLineEdit* filterBox() const;
    bool changed() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The next page of the stored customers of the filter text, in code order.
    void readMore();

    TDataModule2& dm_;
    MasterDataScreen* list_;
    QString baseCode_;
    std::optional<ChosenCustomer> chosen_;
    std::unique_ptr<RowSetPages> pages_;
    bool reading_ = false;
    bool loading_ = false;
};
