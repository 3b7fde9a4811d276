#pragma once
// Txzkh: the customer picker "客户选择" — all customers, filter, add with a proposed code, held save.

#include <QDialog>
#include <memory>
#include <optional>

class DataGrid;
class QKeyEvent;
class QLineEdit;
class QPushButton;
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

    // "保存[&S]": writes every held change in one transaction; "保存成功！" or, on failure, a
    // rollback and the changes kept.
    bool save();
    // The navigator's add: a new row at the end with the proposed code.
    void appendCustomer();
    // Chooses the current row and closes the picker.
    void chooseCurrent();

    RowSet& customers() const { return *rows_; }
    DataGrid* grid() const { return grid_; }
    QLineEdit* filterBox() const { return filter_; }
    bool changed() const { return changed_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void reload();

    TDataModule2& dm_;
    std::unique_ptr<RowSet> rows_;
    DataGrid* grid_;
    QLineEdit* filter_;
    QString baseCode_;
    bool changed_ = false;
    std::optional<ChosenCustomer> chosen_;
};
