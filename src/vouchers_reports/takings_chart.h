#pragma once
// TakingsChart: the takings trend under a query window's grid — in the profit view bars of 应收 and
// 实收, a line of 毛利, the number of orders on a second axis (the series a window's columns give);
// hovering a bar tells its figures, a click (or Left/Right, Esc for all) chooses a period.

#include "vouchers_reports/takings_trend.h"

#include <QWidget>

#include <functional>

class QBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QLabel;
class QLineEdit;
class QLineSeries;
class Prompts;
class RowSet;

class TakingsChart : public QWidget {
    Q_OBJECT
public:
    explicit TakingsChart(QWidget* parent = nullptr, const TakingsTrend::Columns& columns = {});
    const TakingsTrend::Columns& columns() const { return columns_; }

    // Ties the chart to a window's rows (asked at each use: a run swaps them): a chosen period narrows
    // them by `RQ` (no new query), typed filter text shows every period again and draws the chart anew.
    void follow(std::function<RowSet&()> rows, QLineEdit* filter);
    // Draws the periods of from..to from the rows followed (after each run).
    void draw(QDate from, QDate to);

    void setPeriods(const QList<TakingsTrend::Period>& periods);
    const QList<TakingsTrend::Period>& periods() const { return periods_; }
    // The period chosen (-1: all).
    int chosen() const { return chosen_; }
    void choose(int index);

    // "2024-12-02 至 2024-12-08  应收 1234.00  实收 1000.00  毛利 500.00  单数 7".
    QString describe(int index) const;
    QLabel* factsLabel() const { return facts_; }  // the hovered or chosen period, else the hint
    QChartView* view() const { return view_; }
    // The series; nullptr for one the columns do not give.
    QBarSet* dueSet() const { return due_; }
    QBarSet* receivedSet() const { return received_; }
    QLineSeries* marginLine() const { return margin_; }
    QLineSeries* ordersLine() const { return orders_; }  // the right axis: 单数, or the count column's sum
    // Where the bar of `set` (0 the first bar set, 1 the second) for a period stands, in view() coordinates.
    QPoint barCentre(int set, int index) const;
    // The chart as a picture of the size shown.
    QImage image() const;
    // "导出图片": asks for a file (`name`.png proposed) and writes image() as PNG; a failure is said.
    void savePicture(Prompts& prompts, const QString& name);

Q_SIGNALS:
    // A period was chosen (-1: all periods again).
    void periodChosen(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hovered(bool on, int index);
    void showFacts();

    TakingsTrend::Columns columns_;
    std::function<RowSet&()> rows_;
    QDate from_, to_;
    QList<TakingsTrend::Period> periods_;
    int chosen_ = -1;
    QChart* chart_;
    QChartView* view_;
    QBarSeries* bars_;
    QBarSet* due_ = nullptr;
    QBarSet* received_ = nullptr;
    QLineSeries* margin_ = nullptr;
    QLineSeries* orders_;
    QLabel* facts_;
};
