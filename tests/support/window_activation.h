#pragma once
// Waiting until a shown window is active: under a window manager activation comes a moment after
// show (and may be lost to a window closing meanwhile), so the wait asks for it again.

#include <QApplication>
#include <QTest>
#include <QWidget>

// True when `w`, or a window it owns (a dialog or kept window it opened on showing), became the
// active window within `ms`.
inline bool waitUntilActive(QWidget& w, int ms = 5000)
{
    auto ours = [&w](const QWidget* active) {
        for (; active; active = active->parentWidget())
            if (active == &w) return true;
        return false;
    };
    return QTest::qWaitFor(
        [&] {
            if (ours(QApplication::activeWindow())) return true;
            w.activateWindow();
            return false;
        },
        ms);
}
