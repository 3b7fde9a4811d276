#pragma once
// PickerKeys: the keyboard of a picker — Down/Up from "过滤：" into the list, Enter chooses, Esc closes.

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
    PickerKeys(QDialog* dialog, QLineEdit* filter, DataGrid* grid, std::function<void()> choose);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDialog* dialog_;
    QLineEdit* filter_;
    DataGrid* grid_;
    std::function<void()> choose_;
};
