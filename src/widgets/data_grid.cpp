/*
 * Shows and edits a RowSet in a table with frozen leading columns, a footer and "..." buttons.
 * Cell editors come from the delegate, which records the open one in openEditor_ and editorIndex_;
 * their text passes checkEditor() and then the model. A move of the current cell passes through
 * DataGridSelection to mayMove(), which writes the editor and moves the row set, while moves made
 * by the row set arrive in followRowSet(). The flags moving_ and following_ keep these two from
 * triggering each other. Settings are kept by lower-case field name, so they survive a model
 * reset, when the widths are worked out again.
 */
#include "widgets/data_grid.h"

#include "db/display_format.h"
#include "db/row_set.h"
#include "services/prompts.h"
#include "widgets/grid_find_dialog.h"
#include "widgets/row_set_model.h"

#include <QApplication>
#include <QCoreApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <qdrawutil.h>

namespace {

// Painting, hit testing, editor placement and column widths all use this number, so they agree on
// where the text ends and the button begins.
constexpr int kButtonWidth = 18;

// QRect::right() is the last pixel inside the rectangle, hence the + 1: a cell from 0 to 99 gets a
// button from 82 to 99, which is 18 pixels.
QRect ellipsisButtonRect(const QRect& cell)
{
    return QRect(cell.right() - kButtonWidth + 1, cell.top(), kButtonWidth, cell.height());
}

// A null or unknown editor gives an empty text, because qobject_cast yields null for both.
QString editorText(QWidget* editor)
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) return combo->currentText();
    if (auto* line = qobject_cast<QLineEdit*>(editor)) return line->text();
    return {};
}

// Qt reports the main key as Return and the keypad key as Enter.
bool isEnter(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

}  // namespace

// The column titles' bar. Its size hint (the titles measured through the font) is kept while the
// titles, font and style stay the same: an order shown again does not measure them anew.
class DataGridHeader : public QHeaderView {
public:
    explicit DataGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setSectionsClickable(true);
        setHighlightSections(true);
    }

    QSize sizeHint() const override
    {
        // A few kept: a reload passes through the titles without columns hidden and with them.
        const QString key = hintKey();
        auto it = hints_.constFind(key);
        if (it != hints_.cend()) return it.value();
        // At 16 entries the whole cache is emptied, which is simpler than tracking the oldest one;
        // the next calls fill it again.
        if (hints_.size() >= 16) hints_.clear();
        const QSize hint = QHeaderView::sizeHint();
        hints_.insert(key, hint);
        return hint;
    }

protected:
    void changeEvent(QEvent* event) override
    {
        // The key knows the style only by its address, which a later style object could get again,
        // so the kept hints are dropped here as well.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) hints_.clear();
        QHeaderView::changeEvent(event);
    }

private:
    // What the measured hint depends on: the sections it measures (the first and last hundred shown)
    // with their titles, the font and the style.
    QString hintKey() const
    {
        // The characters 1, 2 and 3 separate the parts, so the titles "ab" and "c" cannot produce
        // the same key as "a" and "bc".
        QString key = font().key() + QChar(1) + QString::number(quintptr(style()), 16) + QChar(1)
            + QString::number(isSortIndicatorShown() ? sortIndicatorSection() : -2) + QChar(1);
        QAbstractItemModel* m = model();
        const int n = count();
        auto add = [&](int i) {
            key += QString::number(i) + QChar(2);
            if (!m) return;
            key += m->headerData(i, orientation(), Qt::DisplayRole).toString() + QChar(2)
                + m->headerData(i, orientation(), Qt::FontRole).toString() + QChar(2)
                + QString::number(m->headerData(i, orientation(), Qt::DecorationRole).typeId()) + QChar(3);
        };
        // With 250 shown columns the first loop takes 0 to 99 and the second 249 down to 150. The
        // second stops at first, so with few columns none is added twice.
        int first = 0, checked = 0;
        for (; checked < 100 && first < n; ++first)
            if (!isSectionHidden(first)) add(first), ++checked;
        checked = 0;
        for (int i = n - 1; checked < 100 && i >= first; --i)
            if (!isSectionHidden(i)) add(i), ++checked;
        return key;
    }

    mutable QHash<QString, QSize> hints_;  // measured hints by what they depend on
};

// The table itself: keys, editor commits that a cell may refuse, column enter and exit.
class DataGridView : public QTableView {
public:
    explicit DataGridView(DataGrid* grid) : QTableView(grid), grid_(grid) {}

    // Writes the editor into the model now; false when the model refused it.
    bool writeNow(QWidget* editor)
    {
        // No recorded cell means there is nothing to write, which counts as success.
        if (!grid_->editorIndex_.isValid()) return true;
        itemDelegate()->setModelData(editor, model(), grid_->editorIndex_);
        // The delegate returns nothing, so a refusal is read from the model's last error right
        // after the write.
        return grid_->model_->lastError().isEmpty();
    }
    // Calls the base class directly, since closeEditor() below may decide to keep the editor open.
    // The text is not written.
    void dropEditor(QWidget* editor) { QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint); }

    // After the usual scrolling, moves the table so that the frozen columns do not cover the
    // target cell.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override
    {
        QTableView::scrollTo(index, hint);
        if (!index.isValid()) return;
        QScrollBar* bar = horizontalScrollBar();
        // A frozen column is edited in its own place: the table shows its start again.
        if (grid_->frozenSet().contains(index.column())) {
            bar->setValue(0);
            return;
        }
        // Any other column scrolled to is not left under the frozen ones.
        const int covered = grid_->frozenWidth() - columnViewportPosition(index.column());
        // With 200 pixels frozen and the column starting at 150, 50 pixels are hidden, so the bar
        // goes back by 50.
        if (bar->value() > 0 && covered > 0) bar->setValue(bar->value() - covered);
    }

protected:
    bool viewportEvent(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const QModelIndex index = indexAt(help->pos());
            // Over a "..." button its own tip replaces the table's list of keys.
            if (index.isValid() && grid_->ellipsis_.contains(grid_->fieldAt(index.column()).toLower())
                && ellipsisButtonRect(visualRect(index)).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), DataGrid::ellipsisToolTip(), viewport());
                return true;
            }
        }
        return QTableView::viewportEvent(event);
    }

    // Qt calls this before closeEditor(). A refused text is remembered in rejected_, and that is
    // how closeEditor() learns to leave the editor open.
    void commitData(QWidget* editor) override
    {
        // A message box takes the focus from the editor, which would commit the same text again
        // and open a second message.
        if (grid_->inMessage_) return;
        if (!grid_->checkEditor(editor, grid_->editorIndex_, true)) {
            rejected_ = editor;
            return;
        }
        if (!writeNow(editor)) {
            rejected_ = editor;
            grid_->showRejection(grid_->model_->lastError(), grid_->model_->lastErrorFromDatabase());
        }
    }

    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        if (grid_->inMessage_) return;
        // Already released: its row went away while the cell was written (a rule deleted it).
        if (editor != grid_->openEditor_) return;
        if (rejected_ == editor) {
            // The cell refused the text: the editor stays open with it, the row stays in edit.
            rejected_ = nullptr;
            editor->setFocus();
            return;
        }
        switch (hint) {
        // Escape in an editor: the editor closes unwritten and the edits of the whole row are
        // cancelled too.
        case QAbstractItemDelegate::RevertModelCache:
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
            cancelRow();
            return;
        // Tab and Enter use the grid's own movement, because it knows about appending rows and
        // about leaving the grid at the end, which the table's navigation does not.
        case QAbstractItemDelegate::EditNextItem:
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
            grid_->moveToNextCell();
            return;
        case QAbstractItemDelegate::EditPreviousItem:
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
            movePrevious();
            return;
        default:
            QTableView::closeEditor(editor, hint);
        }
    }

    // Reports column changes only; moving up or down within a column sends neither signal.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        QTableView::currentChanged(current, previous);
        if (!current.isValid() || current.column() == grid_->lastColumn_) return;
        const int before = grid_->lastColumn_;
        // Updated before the signals go out, so a handler that moves the cell again compares
        // against the new column. A value of -1, as after a reset, means there is no column to
        // report as left.
        grid_->lastColumn_ = current.column();
        if (before >= 0) Q_EMIT grid_->columnExited(grid_->fieldAt(before));
        Q_EMIT grid_->columnEntered(grid_->fieldAt(current.column()));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // The keypad flag is removed so that Enter on the keypad matches the same tests as Return.
        const auto mods = event->modifiers() & ~Qt::KeypadModifier;
        const int key = event->key();
        if (isEnter(event) && mods == Qt::ControlModifier) {
            grid_->emitEllipsis(currentIndex());
            return;
        }
        if ((isEnter(event) && mods == Qt::NoModifier) || (key == Qt::Key_Tab && mods == Qt::NoModifier)) {
            grid_->moveToNextCell();
            return;
        }
        // Shift+Tab normally arrives as Backtab; the other form is accepted as well.
        if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && mods == Qt::ShiftModifier)) {
            movePrevious();
            return;
        }
        if (key == Qt::Key_Insert && mods == Qt::NoModifier) {
            grid_->appendRow();
            return;
        }
        if (key == Qt::Key_Delete && mods == Qt::ControlModifier) {
            grid_->deleteRowAsked();
            return;
        }
        if (key == Qt::Key_F && mods == Qt::ControlModifier) {
            grid_->showFindDialog();
            return;
        }
        if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
            cancelRow();
            return;
        }
        // Down on the last row appends a row. The key is used up here even when nothing is
        // appended.
        if (key == Qt::Key_Down && mods == Qt::NoModifier && currentIndex().isValid()
            && currentIndex().row() == model()->rowCount() - 1) {
            RowSet* rs = grid_->rowSet();
            // Down on a new row nobody filled in stays there.
            if (rs && !(rs->isAppending() && !rs->isRowModified())) grid_->appendRow();
            return;
        }
        QTableView::keyPressEvent(event);
    }

private:
    void cancelRow()
    {
        RowSet* rs = grid_->rowSet();
        // A row that is not in edit is left alone, so Escape has no effect there.
        if (rs && rs->isEditing()) rs->cancel();
    }

    // Goes to the nearest shown column on the left, else to the last shown column of the row
    // above. With column 0 hidden and 1 and 2 shown, row 3 column 1 leads to row 2 column 2. The
    // first cell stays put.
    void movePrevious()
    {
        const QModelIndex cur = currentIndex();
        if (!cur.isValid()) return;
        for (int c = cur.column() - 1; c >= 0; --c)
            if (!isColumnHidden(c)) { setCurrentIndex(model()->index(cur.row(), c)); return; }
        if (cur.row() == 0) return;
        for (int c = model()->columnCount() - 1; c >= 0; --c)
            if (!isColumnHidden(c)) { setCurrentIndex(model()->index(cur.row() - 1, c)); return; }
    }

    DataGrid* grid_;
    // The editor whose text commitData() refused; closeEditor() reads and clears it.
    QWidget* rejected_ = nullptr;
};

// Cell editors (a line, or a drop-down for pick lists), the "..." buttons and Enter in an editor.
class DataGridDelegate : public QStyledItemDelegate {
public:
    explicit DataGridDelegate(DataGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    // Creates the editor and registers it with the grid, which handles one open editor at a time.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const QString field = grid_->fieldAt(index.column()).toLower();
        QWidget* editor = nullptr;
        if (grid_->pickLists_.contains(field)) {
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            // Typed values outside the pick list are accepted in the cell but do not join the
            // list.
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->addItems(grid_->pickLists_.value(field));
            combo->setFrame(false);
            // textEdited fires for typing and not for setText(), so filling the editor in
            // setEditorData() does not put the row into edit. activated() on the list is likewise
            // the user's choice alone.
            connect(combo->lineEdit(), &QLineEdit::textEdited, grid_, [g = grid_] { g->editorEdited(); });
            connect(combo, &QComboBox::activated, grid_, [g = grid_] { g->editorEdited(); });
            editor = combo;
        } else {
            auto* line = new QLineEdit(parent);
            line->setFrame(false);
            connect(line, &QLineEdit::textEdited, grid_, [g = grid_] { g->editorEdited(); });
            editor = line;
        }
        editor->setObjectName("cellEditor");
        grid_->openEditor_ = editor;
        // The grid keeps this as a persistent index, so it follows the cell when rows are inserted
        // or removed above it and turns invalid when the row goes away.
        grid_->editorIndex_ = index;
        return editor;
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        // The test matters when another editor has been registered in the meantime: destroying the
        // older one must not erase the newer entry.
        if (grid_->openEditor_ == editor) {
            grid_->openEditor_ = nullptr;
            grid_->editorIndex_ = QPersistentModelIndex();
        }
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* combo = qobject_cast<QComboBox*>(editor)) combo->setEditText(text);
        else if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setText(text);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // Passes plain text; converting it to the field's type and refusing it is left to the
        // model.
        model->setData(index, editorText(editor), Qt::EditRole);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QRect r = option.rect;
        // Leaves the button uncovered, so it can still be clicked while the cell is edited.
        if (hasButton(index)) r.setRight(r.right() - kButtonWidth);
        editor->setGeometry(r);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        // The content is painted into the narrower rectangle so that long text is cut off before
        // the button. The button itself is placed from the full cell in option.
        if (hasButton(index)) opt.rect.setRight(opt.rect.right() - kButtonWidth);
        QStyledItemDelegate::paint(painter, opt, index);
        if (!hasButton(index)) return;
        QStyleOptionButton button;
        button.rect = buttonRect(option.rect);
        button.text = QStringLiteral("...");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        button.palette = option.palette;
        const QWidget* w = option.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &button, painter, w);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        const auto type = event->type();
        if (hasButton(index)
            && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick)) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && buttonRect(option.rect).contains(mouse->position().toPoint())) {
                // The click counts on release. Press and double click are used up too, which keeps
                // the view from opening an editor under the button.
                if (type == QEvent::MouseButtonRelease) grid_->emitEllipsis(index);
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    static QRect buttonRect(const QRect& cell) { return ellipsisButtonRect(cell); }

protected:
    // Handles Enter in an open editor by committing and then closing, in the order the view needs
    // to notice a refusal. Other keys are left to the base class.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const auto mods = key->modifiers() & ~Qt::KeypadModifier;
            auto* combo = qobject_cast<QComboBox*>(editor);
            // While the drop-down list is open, Enter must choose from the list, so it is not
            // taken here.
            const bool popupOpen = combo && combo->view() && combo->view()->isVisible();
            if (isEnter(key) && !popupOpen && (mods == Qt::NoModifier || mods == Qt::ControlModifier)) {
                // Enter moves on as Tab does; Ctrl+Enter presses the cell's "..." button.
                Q_EMIT commitData(editor);
                if (mods == Qt::ControlModifier) {
                    // Writing the cell can remove its row and with it the editor, and then there
                    // is no cell left to act for.
                    if (!grid_->openEditor_) return true;
                    // Copied before closing, because destroyEditor() resets editorIndex_.
                    const QModelIndex index = grid_->editorIndex_;
                    Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
                    grid_->emitEllipsis(index);
                } else {
                    Q_EMIT closeEditor(editor, QAbstractItemDelegate::EditNextItem);
                }
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    bool hasButton(const QModelIndex& index) const
    {
        return grid_->ellipsis_.contains(grid_->fieldAt(index.column()).toLower());
    }

    DataGrid* grid_;
};

// The one footer row, drawn under the columns and following their widths and scrolling.
class DataGridFooter : public QWidget {
public:
    explicit DataGridFooter(DataGrid* grid) : QWidget(grid), grid_(grid)
    {
        setObjectName("gridFooter");
        setFixedHeight(fontMetrics().height() + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QTableView* view = grid_->view();
        const QPalette pal = palette();
        p.fillRect(rect(), pal.button());
        // The left edge of the table's cells in footer coordinates. It accounts for the row marker
        // column and the frame, so the sums stand under their columns.
        const int origin = view->viewport()->mapTo(grid_, QPoint(0, 0)).x() - x();
        // While scrolled right the frozen columns keep their place, the others pass under them.
        const QList<int> frozen = grid_->frozenShown() ? grid_->frozenSet() : QList<int>();
        const int frozenWidth = frozen.isEmpty() ? 0 : grid_->frozenWidth();
        QList<std::pair<int, int>> cells;  // column, left
        int left = origin;
        for (int c : frozen) {
            cells.push_back({c, left});
            left += view->columnWidth(c);
        }
        for (int c = 0; c < grid_->model_->columnCount(); ++c)
            if (!view->isColumnHidden(c) && !frozen.contains(c)) cells.push_back({c, origin + view->columnViewportPosition(c)});
        for (const auto& [c, x] : cells) {
            const bool isFrozen = frozen.contains(c);
            // Frozen cells may paint only in their strip and the others only to its right. With
            // origin 0 and 160 pixels frozen, a column starting at 120 becomes visible from 160
            // on.
            p.setClipRect(isFrozen ? QRect(origin, 0, frozenWidth, height())
                                   : QRect(origin + frozenWidth, 0, view->viewport()->width() - frozenWidth, height()));
            const QRect cell(x, 0, view->columnWidth(c), height());
            if (cell.right() < 0 || cell.left() > width()) continue;
            qDrawShadePanel(&p, cell, pal, false, 1);
            const QString field = grid_->fieldAt(c);
            const QString text = grid_->footerText(field);
            if (text.isEmpty()) continue;
            // fieldAt() gives a name only when there is a row set, so a footer text found by name
            // means rowSet() is not null here.
            const int f = grid_->rowSet()->fieldIndex(field);
            // A sum is aligned like the figures above it; a fixed text stands on the left.
            const Qt::Alignment align = grid_->footers_.value(field.toLower()).sum
                                            ? grid_->rowSet()->field(f).alignment
                                            : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
            const QRect inner = cell.adjusted(4, 0, -4, 0);
            p.setPen(pal.color(QPalette::ButtonText));
            p.drawText(inner, int(align), p.fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
        }
    }

private:
    DataGrid* grid_;
};

// Asks the grid before the current cell moves: an open editor must be taken and a row left
// must be posted (an immediate-mode row the database refuses keeps the cursor).
class DataGridSelection : public QItemSelectionModel {
public:
    DataGridSelection(QAbstractItemModel* model, DataGrid* grid) : QItemSelectionModel(model, grid), grid_(grid) {}

    // Moves by mouse, keyboard and code all arrive here, because the view sets its current cell
    // through the selection model. Returning early leaves the current cell where it was, so code
    // that needs the move must check currentIndex() afterwards.
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        if (!grid_->mayMove(currentIndex(), index)) return;
        QItemSelectionModel::setCurrentIndex(index, command);
    }

private:
    DataGrid* grid_;
};


// The leading code and name columns, drawn over the left of the table while it is scrolled right.
// It shares the table's model, selection and cell painting; clicks make the cell current in the table.
class DataGridFrozen : public QTableView {
public:
    DataGridFrozen(DataGrid* grid, QTableView* table) : QTableView(table), grid_(grid), table_(table)
    {
        setObjectName("frozenView");
        // The keyboard stays with the real table, which holds the editors and the key handling.
        setFocusPolicy(Qt::NoFocus);
        setModel(table->model());
        setSelectionModel(table->selectionModel());
        // setItemDelegate() also connects the delegate's commit and close signals to this view;
        // the next line undoes that, so an editor is closed once, by the table that opened it.
        setItemDelegate(table->itemDelegate());
        QObject::disconnect(table->itemDelegate(), nullptr, this, nullptr);  // editors are the table's
        setEditTriggers(NoEditTriggers);
        setAutoScroll(false);
        setWordWrap(false);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollMode(ScrollPerPixel);
        setVerticalScrollMode(table->verticalScrollMode());
        verticalHeader()->hide();
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // The row heights must equal the table's, or the frozen cells would drift away from their
        // rows.
        verticalHeader()->setDefaultSectionSize(table->verticalHeader()->defaultSectionSize());
        horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        horizontalHeader()->setHighlightSections(false);
        // A line on its right edge parts it from the columns that pass under it.
        setStyleSheet(QStringLiteral("DataGridFrozen, QTableView#frozenView { border-right: 2px solid palette(mid); }"));
        // Goes one way only: the table leads and this view follows. That is enough because wheel
        // events are passed on to the table.
        connect(table->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
        hide();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        table_->setFocus(Qt::MouseFocusReason);
        if (!index.isValid() || event->button() != Qt::LeftButton) return;
        if (grid_->ellipsis_.contains(grid_->fieldAt(index.column()).toLower())
            && ellipsisButtonRect(visualRect(index)).contains(event->position().toPoint())) {
            grid_->emitEllipsis(index);
            return;
        }
        // Can be refused by mayMove(), for instance while an editor holds a value the cell does
        // not take.
        table_->setCurrentIndex(index);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid() || event->button() != Qt::LeftButton) return;
        table_->setCurrentIndex(index);
        // Edits only if the move was accepted; otherwise the editor would open beside a cell that
        // still waits for correction.
        if (table_->currentIndex() == index) table_->edit(index);
    }
    // Moves and releases are swallowed, so the base class starts no selection by dragging over the
    // frozen columns.
    void mouseMoveEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
    void wheelEvent(QWheelEvent* event) override { QCoreApplication::sendEvent(table_->viewport(), event); }

private:
    DataGrid* grid_;
    QTableView* table_;
};

DataGrid::DataGrid(Prompts& prompts, QWidget* parent)
    : QWidget(parent), prompts_(prompts), model_(new RowSetModel(this)), view_(new DataGridView(this)),
      footer_(new DataGridFooter(this)), hbar_(new QScrollBar(Qt::Horizontal, this))
{
    setObjectName("dataGrid");
    view_->setObjectName("gridView");
    view_->setHorizontalHeader(new DataGridHeader(view_));
    view_->setModel(model_);
    // setSelectionModel() does not delete the previous model, so it is fetched first and deleted
    // afterwards. This must follow setModel(), which installs a selection model of its own.
    QItemSelectionModel* old = view_->selectionModel();
    view_->setSelectionModel(new DataGridSelection(model_, this));
    delete old;
    view_->setItemDelegate(new DataGridDelegate(this));
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectItems);
    view_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                           | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    view_->setTabKeyNavigation(true);
    view_->setWordWrap(false);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 8);
    view_->verticalHeader()->setFixedWidth(18);
    view_->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    view_->horizontalHeader()->setHighlightSections(false);
    setFocusProxy(view_);
    // Created after the model, selection and delegate are in place, since its constructor takes
    // them over from the table.
    frozen_ = new DataGridFrozen(this, view_);
    // A click on a row's marker makes that row current (the table's own row selection does nothing
    // with single cells).
    connect(view_->verticalHeader(), &QHeaderView::sectionPressed, this, &DataGrid::markerPressed);
    view_->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_, 1);
    layout->addWidget(footer_);
    layout->addWidget(hbar_);
    footer_->hide();
    hbar_->hide();

    // The scroll bar sits under the footer; it drives the table's own (hidden) one.
    QScrollBar* inner = view_->horizontalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, this, [this, inner](int min, int max) {
        hbar_->setRange(min, max);
        hbar_->setPageStep(inner->pageStep());
        hbar_->setSingleStep(inner->singleStep());
        // The bar takes up room only while there is something to scroll.
        hbar_->setVisible(max > min);
    });
    // The two bars drive each other. This ends by itself, because setValue() sends no signal when
    // the value stays the same.
    connect(inner, &QScrollBar::valueChanged, hbar_, &QScrollBar::setValue);
    connect(hbar_, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    connect(inner, &QScrollBar::valueChanged, footer_, qOverload<>(&QWidget::update));
    connect(inner, &QScrollBar::valueChanged, this, &DataGrid::syncFrozen);
    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, footer_, qOverload<>(&QWidget::update));
    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int c, int, int size) {
        const QString f = fieldAt(c).toLower();
        // Keeps only widths the user dragged: hiding a column reports size 0, and the grid's own
        // changes run with applyingWidths_ set.
        if (!f.isEmpty() && size > 0 && !applyingWidths_) savedWidths_.insert(f, size);
        syncFrozen();
    });
    connect(view_->horizontalHeader(), &QHeaderView::geometriesChanged, footer_, qOverload<>(&QWidget::update));
    connect(view_->horizontalHeader(), &QHeaderView::geometriesChanged, this, &DataGrid::syncFrozen);

    // Has to run before the reset, while the columns and their widths can still be matched to
    // field names.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, &DataGrid::saveColumnSettings);
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // The old column numbers mean nothing after a reset, so the next current cell is reported
        // as entered, with none left.
        lastColumn_ = -1;
        applyColumnSettings();
        invalidateFooter();
        updateToolTips();
    });
    connect(model_, &QAbstractItemModel::dataChanged, this, &DataGrid::invalidateFooter);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &DataGrid::invalidateFooter);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &DataGrid::invalidateFooter);
    // A changed row or footer may need more room than the column has.
    // (once for a burst of changes, before the next paint)
    connect(model_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        widenLater(from.row(), to.row());
    });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int from, int to) {
        widenLater(from, to);
    });
    // A reset measures every column again, so a pending widening is called off; its timer then
    // finds -1 and does nothing.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { widenFirst_ = -1; });
}

DataGrid::~DataGrid()
{
    // Nothing of the grid may run while its children go: an open editor is dropped unwritten, and
    // the table goes first, while the grid is still whole.
    if (currentConnection_) disconnect(currentConnection_);
    // Uses dropEditor() and not commitEdit(), which could show a message or write to a row set
    // during destruction.
    if (openEditor_) view_->dropEditor(openEditor_);
    QObject::disconnect(view_->itemDelegate(), nullptr, view_, nullptr);
    disconnect(model_, nullptr, this, nullptr);
    view_->removeEventFilter(this);
    // The frozen view is a child of the table and goes with it.
    delete view_;
    view_ = nullptr;
}

QTableView* DataGrid::view() const { return view_; }
QWidget* DataGrid::footer() const { return footer_; }
RowSet* DataGrid::rowSet() const { return model_->rowSet(); }

void DataGrid::setRowSet(RowSet* rows)
{
    // The old row set may live on; without this its moves would still steer the grid.
    if (currentConnection_) disconnect(currentConnection_);
    model_->setRowSet(rows);
    if (rows) currentConnection_ = connect(rows, &RowSet::currentChanged, this, [this](int) { followRowSet(); });
    followRowSet();
}

void DataGrid::setColumns(const QStringList& fieldNames)
{
    model_->setColumns(fieldNames);
    followRowSet();
}

int DataGrid::columnOf(const QString& field) const { return model_->columnOf(field); }

// Empty for an unknown column and when no row set is attached; callers test for the empty name
// instead of checking both.
QString DataGrid::fieldAt(int column) const
{
    const int f = model_->fieldAt(column);
    return f >= 0 && rowSet() ? rowSet()->field(f).name : QString();
}

// The wish is stored by name even when the column does not exist at the moment, and
// applyColumnSettings() honours it after the next reset.
void DataGrid::setColumnHidden(const QString& field, bool hidden)
{
    if (hidden) hidden_.insert(field.toLower());
    else hidden_.remove(field.toLower());
    if (int c = columnOf(field); c >= 0) view_->setColumnHidden(c, hidden);
    footer_->update();
    syncFrozen();
}

bool DataGrid::isColumnHidden(const QString& field) const { return hidden_.contains(field.toLower()); }

void DataGrid::setColumnWidth(const QString& field, int pixels)
{
    widths_.insert(field.toLower(), pixels);
    // Forgets the width the user dragged, so the new one takes effect at the next reset too.
    savedWidths_.remove(field.toLower());
    if (int c = columnOf(field); c >= 0 && rowSet()) {
        applyingWidths_ = true;
        // The given width is a lower wish, not a limit: asking for 40 where the title needs 64
        // gives 64.
        const int w = std::max(pixels, neededWidth(c));
        view_->setColumnWidth(c, w);
        appliedWidths_.insert(field.toLower(), w);
        applyingWidths_ = false;
    }
}

int DataGrid::columnWidth(const QString& field) const
{
    const int c = columnOf(field);
    return c < 0 || view_->isColumnHidden(c) ? 0 : view_->columnWidth(c);
}

void DataGrid::setFrozenColumns(int count)
{
    frozenCount_ = count;
    syncFrozen();
}

int DataGrid::frozenColumns() const { return int(frozenSet().size()); }

QTableView* DataGrid::frozenView() const { return frozen_; }

// Collects shown columns from the left and stops at the first that does not qualify. For bm, mc,
// je, cc the result is bm and mc; cc comes too late.
QList<int> DataGrid::frozenSet() const
{
    static const QSet<QString> kLeading = {"bm", "mc", "cc", "khbm", "khmc"};
    QList<int> set;
    for (int c = 0; c < model_->columnCount(); ++c) {
        // A hidden column neither counts nor ends the run.
        if (view_->isColumnHidden(c)) continue;
        // A frozenCount_ of 0 or more fixes the number of columns, with 0 freezing none; a
        // negative value goes by the field names above.
        if (frozenCount_ >= 0 ? int(set.size()) >= frozenCount_ : !kLeading.contains(fieldAt(c).toLower())) break;
        set << c;
    }
    return set;
}

int DataGrid::frozenWidth() const
{
    int w = 0;
    for (int c : frozenSet()) w += view_->columnWidth(c);
    return w;
}

bool DataGrid::frozenShown() const { return frozen_->isVisible(); }

// Shows, places or hides the frozen view. It is called after whatever can alter the result, such
// as scrolling, resizing and hiding columns, and may be called repeatedly.
void DataGrid::syncFrozen()
{
    const QList<int> set = frozenSet();
    const int width = frozenWidth();
    // Only while scrolled right, and only when the other columns keep room to be seen.
    const bool show = !set.isEmpty() && view_->horizontalScrollBar()->value() > 0
        && width + 40 < view_->viewport()->width();
    // With 200 pixels frozen the table must be wider than 240, or the frozen view would leave
    // hardly anything of the rest visible.
    if (!show) {
        if (frozen_->isVisible()) {
            frozen_->hide();
            footer_->update();
        }
        return;
    }
    for (int c = 0; c < model_->columnCount(); ++c) {
        frozen_->setColumnHidden(c, !set.contains(c));
        if (set.contains(c)) frozen_->setColumnWidth(c, view_->columnWidth(c));
    }
    frozen_->horizontalHeader()->setFixedHeight(view_->horizontalHeader()->height());
    const QPoint at = view_->viewport()->geometry().topLeft();
    // Coordinates are relative to the table, its parent. The view starts above the cells to cover
    // the header too, and the extra 2 pixels hold the line on its right edge.
    frozen_->setGeometry(at.x(), view_->frameWidth(), width + 2,
                         view_->viewport()->height() + view_->horizontalHeader()->height());
    frozen_->verticalScrollBar()->setValue(view_->verticalScrollBar()->value());
    if (!frozen_->isVisible()) {
        frozen_->show();
        footer_->update();
    }
    frozen_->raise();
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event)
{
    // Resizing changes the room beside the frozen columns without a scroll signal, so it is
    // watched here.
    if (watched == view_ && event->type() == QEvent::Resize) syncFrozen();
    return QWidget::eventFilter(watched, event);
}

void DataGrid::markerPressed(int row)
{
    if (row < 0 || row >= model_->rowCount()) return;
    QModelIndex cur = view_->currentIndex();
    // Stays in the current column if that is shown, else uses the first shown one; with no column
    // shown nothing happens.
    int column = cur.isValid() && !view_->isColumnHidden(cur.column()) ? cur.column() : -1;
    for (int c = 0; column < 0 && c < model_->columnCount(); ++c)
        if (!view_->isColumnHidden(c)) column = c;
    if (column < 0) return;
    view_->setFocus(Qt::MouseFocusReason);
    view_->setCurrentIndex(model_->index(row, column));
}

QString DataGrid::ellipsisToolTip() { return QStringLiteral("打开选择窗口（热键：Ctrl+Enter）"); }

QString DataGrid::keysToolTip() const
{
    QStringList keys;
    // Keys that would do nothing on read-only rows are left out of the tip.
    const bool editable = !readOnly_ && !(rowSet() && rowSet()->isReadOnly());
    if (editable) keys << QStringLiteral("Insert：新增一行") << QStringLiteral("Ctrl+Delete：删除当前行");
    if (!ellipsis_.isEmpty()) keys << QStringLiteral("Ctrl+Enter：打开“...”选择窗口");
    keys << QStringLiteral("Enter：下一格") << QStringLiteral("Ctrl+F：查找");
    if (editable) keys << QStringLiteral("Esc：取消当前行的修改");
    return QStringLiteral("热键：") + keys.join(QStringLiteral("，"));
}

void DataGrid::updateToolTips() { view_->setToolTip(keysToolTip()); }

void DataGrid::setColumnReadOnly(const QString& field, bool readOnly) { model_->setFieldReadOnly(field, readOnly); }

void DataGrid::setPickList(const QString& field, const QStringList& items)
{
    // An empty list removes the entry, and the column goes back to a plain line editor.
    if (items.isEmpty()) pickLists_.remove(field.toLower());
    else pickLists_.insert(field.toLower(), items);
}

QStringList DataGrid::pickList(const QString& field) const { return pickLists_.value(field.toLower()); }

void DataGrid::setEllipsisButton(const QString& field, bool on)
{
    if (on) ellipsis_.insert(field.toLower());
    else ellipsis_.remove(field.toLower());
    view_->viewport()->update();
    updateToolTips();
}

QRect DataGrid::ellipsisRect(int row, const QString& field) const
{
    const int c = columnOf(field);
    if (c < 0 || !ellipsis_.contains(field.toLower()) || row < 0 || row >= model_->rowCount()) return {};
    return DataGridDelegate::buttonRect(view_->visualRect(model_->index(row, c)));
}

void DataGrid::setReadOnly(bool readOnly)
{
    // An open editor is a reason to go on even if the state already matches, because it still has
    // to be dropped. Its text is not written.
    if (readOnly == readOnly_ && model_->isReadOnly() == readOnly && !(readOnly && openEditor_)) return;
    readOnly_ = readOnly;
    model_->setReadOnly(readOnly);
    if (readOnly && openEditor_) view_->dropEditor(openEditor_);
    updateToolTips();
}

void DataGrid::setFooterText(const QString& field, const QString& text)
{
    footers_.insert(field.toLower(), Footer{false, text});
    footer_->show();
    invalidateFooter();
}

void DataGrid::setFooterSum(const QString& field)
{
    footers_.insert(field.toLower(), Footer{true, {}});
    footer_->show();
    invalidateFooter();
}

// Only marks the sums as stale. They are added up at the next footerText(), so a burst of changes
// costs one calculation per column.
void DataGrid::invalidateFooter()
{
    footerDirty_ = true;
    if (footer_->isVisible()) footer_->update();
}

QString DataGrid::footerText(const QString& field) const
{
    const QString key = field.toLower();
    const auto it = footers_.constFind(key);
    if (it == footers_.constEnd()) return {};
    if (!it->sum) return it->text;
    // The first request after a change empties the whole cache; further columns then add their
    // sums one at a time.
    if (footerDirty_) {
        footerCache_.clear();
        footerDirty_ = false;
    }
    auto cached = footerCache_.constFind(key);
    if (cached != footerCache_.constEnd()) return *cached;
    RowSet* rs = rowSet();
    const int f = rs ? rs->fieldIndex(field) : -1;
    // An unknown field gives an empty text, and that is cached like a sum.
    const QString text = f < 0 ? QString() : DisplayFormat::number(rs->sum(f), rs->field(f).displayFormat);
    footerCache_.insert(key, text);
    return text;
}

QString DataGrid::currentField() const { return fieldAt(view_->currentIndex().column()); }

void DataGrid::setCurrentCell(int row, const QString& field)
{
    const int c = columnOf(field);
    if (c < 0 || row < 0 || row >= model_->rowCount()) return;
    view_->setCurrentIndex(model_->index(row, c));
}

bool DataGrid::isEditorOpen() const { return openEditor_ != nullptr; }

// Checks the text against the field's rules without writing it. tell decides whether a refusal is
// shown.
bool DataGrid::checkEditor(QWidget* editor, const QModelIndex& index, bool tell)
{
    RowSet* rs = rowSet();
    if (!editor || !index.isValid() || !rs) return true;
    const QString text = editorText(editor);
    // Unchanged text passes without a check, so a stored value the rules would refuse does not
    // trap the cursor in its cell.
    if (text == model_->editText(index.row(), index.column())) return true;
    QString error;
    // An empty editor is checked as null, not as an empty text.
    if (rs->checkValue(model_->fieldAt(index.column()), text.isEmpty() ? Value() : Value(text), &error)) return true;
    if (tell) showRejection(error, false);
    return false;
}

bool DataGrid::writeEditor(QWidget* editor)
{
    if (!view_->writeNow(editor)) {
        showRejection(model_->lastError(), model_->lastErrorFromDatabase());
        return false;
    }
    return true;
}

bool DataGrid::commitEdit()
{
    if (!openEditor_) return true;
    // Writing can make the row and its editor disappear, so the pointer is kept only to compare
    // with openEditor_ before closing.
    QWidget* editor = openEditor_;
    if (!checkEditor(editor, editorIndex_, true) || !writeEditor(editor)) return false;
    if (openEditor_ == editor) view_->dropEditor(editor);
    return true;
}

// Leaves nothing pending in the grid: the editor goes into the row, then the row is posted. False
// means a message was shown and the row still needs attention.
bool DataGrid::commitAndPost()
{
    if (!commitEdit()) return false;
    RowSet* rs = rowSet();
    try {
        if (rs && rs->isEditing()) rs->post();
    } catch (const DbError& e) {
        prompts_.error(this, e.message());
        return false;
    }
    return true;
}

void DataGrid::showRejection(const QString& text, bool fromDatabase)
{
    // Keeps commitData() and closeEditor() quiet while the box has the focus. Afterwards the focus
    // returns to the editor with the refused text.
    inMessage_ = true;
    if (fromDatabase) prompts_.error(this, text);
    else prompts_.warn(this, text);
    inMessage_ = false;
    if (openEditor_) openEditor_->setFocus();
}

// Decides whether the current cell may change and carries out what the move requires: first the
// open editor is written, then the row set moves. False, after a message, keeps the cursor in
// place.
bool DataGrid::mayMove(const QModelIndex& from, const QModelIndex& to)
{
    RowSet* rs = rowSet();
    // When followRowSet() is moving the cell, the row set has already gone ahead and must not be
    // asked again.
    if (following_ || !rs || !to.isValid()) return true;
    if (openEditor_ && editorIndex_ != to) {
        if (!checkEditor(openEditor_, editorIndex_, true) || !writeEditor(openEditor_)) return false;
    }
    if (to.row() != rs->currentRow()) {
        // The row set announces its new row while it moves; this flag makes followRowSet() ignore
        // that. It has to be reset on the error path as well.
        moving_ = true;
        try {
            rs->setCurrentRow(to.row());
        } catch (const DbError& e) {
            moving_ = false;
            showRejection(e.message(), true);
            return false;
        }
        moving_ = false;
    }
    Q_UNUSED(from);
    return true;
}

void DataGrid::followRowSet()
{
    RowSet* rs = rowSet();
    if (moving_ || !rs) return;
    const int row = rs->currentRow();
    // The model may not have the row set's new row yet, and then there is no cell to go to.
    if (row < 0 || row >= model_->rowCount() || model_->columnCount() == 0) return;
    QModelIndex cur = view_->currentIndex();
    int col = cur.isValid() && !view_->isColumnHidden(cur.column()) ? cur.column() : -1;
    for (int c = 0; col < 0 && c < model_->columnCount(); ++c)
        if (!view_->isColumnHidden(c)) col = c;
    if (col < 0) return;
    const QModelIndex target = model_->index(row, col);
    if (cur == target) return;
    if (openEditor_) {
        // The row set moved on its own: keep what the editor holds if the cell takes it.
        QWidget* editor = openEditor_;
        // Written only if the row set still stands on the editor's own row, since the value would
        // otherwise end up in a row that has been left. The check is silent because the user did
        // not ask for this move.
        if (checkEditor(editor, editorIndex_, false) && editorIndex_.row() == row) view_->writeNow(editor);
        if (openEditor_ == editor) view_->dropEditor(editor);
    }
    // Lets the move pass mayMove() unquestioned.
    following_ = true;
    view_->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    following_ = false;
    view_->scrollTo(target);
}

void DataGrid::saveColumnSettings()
{
    // Only widths the user gave are kept; the others follow the rows at every reset.
    for (int c = 0; c < model_->columnCount(); ++c) {
        const QString f = fieldAt(c).toLower();
        const int w = view_->columnWidth(c);
        // A width that differs from the one the grid applied last was set by the user.
        if (!f.isEmpty() && w > 0 && appliedWidths_.value(f) != w) savedWidths_.insert(f, w);
    }
}

// What a column needs at the grid's font: its title; a decimal, number or date column also its
// widest text and its footer; a document number its declared digits.
int DataGrid::neededWidth(int column) const
{
    RowSet* rs = rowSet();
    const int fi = model_->fieldAt(column);
    if (!rs || fi < 0) return 0;
    const Field& f = rs->field(fi);
    const QFontMetrics fm = view_->fontMetrics();
    const QString name = f.name.toLower();
    const int button = ellipsis_.contains(name) ? kButtonWidth : 0;
    const QString title = model_->headerData(column, Qt::Horizontal).toString();
    // textWidth() keeps its measurements for the table's font, so a title in another font is
    // measured directly.
    int pixels = (view_->horizontalHeader()->font() == view_->font() ? textWidth(fm, title)
                                                                      : view_->horizontalHeader()->fontMetrics().horizontalAdvance(title))
                 + 16;
    auto shown = [&f](const Value& v) {
        return f.displayText ? f.displayText(v) : DisplayFormat::text(v, f.type, f.displayFormat);
    };
    auto fit = [&](const QString& text) { pixels = std::max(pixels, textWidth(fm, text) + 12 + button); };
    switch (f.type) {
    case FieldType::Decimal:
    case FieldType::Integer: {
        // The widest text is that of the least or the greatest value.
        const auto [low, high] = rs->range(fi);
        fit(shown(Value(low)));
        fit(shown(Value(high)));
        break;
    }
    // Month and day both have two digits here, so the sample is as long as a date gets.
    case FieldType::Date: fit(shown(Value(QDate(2000, 12, 28)))); break;
    case FieldType::DateTime: fit(shown(Value(QDateTime(QDate(2000, 12, 28), QTime(20, 58, 58))))); break;
    case FieldType::Text:
        // Between 4 and 13 digits: a declared width of 20 gives 13, a width of 2 gives 4, and none
        // gives 13.
        if (name == "id") fit(QString(std::clamp(f.width > 0 ? f.width : 13, 4, 13), QLatin1Char('0')));
        break;
    }
    if (footers_.contains(name)) {
        const QString text = footerText(f.name);
        if (!text.isEmpty())
            pixels = std::max(pixels, (footer_->font() == view_->font() ? textWidth(fm, text)
                                                                        : footer_->fontMetrics().horizontalAdvance(text))
                                          + 12);
    }
    return pixels;
}

// Merges changes into one range: rows 3 to 3 and then 10 to 12 become 3 to 12. widenFirst_ at -1
// means that no timer is waiting.
void DataGrid::widenLater(int firstRow, int lastRow)
{
    if (firstRow < 0) return;
    const bool scheduled = widenFirst_ >= 0;
    widenFirst_ = scheduled ? std::min(widenFirst_, firstRow) : firstRow;
    widenLast_ = scheduled ? std::max(widenLast_, lastRow) : lastRow;
    if (scheduled) return;
    // A zero timer runs when control is back in the event loop. It is tied to the grid, so it does
    // not fire after the grid is gone.
    QTimer::singleShot(0, this, [this] {
        const int first = widenFirst_, last = widenLast_;
        // Reset before the work starts, so changes made from here on schedule a new run.
        widenFirst_ = -1;
        widenFor(first, last);
    });
}

// The width of a cell's text; figures (digits, point, comma, sign, colon) as that many of the
// widest of them, which is what tabular figures are.
// Titles and other words are measured once per font.
int DataGrid::textWidth(const QFontMetrics& fm, const QString& text) const
{
    static const QString figures = QStringLiteral("0123456789.,-+: ");
    const QFont font = view_->font();
    // A new font makes both kept measurements useless, the width of a figure and those of the
    // words.
    if (figureWidth_ == 0 || figureFont_ != font) {
        figureFont_ = font;
        figureWidth_ = 0;
        for (QChar c : figures) figureWidth_ = std::max(figureWidth_, fm.horizontalAdvance(c));
        wordWidths_.clear();
    }
    bool allFigures = true;
    for (QChar c : text)
        if (!figures.contains(c)) {
            allFigures = false;
            break;
        }
    // "12.50" counts as five times the widest figure, so the result depends on the length alone
    // and the text is not measured.
    if (allFigures) return int(text.size()) * figureWidth_;
    if (const auto it = wordWidths_.constFind(text); it != wordWidths_.cend()) return *it;
    const int w = fm.horizontalAdvance(text);
    // Long texts are measured every time and the cache stops at 512 entries, which limits its
    // memory.
    if (text.size() <= 16 && wordWidths_.size() < 512) wordWidths_.insert(text, w);
    return w;
}

// Columns only grow here; narrowing happens at the next reset. Text columns are skipped unless
// they have a footer.
void DataGrid::widenFor(int firstRow, int lastRow)
{
    RowSet* rs = rowSet();
    if (!rs || firstRow < 0) return;
    const QFontMetrics fm = view_->fontMetrics();
    applyingWidths_ = true;
    for (int c = 0; c < model_->columnCount(); ++c) {
        const int fi = model_->fieldAt(c);
        if (fi < 0 || view_->isColumnHidden(c)) continue;
        const Field& f = rs->field(fi);
        const bool figures = f.type != FieldType::Text;
        if (!figures && !footers_.contains(f.name.toLower())) continue;
        int pixels = view_->columnWidth(c);
        if (figures)
            for (int r = firstRow; r <= lastRow && r < rs->rowCount(); ++r)
                pixels = std::max(pixels, textWidth(fm, rs->displayText(r, fi)) + 12
                                              + (ellipsis_.contains(f.name.toLower()) ? kButtonWidth : 0));
        const QString footer = footerText(f.name);
        if (!footer.isEmpty()) pixels = std::max(pixels, footer_->fontMetrics().horizontalAdvance(footer) + 12);
        if (pixels > view_->columnWidth(c)) {
            view_->setColumnWidth(c, pixels);
            // Recorded as the grid's own width, or saveColumnSettings() would take it for one the
            // user dragged.
            appliedWidths_.insert(f.name.toLower(), pixels);
        }
    }
    applyingWidths_ = false;
}

// Estimates a width from the field's type, name and declared size, without looking at the rows. It
// needs a row set and a column that belongs to a field; applyColumnSettings() checks for the row
// set first.
int DataGrid::defaultWidth(int column) const
{
    RowSet* rs = rowSet();
    const Field& f = rs->field(model_->fieldAt(column));
    // Widths of texts in the table's font, measured once per font.
    if (widthFont_ != view_->font()) {
        widthFont_ = view_->font();
        textWidths_.clear();
    }
    const QFontMetrics fm = view_->fontMetrics();
    auto advance = [&](const QString& text) {
        auto it = textWidths_.constFind(text);
        if (it == textWidths_.cend()) it = textWidths_.insert(text, fm.horizontalAdvance(text));
        return it.value();
    };
    const int digit = advance(QStringLiteral("0"));
    const int han = advance(QString(QChar(0x6C49)));  // one Chinese character
    const QString name = f.name.toLower();
    int content = 0;
    switch (f.type) {
    case FieldType::Decimal: content = advance(QStringLiteral("99,999.99")); break;
    case FieldType::Integer: content = advance(QStringLiteral("999999")); break;
    case FieldType::Date: content = advance(QStringLiteral("2024-03-07")); break;
    case FieldType::DateTime: content = advance(QStringLiteral("2024-03-07 09:30:00")); break;
    case FieldType::Text: {
        // A text without a declared size counts as 50, which the limits below then reduce.
        const int width = f.width > 0 ? f.width : 50;
        // With a declared width of 20, id gets 13 digits and khbm gets 8. Names such as mc are
        // measured in Chinese characters instead, 8 at most.
        if (name == "id" || name.endsWith("bm")) content = digit * std::clamp(width, 4, name == "id" ? 13 : 8);  // codes
        else if (name == "mc" || name == "cc" || name.endsWith("mc")) content = han * std::clamp(width, 2, 8);    // names
        else if (name == "bz") content = han * std::clamp(width, 2, 12);                                          // remarks
        else if (name == "dh") content = digit * std::clamp(width, 4, 13);                                        // telephones
        else content = han * std::clamp(width, 2, 6);
        break;
    }
    }
    // The 12 pixels are the same margin neededWidth() adds around a text, and the title gets 16 in
    // both.
    int pixels = content + 12;
    if (ellipsis_.contains(name)) pixels += kButtonWidth;
    const QString title = model_->headerData(column, Qt::Horizontal).toString();
    return std::max(pixels, advance(title) + 16);
}

void DataGrid::applyColumnSettings()
{
    if (!rowSet()) return;
    applyingWidths_ = true;
    for (int c = 0; c < model_->columnCount(); ++c) {
        const QString f = fieldAt(c).toLower();
        const bool hidden = hidden_.contains(f);
        view_->setColumnHidden(c, hidden);
        // A width dragged by the user comes first, then one set by setColumnWidth(), then the
        // estimate. With 90 dragged and 60 set, 90 is used.
        int w = savedWidths_.value(f, widths_.value(f, -1));
        if (w < 0) w = defaultWidth(c);
        // Even a dragged width is raised when the content needs more. Hidden columns are not
        // measured.
        if (!hidden) w = std::max(w, neededWidth(c));
        view_->setColumnWidth(c, w);
        appliedWidths_.insert(f, w);
    }
    applyingWidths_ = false;
    footer_->update();
    syncFrozen();
}

// Runs at every keystroke in an editor. The first one puts the row into edit and later ones return
// at once.
void DataGrid::editorEdited()
{
    RowSet* rs = rowSet();
    if (!rs || rs->isEditing() || rs->isReadOnly()) return;
    try {
        rs->edit();
    } catch (const DbError& e) {
        showRejection(e.message(), true);
    }
}

void DataGrid::emitEllipsis(const QModelIndex& index)
{
    if (!index.isValid() || !ellipsis_.contains(fieldAt(index.column()).toLower())) return;
    // The cell is made current first, so a handler can work with the current row. If the move is
    // refused, no signal is sent.
    if (view_->currentIndex() != index) view_->setCurrentIndex(index);
    if (view_->currentIndex() != index) return;
    Q_EMIT ellipsisClicked(fieldAt(index.column()));
}

bool DataGrid::canAppend() const
{
    RowSet* rs = rowSet();
    return rs && rs->isOpen() && !rs->isReadOnly() && !readOnly_ && !rowsFixed_ && appending_ && isEnabled();
}

void DataGrid::appendRow()
{
    // The open editor must be taken first; a refused value keeps the user in the old row and
    // nothing is appended.
    if (!canAppend() || !commitEdit()) return;
    RowSet* rs = rowSet();
    const int column = view_->currentIndex().isValid() ? view_->currentIndex().column() : -1;
    try {
        rs->append();
    } catch (const DbError& e) {
        showRejection(e.message(), true);
        return;
    }
    // A new row starts in the first shown column.
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (view_->isColumnHidden(c)) continue;
        // If the cell already stood in the first shown column, followRowSet() has kept that column
        // in the new row and no further move is needed.
        if (c != column && rs->currentRow() >= 0) view_->setCurrentIndex(model_->index(rs->currentRow(), c));
        break;
    }
}

void DataGrid::deleteRowAsked()
{
    RowSet* rs = rowSet();
    if (!rs || readOnly_ || rowsFixed_ || rs->isReadOnly() || !isEnabled() || rs->currentRow() < 0) return;
    // Dropped before the question and without writing, so a refused value cannot get in the way of
    // the deletion. The typed text is lost even if the answer is no.
    if (openEditor_) view_->dropEditor(openEditor_);
    if (prompts_.ask(this, QStringLiteral("是否删除当前记录？"), QStringLiteral("提示"), Prompts::Yes | Prompts::No)
        != Prompts::Yes)
        return;
    try {
        rs->remove();
    } catch (const DbError& e) {
        showRejection(e.message(), true);
    }
}

void DataGrid::showFindDialog()
{
    // Created at the first use and kept, then prepared for the current column each time it is
    // shown.
    if (!find_) find_ = new GridFindDialog(this);
    find_->prepare(currentField());
    find_->show();
    find_->raise();
    find_->activateWindow();
}

// Searches from the row after the current one, in the given field or else in the shown columns.
// Finding nothing is told to the user.
bool DataGrid::findNext(const QString& text, const QString& field)
{
    RowSet* rs = rowSet();
    if (!rs || text.isEmpty()) return false;
    QList<int> fields;
    if (!field.isEmpty()) {
        fields << rs->fieldIndex(field);
    } else {
        for (int c = 0; c < model_->columnCount(); ++c)
            if (!view_->isColumnHidden(c)) fields << model_->fieldAt(c);
    }
    const int row = rs->findRow(text, fields, rs->currentRow() + 1);
    if (row < 0) {
        prompts_.info(this, QStringLiteral("没有找到“%1”").arg(text));
        return false;
    }
    int column = view_->currentIndex().column();
    if (!field.isEmpty()) column = columnOf(field);
    // Without a current cell the column is -1, and the first one is used.
    if (column < 0) column = 0;
    view_->setCurrentIndex(model_->index(row, column));
    // A row was found, but mayMove() can still refuse to leave the present one; true means the
    // cursor really is there.
    return rs->currentRow() == row;
}

void DataGrid::focusCurrentRow()
{
    RowSet* rs = rowSet();
    view_->setFocus(Qt::OtherFocusReason);
    if (!rs || rs->currentRow() < 0 || rs->currentRow() >= model_->rowCount()) return;
    for (int c = 0; c < model_->columnCount(); ++c) {
        // Skips columns that cannot be edited, so typing can start at once. If there is none, the
        // current cell stays as it is.
        if (view_->isColumnHidden(c) || !model_->isColumnEditable(c)) continue;
        if (view_->currentIndex() != model_->index(rs->currentRow(), c)) view_->setCurrentIndex(model_->index(rs->currentRow(), c));
        break;
    }
}

// Moves to the right, then to the first shown column of the next row. At the end of the last row
// it appends a row, stays, or leaves the grid, depending on what that row holds.
void DataGrid::moveToNextCell()
{
    const QModelIndex cur = view_->currentIndex();
    RowSet* rs = rowSet();
    if (!rs) return;
    // Without a current cell, Enter starts a first row in an empty table and does nothing in a
    // filled one.
    if (!cur.isValid()) {
        if (model_->rowCount() == 0) appendRow();
        return;
    }
    for (int c = cur.column() + 1; c < model_->columnCount(); ++c)
        if (!view_->isColumnHidden(c)) { view_->setCurrentIndex(model_->index(cur.row(), c)); return; }
    int first = -1;
    for (int c = 0; first < 0 && c < model_->columnCount(); ++c)
        if (!view_->isColumnHidden(c)) first = c;
    if (cur.row() + 1 < model_->rowCount()) {
        view_->setCurrentIndex(model_->index(cur.row() + 1, first));
        return;
    }
    // Past the end of an empty last row the keyboard leaves the grid for the next field;
    // a new row nobody touched goes away.
    bool blank = true;
    // Only shown columns count, so a value in a hidden one does not make the row look filled in.
    for (int c = 0; blank && c < model_->columnCount(); ++c)
        if (!view_->isColumnHidden(c) && !rs->value(cur.row(), fieldAt(c)).toText().trimmed().isEmpty()) blank = false;
    // A filled last row leads to a new one. An appended row that shows preset values but was not
    // touched is neither blank nor finished, and the cursor stays there.
    if (!blank && !(rs->isAppending() && !rs->isRowModified())) {
        appendRow();
        return;
    }
    if (!blank) return;
    if (rs->isAppending() && !rs->isRowModified()) rs->cancel();
    // Walks the focus chain past the grid and its own children to the first enabled, visible
    // widget that accepts Tab. Coming back to the table means there is none, and the focus stays.
    for (QWidget* w = view_->nextInFocusChain(); w && w != view_; w = w->nextInFocusChain()) {
        if (w == this || isAncestorOf(w)) continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}
