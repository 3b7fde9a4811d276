// Waits until a shown window is the active one, asking the window system again while it is not.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

// A window manager still starting, or a loaded machine, can let a request pass unanswered: while no
// window of the program has the keyboard, it is asked again. While another one has it (a reminder opened
// at login, a closing picker) it is waited for as long as a single request would be.
inline bool activateAndWait(QWidget* w, int timeoutMs = 20000)
{
    const auto isActive = [w] { return QApplication::activeWindow() == w; };
    QElapsedTimer waited;
    waited.start();
    w->raise();
    w->activateWindow();
    while (!QTest::qWaitFor(isActive, 1000)) {
        if (QApplication::activeWindow() != nullptr && waited.elapsed() >= 5000) return false;
        if (waited.elapsed() >= timeoutMs) return false;
        if (QApplication::activeWindow() == nullptr) {
            w->raise();
            w->activateWindow();
        }
    }
    return true;
}
