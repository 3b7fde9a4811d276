#pragma once
// Tbbzcd: the voucher query "收支单查询" — vouchers of a date range by kind, edited in place.

#include "vouchers_reports/query_window.h"

class QComboBox;

class Tbbzcd : public QueryWindow {
    Q_OBJECT
public:
    explicit Tbbzcd(TDataModule2& dm, QWidget* parent = nullptr);
    // "汇总[&H]".
    void query();
    QComboBox* kindBox() const { return kind_; }
    // Condition of the "收支状态：" text: "收入" positive, "支出" negative amounts; empty otherwise.
    static QString kindCondition(const QString& text);

    // Opens the double-clicked voucher in the voucher form (set by the main window's registration).
    std::function<void(const QString& number)> openVoucher;

protected:
    // 收支状态 of the run shown.
    QList<QueryValue> queryValues() const override;

private:
    QComboBox* kind_;
    QString ranKind_;
};
