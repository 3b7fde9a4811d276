/*
 * Shows modal Qt dialogs and turns their results into the values of the Prompts interface.
 * message() answers with one of the interface's own button flags, while the file, folder and
 * password calls return text, empty when the user cancels. The message and password buttons get
 * their Chinese captions here and do not depend on Qt's translations.
 */
#include "widgets/qt_prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

int QtPrompts::message(QWidget* parent, const QString& title, const QString& text, Icon icon, int buttons)
{
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(text);
    switch (icon) {
    case Information: box.setIcon(QMessageBox::Information); break;
    case Warning: box.setIcon(QMessageBox::Warning); break;
    case Critical: box.setIcon(QMessageBox::Critical); break;
    case Question: box.setIcon(QMessageBox::Question); break;
    case NoIcon: break;
    }
    struct Map { int ours; QMessageBox::StandardButton qt; const char* caption; };
    // One table serves both directions: it picks the buttons to add from the flags and turns the
    // pressed Qt button back into a flag.
    static const Map kButtons[] = {{Yes, QMessageBox::Yes, "是"}, {No, QMessageBox::No, "否"},
                                   {Ok, QMessageBox::Ok, "确定"}, {Cancel, QMessageBox::Cancel, "取消"}};
    for (const Map& m : kButtons)
        if (buttons & m.ours) box.addButton(m.qt)->setText(QString::fromUtf8(m.caption));
    // The title must be set by now, as its width is measured, and the box not yet shown.
    fitToTitle(box);
    box.exec();
    const auto pressed = box.standardButton(box.clickedButton());
    for (const Map& m : kButtons)
        if (pressed == m.qt) return m.ours;
    // Reached when the box closed without one of the table's buttons. The refusing answers come
    // first: for Yes | No the result is No, for Yes | No | Cancel it is Cancel.
    return (buttons & Cancel) ? Cancel : (buttons & No) ? No : Ok;
}

void QtPrompts::fitToTitle(QMessageBox& box)
{
    // The desktop cuts a title wider than the box ("青… 统"): the box grows to the title, with room
    // for the title bar's icon and buttons.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    // The grid layout is a detail of QMessageBox; if it is ever another kind, the box simply keeps
    // its own width.
    if (!grid) return;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    // A title 200 pixels wide asks for 200 + 140 = 340 pixels.
    const int wanted = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + 140;
    // QMessageBox works out its size from its layout, so the width is demanded by a spacer in a
    // new last row across all columns. Its height is 0, and the layout owns it.
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

QString QtPrompts::saveFile(QWidget* parent, const QString& caption, const QString& proposed,
                            const QString& filter, const QString& defaultSuffix)
{
    QFileDialog dlg(parent, caption, proposed, filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog returns the name of an existing file without asking, so any question about
    // overwriting is left to the caller.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    // Added to a name typed without a suffix: "list" with the suffix "txt" comes back as
    // "list.txt".
    dlg.setDefaultSuffix(defaultSuffix);
    dlg.selectFile(proposed);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().first();
}

QString QtPrompts::openFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString QtPrompts::chooseFolder(QWidget* parent, const QString& caption, const QString& dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

QString QtPrompts::askPassword(QWidget* parent, const QString& title, const QString& label)
{
    QInputDialog dlg(parent);
    dlg.setWindowTitle(title);
    dlg.setLabelText(label);
    dlg.setTextEchoMode(QLineEdit::Password);
    dlg.setOkButtonText(QStringLiteral("确定"));
    dlg.setCancelButtonText(QStringLiteral("取消"));
    // The edit belongs to QInputDialog and has to be searched for. The label becomes its
    // accessible name, so that assistive technology can announce the field.
    if (QLineEdit* edit = dlg.findChild<QLineEdit*>()) edit->setAccessibleName(label);
    if (dlg.exec() != QDialog::Accepted) return {};
    return dlg.textValue();
}
