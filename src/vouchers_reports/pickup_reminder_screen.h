#pragma once
// TQJTX: "取件提醒" — orders ready and not picked up whose pickup date is today or past, by days
// overdue, those without a real pickup date apart at the end; filter, export, table print.

#include "vouchers_reports/query_window.h"

#include <QDate>

class QRadioButton;

class TQJTX : public QueryWindow {
    Q_OBJECT
public:
    explicit TQJTX(TDataModule2& dm, QWidget* parent = nullptr);

    QSize initialSize() const override { return QSize(760, 465); }

    // "查询[&H]" (also run when the window opens and when the choice of orders changes).
    void query();

    QRadioButton* allOrders() const { return all_; }
    QRadioButton* paidOnly() const { return paid_; }

    // Opens the double-clicked order in the sales order form (set by the registration).
    std::function<void(const QString& number)> openOrder;
    // Today's date (tests fix it).
    std::function<QDate()> today = [] { return QDate::currentDate(); };

private:
    QRadioButton* all_;
    QRadioButton* paid_;
};
