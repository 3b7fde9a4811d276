/*
 * Shows orders by date range, state and payment, and on request adds a profit view with a chart
 * and three totals. query() builds the statement, lets replaceRows() swap in the new rows, and
 * then fills the chart and the panel from them. It also records the criteria and figures of that
 * run, which queryValues() hands to the prints, so later changes in the boxes do not alter what a
 * print says about its rows. The print and design methods gather named sources from the current
 * rows, the query description and, in the profit view, the chart.
 */
#include "vouchers_reports/order_query_screen.h"

#include "services/data_module.h"
#include "services/prompts.h"
#include "vouchers_reports/daily_takings.h"
#include "vouchers_reports/order_query.h"
#include "vouchers_reports/takings_chart.h"
#include "widgets/data_grid.h"
#include "widgets/filter_box.h"
#include "widgets/print_calls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The box accepts typed text but does not add it to the list. A text that matches no known
// condition simply does not narrow the query.
QComboBox* criteriaBox(QWidget* parent, const char* name, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(items);
    box->setCurrentIndex(0);
    return box;
}

// Only the exact text "T" gives the first word; anything else gives the second.
QString flagWord(const Value& v, const QString& yes, const QString& no) { return v.toText() == "T" ? yes : no; }

}  // namespace

Tbbxsd::Tbbxsd(TDataModule2& dm, QWidget* parent) : QueryWindow(dm, QStringLiteral("销售单查询"), parent)
{
    setObjectName(QStringLiteral("Tbbxsd"));
    addButton(QStringLiteral("汇总[&H]"), "queryButton", [this] { query(); });
    addButton(QStringLiteral("导出[&O]"), "exportButton", [this] { exportRows(); });
    addButton(QStringLiteral("打印[&P]"), "printButton", [this] { print(); });
    addButton(QStringLiteral("退出[&E]"), "exitButton", [this] { close(); });
    toolbar()->addSpacing(24);
    addButton(QStringLiteral("设计[&J]"), "designButton", [this] { design(); });
    chartButton_ = addButton(QStringLiteral("导出图片"), "chartButton", [this] { exportChart(); });
    // The profit controls are built with the window but stay hidden until showProfitView().
    chartButton_->hide();
    dailyButton_ = addButton(QStringLiteral("日报[&R]"), "dailyButton", [this] { printDaily(); });
    dailyButton_->hide();
    dailyDesignButton_ = addButton(QStringLiteral("设计日报"), "dailyDesignButton", [this] { designDaily(); });
    dailyDesignButton_->hide();

    addDateRange(QStringLiteral("开单日期："));
    state_ = criteriaBox(this, "stateBox", {"全部", "未审核", "已审核", "未取相", "已取相"});
    payment_ = criteriaBox(this, "paymentBox", {"全部", "欠款单据", "未欠款单据"});
    // The criteria bar ends in a stretch, and new items go in front of it. With the date range in
    // place the bar holds 5 items, so at is 4 and the four widgets take positions 4 to 7.
    const int at = criteriaBar()->count() - 1;
    auto* l1 = new QLabel(QStringLiteral("取相状态："), this);
    l1->setBuddy(state_);
    auto* l2 = new QLabel(QStringLiteral("收款状态："), this);
    l2->setBuddy(payment_);
    criteriaBar()->insertWidget(at, l1);
    criteriaBar()->insertWidget(at + 1, state_);
    criteriaBar()->insertWidget(at + 2, l2);
    criteriaBar()->insertWidget(at + 3, payment_);
    addFilter({"ID", "KHMC", "BZ"});

    const QString money = QStringLiteral("##0.00");
    setColumns({QueryColumn("ID", "单号").footer(QStringLiteral("合计：")),
                QueryColumn("KHMC", "客户姓名", 57),
                QueryColumn("YG", "员工", 54),
                QueryColumn("RQ", "开单日期", 75, "yyyy-MM-dd"),
                QueryColumn("SJ", "开单时间", 58),
                QueryColumn("QXRQ", "取像日期", 72, "yyyy-MM-dd"),
                QueryColumn("QXSJ", "取相时间", 68),
                QueryColumn("SL", "总数量", 42, "0").sum(),
                QueryColumn("ZCB", "总成本", 44, money).sum(),
                QueryColumn("ZJE", "总金额", 43, money).sum(),
                QueryColumn("SS", "实收", 36, money).sum(),
                QueryColumn("WF", "未付", 32, money).sum(),
                QueryColumn("ML", "毛利", 30, money).sum(),
                QueryColumn("SH", "审核", 41).shown([](const Value& v) { return flagWord(v, "已审核", "未审核"); }),
                QueryColumn("QX", "取相", 43).shown([](const Value& v) { return flagWord(v, "已取相", "未取相"); }),
                QueryColumn("BZ", "备注", 90)});
    // This only stores the query; ensureOpen() runs it when a print first needs rows.
    setInitialQuery(OrderQuery::initialStatement());
    // BETWEEN with null bounds matches no order, so the grid starts with its columns set up over
    // an empty result.
    showEmpty([](RowSet& r) { r.openQuery(OrderQuery::statement({}, {}), {Value(), Value()}); });

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("profitPanel"));
    auto* bar = new QHBoxLayout(panel_);
    bar->setContentsMargins(0, 0, 0, 0);
    auto box = [this, bar](const QString& label, const char* name) {
        auto* e = new QLineEdit(panel_);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        auto* l = new QLabel(label, panel_);
        l->setBuddy(e);
        bar->addWidget(l);
        bar->addWidget(e);
        return e;
    };
    margin_ = box(QStringLiteral("销售总毛利："), "marginBox");
    vouchers_ = box(QStringLiteral("收入、支出金额合计："), "voucherTotalBox");
    grand_ = box(QStringLiteral("总合计："), "grandTotalBox");
    chart_ = new TakingsChart(this);
    chart_->setMinimumHeight(190);
    bottomArea()->addWidget(chart_);
    chart_->hide();
    bottomArea()->addWidget(panel_);
    panel_->hide();
    // The chart gets a function and not a reference, because each successful replaceRows() puts
    // another RowSet object behind rows().
    chart_->follow([this]() -> RowSet& { return rows(); }, filterBox()->edit());

    connect(this, &QueryWindow::rowDoubleClicked, this, [this](int row) {
        // The callback may be unset, and calling an empty std::function would throw.
        if (openOrder) openOrder(rows().value(row, QStringLiteral("ID")).toText());
    });
}

void Tbbxsd::showProfitView()
{
    // This only presets the box; the rows do not change until query() runs.
    state_->setCurrentText(QStringLiteral("已审核"));
    panel_->show();
    chart_->show();
    chartButton_->show();
    dailyButton_->show();
    dailyDesignButton_->show();
}

// isHidden() tells whether the panel itself was hidden, so the answer is right even while the
// whole window is not yet on screen. isVisible() would be false then.
bool Tbbxsd::profitViewShown() const { return !panel_->isHidden(); }

// Runs in two stages that can fail separately: first the orders, then the voucher total. If the
// orders cannot be read, the earlier rows and the recorded run stay as they were.
void Tbbxsd::query()
{
    const QDate a = from(), b = to();
    // The statement has two placeholders, bound below as start and end date in that order.
    const QString sql = OrderQuery::statement(state_->currentText(), payment_->currentText());
    if (!replaceRows([&](RowSet& r) { r.openQuery(sql, {a, b}); })) return;
    ranState_ = state_->currentText();
    ranPayment_ = payment_->currentText();
    // The figures are cleared before the voucher total is read. If that read fails they stay null,
    // and queryValues() leaves the panel text out instead of pairing new rows with old totals.
    ranMargin_ = ranVouchers_ = ranGrand_ = Value();
    chart_->draw(a, b);
    Decimal total;
    try {
        total = OrderQuery::voucherTotal(dm().db(), a, b);
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
        return;
    }
    const Decimal margin = rows().sum(rows().fieldIndex(QStringLiteral("ML")));
    // With vouchers of -200.00 and a margin of 150.00 the grand total is -50.00, and both negative
    // figures are shown in red.
    const Decimal grand = total + margin;
    // The text comes from the grid's footer, so the panel and the ML column show the same figure.
    showPanelValue(margin_, grid()->footerText(QStringLiteral("ML")), margin < Decimal());
    showPanelValue(vouchers_, total.toString(2), total < Decimal());
    showPanelValue(grand_, grand.toString(2), grand < Decimal());
    ranMargin_ = margin;
    ranVouchers_ = total;
    ranGrand_ = grand;
}

QList<QueryValue> Tbbxsd::queryValues() const
{
    // Before the first run every order is listed, whatever the boxes say.
    const bool ran = !ranState_.isNull();
    // The first two entries keep the default condition flag and so appear in the TJ text. The
    // figures and the panel text pass false and are available as fields only.
    QList<QueryValue> out{{QStringLiteral("QXZT"), QStringLiteral("取相状态"), ran ? ranState_ : QStringLiteral("全部")},
                          {QStringLiteral("SKZT"), QStringLiteral("收款状态"), ran ? ranPayment_ : QStringLiteral("全部")},
                          {QStringLiteral("ML"), QStringLiteral("销售总毛利"), ranMargin_, false},
                          {QStringLiteral("ZCJE"), QStringLiteral("收入、支出金额合计"), ranVouchers_, false},
                          {QStringLiteral("ZHJ"), QStringLiteral("总合计"), ranGrand_, false}};
    QString panel;
    // A null grand total means no complete run, so the panel boxes are not quoted.
    if (profitViewShown() && !ranGrand_.isNull())
        panel = QStringLiteral("销售总毛利：%1  收入、支出金额合计：%2  总合计：%3")
                    .arg(margin_->text(), vouchers_->text(), grand_->text());
    out << QueryValue{QStringLiteral("LR"), QStringLiteral("利润"), panel, false};
    return out;
}


void Tbbxsd::exportChart() { chart_->savePicture(dm().prompts(), windowTitle()); }

QImage Tbbxsd::tablePicture() const { return profitViewShown() ? chart_->image() : QImage(); }

QList<ReportSource> Tbbxsd::printSources()
{
    // The rows are passed by address and follow the live row set, while the query source is a
    // snapshot built at this moment. The address holds only until the next replaceRows(), so the
    // list should be built anew for each use.
    QList<ReportSource> sources{{QStringLiteral("rows"), &rows()}, querySource()};
    if (profitViewShown()) sources.append({QStringLiteral("chart"), chart_->image()});
    return sources;
}

void Tbbxsd::showPanelValue(QLineEdit* box, const QString& text, bool negative)
{
    box->setText(text);
    QPalette p = box->palette();
    // The colour is set in both cases, otherwise a box that was once negative would stay red.
    p.setColor(QPalette::Text, negative ? QColor(Qt::red) : palette().color(QPalette::Text));
    box->setPalette(p);
}

void Tbbxsd::print()
{
    // Before the first run this reads the initial query, so the print covers every order.
    if (!ensureOpen()) return;
    // Without a usable template the rows print as a table instead; a cancelled or declined print ends here.
    if (PrintByFormat(this, dm(), QStringLiteral("bb_xsd"), PrintMode::Preview, printSources()) ==
            PrintOutcome::NoTemplate &&
        dm().printHooks().printAsTable)
        printTable(9);
}

void Tbbxsd::design()
{
    // The setup window gets a function that builds the sources, because a list built now would
    // keep the address of a row set that a later run replaces.
    ShowFormatSetup(this, dm(), QStringLiteral("bb_xsd"), false,
                    ReportSourcesOf([this] { return printSources(); }));
}

// Fills the list only on success; after a database error it shows the message and leaves the list
// untouched.
bool Tbbxsd::dailySources(QList<ReportSource>* sources)
{
    const QueryCriteria c = criteria();
    // Before the first run the rows are every order: their own first and last day.
    QDate a = c.from, b = c.to;
    // Both dates are invalid here, so the first valid RQ sets both ends and later ones widen the
    // range. Rows dated 2024-01-05, none and 2024-01-02 give 2024-01-02 to 2024-01-05.
    if (!c.ran && rows().isOpen()) {
        const int rq = rows().fieldIndex(QStringLiteral("RQ"));
        for (int r = 0; r < rows().rowCount(); ++r) {
            const QDate d = rows().value(r, rq).toDate();
            if (!d.isValid()) continue;
            if (!a.isValid() || d < a) a = d;
            if (!b.isValid() || d > b) b = d;
        }
    }
    std::shared_ptr<const MemoryDataSet> days;
    try {
        days = std::make_shared<const MemoryDataSet>(DailyTakings::of(rows(), dm().db(), a, b));
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
        return false;
    }
    *sources = {{QStringLiteral("days"), days}, querySource(), {QStringLiteral("rows"), &rows()}};
    return true;
}

void Tbbxsd::printDaily()
{
    if (!ensureOpen()) return;
    QList<ReportSource> sources;
    // dailySources() has already shown any error, so a failure just ends the print.
    if (dailySources(&sources)) PrintByFormat(this, dm(), QStringLiteral("bb_rb"), PrintMode::Preview, sources);
}

void Tbbxsd::designDaily()
{
    ShowFormatSetup(this, dm(), QStringLiteral("bb_rb"), false, ReportSourcesOf([this] {
        QList<ReportSource> sources;
        // The rows may not have been read when the setup asks for its sources, so they are opened
        // here. If that or the voucher read fails, an empty list is returned.
        if (!ensureOpen() || !dailySources(&sources)) return QList<ReportSource>{};
        return sources;
    }));
}
