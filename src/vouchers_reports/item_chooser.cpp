/*
 * Lets the user pick one row of bm_zcdxm in a modal dialog and returns its MC text. choose()
 * empties the last choice, has load() read the rows sorted by bm, and then blocks in exec(). A
 * double click leads to pick(), which stores the name and ends exec() through accept(). Edits made
 * in the grid are posted before the rows are reread, before a pick is accepted and before the
 * window closes.
 */
#include "vouchers_reports/item_chooser.h"

#include "db/row_set.h"
#include "services/data_module.h"
#include "services/prompts.h"
#include "widgets/data_grid.h"
#include "widgets/filter_box.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

Txz_xm::Txz_xm(TDataModule2& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), dm_(dm), rows_(new RowSet(dm.db(), this))
{
    setObjectName(QStringLiteral("Txz_xm"));
    setWindowTitle(QStringLiteral("项目选择"));
    resize(613, 387);
    rows_->setWriteMode(WriteMode::Immediate);
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    filter_ = new FilterBox(dm.prompts(), this);
    auto* exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    exit->setObjectName(QStringLiteral("exitButton"));
    // Inside a dialog a push button is auto-default, so Enter pressed in another field could
    // otherwise trigger the exit.
    exit->setAutoDefault(false);
    top->addWidget(filter_, 1);
    top->addWidget(exit);
    root->addLayout(top);
    grid_ = new DataGrid(dm.prompts(), this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setRowSet(rows_);
    root->addWidget(grid_, 1);
    // Goes through close() so that closeEvent() runs and can still refuse.
    connect(exit, &QPushButton::clicked, this, [this] { close(); });
    connect(grid_->view(), &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.isValid() && grid_->commitEdit()) pick(i.row());
    });
}

// Child widgets are deleted only later, by the base class, so the grid lets go of the row set
// while both still exist.
Txz_xm::~Txz_xm() { grid_->setRowSet(nullptr); }

bool Txz_xm::load()
{
    try {
        // Posting inside the try means a refused write is reported and the reread does not happen.
        if (rows_->isEditing()) rows_->post();
        rows_->openTable(QStringLiteral("bm_zcdxm"), {}, QStringLiteral("bm asc"));
    } catch (const DbError& e) {
        dm_.prompts().error(this, e.message());
        return false;
    }
    rows_->field(rows_->fieldIndex("BM")).label = QStringLiteral("编码");
    rows_->field(rows_->fieldIndex("MC")).label = QStringLiteral("项目名称");
    grid_->setColumns({"BM", "MC"});
    filter_->setRowSet(rows_, {"BM", "MC"});
    return true;
}

QString Txz_xm::choose()
{
    chosen_.clear();
    if (!load()) return {};
    exec();
    return chosen_;
}

void Txz_xm::pick(int row)
{
    // The method is public, so the row number may come from outside the grid's own signal.
    if (row < 0 || row >= rows_->rowCount()) return;
    chosen_ = rows_->value(row, QStringLiteral("MC")).toText();
    try {
        if (rows_->isEditing()) rows_->post();
    } catch (const DbError& e) {
        dm_.prompts().error(this, e.message());
        return;
    }
    accept();
}

void Txz_xm::closeEvent(QCloseEvent* event)
{
    // A changed item is written before the dialog goes; a refused one keeps it open.
    if (!grid_->commitAndPost()) return event->ignore();
    QDialog::closeEvent(event);
}
