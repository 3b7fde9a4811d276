/*
 * Shows a small modal window with two clearing buttons and one to leave. Both clearing slots hand
 * their statement list to runList(), which runs it, keeps the marks and warns on failure; the
 * slots themselves speak up only on success.
 */
#include "maintenance/data_initialization_dialog.h"

#include "maintenance/data_initialization.h"
#include "services/data_module.h"
#include "services/prompts.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

TCSH::TCSH(TDataModule2& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      dm_(dm)
{
    setObjectName("TCSH");
    setWindowTitle(QStringLiteral("帐套升级"));
    setFixedSize(524, 198);
    auto* warning = new QLabel(QStringLiteral("初始化前请先备份好，以免数据丢失！"));
    warning->setObjectName("warning");
    QFont f(QStringLiteral("华文行楷"));
    // Where the named font is not installed, the hint steers Qt towards another cursive one.
    f.setStyleHint(QFont::Cursive);
    f.setPixelSize(24);
    warning->setFont(f);
    warning->setStyleSheet("color: #b22222;");
    auto* exit = new QPushButton(QStringLiteral("退 出"));
    exit->setObjectName("btnExit");
    auto* documents = new QPushButton(QStringLiteral("初 始 化 业 务 单 据"));
    documents->setObjectName("btnDocuments");
    auto* everything = new QPushButton(QStringLiteral("初始化所有数据（包括业务单据和尺寸资料）"));
    everything->setObjectName("btnEverything");
    // Push buttons in a QDialog are auto-default, so without this the Enter key could press one of
    // them and start a clearing.
    for (QPushButton* b : {exit, documents, everything}) b->setAutoDefault(false);
    documents->setMinimumHeight(40);
    everything->setMinimumHeight(40);
    auto* layout = new QGridLayout(this);
    layout->addWidget(warning, 0, 0);
    layout->addWidget(exit, 0, 1);
    layout->addWidget(documents, 1, 0, 1, 2);
    layout->addWidget(everything, 2, 0, 1, 2);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(documents, &QPushButton::clicked, this, &TCSH::clearDocuments);
    connect(everything, &QPushButton::clicked, this, &TCSH::clearEverything);
}

void TCSH::showModal()
{
    // Lines up the two centres: this window is 524 by 198, so its own centre is (261, 98), and a
    // parent centred at (800, 450) puts the top left corner at (539, 352). Without a parent the
    // placing is left to the system.
    if (QWidget* p = parentWidget()) move(p->geometry().center() - rect().center());
    exec();
}

bool TCSH::runList(const QStringList& statements)
{
    // The run blocks this thread until it is finished. The cursor is restored before a warning
    // opens, so the box is not shown under the wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const DataInitialization::Result r = DataInitialization::run(dm_, statements);
    QApplication::restoreOverrideCursor();
    // Kept after a failure as well; the marks are then all false.
    marks_ = r.marks;
    if (!r.ok) dm_.prompts().warn(this, r.error, QStringLiteral("提示："));
    return r.ok;
}

void TCSH::clearDocuments()
{
    if (runList(DataInitialization::documents()))
        dm_.prompts().message(this, QStringLiteral("提示："), QStringLiteral("帐套初始化成功！"), Prompts::NoIcon, Prompts::Ok);
}

// Same path as clearDocuments(), with the product table bm_cc added at the end of the list.
void TCSH::clearEverything()
{
    if (runList(DataInitialization::everything()))
        dm_.prompts().message(this, QStringLiteral("提示："), QStringLiteral("帐套初始化！"), Prompts::NoIcon, Prompts::Ok);
}
