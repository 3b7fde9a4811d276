/*
 * Lists the orders whose pickup is due, with a choice between all orders and paid ones. The
 * constructor builds the buttons, criteria and columns and then runs query(), which runs again on
 * the button or on a changed choice. The statement and its parameters come from PickupReminder,
 * and replaceRows() puts the result into the grid and reattaches the filter.
 */
#include "vouchers_reports/pickup_reminder_screen.h"

#include "services/data_module.h"
#include "vouchers_reports/pickup_reminder.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QRadioButton>

TQJTX::TQJTX(TDataModule2& dm, QWidget* parent) : QueryWindow(dm, QStringLiteral("取件提醒"), parent)
{
    setObjectName(QStringLiteral("TQJTX"));
    addButton(QStringLiteral("查询[&H]"), "queryButton", [this] { query(); });
    addButton(QStringLiteral("导出[&O]"), "exportButton", [this] { exportRows(); });
    addButton(QStringLiteral("打印[&P]"), "printButton", [this] { printTable(9); });
    addButton(QStringLiteral("退出[&E]"), "exitButton", [this] { close(); });

    all_ = new QRadioButton(QStringLiteral("全部"), this);
    all_->setObjectName(QStringLiteral("allOrders"));
    // Checked before the toggle signal is connected, so this does not start a query while the
    // window is half built.
    all_->setChecked(true);
    paid_ = new QRadioButton(QStringLiteral("只看已付款"), this);
    paid_->setObjectName(QStringLiteral("paidOnly"));
    auto* group = new QButtonGroup(this);
    group->addButton(all_);
    group->addButton(paid_);
    const int at = criteriaBar()->count() - 1;
    criteriaBar()->insertWidget(at, all_);
    criteriaBar()->insertWidget(at + 1, paid_);
    addFilter({"ID", "KHMC", "DH", "BZ"});

    const QString money = QStringLiteral("##0.00");
    setColumns({QueryColumn("ID", "单号").footer(QStringLiteral("合计：")),
                QueryColumn("KHMC", "客户姓名", 64),
                QueryColumn("DH", "电话", 95),
                QueryColumn("RQ", "开单日期", 75, "yyyy-MM-dd"),
                QueryColumn("QXRQ", "取件日期", 75, "yyyy-MM-dd"),
                QueryColumn("YQTS", "逾期天数", 80).shown([](const Value& v) {
                    // The statement gives no number of days when the pickup date is not a real
                    // date, so null is shown as a text of its own.
                    return v.isNull() ? PickupReminder::undatedText() : v.toText();
                }),
                QueryColumn("ZJE", "总金额", 60, money).sum(),
                QueryColumn("SS", "实收", 60, money).sum(),
                QueryColumn("WF", "未付", 60, money).sum(),
                QueryColumn("SH", "收款", 50).shown([](const Value& v) {
                    return v.toText() == QLatin1String("T") ? QStringLiteral("已付款") : QStringLiteral("未付款");
                }),
                QueryColumn("BZ", "备注", 90)});
    connect(group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool on) {
        // One change toggles two buttons, one off and one on; reacting only to the latter runs a
        // single query.
        if (on) query();
    });
    connect(this, &QueryWindow::rowDoubleClicked, this, [this](int row) {
        if (openOrder) openOrder(rows().value(row, QStringLiteral("ID")).toText());
    });
    // Must stay last, since replaceRows() uses the columns and the filter set up above. A callback
    // assigned to today after construction takes effect from the next query.
    query();
}

void TQJTX::query()
{
    const QString sql = PickupReminder::statement(dm().db(), paid_->isChecked());
    // The date is taken anew on each run and bound twice: for the days overdue and for the latest
    // pickup date listed.
    const QList<Value> params = PickupReminder::params(today());
    replaceRows([&](RowSet& r) { r.openQuery(sql, params); });
}
