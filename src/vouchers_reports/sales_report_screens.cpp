/*
 * Sets up two query windows on the shared QueryWindow frame: the constructors place buttons, date
 * pickers and columns, register a statement for an export before the first run and open an empty
 * grid. After that, query() rereads the rows for the two picked dates, both included. The detail
 * window also keeps a chart under its grid that reads the same rows, so runs, filter text and a
 * chosen period act on grid and chart together.
 */
#include "vouchers_reports/sales_report_screens.h"

#include "services/data_module.h"
#include "vouchers_reports/sales_reports.h"
#include "vouchers_reports/takings_chart.h"
#include "widgets/filter_box.h"

#include <QVBoxLayout>

Tbbxsdhz::Tbbxsdhz(TDataModule2& dm, QWidget* parent) : QueryWindow(dm, QStringLiteral("销售单汇总表"), parent)
{
    setObjectName(QStringLiteral("Tbbxsdhz"));
    addButton(QStringLiteral("汇总[&H]"), "queryButton", [this] { query(); });
    addButton(QStringLiteral("导出[&O]"), "exportButton", [this] { exportRows(); });
    addButton(QStringLiteral("退出[&E]"), "exitButton", [this] { close(); });
    addDateRange(QStringLiteral("开单日期："));
    setColumns({QueryColumn("BM", "编码", 92).footer(QStringLiteral("合计:")), QueryColumn("MC", "名称", 100),
                QueryColumn("SL", "数量").sum(), QueryColumn("JE", "金额", 0, "##0.00").sum()});
    setInitialQuery(SalesReports::initialSummaryStatement(), {}, SalesReports::summaryTypes());
    // The run's own statement with default values in place of the dates, so the empty grid has the
    // same fields and types as a later run.
    showEmpty([](RowSet& r) { r.openQuery(SalesReports::summaryStatement(), {Value(), Value()}, SalesReports::summaryTypes()); });
}

void Tbbxsdhz::query()
{
    const QDate a = from(), b = to();
    replaceRows([&](RowSet& r) { r.openQuery(SalesReports::summaryStatement(), {a, b}, SalesReports::summaryTypes()); });
}

Tbbxsdmx::Tbbxsdmx(TDataModule2& dm, QWidget* parent) : QueryWindow(dm, QStringLiteral("销售单明细"), parent)
{
    setObjectName(QStringLiteral("Tbbxsdmx"));
    addButton(QStringLiteral("汇总[&H]"), "queryButton", [this] { query(); });
    addButton(QStringLiteral("导出[&O]"), "exportButton", [this] { exportRows(); });
    addButton(QStringLiteral("打印[&P]"), "printButton", [this] { printTable(9); });
    addButton(QStringLiteral("退出[&E]"), "exitButton", [this] { close(); });
    toolbar()->addSpacing(24);
    addButton(QStringLiteral("导出图片"), "chartButton", [this] { exportChart(); });
    addDateRange(QStringLiteral("开单日期："));
    // Must come before chart_->follow() below: filterBox() is null until a filter has been added.
    addFilter({"ID", "MC", "khmc", "BM"});
    setColumns({QueryColumn("ID", "单号").footer(QStringLiteral("合计：")), QueryColumn("khmc", "客户姓名", 87),
                QueryColumn("BM", "编码", 68), QueryColumn("MC", "名称", 117), QueryColumn("DJ", "单价", 46, "#0.00"),
                QueryColumn("SL", "数量", 45).sum(), QueryColumn("JE", "金额", 46, "#0.00").sum(),
                QueryColumn("BZ", "备注", 154)});
    setInitialQuery(SalesReports::initialDetailStatement());
    showEmpty([](RowSet& r) { r.openQuery(SalesReports::detailStatement(), {Value(), Value()}); });
    connect(this, &QueryWindow::rowDoubleClicked, this, [this](int row) {
        // openOrder is looked up at the double-click, so it may be set after construction; while
        // it is unset, this handler does nothing.
        if (openOrder) openOrder(rows().value(row, QStringLiteral("ID")).toText());
    });
    chart_ = new TakingsChart(this, TakingsTrend::salesLines());
    chart_->setMinimumHeight(150);
    bottomArea()->addWidget(chart_);
    chart_->follow([this]() -> RowSet& { return rows(); }, filterBox()->edit());
}

void Tbbxsdmx::query()
{
    const QDate a = from(), b = to();
    // Redraws only once the new rows are in place; after a database error the chart keeps matching
    // the rows still shown. The dates go along because periods without rows are drawn too.
    if (replaceRows([&](RowSet& r) { r.openQuery(SalesReports::detailStatement(), {a, b}); })) chart_->draw(a, b);
}

void Tbbxsdmx::exportChart() { chart_->savePicture(dm().prompts(), windowTitle()); }

QImage Tbbxsdmx::tablePicture() const { return chart_->image(); }
