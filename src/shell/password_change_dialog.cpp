/*
 * Builds a small fixed-size window with three masked fields and passes what was typed, with the
 * current operator's code, to PasswordChange::change, which decides the outcome. The constructor
 * lays out the widgets once, while each showing empties the fields and refreshes the title.
 * change() turns the outcome or a database error into one message and leaves the window open, even
 * after success.
 */
#include "shell/password_change_dialog.h"

#include "services/data_module.h"
#include "services/password_change.h"
#include "services/prompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

Tggmm::Tggmm(TDataModule2& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      dm_(dm)
{
    setObjectName("Tggmm");
    setFixedSize(250, 190);
    old_ = passwordEdit(QStringLiteral("原 密 码："), "oldPassword", 20);
    new_ = passwordEdit(QStringLiteral("新 密 码："), "newPassword", 56);
    repeat_ = passwordEdit(QStringLiteral("重新输入："), "repeatPassword", 92);

    ok_ = new QPushButton(QStringLiteral("确 定"), this);
    ok_->setObjectName("okButton");
    ok_->setGeometry(40, 138, 75, 28);
    exit_ = new QPushButton(QStringLiteral("退 出"), this);
    exit_->setObjectName("exitButton");
    exit_->setGeometry(135, 138, 75, 28);
    // Buttons in a QDialog are auto-default, so Enter in a field would click one of them; with
    // both switched off, Enter there submits nothing.
    ok_->setAutoDefault(false);
    exit_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &Tggmm::change);
    connect(exit_, &QPushButton::clicked, this, &QDialog::close);
}

QLineEdit* Tggmm::passwordEdit(const QString& label, const char* name, int y)
{
    auto* l = new QLabel(label, this);
    l->setGeometry(20, y, 75, 22);
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setGeometry(95, y, 130, 22);
    e->setEchoMode(QLineEdit::Password);
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*", not the style's dot
    e->setMaxLength(kMaxPasswordLength);
    l->setBuddy(e);
    return e;
}

void Tggmm::showEvent(QShowEvent* event)
{
    setWindowTitle(QStringLiteral("修改密码 :") + dm_.currentOperator().name);
    // A shown window never offers the passwords typed the last time.
    old_->clear();
    new_->clear();
    repeat_->clear();
    old_->setFocus();
    // move() takes the top-left corner, so half the window's own size is subtracted:
    // rect().center() is (124, 94) for 250 x 190, and a main window centred at (960, 540) gives
    // (836, 446).
    if (QWidget* p = parentWidget()) move(p->window()->frameGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

void Tggmm::change()
{
    Prompts& prompts = dm_.prompts();
    const QString title = QStringLiteral("提示：");
    PasswordChange::Outcome outcome;
    try {
        // Only this call sets outcome; a DbError returns before the switch, so the unset value is
        // never read.
        outcome = PasswordChange::change(dm_.db(), dm_.currentOperator().code, old_->text(), new_->text(), repeat_->text());
    } catch (const DbError& e) {
        prompts.error(this, e.message());
        return;
    }
    switch (outcome) {
    case PasswordChange::Outcome::WrongOld: prompts.info(this, QStringLiteral("原密码错！"), title); break;
    case PasswordChange::Outcome::EmptyNew: prompts.info(this, QStringLiteral("新密码不能为空！"), title); break;
    case PasswordChange::Outcome::Mismatch: prompts.info(this, QStringLiteral("新密码与验证密码不一致！"), title); break;
    case PasswordChange::Outcome::NoSuchOperator:
        prompts.info(this, QStringLiteral("找不到当前操作员的员工资料，密码未修改！"), title);
        break;
    case PasswordChange::Outcome::Changed: prompts.info(this, QStringLiteral("密码修改成功！"), title); break;
    }
}
