/*
 * Filters the key presses of the whole application and acts on those typed inside one window:
 * Enter moves the focus on, and the screen-saver key runs a callback. The filter narrows from
 * event type to window to left-alone parts before it looks at the key itself. Returning true
 * swallows the press, while false hands it on to the control.
 */
#include "widgets/window_keys.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

WindowKeys::WindowKeys(QWidget* window) : QObject(window), window_(window)
{
    qApp->installEventFilter(this);
}

void WindowKeys::exceptEnterIn(QWidget* w) { exceptions_ << w; }

void WindowKeys::leaveAlone(QWidget* w) { leftAlone_ << w; }

bool WindowKeys::isScreenSaverKey(int key, Qt::KeyboardModifiers mods)
{
    return key == Qt::Key_0 && (mods & Qt::ControlModifier) && (mods & Qt::KeypadModifier);
}

void WindowKeys::focusNext(QWidget* from)
{
    // The focus chain is a ring, so the walk ends on coming back to `from`; when no control fits,
    // the focus stays put.
    for (QWidget* n = from->nextInFocusChain(); n && n != from; n = n->nextInFocusChain()) {
        if ((n->focusPolicy() & Qt::TabFocus) && n->isEnabled() && n->isVisibleTo(window_)
            && window_->isAncestorOf(n) && !n->focusProxy()) {
            n->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !window_ || (w != window_ && !window_->isAncestorOf(w))) return false;
    // Only the innermost window claims the key: a dialog inside the window has its own keys.
    if (w->window() != window_->window()) return false;
    // A key a control leaves unused travels up to its parents: judge it by where it was typed.
    QWidget* origin = QApplication::focusWidget() ? QApplication::focusWidget() : w;
    for (const QPointer<QWidget>& part : std::as_const(leftAlone_))
        if (part && (part == origin || part->isAncestorOf(origin))) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (screenSaverKey_ && isScreenSaverKey(key->key(), key->modifiers())) {
        if (screenSaver_) screenSaver_();
        return true;
    }
    // The keypad's Enter carries KeypadModifier, which is masked out here; Shift+Enter and the
    // like keep a modifier and pass through.
    if (enterAsTab_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && !(key->modifiers() & ~Qt::KeypadModifier)) {
        for (QWidget* e : exceptions_)
            if (e && (e == w || e->isAncestorOf(w))) return false;
        focusNext(w);
        return true;
    }
    return false;
}

bool WindowKeys::isFocusLeftByUser(QEvent* event)
{
    if (event->type() != QEvent::FocusOut) return false;
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}
