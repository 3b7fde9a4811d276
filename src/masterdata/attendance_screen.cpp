/*
 * Lets an employee be chosen and writes a sign-in record for the event button pressed. Choosing an
 * employee runs the day's check, which enables or disables the arrival and departure buttons;
 * signIn() writes the record and then repeats that check. Both take the time from the replaceable
 * now member, and buttons are matched to events by index.
 */
#include "masterdata/attendance_screen.h"

#include "masterdata/attendance.h"
#include "services/data_module.h"
#include "services/prompts.h"
#include "widgets/window_keys.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TYGQD::TYGQD(TDataModule2& dm, QWidget* parent) : ChildScreen(dm, parent)
{
    setObjectName(QStringLiteral("TYGQD"));
    setWindowTitle(QStringLiteral("员工签到"));
    setFixedSize(initialSize());
    auto* root = new QVBoxLayout(this);
    employees_ = new QComboBox(this);
    employees_->setObjectName(QStringLiteral("employeeBox"));
    employees_->setEditable(false);
    auto* l = new QLabel(QStringLiteral("员工选择："), this);
    l->setBuddy(employees_);
    auto* top = new QHBoxLayout;
    top->addWidget(l);
    top->addWidget(employees_, 1);
    root->addLayout(top);
    auto* g = new QGridLayout;
    const auto& events = Attendance::events();
    for (int i = 0; i < events.size(); ++i) {
        auto* b = new QPushButton(events[i].caption, this);
        b->setObjectName(QStringLiteral("event%1").arg(i));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { signIn(i); });
        // Two buttons per row: event 3 lands in row 1, column 1.
        g->addWidget(b, i / 2, i % 2);
        buttons_ << b;
    }
    root->addLayout(g);
    auto* exit = new QPushButton(QStringLiteral(" 退 出"), this);
    exit->setObjectName(QStringLiteral("exitButton"));
    exit->setAutoDefault(false);
    connect(exit, &QPushButton::clicked, this, [this] { close(); });
    root->addWidget(exit);

    try {
        employees_->addItems(Attendance::employeeNames(dm.db()));
    } catch (const DbError&) {
        dm.prompts().plain(this, QStringLiteral("请在“基础资料-员工资料”中输入至少一个有姓名的员工"));
    }
    // The first name added became current by itself; this clears it so that nobody signs in under
    // a preselected name. The signal is connected afterwards, so the reset does not start a check.
    employees_->setCurrentIndex(-1);
    connect(employees_, &QComboBox::currentIndexChanged, this, [this](int) { refreshButtons(); });
    keys().setEnterAsTab(true);
}

void TYGQD::refreshButtons()
{
    // With no employee chosen there is nothing to check, and the buttons stay as they are.
    if (employees_->currentIndex() < 0) return;
    SignInButtons b;
    try {
        b = Attendance::todaysCheck(dm().db(), employees_->currentText(), now().date());
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
        return;
    }
    // Buttons 4 and 5, going out and coming back, are left out on purpose: they may be used any
    // number of times a day.
    buttons_[0]->setEnabled(b.arrival);
    buttons_[1]->setEnabled(b.arrival);
    buttons_[2]->setEnabled(b.departure);
    buttons_[3]->setEnabled(b.departure);
}

void TYGQD::signIn(int event)
{
    if (employees_->currentIndex() < 0) {
        dm().prompts().plain(this, QStringLiteral("请选择员工！"));
        return;
    }
    // The clock is read once, so the record and the check after it use the same day even when
    // midnight passes between them.
    const QDateTime t = now();
    try {
        Attendance::record(dm().db(), employees_->currentText(), t.date(), t.time(), Attendance::events().at(event));
        // Checked again from the database, so the button just used is switched off for the rest of
        // the day if it was an arrival or departure.
        const SignInButtons b = Attendance::todaysCheck(dm().db(), employees_->currentText(), t.date());
        buttons_[0]->setEnabled(b.arrival);
        buttons_[1]->setEnabled(b.arrival);
        buttons_[2]->setEnabled(b.departure);
        buttons_[3]->setEnabled(b.departure);
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
        return;
    }
    dm().prompts().plain(this, QStringLiteral("签到成功！"));
}
