// Waits until a shown window is the active one, asking the window system again while it is not.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>
#include <string>

enum class OtherActiveWindow {
    AskAgain,   // nothing else of the program should have the keyboard: ask for it again
    LeaveAlone  // another window (a reminder opened at login) may take it: wait as long as one request
};

// A window manager still starting, or a loaded machine, can let a request pass unanswered or hand the
// keyboard to another window meanwhile.
inline bool activateAndWait(QWidget* w, int timeoutMs = 20000, OtherActiveWindow other = OtherActiveWindow::AskAgain)
{
    const auto isActive = [w] { return QApplication::activeWindow() == w; };
    QElapsedTimer waited;
    waited.start();
    w->raise();
    w->activateWindow();
    while (!QTest::qWaitFor(isActive, 500)) {
        if (waited.elapsed() >= timeoutMs) return false;
        const bool someoneElse = QApplication::activeWindow() != nullptr;
        if (someoneElse && other == OtherActiveWindow::LeaveAlone) {
            if (waited.elapsed() >= 5000) return false;
            continue;
        }
        w->raise();
        w->activateWindow();
    }
    return true;
}

// The class and title of the active window, for a failure's message.
inline std::string activeWindowName()
{
    QWidget* a = QApplication::activeWindow();
    if (!a) return "none";
    return std::string(a->metaObject()->className()) + " \"" + a->windowTitle().toStdString() + "\"";
}
