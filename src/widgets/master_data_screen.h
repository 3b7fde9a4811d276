#pragma once
// MasterDataScreen: the shared base of the screens that edit one table in a grid — write mode,
// changed flag, save sequence, close question, filter box, navigator and window keys.

#include "db/row_set.h"
#include "widgets/child_screen.h"
#include "widgets/data_navigator.h"

#include <QSize>

class DataGrid;
class FilterBox;
class Prompts;
class QHBoxLayout;
class QPushButton;

// A message of the save sequence.
struct ScreenMessage {
    enum Kind { None, Plain, Info, Warning };
    Kind kind = None;
    QString text;

    static ScreenMessage none() { return {}; }
    // The text and OK, titled with the application title, no icon.
    static ScreenMessage plain(const QString& text) { return {Plain, text}; }
    // A box titled "提示" with an information or a warning icon.
    static ScreenMessage info(const QString& text) { return {Info, text}; }
    static ScreenMessage warning(const QString& text) { return {Warning, text}; }
    bool isNone() const { return kind == None; }
    void show(Prompts& prompts, QWidget* parent) const;
};

// One grid column of a screen: {"DJ", "单价", "##0.00"}, MasterDataColumn("ID", "单号").hide().
struct MasterDataColumn {
    MasterDataColumn(const QString& field, const QString& label = {}, const QString& displayFormat = {})
        : field(field), label(label), displayFormat(displayFormat) {}
    MasterDataColumn& hide() { hidden = true; return *this; }
    MasterDataColumn& lock() { readOnly = true; return *this; }
    MasterDataColumn& wide(int pixels) { width = pixels; return *this; }

    QString field;
    QString label;          // the column title (the field's display label)
    QString displayFormat;  // "##0.00" ...; empty = plain
    int width = 0;          // pixels; 0 = from the field's width
    bool hidden = false;    // not shown in the grid, still in the row set (export and sums see it)
    bool readOnly = false;  // the user may not edit it in the grid
};

// What makes one screen of the pattern differ from the others.
struct MasterDataSpec {
    enum ChangedBy { ByNothing = 0, ByAppend = 0x1, ByEdit = 0x2, ByDelete = 0x4 };

    QString caption;              // window title, also the export title
    QString table;                // the one table edited
    QString where;                // fixed condition text, values bound from params
    QList<Value> params;
    QString orderBy;              // empty = table order
    QStringList readColumns;      // the only columns read and written; empty = every column
    int firstRows = 0;            // load() reads only the first rows in order; 0 = every row
    bool loadOnCreate = true;     // false: no rows until the first load()
    WriteMode mode = WriteMode::Held;
    int changedBy = ByNothing;    // data events that set the changed flag
    bool closeQuestion = false;   // ask "当前还没有保存，是否现在保存？" while the flag is set
    DataNavigator::Buttons navigator = DataNavigator::allButtons();  // empty = no navigator
    QStringList filterColumns;    // empty = no filter box
    QString saveText = QStringLiteral("保存[&S]");
    QString exitText = QStringLiteral("退出[&E]");
    ScreenMessage saved;          // after a save from the save button
    ScreenMessage failed;         // after a failed save; none = the database's own text in the error box
    QSize size{700, 460};         // size on creation
    QList<MasterDataColumn> columns;  // grid columns in this order; empty = every field
    bool enterAsTab = false;      // Enter moves to the next control (in the grid: to the next cell)
    bool screenSaverKey = false;  // Ctrl + keypad 0 starts the screen saver (not while in the grid)
};

class MasterDataScreen : public ChildScreen {
    Q_OBJECT
public:
    MasterDataScreen(TDataModule2& dm, const MasterDataSpec& spec, QWidget* parent = nullptr);
    ~MasterDataScreen() override;

    const MasterDataSpec& spec() const { return spec_; }
    RowSet& rows() { return rows_; }
    DataGrid* grid() const { return grid_; }
    DataNavigator* navigator() const { return navigator_; }  // nullptr when the screen has none
    FilterBox* filterBox() const { return filter_; }          // nullptr when the screen has none
    QPushButton* saveButton() const { return save_; }         // objectName saveButton
    QPushButton* exitButton() const { return exit_; }         // objectName exitButton
    // The row of buttons above the grid: a screen adds its own (export, print ...) between save and exit.
    void addButton(QWidget* button);
    QHBoxLayout* topBar() const { return top_; }
    // Under the grid, for a screen's own controls (counts, hints); empty and hidden by default.
    QHBoxLayout* bottomBar() const { return bottom_; }

    // Reads the rows again (held changes are dropped); a database error goes to the error box.
    bool load();

    bool isChanged() const { return changed_; }
    void setChanged(bool changed) { changed_ = changed; }

    // The save sequence. With messages (the save button) the screen's success or failure message
    // is shown; the close question saves without them. True when everything was written.
    bool save(bool withMessages = true);
    // Exit button: closes the window (its frame, inside the main window) through queryClose.
    bool exit();

    bool queryClose() override;
    void discardChanges() override;
    QSize initialSize() const override { return spec_.size; }

Q_SIGNALS:
    void saved();

protected:
    // Runs after a successful save, with messages or not (a screen refreshes its counts here).
    virtual void afterSave(bool fromSaveButton) { Q_UNUSED(fromSaveButton); }
    void showEvent(QShowEvent* event) override;

private:
    void applyColumns();
    bool runSave(QString* error, bool fromSaveButton);
    void tellFailure(const QString& error);
    void focusMoved(QWidget* now);

    MasterDataSpec spec_;
    RowSet rows_;
    DataGrid* grid_;
    DataNavigator* navigator_ = nullptr;
    FilterBox* filter_ = nullptr;
    QPushButton* save_;
    QPushButton* exit_;
    QHBoxLayout* top_;
    QHBoxLayout* bottom_;
    bool changed_ = false;
    bool conflict_ = false;  // the last save failed on another counter's change
};
