#pragma once
// Prompts: every message box, question and file dialog goes through this service; tests script it.

#include <QString>

class QWidget;

class Prompts {
public:
    enum Icon { NoIcon, Information, Warning, Critical, Question };
    enum Button { Ok = 0x1, Cancel = 0x2, Yes = 0x4, No = 0x8 };

    virtual ~Prompts() = default;

    // Shows a message box and returns the button pressed.
    virtual int message(QWidget* parent, const QString& title, const QString& text, Icon icon, int buttons) = 0;
    // Qt filter text ("Excel files (*.xls)"); an empty result means cancelled.
    virtual QString saveFile(QWidget* parent, const QString& caption, const QString& proposed,
                             const QString& filter, const QString& defaultSuffix) = 0;
    virtual QString openFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QString chooseFolder(QWidget* parent, const QString& caption, const QString& dir) = 0;
    // A masked one-line entry (a password); an empty result means cancelled.
    virtual QString askPassword(QWidget* parent, const QString& title, const QString& label)
    {
        (void)parent; (void)title; (void)label;
        return {};
    }

    static QString applicationTitle() { return QStringLiteral("青禾影楼收费管理系统"); }

    // Box titled "提示" (or the given title) with an information icon and OK.
    void info(QWidget* parent, const QString& text, const QString& title = QStringLiteral("提示"))
    { message(parent, title, text, Information, Ok); }
    void warn(QWidget* parent, const QString& text, const QString& title = QStringLiteral("提示"))
    { message(parent, title, text, Warning, Ok); }
    // The general error box: the error's own text.
    void error(QWidget* parent, const QString& text)
    { message(parent, applicationTitle(), text, Critical, Ok); }
    // A plain message: the text and OK, titled with the application title.
    void plain(QWidget* parent, const QString& text)
    { message(parent, applicationTitle(), text, NoIcon, Ok); }
    int ask(QWidget* parent, const QString& text, const QString& title, int buttons, Icon icon = Question)
    { return message(parent, title, text, icon, buttons); }
};
