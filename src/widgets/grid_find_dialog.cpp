/*
 * Collects a search text and a column and hands both to DataGrid::findNext(), which does the
 * searching. Each column entry carries its field name as item data, and an empty name stands for
 * all columns. prepare() rebuilds the entries from the grid's present columns, so it belongs
 * before each showing.
 */
#include "widgets/grid_find_dialog.h"

#include "db/row_set.h"
#include "widgets/data_grid.h"
#include "widgets/row_set_model.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

GridFindDialog::GridFindDialog(DataGrid* grid) : QDialog(grid), grid_(grid)
{
    setObjectName("gridFindDialog");
    setWindowTitle(QStringLiteral("查找"));
    text_ = new QLineEdit(this);
    text_->setObjectName("findText");
    column_ = new QComboBox(this);
    column_->setObjectName("findColumn");
    auto* textLabel = new QLabel(QStringLiteral("查找内容："), this);
    textLabel->setBuddy(text_);
    auto* columnLabel = new QLabel(QStringLiteral("查找范围："), this);
    columnLabel->setBuddy(column_);
    auto* next = new QPushButton(QStringLiteral("查找下一个"), this);
    next->setObjectName("findNext");
    // Enter in the text field presses this button, so a search can be repeated from the keyboard.
    next->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName("findClose");

    auto* form = new QFormLayout;
    form->addRow(textLabel, text_);
    form->addRow(columnLabel, column_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(next);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(next, &QPushButton::clicked, this, &GridFindDialog::findNext);
    // Hiding keeps the dialog object and the typed text for the next search.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
}

void GridFindDialog::prepare(const QString& currentField)
{
    column_->clear();
    // The first item added to an empty combo box becomes the selected one, so all columns stay
    // selected when currentField is hidden or unknown.
    column_->addItem(QStringLiteral("全部列"), QString());
    RowSetModel* model = grid_->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString field = grid_->fieldAt(c);
        // Skipped columns make item numbers differ from grid columns: with column 1 of 0 to 2
        // hidden, column 2 becomes item 2, after the all-columns item and column 0. The search
        // therefore goes by the stored field name.
        if (grid_->isColumnHidden(field)) continue;
        column_->addItem(model->headerData(c, Qt::Horizontal).toString(), field);
        if (field.compare(currentField, Qt::CaseInsensitive) == 0) column_->setCurrentIndex(column_->count() - 1);
    }
    text_->selectAll();
    text_->setFocus();
}

void GridFindDialog::findNext()
{
    if (text_->text().isEmpty()) return;
    grid_->findNext(text_->text(), column_->currentData().toString());
}
