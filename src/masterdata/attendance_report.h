#pragma once
// Tygqd_mx: the sign-in report "员工签到明细表" — one employee's records over a date range, six counters.

#include "vouchers_reports/query_window.h"

class QComboBox;
class QLineEdit;

class Tygqd_mx : public QueryWindow {
    Q_OBJECT
public:
    explicit Tygqd_mx(TDataModule2& dm, QWidget* parent = nullptr);
    // "汇总[&H]".
    void query();
    QComboBox* employeeBox() const { return employee_; }
    // The counter of an event column (Z_SB, C_SB, Z_XB, C_XB, WC, FH).
    QLineEdit* counter(const QString& column) const { return counters_.value(column.toUpper()); }

private:
    QComboBox* employee_;
    QHash<QString, QLineEdit*> counters_;
};
