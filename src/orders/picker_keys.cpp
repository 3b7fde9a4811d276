/*
 * Filters key presses of a picker's filter field and grid before the widgets see them. Keys that
 * may run past the rows read first ask for more and then go on to the grid, while Enter, Esc and
 * the arrows of the filter field are consumed here.
 */
#include "orders/picker_keys.h"

#include "db/row_set.h"
#include "widgets/data_grid.h"

#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>

PickerKeys::PickerKeys(QDialog* dialog, QLineEdit* filter, DataGrid* grid, std::function<void()> choose,
                       std::function<void()> more)
    : QObject(dialog), dialog_(dialog), filter_(filter), grid_(grid), choose_(std::move(choose)), more_(std::move(more))
{
    filter_->installEventFilter(this);
    grid_->view()->installEventFilter(this);
    if (more_) {
        // The clerk's scrolling only (wheel, bar): the view following the current row does not count.
        QScrollBar* bar = grid_->view()->verticalScrollBar();
        // actionTriggered comes after sliderPosition has been adjusted but before the bar's value
        // follows, so the position tells where the scroll is heading.
        connect(bar, &QScrollBar::actionTriggered, this, [this, bar] {
            if (bar->sliderPosition() >= bar->maximum()) more_();
        });
    }
}

bool PickerKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    QTableView* view = grid_->view();
    if (watched == view && more_) {
        const bool toLast = key->key() == Qt::Key_End && (key->modifiers() & Qt::ControlModifier);
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_PageDown || toLast) {
            const RowSet* rows = grid_->rowSet();
            // Rows that fit in the view, at least 1 and with no division by zero. A 300 pixel
            // viewport with 30 pixel rows gives 10; with 200 rows read, Down asks for more from
            // row 189 on.
            const int page = qMax(1, view->viewport()->height() / qMax(1, view->verticalHeader()->defaultSectionSize()));
            if (rows && (toLast || rows->currentRow() >= rows->rowCount() - 1 - page)) more_();
        }
    }
    // The keypad's own Enter carries KeypadModifier and must still count as plain Enter. Ctrl+End
    // is handled above because it would be turned away here.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == filter_) {
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
            view->setFocus(Qt::OtherFocusReason);
            RowSet* rows = grid_->rowSet();
            // Gives Enter a row to choose once the list has the focus; an existing current row is
            // kept.
            if (rows && rows->rowCount() > 0 && rows->currentRow() < 0) rows->setCurrentRow(0);
            return true;
        }
        if (enter) {
            choose_();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            dialog_->reject();
            return true;
        }
        return false;
    }
    if (watched == view && !grid_->isEditorOpen()) {
        if (enter) {
            choose_();
            return true;
        }
        RowSet* rows = grid_->rowSet();
        if (key->key() == Qt::Key_Escape && !(rows && rows->isEditing())) {
            dialog_->reject();
            return true;
        }
    }
    return false;
}
