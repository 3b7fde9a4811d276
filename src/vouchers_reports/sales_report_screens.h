#pragma once
// Tbbxsdhz and Tbbxsdmx: the sales summary "销售单汇总表" and the sales detail "销售单明细" with its
// takings chart.

#include "vouchers_reports/query_window.h"

class TakingsChart;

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
    // "导出图片": the chart as a PNG file.
    void exportChart();
    // 金额 and 数量 of the lines shown per period, under the grid.
    TakingsChart* chart() const { return chart_; }
    // The chart, as shown, below the table print.
    QImage tablePicture() const override;
    // Opens the double-clicked line's order (set by the main window's registration).
    std::function<void(const QString& number)> openOrder;

private:
    TakingsChart* chart_;
};
