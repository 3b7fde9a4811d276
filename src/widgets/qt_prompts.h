#pragma once
// QtPrompts: the real message boxes and file dialogs.

#include "services/prompts.h"

class QMessageBox;

class QtPrompts : public Prompts {
public:
    int message(QWidget* parent, const QString& title, const QString& text, Icon icon, int buttons) override;
    QString saveFile(QWidget* parent, const QString& caption, const QString& proposed,
                     const QString& filter, const QString& defaultSuffix) override;
    QString openFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString chooseFolder(QWidget* parent, const QString& caption, const QString& dir) override;
    QString askPassword(QWidget* parent, const QString& title, const QString& label) override;

    // Makes the box at least as wide as its title needs in the title bar.
    static void fitToTitle(QMessageBox& box);
};
