#pragma once
// DataGrid: the editable grid over a RowSet — footer row, pick lists, "..." buttons, find dialog, keys.

#include "db/decimal.h"

#include <QFont>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QWidget>

class GridFindDialog;
class QFontMetrics;
class Prompts;
class QScrollBar;
class QTableView;
class RowSet;
class RowSetModel;

class DataGrid : public QWidget {
    Q_OBJECT
public:
    explicit DataGrid(Prompts& prompts, QWidget* parent = nullptr);
    ~DataGrid() override;

    // Shows the rows of the set; the grid follows its current row and the set follows the grid.
    void setRowSet(RowSet* rows);
    RowSet* rowSet() const;
    RowSetModel* model() const { return model_; }
    QTableView* view() const;
    Prompts& prompts() const { return prompts_; }

    // Columns, by field name. Default: every visible field in field order, titled by its label.
    void setColumns(const QStringList& fieldNames);
    void setColumnHidden(const QString& field, bool hidden = true);
    bool isColumnHidden(const QString& field) const;
    void setColumnWidth(const QString& field, int pixels);
    int columnWidth(const QString& field) const;  // 0 when the field has no shown column
    // Leading shown columns kept in view while scrolling right; -1 (the default) = the leading
    // code and name columns (BM, MC, CC, KHBM, KHMC).
    void setFrozenColumns(int count);
    int frozenColumns() const;
    QTableView* frozenView() const;  // the overlay that shows them while scrolled right
    void setColumnReadOnly(const QString& field, bool readOnly = true);
    // A drop-down list of texts for the field's cells (the cell may still be typed).
    void setPickList(const QString& field, const QStringList& items);
    QStringList pickList(const QString& field) const;
    // An always-visible "..." button in the field's cells; a click emits ellipsisClicked.
    void setEllipsisButton(const QString& field, bool on = true);
    // Where the button of a cell is, in view()->viewport() coordinates (empty when none).
    QRect ellipsisRect(int row, const QString& field) const;
    int columnOf(const QString& field) const;  // grid column, -1 when none
    QString fieldAt(int column) const;

    // No editing, appending or deleting from the grid.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }
    // Cells stay editable, but the grid adds and deletes no rows (Insert, Ctrl+Del, past the last row).
    void setRowsFixed(bool fixed) { rowsFixed_ = fixed; }
    // Cells stay editable and rows may be deleted, but the grid adds none (Insert, past the last row).
    void setAppending(bool on) { appending_ = on; }

    // One footer row under the columns: a fixed text or the sum of the rows shown, in the
    // column's display format. Hidden columns may carry sums too (read them with footerText).
    void setFooterText(const QString& field, const QString& text);
    void setFooterSum(const QString& field);
    QString footerText(const QString& field) const;
    bool hasFooter() const { return !footers_.isEmpty(); }
    QWidget* footer() const;

    // Current cell.
    QString currentField() const;
    void setCurrentCell(int row, const QString& field);

    // Writes the text of an open cell editor into the row; false (and the editor stays open)
    // when the cell refuses it. Call before an action that is not started from the grid.
    bool commitEdit();
    // commitEdit, then posts the row being edited; false (the database's text shown) when refused.
    bool commitAndPost();
    bool isEditorOpen() const;
    QWidget* editor() const { return openEditor_; }  // the open cell editor (objectName cellEditor)

    // What the keys do: Insert (or moving down past the last row), Ctrl+Del, Ctrl+F, Enter.
    void appendRow();
    void deleteRowAsked();
    void showFindDialog();
    GridFindDialog* findDialog() const { return find_; }
    // Finds the next row (after the current one) whose cell contains the text; all columns when
    // field is empty. True when found (it becomes current), else a message.
    bool findNext(const QString& text, const QString& field);
    void moveToNextCell();
    // Puts the focus into the grid on the current row, in its first editable shown cell, so that
    // typed text lands there (after the navigator's "+" and after a save).
    void focusCurrentRow();

    // The shortcuts shown in the tooltips of the grid and of its "..." buttons.
    QString keysToolTip() const;
    static QString ellipsisToolTip();

Q_SIGNALS:
    void ellipsisClicked(const QString& field);
    void columnEntered(const QString& field);
    void columnExited(const QString& field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class DataGridView;
    friend class DataGridFrozen;
    friend class DataGridDelegate;
    friend class DataGridSelection;
    friend class DataGridFooter;

    struct Footer {
        bool sum = false;
        QString text;
    };

    bool mayMove(const QModelIndex& from, const QModelIndex& to);
    bool checkEditor(QWidget* editor, const QModelIndex& index, bool tell);
    bool writeEditor(QWidget* editor);
    void showRejection(const QString& text, bool fromDatabase);
    void followRowSet();
    void applyColumnSettings();
    void saveColumnSettings();
    int defaultWidth(int column) const;
    int neededWidth(int column) const;
    void widenLater(int firstRow, int lastRow);
    void widenFor(int firstRow, int lastRow);
    int textWidth(const QFontMetrics& fm, const QString& text) const;
    QList<int> frozenSet() const;
    int frozenWidth() const;
    bool frozenShown() const;
    void syncFrozen();
    void markerPressed(int row);
    void updateToolTips();
    void editorEdited();
    void emitEllipsis(const QModelIndex& index);
    void invalidateFooter();
    bool canAppend() const;

    Prompts& prompts_;
    RowSetModel* model_;
    class DataGridView* view_;
    class DataGridFooter* footer_;
    QScrollBar* hbar_;
    GridFindDialog* find_ = nullptr;
    QHash<QString, Footer> footers_;  // lower-case field name
    mutable QHash<QString, QString> footerCache_;
    mutable bool footerDirty_ = true;
    QHash<QString, QStringList> pickLists_;
    QHash<QString, int> widths_;      // set by the screen or the user
    QHash<QString, int> savedWidths_;   // given by the user
    QHash<QString, int> appliedWidths_; // last set by the grid itself
    bool applyingWidths_ = false;
    int widenFirst_ = -1, widenLast_ = -1;  // rows changed since the last widening
    mutable QFont figureFont_;
    mutable int figureWidth_ = 0;
    mutable QHash<QString, int> wordWidths_;
    mutable QFont widthFont_;                 // the font textWidths_ were measured in
    mutable QHash<QString, int> textWidths_;  // default widths' texts measured
    class DataGridFrozen* frozen_;
    int frozenCount_ = -1;
    QSet<QString> ellipsis_;
    QSet<QString> hidden_;
    bool readOnly_ = false;
    bool rowsFixed_ = false;
    bool appending_ = true;
    bool following_ = false;   // the grid moves because the row set moved
    bool moving_ = false;      // the row set moves because the grid moved
    bool inMessage_ = false;
    QPointer<QWidget> openEditor_;
    QPersistentModelIndex editorIndex_;
    int lastColumn_ = -1;
    QMetaObject::Connection currentConnection_;
};
