// The designer's in-place text editor.
#include "report_ui/designer_text_editor.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>

// A small frame laid over an object to edit its text in place, with a menu that inserts data
// fields. start() fills, places and focuses it; from then on the event filter turns keys and loss
// of focus into finished, with true to keep the text and false to drop it. The frame neither
// stores the text nor hides itself at the end: that is left to the receiver of finished. ending_
// makes sure that the loss of focus which follows does not report a second end.
DesignerTextEditor::DesignerTextEditor(const ReportDataSets& sets, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("textEditor"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(QStringLiteral("textEditorEdit"));
    edit_->setAccessibleName(QStringLiteral("文本"));
    edit_->setToolTip(QStringLiteral("回车确定，Shift+回车换行，Esc取消，Alt+↓插入字段"));
    edit_->setTabChangesFocus(true);
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit_->installEventFilter(this);
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("fieldMenu"));
    fields_ = new QToolButton(this);
    fields_->setObjectName(QStringLiteral("fieldButton"));
    fields_->setText(QStringLiteral("字段"));
    fields_->setAccessibleName(QStringLiteral("插入字段"));
    fields_->setToolTip(QStringLiteral("插入字段"));
    fields_->setMenu(menu_);
    fields_->setPopupMode(QToolButton::InstantPopup);
    // The focus can also leave the frame from the button, so its FocusOut needs the same check as
    // the edit's.
    fields_->installEventFilter(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    layout->addWidget(edit_, 1);
    layout->addWidget(fields_, 0, Qt::AlignTop);
    setFocusProxy(edit_);
    // Needs menu_, so it comes after the menu is created.
    fillMenu(sets);
    hide();
}

void DesignerTextEditor::setDataSets(const ReportDataSets& sets) { fillMenu(sets); }

void DesignerTextEditor::fillMenu(const ReportDataSets& sets)
{
    menu_->clear();
    for (const ReportDataSet* set : sets) {
        QMenu* sub = menu_->addMenu(set->name());
        for (int f = 0; f < set->fieldCount(); ++f) {
            const ReportField field = set->field(f);
            // The label is added only when it says more than the name: qty labelled 数量 shows as
            // "qty 数量", qty labelled qty just as "qty".
            const QString shown = field.label.isEmpty() || field.label == field.name
                                      ? field.name
                                      : QStringLiteral("%1 %2").arg(field.name, field.label);
            // The set's name goes in front, so equal field names in two sets stay distinct: qty of
            // Orders is inserted as [Orders.qty].
            const QString name = QStringLiteral("%1.%2").arg(set->name(), field.name);
            QAction* a = sub->addAction(shown);
            a->setData(name);
            connect(a, &QAction::triggered, this, [this, name] { insertField(name); });
        }
    }
    // A disabled entry keeps the menu from opening empty when there are no data sets.
    if (menu_->isEmpty()) menu_->addAction(QStringLiteral("（没有可用的数据）"))->setEnabled(false);
}

void DesignerTextEditor::start(const QString& text, const QRect& over)
{
    // Still set from the previous editing; left so, focusLeft would ignore the loss of focus this
    // time.
    ending_ = false;
    edit_->setPlainText(text);
    edit_->selectAll();
    // Comes after the text is set, because place() counts its lines.
    place(over);
    show();
    raise();
    edit_->setFocus(Qt::OtherFocusReason);
}

void DesignerTextEditor::place(const QRect& over)
{
    const int lines = std::max(1, int(edit_->toPlainText().count(QLatin1Char('\n'))) + 1);
    const int lineHeight = edit_->fontMetrics().lineSpacing();
    QRect r = over;
    r.setWidth(std::max(over.width(), 160) + fields_->sizeHint().width());
    // Room for at most four lines: seven lines at a spacing of 15 need 15 * 4 + 12 = 72 pixels, so
    // an object 40 high gets 72 and one 100 high keeps 100.
    r.setHeight(std::max(over.height(), lineHeight * std::min(lines, 4) + 12));
    if (parentWidget()) {
        // Inside the page where it can be: moved left or up rather than cut off.
        const QRect room = parentWidget()->rect();
        // Left and top are corrected last, so a frame larger than the page keeps its upper left
        // corner visible.
        if (r.right() > room.right()) r.moveRight(room.right());
        if (r.bottom() > room.bottom()) r.moveBottom(room.bottom());
        if (r.left() < 0) r.moveLeft(0);
        if (r.top() < 0) r.moveTop(0);
    }
    setGeometry(r);
}

QString DesignerTextEditor::text() const { return edit_->toPlainText(); }

void DesignerTextEditor::insertField(const QString& setAndField)
{
    // Replaces the selection if there is one; straight after start() that is the whole text.
    edit_->insertPlainText(QStringLiteral("[%1]").arg(setAndField));
    edit_->setFocus(Qt::OtherFocusReason);
}

void DesignerTextEditor::showFieldMenu()
{
    menu_->popup(edit_->mapToGlobal(QPoint(0, edit_->height())));
}

bool DesignerTextEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && !(key->modifiers() & Qt::ShiftModifier)) {
            // Set before the signal, since a receiver that hides the editor takes its focus away
            // while finished is still being handled.
            ending_ = true;
            Q_EMIT finished(true);
            return true;
        }
        // With Shift a plain newline is inserted here, in place of the edit's own handling of
        // Shift+Enter.
        if (enter) {
            edit_->insertPlainText(QStringLiteral("\n"));
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            ending_ = true;
            Q_EMIT finished(false);
            return true;
        }
        if (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier))) {
            showFieldMenu();
            return true;
        }
    }
    // The check waits for the event loop, when the new focus widget is settled. Opening a popup is
    // no end of editing, and the event itself still goes on to the widget.
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        QTimer::singleShot(0, this, &DesignerTextEditor::focusLeft);
    return QFrame::eventFilter(watched, event);
}

void DesignerTextEditor::focusLeft()
{
    // Gone to the picker or its menu: still editing; anywhere else keeps the text.
    if (ending_ || !isVisible() || menu_->isVisible() || QApplication::activePopupWidget()) return;
    QWidget* f = QApplication::focusWidget();
    if (f && (f == this || isAncestorOf(f))) return;
    if (f == nullptr && !QApplication::activeWindow()) return;  // the window lost the focus to another one
    // The focus went to another widget, or to none while a window of the program is active; this
    // counts like Enter.
    ending_ = true;
    Q_EMIT finished(true);
}
