/*
 * Draws period totals as bars and lines and lets the user pick one period to narrow the rows of
 * the window above. Totals come in through draw() or a filter change, which have TakingsTrend
 * count the rows and hand the result to setPeriods(). Picks from mouse and keyboard meet in
 * choose(), whose periodChosen signal sets or lifts the date range on the rows. follow() has to be
 * called first, since draw() has no rows to count without it.
 */
#include "vouchers_reports/takings_chart.h"

#include "db/row_set.h"
#include "db/system_reason.h"
#include "services/prompts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QLocale>
#include <QPen>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>

namespace {

// The C locale keeps the decimal point whatever the system language, and commas are dropped:
// 1234.5 gives "1234.50". The double serves the text only; sums stay Decimal.
QString money(const Decimal& d) { return QLocale(QLocale::C).toString(d.toDouble(), 'f', 2).replace(',', QString()); }

QString hint() { return QStringLiteral("点击柱条只看该时段，Esc 显示全部"); }

}  // namespace

TakingsChart::TakingsChart(QWidget* parent, const TakingsTrend::Columns& columns) : QWidget(parent), columns_(columns)
{
    setObjectName(QStringLiteral("takingsChart"));
    chart_ = new QChart;
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->legend()->setAlignment(Qt::AlignRight);
    chart_->setMargins(QMargins(2, 2, 2, 2));
    bars_ = new QBarSeries;
    // The order of appending fixes the set numbers barCentre() takes; if only one of the two
    // fields is given, its set is number 0.
    if (!columns.due.isEmpty()) bars_->append(due_ = new QBarSet(columns.dueTitle));
    if (!columns.received.isEmpty()) bars_->append(received_ = new QBarSet(columns.receivedTitle));
    if (!columns.margin.isEmpty()) {
        margin_ = new QLineSeries;
        margin_->setName(columns.marginTitle);
        margin_->setPen(QPen(QColor(0xc0, 0x20, 0x20), 2));
    }
    orders_ = new QLineSeries;
    orders_->setName(columns.countTitle);
    orders_->setPointsVisible(true);
    orders_->setPen(QPen(QColor(0xe0, 0x90, 0x20), 1, Qt::DashLine));
    chart_->addSeries(bars_);
    if (margin_) chart_->addSeries(margin_);
    chart_->addSeries(orders_);
    auto* periods = new QBarCategoryAxis;
    auto* amounts = new QValueAxis;
    amounts->setLabelFormat(QStringLiteral("%.0f"));
    auto* counts = new QValueAxis;
    counts->setLabelFormat(QStringLiteral("%d"));
    counts->setTitleText(columns.countTitle);
    chart_->addAxis(periods, Qt::AlignBottom);
    chart_->addAxis(amounts, Qt::AlignLeft);
    chart_->addAxis(counts, Qt::AlignRight);
    // Series and axes must already belong to the chart before they can be attached. Bars and
    // margin share the left axis; the count has its own, so a count of 7 stays readable beside
    // amounts in the thousands.
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(bars_), static_cast<QAbstractSeries*>(margin_)}) {
        if (!s) continue;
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
    // The view holds the keyboard focus, so its key presses are caught here and handled in
    // eventFilter().
    view_->installEventFilter(this);
    facts_ = new QLabel(hint(), this);
    facts_->setObjectName(QStringLiteral("chartFacts"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(view_, 1);
    layout->addWidget(facts_);

    for (QBarSet* set : bars_->barSets()) {
        connect(set, &QBarSet::hovered, this, &TakingsChart::hovered);
        // A second click on the chosen bar takes the choice back. The sets live as long as the
        // chart and only their values change, so these connections outlast every redraw.
        connect(set, &QBarSet::clicked, this, [this](int index) { choose(index == chosen_ ? -1 : index); });
    }
}

void TakingsChart::follow(std::function<RowSet&()> rows, QLineEdit* filter)
{
    rows_ = std::move(rows);
    connect(this, &TakingsChart::periodChosen, this, [this](int index) {
        // -1 means all periods and lifts the range; otherwise the rows are cut to the period's
        // first and last day.
        if (index < 0 || index >= periods_.size()) rows_().setDateRange({}, {}, {});
        else rows_().setDateRange(QStringLiteral("RQ"), periods_[index].first, periods_[index].last);
    });
    if (filter) connect(filter, &QLineEdit::textChanged, this, [this] {
        // The range has to go before counting: with one period still chosen, the rows would hold
        // only its days and every other bar would drop to zero. setPeriods() then resets the
        // choice without a signal, so nothing else would lift it. Before the first run from_ is
        // invalid and nothing is drawn.
        rows_().setDateRange({}, {}, {});
        if (from_.isValid()) setPeriods(TakingsTrend::of(rows_(), from_, to_, columns_));
    });
}

void TakingsChart::draw(QDate from, QDate to)
{
    from_ = from;
    to_ = to;
    if (rows_) setPeriods(TakingsTrend::of(rows_(), from, to, columns_));
}

void TakingsChart::setPeriods(const QList<TakingsTrend::Period>& periods)
{
    periods_ = periods;
    // Reset without emitting periodChosen, so a caller must see to any date range still set on the
    // rows.
    chosen_ = -1;
    QStringList labels;
    QList<qreal> due, received;
    QList<QPointF> margin, orders;
    // Starting at 0 keeps the zero line in view: amounts of 1234 and a margin of -50 give -50 to
    // 1234 on the left axis.
    double low = 0, high = 0, most = 0;
    for (int i = 0; i < periods.size(); ++i) {
        const TakingsTrend::Period& p = periods[i];
        labels << p.label;
        due << p.due.toDouble();
        received << p.received.toDouble();
        // A category's position on the axis is its index, so x = i puts the point over the middle
        // of the period's bars.
        margin << QPointF(i, p.margin.toDouble());
        orders << QPointF(i, p.count.toDouble());
        for (double v : {p.due.toDouble(), p.received.toDouble(), p.margin.toDouble()}) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
        most = std::max(most, p.count.toDouble());
    }
    if (due_) {
        due_->remove(0, due_->count());
        due_->append(due);
    }
    if (received_) {
        received_->remove(0, received_->count());
        received_->append(received);
    }
    if (margin_) margin_->replace(margin);
    orders_->replace(orders);
    const auto axes = chart_->axes();
    auto* categories = qobject_cast<QBarCategoryAxis*>(chart_->axes(Qt::Horizontal).value(0));
    categories->clear();
    categories->append(labels);
    // Many periods leave a bar too narrow for its label lying flat; standing, it fits whole.
    categories->setLabelsAngle(labels.size() > 12 ? -90 : 0);
    categories->setTruncateLabels(false);
    for (QAbstractAxis* a : chart_->axes(Qt::Vertical)) {
        auto* v = qobject_cast<QValueAxis*>(a);
        if (!v) continue;
        // With nothing but zeros the axes still span 0 to 1 instead of an empty range.
        if (a->alignment() == Qt::AlignRight) v->setRange(0, std::max(1.0, most));
        else v->setRange(low, high > low ? high : low + 1);
        v->applyNiceNumbers();
    }
    showFacts();
}

// An index outside -1 to the last period is ignored. The choice and the label are updated before
// the signal, so a receiver that asks chosen() gets the new period.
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
    QString text = when;
    // Series without a field are left out, while the count is given in every case: for the sales
    // lines, "2024-12-05  金额 1234.00  数量 7".
    auto add = [&text](const QString& field, const QString& title, const QString& figure) {
        if (!field.isEmpty()) text += QStringLiteral("  ") + title + QLatin1Char(' ') + figure;
    };
    add(columns_.due, columns_.dueTitle, money(p.due));
    add(columns_.received, columns_.receivedTitle, money(p.received));
    add(columns_.margin, columns_.marginTitle, money(p.margin));
    text += QStringLiteral("  ") + columns_.countTitle + QLatin1Char(' ') + p.count.toShortString();
    return text;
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

// Takes the middle between the bar's top and the zero line, which also holds for a negative bar,
// then maps it from chart to scene to view.
QPoint TakingsChart::barCentre(int set, int index) const
{
    // The bar sets share a period's slot side by side (应收 on its left half, 实收 on its right).
    const QList<QBarSet*> sets = bars_->barSets();
    if (set < 0 || set >= sets.size()) return {};
    const qreal value = sets[set]->at(index);
    const QPointF top = chart_->mapToPosition(QPointF(index, value), bars_);
    const QPointF base = chart_->mapToPosition(QPointF(index, 0), bars_);
    const qreal slot = chart_->plotArea().width() / std::max<qsizetype>(1, periods_.size());
    // Shifts from the middle of the slot to the set's own bar. With two sets, a slot of 100 and a
    // bar width of 0.5, set 0 lies 12.5 to the left and set 1 12.5 to the right; a single set is
    // not shifted.
    const qreal x = top.x() + ((set + 0.5) / qreal(sets.size()) - 0.5) * slot * bars_->barWidth();
    return view_->mapFromScene(chart_->mapToScene(QPointF(x, (top.y() + base.y()) / 2)));
}

// Grabs the view alone, so the line of figures below it is not in the picture.
QImage TakingsChart::image() const { return view_->grab().toImage(); }

void TakingsChart::savePicture(Prompts& prompts, const QString& name)
{
    const QString file = prompts.saveFile(this, QStringLiteral("导出图片"), name + QStringLiteral(".png"),
                                          QStringLiteral("PNG 图片 (*.png)"), QStringLiteral("png"));
    // An empty name means no file was chosen: nothing is written and no message appears.
    if (file.isEmpty()) return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoded in memory first, so the file is written in one go from finished bytes; a buffer has
    // no file extension, hence the named format.
    image().save(&buffer, "PNG");
    if (const QString why = SystemReason::saveWhole(file, bytes); !why.isEmpty())
        prompts.warn(this, QStringLiteral("图片保存失败！\n") + why);
}

bool TakingsChart::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && event->type() == QEvent::KeyPress && !periods_.isEmpty()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier) {
            // From no choice (-1) Right goes to the first period, and at the last it stays there.
            // The comma returns true after choose(), which ends the key's handling.
            if (key->key() == Qt::Key_Right) return choose(std::min<int>(chosen_ + 1, int(periods_.size()) - 1)), true;
            if (key->key() == Qt::Key_Left) return choose(chosen_ <= 0 ? 0 : chosen_ - 1), true;
            // Without a choice Esc is passed on, so the view can still handle it.
            if (key->key() == Qt::Key_Escape && chosen_ >= 0) return choose(-1), true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
