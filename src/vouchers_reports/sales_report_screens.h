#pragma once
// Tbbxsdhz and Tbbxsdmx: the sales summary "销售单汇总表" and the sales detail "销售单明细".

#include "vouchers_reports/query_window.h"

class Tbbxsdhz : public QueryWindow {
    Q_OBJECT
public:
    explicit Tbbxsdhz(TDataModule2& dm, QWidget* parent = nullptr);
    // "汇总[&H]".
    void query();
};

class Tbbxsdmx : public QueryWindow {
    Q_OBJECT
public:
    explicit Tbbxsdmx(TDataModule2& dm, QWidget* parent = nullptr);
    // "汇总[&H]".
    void query();
    // Opens the double-clicked line's order (set by the main window's registration).
    std::function<void(const QString& number)> openOrder;
};
