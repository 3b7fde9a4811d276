/*
 * Runs the upgrade script held in an editable pane and shows the outcome of each line as a check
 * box. The pane and the result list sit in a lower panel that stays hidden until Ctrl+F12, yet
 * start() works on the pane's text either way. Result rows, script lines and marks share one
 * index, so none of them may be filtered on its own.
 */
#include "maintenance/database_upgrade_dialog.h"

#include "maintenance/database_upgrade.h"
#include "services/data_module.h"
#include "services/prompts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

Tup::Tup(TDataModule2& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), dm_(dm)
{
    setObjectName("Tup");
    setWindowTitle(QStringLiteral("账套升级"));
    auto* start = new QPushButton(QStringLiteral("开 始"));
    start->setObjectName("btnStart");
    auto* exit = new QPushButton(QStringLiteral("退 出"));
    exit->setObjectName("btnExit");
    for (QPushButton* b : {start, exit}) {
        b->setAutoDefault(false);
        b->setMinimumHeight(36);
    }
    script_ = new QPlainTextEdit(DatabaseUpgrade::script());
    script_->setObjectName("scriptPane");
    script_->setAccessibleName(QStringLiteral("升级脚本"));
    script_->setLineWrapMode(QPlainTextEdit::NoWrap);
    results_ = new QListWidget;
    results_->setObjectName("resultList");
    results_->setAccessibleName(QStringLiteral("执行结果"));
    lower_ = new QWidget;
    lower_->setObjectName("lowerPanel");
    auto* lower = new QVBoxLayout(lower_);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->addWidget(script_, 1);
    lower->addWidget(results_, 1);
    lower_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(start);
    layout->addWidget(exit);
    layout->addWidget(lower_, 1);
    resize(420, 135);
    connect(start, &QPushButton::clicked, this, &Tup::start);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

// Asks relative to the dialog, so a revealed panel counts as shown even while the dialog itself is
// not on screen.
bool Tup::scriptShown() const { return lower_->isVisibleTo(const_cast<Tup*>(this)); }

void Tup::showModal()
{
    // A panel revealed during an earlier showing is folded away again. Hiding and resizing come
    // before the move because the centring uses the new size.
    lower_->hide();
    resize(width(), 135);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    exec();
}

void Tup::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Keeps the low height whenever the window is shown without its lower panel, also when it is
    // opened by another way than showModal().
    if (!lower_->isVisible()) resize(width(), 135);
}

void Tup::revealScript()
{
    lower_->show();
    resize(width(), 360);
}

void Tup::keyPressEvent(QKeyEvent* event)
{
    // The modifiers must be exactly Ctrl; Ctrl+Shift+F12 goes on to QDialog, as do other keys such
    // as Escape, which closes the window.
    if (event->key() == Qt::Key_F12 && event->modifiers() == Qt::ControlModifier) {
        revealScript();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Tup::start()
{
    // Empty lines are kept, since run() gives a mark for them too.
    const QStringList lines = script_->toPlainText().split('\n');
    results_->clear();
    for (const QString& line : lines) {
        // Passing the list as parent appends the item and gives the list ownership of it.
        auto* item = new QListWidgetItem(line, results_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // An item view draws a check box only once a check state has been set.
        item->setCheckState(Qt::Unchecked);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A new object for each press, so no pending table carries over from an earlier run.
    DatabaseUpgrade upgrade;
    const QList<bool> marks = upgrade.run(dm_.db(), lines);
    QApplication::restoreOverrideCursor();
    for (int i = 0; i < marks.size(); ++i) {
        results_->item(i)->setCheckState(marks[i] ? Qt::Checked : Qt::Unchecked);
        // Why a line failed, on the line itself.
        results_->item(i)->setToolTip(upgrade.reasons().value(i));
        // The same reason for screen readers, which may not announce a tool tip.
        results_->item(i)->setData(Qt::AccessibleDescriptionRole, upgrade.reasons().value(i));
    }
    dm_.prompts().message(this, QStringLiteral("提示："), QStringLiteral("帐套升级成功！"), Prompts::NoIcon, Prompts::Ok);
}
