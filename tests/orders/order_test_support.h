#pragma once
// Helpers of the order tests: acting inside a modal picker, double-clicking a grid row.

#include "db/row_set.h"
#include "widgets/data_grid.h"
#include "widgets/row_set_model.h"

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

// Runs `step` as soon as a modal dialog of type T is open; rejects it after a while if the step did not close it.
template <class T> void whenOpen(const std::function<void(T*)>& step)
{
    QTimer::singleShot(0, [step] {
        auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!d) {
            ADD_FAILURE() << "no modal dialog open";
            return;
        }
        QTimer::singleShot(5000, d, [d] { d->reject(); });
        step(d);
    });
}

// Double-clicks the first row whose `field` holds `value`.
inline void doubleClickRow(DataGrid* grid, const QString& field, const QString& value)
{
    RowSet* rs = grid->rowSet();
    for (int r = 0; r < rs->rowCount(); ++r)
        if (rs->value(r, field).toText() == value) {
            const QRect cell = grid->view()->visualRect(grid->model()->index(r, 0));
            // A press first: the view takes a double click only on the cell it was pressed on.
            QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(grid->view()->viewport(), Qt::LeftButton, {}, cell.center());
            return;
        }
    ADD_FAILURE() << "no row with " << value.toStdString();
}

// The columns a grid shows, in order: "FIELD:title" each.
inline QStringList shownColumns(DataGrid* grid)
{
    QStringList out;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(grid->fieldAt(c)))
            out << grid->fieldAt(c).toUpper() + ':' + grid->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}
