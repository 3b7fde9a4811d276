/*
 * Shows one employee's sign-in records for a date range and totals each event in a read-only
 * counter. The constructor sets up criteria, counters and columns and opens an empty result;
 * query() then runs the same statement with the chosen values. Statement, grid columns and
 * counters are tied together by the column names of the Attendance event table, so a column
 * renamed there must also be renamed in the counter list here.
 */
#include "masterdata/attendance_report.h"

#include "masterdata/attendance.h"
#include "services/data_module.h"
#include "services/prompts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {
// Selects YG and RQ followed by a flag and a time column for each event, 14 columns in all. The
// three placeholders are employee, first day and last day, in that order, and BETWEEN includes
// both days.
QString reportStatement()
{
    QStringList names{"YG", "RQ"};
    for (const AttendanceEvent& e : Attendance::events()) names << e.column << e.timeColumn;
    return QStringLiteral("SELECT %1 FROM yg_qd WHERE YG = ? AND RQ BETWEEN ? AND ? ORDER BY RQ, YG").arg(names.join(", "));
}
}  // namespace

Tygqd_mx::Tygqd_mx(TDataModule2& dm, QWidget* parent) : QueryWindow(dm, QStringLiteral("员工签到明细表"), parent)
{
    setObjectName(QStringLiteral("Tygqd_mx"));
    addButton(QStringLiteral("汇总[&H]"), "queryButton", [this] { query(); });
    addButton(QStringLiteral("导出[&O]"), "exportButton", [this] { exportRows(); });
    addButton(QStringLiteral("打印[&P]"), "printButton", [this] { printTable(8); });
    addButton(QStringLiteral("退出[&E]"), "exitButton", [this] { close(); });
    addDateRange(QStringLiteral("日期范围："));
    employee_ = new QComboBox(this);
    employee_->setObjectName(QStringLiteral("employeeBox"));
    employee_->setEditable(true);
    // A name may be typed that is not in the list, for instance to look up older records; it is
    // not added to the list.
    employee_->setInsertPolicy(QComboBox::NoInsert);
    auto* l = new QLabel(QStringLiteral("员工："), this);
    l->setBuddy(employee_);
    // Inserting before the bar's last item keeps that item at the end, with the label directly in
    // front of its box.
    const int at = criteriaBar()->count() - 1;
    criteriaBar()->insertWidget(at, l);
    criteriaBar()->insertWidget(at + 1, employee_);

    auto* counters = new QGridLayout;
    const struct { const char* column; const char* label; int row, col; } kCounters[] = {
        {"Z_SB", "正常上班：", 0, 0}, {"Z_XB", "正常下班：", 0, 1}, {"WC", "外出次数：", 0, 2},
        {"C_SB", "迟到次数：", 1, 0}, {"C_XB", "提前下班：", 1, 1}, {"FH", "返回次数：", 1, 2}};
    for (const auto& c : kCounters) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("counter_%1").arg(QLatin1String(c.column)));
        e->setReadOnly(true);
        auto* label = new QLabel(QString::fromUtf8(c.label), this);
        label->setBuddy(e);
        // Each counter takes two grid columns, label then field: col 2 puts the label in column 4
        // and the field in column 5.
        counters->addWidget(label, c.row, c.col * 2);
        counters->addWidget(e, c.row, c.col * 2 + 1);
        // The column name is the key by which query() finds the field to total and counter() finds
        // the box.
        counters_.insert(QString::fromLatin1(c.column), e);
    }
    bottomArea()->insertLayout(0, counters);

    const auto yesNo = [](const Value& v) { return v.toInteger() == 1 ? QStringLiteral("是") : QStringLiteral("否"); };
    QList<QueryColumn> columns{QueryColumn("YG", "员工"), QueryColumn("RQ", "日期", 0, "yyyy-MM-dd")};
    for (const AttendanceEvent& e : Attendance::events()) {
        QueryColumn c(e.column, e.title);
        c.sum();
        // The four arrival and departure flags read as yes or no, while outings and returns keep
        // their number. Only the display changes; the column is still summed.
        if (e.column != "WC" && e.column != "FH") c.shown(yesNo);
        columns << c << QueryColumn(e.timeColumn, e.timeTitle);
    }
    setColumns(columns);
    // Empty values match no record, so the grid shows its columns before the first query without
    // loading anything.
    showEmpty([](RowSet& r) { r.openQuery(reportStatement(), {Value(), Value(), Value()}); });

    try {
        employee_->addItems(Attendance::employeeNames(dm.db()));
    } catch (const DbError&) {
        dm.prompts().plain(this, QStringLiteral("请在“基础资料-员工资料”中输入至少一个有姓名的员工"));
    }
    // Comes after the list is filled, because adding the first item would make that one current.
    // The box is editable, so the operator's name appears even if it is not in the list.
    employee_->setCurrentText(dm.currentOperator().name);
}


void Tygqd_mx::query()
{
    const QString sql = reportStatement();
    const QString employee = employee_->currentText();
    const QDate a = from(), b = to();
    // If the rows could not be replaced, the counters keep their values and still belong to the
    // earlier result.
    if (!replaceRows([&](RowSet& r) { r.openQuery(sql, {employee, a, b}); })) return;
    for (auto it = counters_.begin(); it != counters_.end(); ++it)
        it.value()->setText(QString::number(rows().sum(rows().fieldIndex(it.key())).toString(0).toLongLong()));
}
