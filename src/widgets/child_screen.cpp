#include "widgets/child_screen.h"

#include "widgets/window_keys.h"

#include <QCloseEvent>

ChildScreen::ChildScreen(TDataModule2& dm, QWidget* parent) : QWidget(parent), dm_(dm), keys_(new WindowKeys(this))
{
    keys_->setScreenSaverAction([this] { Q_EMIT screenSaverRequested(); });
}

void ChildScreen::closeEvent(QCloseEvent* event)
{
    if (queryClose()) event->accept();
    else event->ignore();
}
