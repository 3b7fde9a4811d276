#pragma once
// Tbbxsd: the order query "销售单查询" and its profit view — orders of a date range by state and
// payment, footer sums, the profit panel, opening an order, export, template print and design.

#include "report/print_hooks.h"
#include "vouchers_reports/query_window.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class TakingsChart;

class Tbbxsd : public QueryWindow {
    Q_OBJECT
public:
    explicit Tbbxsd(TDataModule2& dm, QWidget* parent = nullptr);

    // "汇总[&H]".
    void query();
    // "利润查询": the state box "已审核" and the profit panel shown (until the window closes).
    void showProfitView();
    bool profitViewShown() const;
    // "打印[&P]": the "bb_xsd" template over the rows shown, else the table print of them.
    void print();
    // "设计[&J]".
    void design();
    // "日报[&R]" of the profit view: the "bb_rb" template over the days of the rows shown.
    void printDaily();
    // "设计日报": the registry on "bb_rb", not modal.
    void designDaily();
    // "导出图片": the takings chart as a PNG file.
    void exportChart();
    // In the profit view the chart, as shown, below the table print.
    QImage tablePicture() const override;
    // What the template print and 设计 offer: "rows", "query", in the profit view also the chart as the
    // picture "chart".
    QList<ReportSource> printSources();

    // The takings of the rows shown per period, under the grid in the profit view.
    TakingsChart* chart() const { return chart_; }

    QComboBox* stateBox() const { return state_; }
    QComboBox* paymentBox() const { return payment_; }
    // The profit panel: "销售总毛利：", "收入、支出金额合计：", "总合计：".
    QLineEdit* marginBox() const { return margin_; }
    QLineEdit* voucherTotalBox() const { return vouchers_; }
    QLineEdit* grandTotalBox() const { return grand_; }

    // Opens the double-clicked order in the sales order form (set by the main window's registration).
    std::function<void(const QString& number)> openOrder;

protected:
    // 取相状态 and 收款状态 of the run, the panel's figures, and in the profit view the panel as a text.
    QList<QueryValue> queryValues() const override;

private:
    // "days", "query" and "rows" of the daily report; false (said) when the vouchers cannot be read.
    bool dailySources(QList<ReportSource>* sources);
    void showPanelValue(QLineEdit* box, const QString& text, bool negative);

    QComboBox* state_;
    QComboBox* payment_;
    QWidget* panel_;
    QLineEdit* margin_;
    QLineEdit* vouchers_;
    QLineEdit* grand_;
    TakingsChart* chart_;
    QPushButton* chartButton_;
    QPushButton* dailyButton_;
    QPushButton* dailyDesignButton_;
    QString ranState_, ranPayment_;
    Value ranMargin_, ranVouchers_, ranGrand_;
};
