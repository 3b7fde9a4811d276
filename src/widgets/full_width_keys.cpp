/*
 * Rewrites key and input-method events bound for spin boxes. One filter on qApp sees them first,
 * normalizes their text through NumberInput and, where that changes it, sends ASCII events to the
 * same widget and swallows the original. The sent events pass this filter too and go on once
 * normalizing leaves their text as it is.
 */
#include "widgets/full_width_keys.h"

#include "db/number_input.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace {

// The focus may be on the line edit inside a spin box, so the search climbs through the parents
// and ends at the window. An object that is no widget gives nullptr.
QAbstractSpinBox* spinBoxOf(QObject* o)
{
    for (auto* w = qobject_cast<QWidget*>(o); w; w = w->parentWidget()) {
        if (auto* box = qobject_cast<QAbstractSpinBox*>(w)) return box;
        if (w->isWindow()) break;
    }
    return nullptr;
}

}  // namespace

void FullWidthKeys::install()
{
    static FullWidthKeys* installed = nullptr;
    // A call made before the application object exists installs nothing and leaves a later call
    // free to do so.
    if (installed || !qApp) return;
    installed = new FullWidthKeys(qApp);
    qApp->installEventFilter(installed);
}

bool FullWidthKeys::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::InputMethod) return false;
    if (!spinBoxOf(watched)) return false;
    if (type == QEvent::InputMethod) {
        auto* im = static_cast<QInputMethodEvent*>(event);
        const QString ascii = NumberInput::normalized(im->commitString());
        if (ascii == im->commitString()) return false;
        // The box takes typed text as keys: the committed text goes in as ASCII key presses.
        for (const QChar c : ascii) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(watched, &press);
        }
        return true;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const QString ascii = NumberInput::normalized(key->text());
    if (ascii == key->text() || ascii.size() != 1) return false;
    const QChar c = ascii.at(0);
    // The key code has to agree with the new text: "５" becomes "5", digitValue() is 5, and
    // Qt::Key_0 + 5 is Qt::Key_5.
    const int code = c.isDigit() ? Qt::Key_0 + c.digitValue()
        : c == '.' ? Qt::Key_Period : c == '-' ? Qt::Key_Minus : c == '/' ? Qt::Key_Slash
        : c == ':' ? Qt::Key_Colon : c == '+' ? Qt::Key_Plus : c == ',' ? Qt::Key_Comma : Qt::Key_Space;
    QKeyEvent translated(type, code, key->modifiers(), ascii, key->isAutoRepeat(), ushort(key->count()));
    QCoreApplication::sendEvent(watched, &translated);
    return true;
}
