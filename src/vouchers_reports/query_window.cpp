/*
 * Common base of the query windows: it lays out the toolbar, criteria, filter, grid and bottom
 * area and owns the row set shown. New results come in through replaceRows(), which opens them in
 * a separate row set and swaps it in only when that succeeds. read_ tells whether real rows are
 * loaded, and the ran dates keep the range of the last run for criteria(), apart from what the
 * pickers show now. A subclass may store an initial query, which ensureOpen() reads late and
 * exportRows() can write out without loading it into the grid.
 */
#include "vouchers_reports/query_window.h"

#include "services/data_module.h"
#include "services/prompts.h"
#include "widgets/data_grid.h"
#include "widgets/export_to_excel.h"
#include "widgets/filter_box.h"
#include "widgets/print_calls.h"
#include "widgets/window_keys.h"

#include <QApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

QueryWindow::QueryWindow(TDataModule2& dm, const QString& caption, QWidget* parent)
    : ChildScreen(dm, parent), rows_(std::make_unique<RowSet>(dm.db()))
{
    setWindowTitle(caption);
    resize(initialSize());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);
    toolbar_ = new QHBoxLayout;
    criteria_ = new QHBoxLayout;
    filterArea_ = new QVBoxLayout;
    bottom_ = new QVBoxLayout;
    root->addLayout(toolbar_);
    root->addLayout(criteria_);
    root->addLayout(filterArea_);
    grid_ = new DataGrid(dm.prompts(), this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setReadOnly(true);
    grid_->setRowSet(rows_.get());
    root->addWidget(grid_, 1);
    root->addLayout(bottom_);
    // The stretch stays the last item; later buttons and criteria are inserted at count() - 1 to
    // land before it.
    toolbar_->addStretch();
    criteria_->addStretch();

    connect(grid_->view(), &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // If the grid refuses the pending edit, the double click is not passed on.
        if (index.isValid() && grid_->commitEdit()) Q_EMIT rowDoubleClicked(index.row());
    });
    // The screen-saver key works outside the grid; inside it the grid gets every key.
    keys().setScreenSaverKey(true);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
}

QueryWindow::~QueryWindow()
{
    // rows_ is destroyed with the members, before the base class deletes the child widgets, so
    // without this the grid would still point at a dead row set.
    grid_->setRowSet(nullptr);
}

void QueryWindow::focusMoved(QWidget* now)
{
    // Focus leaving the application or going to another window does not change the key setting.
    if (!now || now->window() != window()) return;
    // isAncestorOf() is false for the grid itself, hence the second test.
    keys().setScreenSaverKey(!grid_->isAncestorOf(now) && now != grid_);
}

QPushButton* QueryWindow::addButton(const QString& text, const char* objectName, std::function<void()> action)
{
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    toolbar_->insertWidget(toolbar_->count() - 1, b);
    return b;
}

void QueryWindow::addDateRange(const QString& label)
{
    auto date = [this](const char* name) {
        auto* e = new QDateEdit(QDate::currentDate(), this);
        e->setObjectName(QString::fromLatin1(name));
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setCalendarPopup(true);
        return e;
    };
    from_ = date("fromDate");
    to_ = date("toDate");
    dateLabel_ = label;
    // QueryCriteria::text() adds its own colon, so "开单日期：" is kept as "开单日期".
    dateLabel_.remove(QStringLiteral("："));
    auto* l1 = new QLabel(label, this);
    l1->setBuddy(from_);
    auto* l2 = new QLabel(QStringLiteral("至"), this);
    l2->setBuddy(to_);
    const int at = criteria_->count() - 1;
    criteria_->insertWidget(at, l1);
    criteria_->insertWidget(at + 1, from_);
    criteria_->insertWidget(at + 2, l2);
    criteria_->insertWidget(at + 3, to_);
}

void QueryWindow::addFilter(const QStringList& columns)
{
    filter_ = new FilterBox(dm().prompts(), this);
    // Kept because replaceRows() must attach the filter to each new row set with the same columns.
    filterColumns_ = columns;
    filterArea_->addWidget(filter_);
    filter_->setRowSet(rows_.get(), columns);
}

void QueryWindow::setColumns(const QList<QueryColumn>& columns)
{
    columns_ = columns;
    QStringList names;
    for (const QueryColumn& c : columns_) names << c.field;
    grid_->setColumns(names);
    for (const QueryColumn& c : columns_) {
        if (c.width > 0) grid_->setColumnWidth(c.field, c.width);
        if (c.footerSum) grid_->setFooterSum(c.field);
        if (!c.footerText.isEmpty()) grid_->setFooterText(c.field, c.footerText);
    }
    // Has no effect while the row set is closed; replaceRows() applies the columns again after
    // opening.
    applyColumns();
}

void QueryWindow::setEditable(bool editable)
{
    editable_ = editable;
    grid_->setReadOnly(!editable);
}

// A field that matches no listed column stays hidden. Names are compared without regard to case.
void QueryWindow::setUpField(Field& field) const
{
    field.visible = false;
    for (const QueryColumn& c : columns_) {
        if (c.field.compare(field.name, Qt::CaseInsensitive) != 0) continue;
        field.visible = true;
        field.label = c.title;
        field.displayFormat = c.format;
        field.displayText = c.display;
    }
}

void QueryWindow::applyColumns()
{
    RowSet& r = *rows_;
    if (!r.isOpen()) return;
    for (int f = 0; f < r.fieldCount(); ++f) setUpField(r.field(f));
    QStringList names;
    for (const QueryColumn& c : columns_) names << c.field;
    grid_->setColumns(names);
}

// Without addDateRange() there are no pickers, and both methods return an invalid date.
QDate QueryWindow::from() const { return from_ ? from_->date() : QDate(); }
QDate QueryWindow::to() const { return to_ ? to_->date() : QDate(); }

// Returns false when an edit, a post or the new query is refused, and then the old rows stay in
// the grid. On success every reference to the earlier row set is out of date, so callers should
// fetch rows() again.
bool QueryWindow::replaceRows(const std::function<void(RowSet&)>& open)
{
    if (!grid_->commitEdit()) return false;
    auto fresh = std::make_unique<RowSet>(dm().db());
    try {
        // Pending changes belong to the old row set and are written before the new query reads, so
        // that it can see them.
        if (rows_->isEditing()) rows_->post();
        open(*fresh);
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
        return false;
    }
    if (editable_) fresh->setWriteMode(WriteMode::Immediate);
    // After the swap fresh holds the old row set and keeps it alive until the method ends, when
    // the grid and the filter already use the new one.
    std::swap(rows_, fresh);
    // Labels, formats and visibility belong to the fields of one row set, so a new one needs them
    // set again.
    applyColumns();
    grid_->setRowSet(rows_.get());
    if (filter_) filter_->setRowSet(rows_.get(), filterColumns_);
    applyColumns();
    read_ = true;
    if (from_) {
        // The range is copied now, so moving a picker afterwards does not change what prints
        // report.
        ranFrom_ = from();
        ranTo_ = to();
    }
    return true;
}

QueryCriteria QueryWindow::criteria() const
{
    QueryCriteria c;
    c.title = windowTitle();
    c.dateLabel = dateLabel_;
    // Only a window with a date range can count as run here, since the ran dates are not set
    // otherwise.
    c.ran = ranFrom_.isValid();
    c.from = ranFrom_;
    c.to = ranTo_;
    c.values = queryValues();
    if (filter_) c.filter = filter_->text();
    return c;
}

ReportSource QueryWindow::querySource() const
{
    return {QStringLiteral("query"), std::make_shared<const MemoryDataSet>(criteria().dataSet())};
}

void QueryWindow::showEmpty(const std::function<void(RowSet&)>& open)
{
    replaceRows(open);
    // replaceRows() has just marked the window as read and run. Both marks are taken back so that
    // ensureOpen() still reads the initial query.
    read_ = false;
    ranFrom_ = ranTo_ = QDate();
}

// Reads the initial query at most once as long as it succeeds, and returns true at once if there
// is none.
bool QueryWindow::ensureOpen()
{
    if (read_ || !initial_) return true;
    // The initial rows are of every date, whatever the pickers say.
    const bool opened = replaceRows(initial_);
    // replaceRows() recorded the pickers' dates, which do not apply to these rows; left in place,
    // they would be printed as the range.
    ranFrom_ = ranTo_ = QDate();
    return opened;
}

void QueryWindow::setInitialQuery(const QString& sql, const QList<Value>& params,
                                  const QHash<QString, ColumnType>& columnTypes)
{
    // Both functions hold copies of the arguments because they run long after this call. The first
    // opens the query, the second only sets it for exportRows().
    initial_ = [=](RowSet& r) { r.openQuery(sql, params, columnTypes); };
    initialUnread_ = [=](RowSet& r) { r.setQuery(sql, params, columnTypes); };
}

void QueryWindow::exportRows()
{
    // Before the first run every row goes to the file without being held; a filter typed meanwhile
    // narrows rows that are read, so then they are read.
    const bool filtered = filter_ && !filter_->text().isEmpty();
    if (!read_ && initialUnread_ && !filtered) {
        if (!grid_->commitEdit()) return;
        RowSet pending(dm().db());
        initialUnread_(pending);
        // applyColumns() works on rows_ alone, so this separate row set gets the same field setup
        // as a function.
        pending.setFieldSetup([this](Field& f) { setUpField(f); });
        ExportToExcel(this, dm(), pending, windowTitle(), QStringLiteral("黑体"), 18, grid_);
        return;
    }
    if (!ensureOpen()) return;
    ExportToExcel(this, dm(), *rows_, windowTitle(), QStringLiteral("黑体"), 18, grid_);
}

void QueryWindow::printTable(int paperCode)
{
    if (!grid_->commitEdit()) return;
    // Unlike exportRows(), this does not read the initial query. A window that has one calls
    // ensureOpen() first, as Tbbxsd::print() does.
    if (!read_) {
        dm().prompts().error(this, QStringLiteral("数据集没有打开"));
        return;
    }
    TablePrintOptions o;
    o.title = windowTitle();
    o.paperCode = paperCode;
    o.portrait = true;
    o.titleAlignment = 0;
    o.pageHeaderAlignment = 0;
    o.picture = tablePicture();
    PrintAsTable(this, dm(), *rows_, o);
}
