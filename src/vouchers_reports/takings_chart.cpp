#include "vouchers_reports/takings_chart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QPen>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>

namespace {

QString money(const Decimal& d) { return QLocale(QLocale::C).toString(d.toDouble(), 'f', 2).replace(',', QString()); }

QString hint() { return QStringLiteral("点击柱条只看该时段，Esc 显示全部"); }

}  // namespace

TakingsChart::TakingsChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("takingsChart"));
    chart_ = new QChart;
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->legend()->setAlignment(Qt::AlignRight);
    chart_->setMargins(QMargins(2, 2, 2, 2));
    bars_ = new QBarSeries;
    due_ = new QBarSet(QStringLiteral("应收"));
    received_ = new QBarSet(QStringLiteral("实收"));
    bars_->append(due_);
    bars_->append(received_);
    margin_ = new QLineSeries;
    margin_->setName(QStringLiteral("毛利"));
    orders_ = new QLineSeries;
    orders_->setName(QStringLiteral("单数"));
    orders_->setPointsVisible(true);
    margin_->setPen(QPen(QColor(0xc0, 0x20, 0x20), 2));
    orders_->setPen(QPen(QColor(0xe0, 0x90, 0x20), 1, Qt::DashLine));
    chart_->addSeries(bars_);
    chart_->addSeries(margin_);
    chart_->addSeries(orders_);
    auto* periods = new QBarCategoryAxis;
    auto* amounts = new QValueAxis;
    amounts->setLabelFormat(QStringLiteral("%.0f"));
    auto* counts = new QValueAxis;
    counts->setLabelFormat(QStringLiteral("%d"));
    counts->setTitleText(QStringLiteral("单数"));
    chart_->addAxis(periods, Qt::AlignBottom);
    chart_->addAxis(amounts, Qt::AlignLeft);
    chart_->addAxis(counts, Qt::AlignRight);
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(bars_), static_cast<QAbstractSeries*>(margin_)}) {
        s->attachAxis(periods);
        s->attachAxis(amounts);
    }
    orders_->attachAxis(periods);
    orders_->attachAxis(counts);

    view_ = new QChartView(chart_, this);
    view_->setObjectName(QStringLiteral("chartView"));
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setFocusPolicy(Qt::StrongFocus);
    view_->setAccessibleName(QStringLiteral("销售趋势图"));
    view_->installEventFilter(this);
    facts_ = new QLabel(hint(), this);
    facts_->setObjectName(QStringLiteral("chartFacts"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(view_, 1);
    layout->addWidget(facts_);

    for (QBarSet* set : {due_, received_}) {
        connect(set, &QBarSet::hovered, this, &TakingsChart::hovered);
        connect(set, &QBarSet::clicked, this, [this](int index) { choose(index == chosen_ ? -1 : index); });
    }
}

void TakingsChart::setPeriods(const QList<TakingsTrend::Period>& periods)
{
    periods_ = periods;
    chosen_ = -1;
    QStringList labels;
    QList<qreal> due, received;
    QList<QPointF> margin, orders;
    double low = 0, high = 0;
    int most = 0;
    for (int i = 0; i < periods.size(); ++i) {
        const TakingsTrend::Period& p = periods[i];
        labels << p.label;
        due << p.due.toDouble();
        received << p.received.toDouble();
        margin << QPointF(i, p.margin.toDouble());
        orders << QPointF(i, p.orders);
        for (double v : {p.due.toDouble(), p.received.toDouble(), p.margin.toDouble()}) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
        most = std::max(most, p.orders);
    }
    due_->remove(0, due_->count());
    received_->remove(0, received_->count());
    due_->append(due);
    received_->append(received);
    margin_->replace(margin);
    orders_->replace(orders);
    const auto axes = chart_->axes();
    auto* categories = qobject_cast<QBarCategoryAxis*>(chart_->axes(Qt::Horizontal).value(0));
    categories->clear();
    categories->append(labels);
    for (QAbstractAxis* a : chart_->axes(Qt::Vertical)) {
        auto* v = qobject_cast<QValueAxis*>(a);
        if (!v) continue;
        if (a->alignment() == Qt::AlignRight) v->setRange(0, std::max(1, most));
        else v->setRange(low, high > low ? high : low + 1);
        v->applyNiceNumbers();
    }
    showFacts();
}

void TakingsChart::choose(int index)
{
    if (index < -1 || index >= periods_.size()) return;
    chosen_ = index;
    showFacts();
    Q_EMIT periodChosen(index);
}

QString TakingsChart::describe(int index) const
{
    if (index < 0 || index >= periods_.size()) return {};
    const TakingsTrend::Period& p = periods_[index];
    const QString when = p.first == p.last ? p.first.toString(Qt::ISODate)
                                           : p.first.toString(Qt::ISODate) + QStringLiteral(" 至 ") + p.last.toString(Qt::ISODate);
    return QStringLiteral("%1  应收 %2  实收 %3  毛利 %4  单数 %5")
        .arg(when, money(p.due), money(p.received), money(p.margin))
        .arg(p.orders);
}

void TakingsChart::hovered(bool on, int index)
{
    if (on) {
        facts_->setText(describe(index));
        QToolTip::showText(QCursor::pos(), describe(index), view_);
    } else {
        showFacts();
    }
}

void TakingsChart::showFacts() { facts_->setText(chosen_ >= 0 ? describe(chosen_) : hint()); }

QPoint TakingsChart::barCentre(int set, int index) const
{
    // Two bars share a period's slot: 应收 on its left half, 实收 on its right.
    const qreal value = (set == 0 ? due_ : received_)->at(index);
    const QPointF top = chart_->mapToPosition(QPointF(index, value), bars_);
    const QPointF base = chart_->mapToPosition(QPointF(index, 0), bars_);
    const qreal slot = chart_->plotArea().width() / std::max<qsizetype>(1, periods_.size());
    const qreal x = top.x() + (set == 0 ? -0.2 : 0.2) * slot * bars_->barWidth();
    return view_->mapFromScene(chart_->mapToScene(QPointF(x, (top.y() + base.y()) / 2)));
}

QImage TakingsChart::image() const { return view_->grab().toImage(); }

bool TakingsChart::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && event->type() == QEvent::KeyPress && !periods_.isEmpty()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier) {
            if (key->key() == Qt::Key_Right) return choose(std::min<int>(chosen_ + 1, int(periods_.size()) - 1)), true;
            if (key->key() == Qt::Key_Left) return choose(chosen_ <= 0 ? 0 : chosen_ - 1), true;
            if (key->key() == Qt::Key_Escape && chosen_ >= 0) return choose(-1), true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
