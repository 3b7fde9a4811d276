#pragma once
// DataNavigator: buttons that move through a RowSet, append a row at the end and delete the current one.

#include "db/row_set.h"
#include "widgets/data_grid.h"  // QPointer<DataGrid> needs the whole class

#include <QPointer>
#include <QWidget>

class Prompts;
class QToolButton;


class DataNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First = 0x1, Prior = 0x2, Next = 0x4, Last = 0x8, Insert = 0x10, Delete = 0x20 };
    Q_DECLARE_FLAGS(Buttons, Button)
    static constexpr Buttons allButtons() { return Buttons(First | Prior | Next | Last | Insert | Delete); }

    explicit DataNavigator(Prompts& prompts, QWidget* parent = nullptr);

    void setRowSet(RowSet* rows);
    RowSet* rowSet() const { return rows_; }
    // The grid whose open cell editor is written into the row before any button acts.
    void setGrid(DataGrid* grid) { grid_ = grid; }
    void setButtons(Buttons shown);
    Buttons buttons() const { return shown_; }
    // objectNames navFirst, navPrior, navNext, navLast, navInsert, navDelete.
    QToolButton* button(Button b) const;

    // What the buttons do. Insert appends at the end; Delete asks nothing.
    void run(Button b);

private:
    void updateButtons();

    Prompts& prompts_;
    QPointer<RowSet> rows_;
    QPointer<DataGrid> grid_;
    Buttons shown_ = allButtons();
    QHash<int, QToolButton*> buttons_;
    QList<QMetaObject::Connection> connections_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DataNavigator::Buttons)
