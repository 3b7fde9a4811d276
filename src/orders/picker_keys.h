#pragma once
// PickerKeys: the keyboard of a picker — Down/Up from "过滤：" into the list, Enter chooses, Esc closes;
// and scrolling or moving down past the rows read asks for more.

#include <QObject>
#include <functional>

class DataGrid;
class QDialog;
class QLineEdit;

class PickerKeys : public QObject {
    Q_OBJECT
public:
    // Enter in the filter or in the list (no cell editor open) runs `choose`; Esc with no edit
    // going on rejects the dialog (an open editor or a row in edit takes Esc first, as in any grid).
    // `more` runs when the clerk scrolls to the end of the list or moves down within its last page
    // (Down, Page Down, Ctrl+End), before the move, so the move lands on the rows it reads.
    PickerKeys(QDialog* dialog, QLineEdit* filter, DataGrid* grid, std::function<void()> choose,
               std::function<void()> more = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDialog* dialog_;
    QLineEdit* filter_;
    DataGrid* grid_;
    std::function<void()> choose_;
    std::function<void()> more_;
};
