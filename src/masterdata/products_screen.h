#pragma once
// TBM_CC: the products screen "商品资料" — the price list, with price generation from the base price.

#include "widgets/master_data_screen.h"

class QComboBox;
class QLineEdit;

class TBM_CC : public MasterDataScreen {
    Q_OBJECT
public:
    static MasterDataSpec screenSpec();

    explicit TBM_CC(TDataModule2& dm, QWidget* parent = nullptr);

    QComboBox* levelBox() const { return level_; }        // objectName levelBox, "售价自动生成："
    QLineEdit* factorEdit() const { return factor_; }     // objectName factorEdit, "折扣："
    QPushButton* generateButton() const { return generate_; }

    // "生 成": the chosen sale-price column of every product becomes 原价 × the factor.
    void generatePrices();
    // "导 出" and "打 印": the rows shown.
    void exportRows();
    void printRows();

private:
    QComboBox* level_;
    QLineEdit* factor_;
    QPushButton* generate_;
};
