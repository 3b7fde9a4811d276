#pragma once
// WindowKeys: window-level keys — Enter as next control, Ctrl + keypad 0 for the screen saver.

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// Watches the key presses aimed at any control inside `window`.
class WindowKeys : public QObject {
    Q_OBJECT
public:
    explicit WindowKeys(QWidget* window);

    // Enter in any control moves the focus to the next control in tab order (swallowed).
    void setEnterAsTab(bool on) { enterAsTab_ = on; }
    bool enterAsTab() const { return enterAsTab_; }
    // Ctrl with the numeric-keypad 0 (not the main keyboard's 0) runs the action.
    void setScreenSaverAction(std::function<void()> action) { screenSaver_ = std::move(action); }
    void setScreenSaverKey(bool on) { screenSaverKey_ = on; }
    // Controls (and their children) where Enter is left alone, such as a grid.
    void exceptEnterIn(QWidget* w);
    // A part of the window whose keys are its own business (the main window's child-window area:
    // each child screen decides about its keys itself).
    void leaveAlone(QWidget* w);

    static bool isScreenSaverKey(int key, Qt::KeyboardModifiers mods);
    // A focus-out the user caused (Tab, Enter, a click), not a window or popup taking the focus.
    static bool isFocusLeftByUser(QEvent* event);
    // Moves the focus to the next control of the window in tab order.
    void focusNext(QWidget* from);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    bool enterAsTab_ = false;
    bool screenSaverKey_ = false;
    std::function<void()> screenSaver_;
    QList<QWidget*> exceptions_;
    QList<QPointer<QWidget>> leftAlone_;
};
