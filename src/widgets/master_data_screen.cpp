#include "widgets/master_data_screen.h"

#include "db/concurrent_change.h"
#include "db/row_set_save.h"
#include "services/data_module.h"
#include "services/prompts.h"
#include "widgets/data_grid.h"
#include "widgets/filter_box.h"
#include "widgets/window_keys.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

void ScreenMessage::show(Prompts& prompts, QWidget* parent) const
{
    switch (kind) {
    case None: break;
    case Plain: prompts.plain(parent, text); break;
    case Info: prompts.info(parent, text); break;
    case Warning: prompts.warn(parent, text); break;
    }
}

MasterDataScreen::MasterDataScreen(TDataModule2& dm, const MasterDataSpec& spec, QWidget* parent)
    : ChildScreen(dm, parent), spec_(spec), rows_(dm.db())
{
    setWindowTitle(spec_.caption);
    rows_.setWriteMode(spec_.mode);
    Prompts& prompts = dm.prompts();

    grid_ = new DataGrid(prompts, this);
    top_ = new QHBoxLayout;
    if (spec_.navigator) {
        navigator_ = new DataNavigator(prompts, this);
        navigator_->setButtons(spec_.navigator);
        navigator_->setGrid(grid_);
        top_->addWidget(navigator_);
    }
    if (!spec_.filterColumns.isEmpty()) {
        filter_ = new FilterBox(prompts, this);
        filter_->setMaximumWidth(260);
        top_->addWidget(filter_);
    }
    top_->addStretch();
    save_ = new QPushButton(spec_.saveText, this);
    save_->setObjectName("saveButton");
    exit_ = new QPushButton(spec_.exitText, this);
    exit_->setObjectName("exitButton");
    top_->addWidget(save_);
    top_->addWidget(exit_);
    bottom_ = new QHBoxLayout;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top_);
    layout->addWidget(grid_, 1);
    layout->addLayout(bottom_);

    connect(save_, &QPushButton::clicked, this, [this] { save(true); });
    connect(exit_, &QPushButton::clicked, this, &MasterDataScreen::exit);
    connect(&rows_, &RowSet::appended, this, [this] { if (spec_.changedBy & MasterDataSpec::ByAppend) changed_ = true; });
    connect(&rows_, &RowSet::editStarted, this, [this] { if (spec_.changedBy & MasterDataSpec::ByEdit) changed_ = true; });
    connect(&rows_, &RowSet::removed, this, [this] { if (spec_.changedBy & MasterDataSpec::ByDelete) changed_ = true; });

    keys().setEnterAsTab(spec_.enterAsTab);
    keys().exceptEnterIn(grid_);  // in the grid Enter moves to the next cell
    keys().setScreenSaverKey(spec_.screenSaverKey);
    if (spec_.screenSaverKey)
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });

    if (spec_.loadOnCreate) load();
    grid_->setRowSet(&rows_);
    if (navigator_) navigator_->setRowSet(&rows_);
    if (filter_) filter_->setRowSet(&rows_, spec_.filterColumns);
}

MasterDataScreen::~MasterDataScreen()
{
    // The focus moves while the children go; the handler must not run on a half-destroyed screen.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    grid_->setRowSet(nullptr);
    if (navigator_) navigator_->setRowSet(nullptr);
    if (filter_) filter_->setRowSet(nullptr, {});
}

void MasterDataScreen::addButton(QWidget* button)
{
    top_->insertWidget(top_->indexOf(exit_), button);
}

bool MasterDataScreen::load()
{
    changed_ = false;
    try {
        // In the order the rows were entered unless the screen names one: the server keeps no order of
        // its own (an edited row would move to the end).
        QString orderBy = spec_.orderBy.isEmpty() ? QStringLiteral("rowid") : spec_.orderBy;
        if (spec_.firstRows > 0) orderBy += QStringLiteral(" LIMIT %1").arg(spec_.firstRows);
        rows_.openTable(spec_.table, spec_.where, orderBy, spec_.params, spec_.readColumns);
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
        return false;
    }
    applyColumns();
    if (filter_ && !filter_->text().isEmpty()) rows_.setFilter(filter_->text(), spec_.filterColumns);
    return true;
}

void MasterDataScreen::applyColumns()
{
    if (spec_.columns.isEmpty()) return;
    QStringList names;
    for (const MasterDataColumn& c : std::as_const(spec_.columns)) {
        const int f = rows_.fieldIndex(c.field);
        if (f < 0) continue;
        Field& field = rows_.field(f);
        if (!c.label.isEmpty()) field.label = c.label;
        field.displayFormat = c.displayFormat;
        names << field.name;
        grid_->setColumnHidden(field.name, c.hidden);
        grid_->setColumnReadOnly(field.name, c.readOnly);
        if (c.width > 0) grid_->setColumnWidth(field.name, c.width);
    }
    grid_->setColumns(names);
}

bool MasterDataScreen::save(bool withMessages)
{
    QString error;
    if (runSave(&error, withMessages)) {
        if (withMessages) spec_.saved.show(dm().prompts(), this);
        grid_->focusCurrentRow();
        return true;
    }
    if (withMessages) tellFailure(error);
    return false;
}

bool MasterDataScreen::runSave(QString* error, bool fromSaveButton)
{
    if (!grid_->commitEdit()) return false;  // the cell said why
    conflict_ = false;
    try {
        RowSetSave::save(dm().db(), {&rows_});
    } catch (const ConcurrentChangeError& e) {
        // Another counter wrote a row first: its own text, not the screen's failure message.
        conflict_ = true;
        *error = e.message();
        return false;
    } catch (const DbError& e) {
        *error = e.reason();
        return false;
    }
    changed_ = false;
    afterSave(fromSaveButton);
    Q_EMIT saved();
    return true;
}

void MasterDataScreen::tellFailure(const QString& error)
{
    if (error.isEmpty()) return;
    if (conflict_) return dm().prompts().warn(this, error);
    // A screen without a failure message of its own still says why nothing was saved.
    if (spec_.failed.isNone()) dm().prompts().error(this, error);
    else if (spec_.failed.text.startsWith(QStringLiteral("保存失败"))) {
        // "保存失败！" says nothing of why: the reason goes on a second line.
        ScreenMessage m = spec_.failed;
        m.text += '\n' + error;
        m.show(dm().prompts(), this);
    } else spec_.failed.show(dm().prompts(), this);
}

bool MasterDataScreen::exit()
{
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) return frame->close();
    return close();
}

void MasterDataScreen::discardChanges()
{
    if (rows_.isOpen()) rows_.cancelUpdates();
    changed_ = false;
}

bool MasterDataScreen::queryClose()
{
    if (!grid_->commitEdit()) return false;
    if (spec_.mode == WriteMode::Immediate && rows_.isEditing()) {
        // What was typed into the row is written, as when the cursor leaves it.
        if (rows_.isAppending() && !rows_.isRowModified()) {
            rows_.cancel();
        } else {
            try {
                rows_.post();
            } catch (const DbError& e) {
                dm().prompts().error(this, e.message());
                return false;
            }
        }
    }
    if (!spec_.closeQuestion || !changed_) return true;
    const int answer = dm().prompts().ask(this, QStringLiteral("当前还没有保存，是否现在保存？"), QStringLiteral("提示"),
                                          Prompts::Yes | Prompts::No | Prompts::Cancel, Prompts::Information);
    if (answer == Prompts::Yes) {
        QString error;
        if (runSave(&error, false)) return true;
        // Nothing was written: say so and keep the window open with every change.
        tellFailure(error);
        return false;
    }
    // No: the changes are dropped by discardChanges() once the window really closes.
    if (answer == Prompts::No) return true;
    return false;
}

void MasterDataScreen::showEvent(QShowEvent* event)
{
    // Shown again with held changes (a restored frame): the flag keeps them from being lost.
    if (!rows_.hasPendingChanges()) changed_ = false;
    ChildScreen::showEvent(event);
}

void MasterDataScreen::focusMoved(QWidget* now)
{
    const bool inGrid = now && (now == grid_ || grid_->isAncestorOf(now));
    keys().setScreenSaverKey(spec_.screenSaverKey && !inGrid);
}
