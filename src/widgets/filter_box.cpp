/*
 * Passes the typed text to a RowSet as its row filter. Each textChanged runs apply(), and
 * setRowSet() runs it once more, so text already in the edit also narrows newly attached rows. A
 * DbError from filtering becomes an error prompt and the text stays.
 */
#include "widgets/filter_box.h"

#include "db/row_set.h"
#include "services/prompts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

FilterBox::FilterBox(Prompts& prompts, QWidget* parent) : QWidget(parent), prompts_(prompts), edit_(new QLineEdit(this))
{
    setObjectName("filterBox");
    edit_->setObjectName("filterEdit");
    auto* label = new QLabel(QStringLiteral("过滤："), this);
    label->setBuddy(edit_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(edit_, 1);
    connect(edit_, &QLineEdit::textChanged, this, &FilterBox::apply);
}

void FilterBox::setRowSet(RowSet* rows, const QStringList& columns)
{
    rows_ = rows;
    columns_ = columns;
    apply(edit_->text());
}

QString FilterBox::text() const { return edit_->text(); }

void FilterBox::apply(const QString& text)
{
    // The pointer also reads as null once the row set is destroyed. Text typed while the set is
    // closed just stays in the edit; MasterDataScreen::load() applies it after opening.
    if (!rows_ || !rows_->isOpen()) return;
    try {
        rows_->setFilter(text, columns_);
    } catch (const DbError& e) {
        // The row in edit was refused when it was written; it stays in edit, the filter waits.
        prompts_.error(this, e.message());
    }
}
