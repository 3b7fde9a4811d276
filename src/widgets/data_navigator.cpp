/*
 * Turns button clicks into RowSet calls and greys out the buttons that make no sense at the
 * current row. A click goes through run, which first has the grid write its open editor, then acts
 * on the row set, refreshes the buttons and hands the focus back to the grid. Signals of the row
 * set lead to the same refresh, so moves made elsewhere show here too. The row set and the grid
 * are held by QPointer, so one that has been destroyed reads as null.
 */
#include "widgets/data_navigator.h"

#include "db/row_set.h"
#include "services/prompts.h"
#include "widgets/data_grid.h"

#include <QHBoxLayout>
#include <QToolButton>

DataNavigator::DataNavigator(Prompts& prompts, QWidget* parent) : QWidget(parent), prompts_(prompts)
{
    setObjectName("navigator");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    struct Spec { Button b; const char* name; const char* text; const char* tip; };
    const Spec specs[] = {
        {First, "navFirst", "|◀", "第一条"}, {Prior, "navPrior", "◀", "上一条"},
        {Next, "navNext", "▶", "下一条"},    {Last, "navLast", "▶|", "最后一条"},
        {Insert, "navInsert", "＋", "新增"},  {Delete, "navDelete", "－", "删除"},
    };
    for (const Spec& s : specs) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(s.name));
        button->setText(QString::fromUtf8(s.text));
        button->setToolTip(QString::fromUtf8(s.tip));
        button->setAccessibleName(QString::fromUtf8(s.tip));
        // A click must not pull the focus out of an open cell editor.
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumWidth(26);
        layout->addWidget(button);
        buttons_.insert(s.b, button);
        // Copied because the lambda outlives s and the local table it refers to.
        const Button b = s.b;
        connect(button, &QToolButton::clicked, this, [this, b] { run(b); });
    }
    updateButtons();
}

QToolButton* DataNavigator::button(Button b) const { return buttons_.value(b); }

void DataNavigator::setButtons(Buttons shown)
{
    shown_ = shown;
    for (auto it = buttons_.begin(); it != buttons_.end(); ++it) it.value()->setVisible(shown.testFlag(Button(it.key())));
}

void DataNavigator::setRowSet(RowSet* rows)
{
    // Without this the previous set would go on triggering refreshes here.
    for (const auto& c : std::as_const(connections_)) disconnect(c);
    connections_.clear();
    rows_ = rows;
    if (rows) {
        connections_ << connect(rows, &RowSet::currentChanged, this, &DataNavigator::updateButtons);
        connections_ << connect(rows, &RowSet::reset, this, &DataNavigator::updateButtons);
    }
    updateButtons();
}

void DataNavigator::run(Button b)
{
    if (!rows_ || !rows_->isOpen()) return;
    // Must come before the move, while the edited row is still current; a refused text cancels the
    // click.
    if (grid_ && !grid_->commitEdit()) return;
    try {
        switch (b) {
        case First: rows_->first(); break;
        case Prior: rows_->prior(); break;
        case Next: rows_->next(); break;
        case Last: rows_->last(); break;
        case Insert: rows_->append(); break;
        case Delete: rows_->remove(); break;
        }
    } catch (const DbError& e) {
        prompts_.error(this, e.message());
    }
    // Runs after a failed call too, since the current row may have changed.
    updateButtons();
    // The buttons take no focus: the keys go on to the grid (a new row: into its first cell).
    if (grid_) {
        if (b == Insert) grid_->focusCurrentRow();
        else grid_->setFocus(Qt::OtherFocusReason);
    }
}

void DataNavigator::updateButtons()
{
    const bool open = rows_ && rows_->isOpen();
    const int row = open ? rows_->currentRow() : -1;
    const int n = open ? rows_->rowCount() : 0;
    const bool writable = open && !rows_->isReadOnly();
    // With 3 rows, row 0 enables only Next and Last of the four moves; at row 2, 2 + 1 < 3 fails
    // and only First and Prior stay on.
    buttons_[First]->setEnabled(row > 0);
    buttons_[Prior]->setEnabled(row > 0);
    buttons_[Next]->setEnabled(row >= 0 && row + 1 < n);
    buttons_[Last]->setEnabled(row >= 0 && row + 1 < n);
    buttons_[Insert]->setEnabled(writable);
    buttons_[Delete]->setEnabled(writable && row >= 0);
}
