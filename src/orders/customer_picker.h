#pragma once
// Txzkh: the customer picker "客户选择" — all customers, filter, add with a proposed code, held save.

#include <QDialog>
#include <optional>

class DataGrid;
class MasterDataScreen;
class QKeyEvent;
class QLineEdit;
class RowSet;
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

    // Reloads the customers (dropping unsaved changes), empties the filter and shows the picker
    // modally, centred on the screen. The customer double-clicked, or nullopt when left without one.
    std::optional<ChosenCustomer> choose();

    // "保存[&S]": writes every held change in one transaction; "保存成功！", or on failure a
    // rollback, a warning and every change kept.
    bool save();
    // The navigator's add: a new row at the end with the proposed code.
    void appendCustomer();
    // Chooses the current row and closes the picker.
    void chooseCurrent();

    RowSet& customers() const;
    DataGrid* grid() const;
    QLineEdit* filterBox() const;
    bool changed() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TDataModule2& dm_;
    MasterDataScreen* list_;
    QString baseCode_;
    std::optional<ChosenCustomer> chosen_;
};
