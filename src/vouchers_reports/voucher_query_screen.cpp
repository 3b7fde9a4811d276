/*
 * Lists the rows of zcd_zb for a date range, optionally only income or only expense, and lets
 * stored rows be edited in the grid. The constructor sets up buttons, criteria and columns;
 * query() turns the criteria into a condition and replaces the rows. ranKind_ keeps the kind of
 * the last successful run, so queryValues() describes the rows on screen and not a choice made
 * since.
 */
#include "vouchers_reports/voucher_query_screen.h"

#include "widgets/data_grid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>

Tbbzcd::Tbbzcd(TDataModule2& dm, QWidget* parent) : QueryWindow(dm, QStringLiteral("收支单查询"), parent)
{
    setObjectName(QStringLiteral("Tbbzcd"));
    addButton(QStringLiteral("汇总[&H]"), "queryButton", [this] { query(); });
    addButton(QStringLiteral("导出[&O]"), "exportButton", [this] { exportRows(); });
    addButton(QStringLiteral("打印[&P]"), "printButton", [this] { printTable(9); });
    addButton(QStringLiteral("退出[&E]"), "exitButton", [this] { close(); });
    addDateRange(QStringLiteral("开单日期："));
    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("kindBox"));
    kind_->setEditable(true);
    kind_->setInsertPolicy(QComboBox::NoInsert);
    kind_->addItems({QStringLiteral("全部"), QStringLiteral("支出"), QStringLiteral("收入")});
    kind_->setCurrentIndex(0);
    auto* l = new QLabel(QStringLiteral("收支状态："), this);
    l->setBuddy(kind_);
    // Inserts before the bar's last item: with five items the label takes index 4, the box 5, and
    // the former last item moves to 6.
    const int at = criteriaBar()->count() - 1;
    criteriaBar()->insertWidget(at, l);
    criteriaBar()->insertWidget(at + 1, kind_);
    addFilter({"ID", "XM", "BZ"});
    setEditable(true);
    // Stored vouchers are edited here; a new one comes from the voucher form, with its number.
    grid()->setAppending(false);
    // A double click opens the voucher; cells are edited by typing or F2.
    grid()->view()->setEditTriggers(grid()->view()->editTriggers() & ~QAbstractItemView::DoubleClicked);
    setColumns({QueryColumn("ID", "单号", 93).footer(QStringLiteral("合计：")), QueryColumn("XM", "项目", 226),
                QueryColumn("RQ", "日期", 60, "yyyy-MM-dd"), QueryColumn("JE", "金额", 52, "##0.00").sum(),
                QueryColumn("BZ", "备注", 161)});
    setInitialStatement([](RowSet& r) { r.openTable(QStringLiteral("zcd_zb"), {}, QStringLiteral("rowid")); });
    showEmpty([](RowSet& r) { r.openTable(QStringLiteral("zcd_zb"), QStringLiteral("1 = 0")); });
    connect(this, &QueryWindow::rowDoubleClicked, this, [this](int row) {
        if (openVoucher) openVoucher(rows().value(row, QStringLiteral("ID")).toText());
    });
}

// Vouchers with amount 0 or none match neither condition. The box is editable, so other typed text
// also arrives here and restricts nothing.
QString Tbbzcd::kindCondition(const QString& text)
{
    if (text == QStringLiteral("收入")) return QStringLiteral("JE > 0");
    if (text == QStringLiteral("支出")) return QStringLiteral("JE < 0");
    return {};
}

void Tbbzcd::query()
{
    QString where = QStringLiteral("RQ BETWEEN ? AND ?");
    if (const QString c = kindCondition(kind_->currentText()); !c.isEmpty()) where += QStringLiteral(" AND ") + c;
    const QDate a = from(), b = to();
    // Stored in ranKind_ only if replaceRows() succeeds; otherwise the old rows keep their old
    // kind.
    const QString kind = kind_->currentText();
    if (replaceRows([&](RowSet& r) { r.openTable(QStringLiteral("zcd_zb"), where, QStringLiteral("RQ, rowid"), {a, b}); }))
        ranKind_ = kind;
}

QList<QueryValue> Tbbzcd::queryValues() const
{
    // A null ranKind_ means no run has succeeded yet, which is reported as all kinds.
    return {{QStringLiteral("SZZT"), QStringLiteral("收支状态"), ranKind_.isNull() ? QStringLiteral("全部") : ranKind_}};
}
