#pragma once
// Tdl: the login dialog — opens the database, checks name and password, fixes the current operator.

#include "services/login_service.h"

#include <QDialog>

class DesktopServices;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDataModule2;

class Tdl : public QDialog {
    Q_OBJECT
public:
    Tdl(TDataModule2& dm, DesktopServices& desktop, QWidget* parent = nullptr);

    // Picture, settings, remembered password, database, caption; run() calls it first.
    void prepare();
    // Prepares and shows the dialog modally; true when a login was accepted.
    bool run();
    int failures() const { return service_.failures(); }
    // The clock of the wait after repeated wrong passwords (tests).
    void setClock(LoginService::Clock clock) { service_.setClock(std::move(clock)); }

    QLineEdit* loginNameEdit() const { return name_; }
    QLineEdit* passwordEdit() const { return password_; }
    QCheckBox* rememberBox() const { return remember_; }
    QCheckBox* birthdayBox() const { return birthday_; }
    QPushButton* loginButton() const { return login_; }
    QPushButton* exitButton() const { return exit_; }
    QLabel* picture() const { return picture_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void logIn();
    void welcome();

    TDataModule2& dm_;
    DesktopServices& desktop_;
    LoginService service_;
    bool prepared_ = false;
    bool stopped_ = false;  // Default.ini cannot be read or written: the start-up ends
    bool abandoned_ = false;  // the database could not be taken: the start-up ends
    bool welcomed_ = false;
    QLabel* picture_;
    QLineEdit* name_;
    QLineEdit* password_;
    QCheckBox* remember_;
    QCheckBox* birthday_;
    QLabel* hint_;
    QPushButton* login_;
    QPushButton* exit_;
};
