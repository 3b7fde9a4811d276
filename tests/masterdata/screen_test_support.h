#pragma once
// Helpers of the master-data screen tests: show a screen, type into cells, press buttons, read tables back.

#include "db/row_set.h"
#include "support/key_input.h"
#include "support/temp_program_dir.h"
#include "support/window_activation.h"
#include "widgets/data_grid.h"
#include "widgets/row_set_model.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

// Shows a screen at its creation size, as the main window does.
template <class Screen> std::unique_ptr<Screen> shown(TempProgramDir& p)
{
    auto screen = std::make_unique<Screen>(p.dm());
    screen->resize(screen->initialSize());
    screen->show();
    EXPECT_TRUE(activateAndWait(screen.get())) << "active: " << activeWindowName();
    return screen;
}

// Types into a cell as the user does (editor opened, text typed) and presses Enter.
inline void typeInto(DataGrid* grid, int row, const char* field, const QString& text)
{
    grid->setCurrentCell(row, field);
    ASSERT_EQ(grid->currentField().toUpper(), QString(field).toUpper()) << field;
    grid->view()->edit(grid->view()->currentIndex());
    QWidget* editor = grid->editor();
    ASSERT_NE(editor, nullptr) << field;
    QLineEdit* line = qobject_cast<QLineEdit*>(editor);
    if (!line) line = editor->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr) << field;
    line->selectAll();
    if (text.isEmpty()) QTest::keyClick(line, Qt::Key_Delete);
    typeText(line, text);
    QTest::keyClick(line, Qt::Key_Return);
}

inline void press(QWidget* screen, const char* objectName)
{
    auto* b = screen->findChild<QAbstractButton*>(objectName);
    ASSERT_NE(b, nullptr) << objectName;
    ASSERT_TRUE(b->isVisible() && b->isEnabled()) << objectName;
    QTest::mouseClick(b, Qt::LeftButton);
}

inline QString buttonText(QWidget* screen, const char* objectName)
{
    auto* b = screen->findChild<QAbstractButton*>(objectName);
    return b ? b->text() : QStringLiteral("<none>");
}

// The buttons named, as they stand from left to right.
inline QStringList buttonsLeftToRight(QWidget* screen, const QStringList& objectNames)
{
    QList<QAbstractButton*> found;
    for (const QString& name : objectNames)
        if (auto* b = screen->findChild<QAbstractButton*>(name)) found << b;
    std::sort(found.begin(), found.end(), [screen](QAbstractButton* a, QAbstractButton* b) {
        return a->mapTo(screen, QPoint()).x() < b->mapTo(screen, QPoint()).x();
    });
    QStringList out;
    for (QAbstractButton* b : found) out << b->text();
    return out;
}

// The input a label names (its buddy).
template <class W = QWidget> W* labelled(QWidget* screen, const QString& label)
{
    for (QLabel* l : screen->findChildren<QLabel*>())
        if (l->text() == label) return qobject_cast<W*>(l->buddy());
    return nullptr;
}

// Grid column titles, in order, without the hidden ones.
inline QStringList titles(DataGrid* grid)
{
    QStringList out;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->view()->isColumnHidden(c)) out << grid->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

inline QString cellText(DataGrid* grid, int row, const char* field)
{
    return grid->model()->index(row, grid->columnOf(field)).data().toString();
}

inline QStringList values(const RowSet& rows, const char* field)
{
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r) out << rows.value(r, field).toText();
    return out;
}

// The first column of every row of a select, as text ("" for null).
inline QStringList tableRows(Database& db, const QString& sql, const QList<Value>& params = {})
{
    QStringList out;
    Query q = db.query(sql, params);
    while (q.next()) out << q.text(0);
    return TestServer::plainNumbers(out);
}
