#pragma once
// TakingsChart: the takings trend under the profit view's grid — bars of 应收 and 实收, a line of
// 毛利, the number of orders on a second axis; hovering a bar tells its figures, a click (or
// Left/Right, Esc for all) chooses a period.

#include "vouchers_reports/takings_trend.h"

#include <QWidget>

class QBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QLabel;
class QLineSeries;

class TakingsChart : public QWidget {
    Q_OBJECT
public:
    explicit TakingsChart(QWidget* parent = nullptr);

    void setPeriods(const QList<TakingsTrend::Period>& periods);
    const QList<TakingsTrend::Period>& periods() const { return periods_; }
    // The period chosen (-1: all).
    int chosen() const { return chosen_; }
    void choose(int index);

    // "2024-12-02 至 2024-12-08  应收 1,234.00  实收 1,000.00  毛利 500.00  单数 7".
    QString describe(int index) const;
    QLabel* factsLabel() const { return facts_; }  // the hovered or chosen period, else the hint
    QChartView* view() const { return view_; }
    QBarSet* dueSet() const { return due_; }
    QBarSet* receivedSet() const { return received_; }
    QLineSeries* marginLine() const { return margin_; }
    QLineSeries* ordersLine() const { return orders_; }
    // Where the bar of `set` (0 应收, 1 实收) for a period stands, in view() coordinates.
    QPoint barCentre(int set, int index) const;
    // The chart as a picture of the size shown.
    QImage image() const;

Q_SIGNALS:
    // A period was chosen (-1: all periods again).
    void periodChosen(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hovered(bool on, int index);
    void showFacts();

    QList<TakingsTrend::Period> periods_;
    int chosen_ = -1;
    QChart* chart_;
    QChartView* view_;
    QBarSeries* bars_;
    QBarSet* due_;
    QBarSet* received_;
    QLineSeries* margin_;
    QLineSeries* orders_;
    QLabel* facts_;
};
