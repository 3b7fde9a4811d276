#include "widgets/child_screen.h"

#include "widgets/full_width_keys.h"
#include "widgets/window_keys.h"

#include <QCloseEvent>
#include <QMdiSubWindow>

ChildScreen::ChildScreen(TDataModule2& dm, QWidget* parent) : QWidget(parent), dm_(dm), keys_(new WindowKeys(this))
{
    keys_->setScreenSaverAction([this] { Q_EMIT screenSaverRequested(); });
    FullWidthKeys::install();
}

void ChildScreen::closeEvent(QCloseEvent* event)
{
    if (!queryClose()) {
        event->ignore();
        return;
    }
    event->accept();
    discardChanges();
    // A screen that closes itself takes its child-window frame along (a frame already closing ignores this).
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->close();
}
