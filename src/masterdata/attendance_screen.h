#pragma once
// TYGQD: the staff sign-in window "员工签到" — an employee and six event buttons.

#include "widgets/child_screen.h"

#include <QDateTime>
#include <functional>

class QComboBox;
class QPushButton;

class TYGQD : public ChildScreen {
    Q_OBJECT
public:
    explicit TYGQD(TDataModule2& dm, QWidget* parent = nullptr);

    QSize initialSize() const override { return QSize(285, 210); }

    // An event button (index into Attendance::events()).
    void signIn(int event);
    // Today's event check for the chosen employee.
    void refreshButtons();

    QComboBox* employeeBox() const { return employees_; }
    QPushButton* eventButton(int event) const { return buttons_.value(event); }

    // The computer's clock (tests fix it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

private:
    QComboBox* employees_;
    QList<QPushButton*> buttons_;
};
