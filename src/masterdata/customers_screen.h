#pragma once
// TBM_KH: the customers screen "客户信息" — held editing, a proposed code for every new customer, the count.

#include "masterdata/customer_code_generator.h"
#include "widgets/master_data_screen.h"

#include <functional>

class QLineEdit;

class TBM_KH : public MasterDataScreen {
    Q_OBJECT
public:
    static MasterDataSpec screenSpec();
    // The price levels offered in the "适用价格" cells, in this order.
    static QStringList priceLevels();

    explicit TBM_KH(TDataModule2& dm, QWidget* parent = nullptr);

    QLineEdit* countBox() const { return count_; }  // objectName customerCount, "客户数量："
    const CustomerCodeGenerator& codeGenerator() const { return codes_; }

    // "导出[&O]": the rows shown.
    void exportRows();
    // "历史记录" (Ctrl+H): the current customer's orders; the one double-clicked is opened.
    void showHistory();
    // Opens an order in the sales order form (set by the registration).
    std::function<void(const QString& number)> openOrder;

protected:
    void afterSave(bool fromSaveButton) override;

private:
    void showCount();

    CustomerCodeGenerator codes_;
    QLineEdit* count_;
};
