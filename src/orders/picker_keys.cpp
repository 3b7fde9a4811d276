#include "orders/picker_keys.h"

#include "db/row_set.h"
#include "widgets/data_grid.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

PickerKeys::PickerKeys(QDialog* dialog, QLineEdit* filter, DataGrid* grid, std::function<void()> choose)
    : QObject(dialog), dialog_(dialog), filter_(filter), grid_(grid), choose_(std::move(choose))
{
    filter_->installEventFilter(this);
    grid_->view()->installEventFilter(this);
}

bool PickerKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    QTableView* view = grid_->view();
    if (watched == filter_) {
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
            view->setFocus(Qt::OtherFocusReason);
            RowSet* rows = grid_->rowSet();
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
