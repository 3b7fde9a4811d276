/*
 * Takes the current password once and the new one twice, and hands the change to
 * DatabasePassword::change. The constructor builds the three masked fields, and the OK button
 * calls apply(), which closes the dialog only when it returns true. apply() compares the entries
 * first and changes something only after both checks pass, so a refused attempt leaves the dialog
 * open with its entries for another try. Server and file databases share this path but differ in
 * where the current password is read and in the closing message.
 */
#include "shell/database_password_dialog.h"

#include "services/data_module.h"
#include "services/database_password.h"
#include "services/prompts.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDatabasePassword::TDatabasePassword(TDataModule2& dm, QWidget* parent) : QDialog(parent), dm_(dm)
{
    setObjectName("TDatabasePassword");
    setWindowTitle(QStringLiteral("数据库密码"));
    auto* form = new QFormLayout;
    auto add = [&](const QString& label, const char* name) {
        QLineEdit* e = passwordEdit(label, name);
        auto* l = new QLabel(label);
        l->setBuddy(e);
        form->addRow(l, e);
        return e;
    };
    current_ = add(QStringLiteral("当前密码："), "currentPassword");
    new_ = add(QStringLiteral("新密码："), "newPassword");
    repeat_ = add(QStringLiteral("确认新密码："), "repeatPassword");
    auto* hint = new QLabel(QStringLiteral("新密码留空则取消数据库密码。"));
    auto* ok = new QPushButton(QStringLiteral("确定"));
    ok->setObjectName("btnOk");
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName("btnCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (apply()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The edit has no parent here; the form layout hands it to the dialog once the constructor
// installs that layout.
QLineEdit* TDatabasePassword::passwordEdit(const QString& label, const char* name)
{
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setAccessibleName(label);
    e->setEchoMode(QLineEdit::Password);
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*", not the style's dot
    return e;
}

bool TDatabasePassword::apply()
{
    Prompts& prompts = dm_.prompts();
    // On a server the password keys the backup files (the credential-store entry), not the database.
    const bool server = dm_.isServer();
    // A server without a stored entry yields an empty string, so the first password is set by
    // leaving the current field empty.
    const QString current = server ? dm_.credentials().read(TDataModule2::databasePasswordKey()).value_or(QString())
                                   : dm_.connectionPassword();
    if (current_->text() != current) {
        prompts.info(this, QStringLiteral("当前密码错误！"));
        return false;
    }
    if (new_->text() != repeat_->text()) {
        prompts.info(this, QStringLiteral("两次输入的新密码不一致！"));
        return false;
    }
    // An empty new password means removal. The repeat check has already passed, so both new fields
    // are empty then.
    const bool removing = new_->text().isEmpty();
    try {
        // The override cursor is a stack: each path out of the try block restores it once, and
        // does so before a message appears, or the wait cursor would stay over the message box.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        DatabasePassword::change(dm_, new_->text());
        QApplication::restoreOverrideCursor();
    } catch (const DbError& e) {
        QApplication::restoreOverrideCursor();
        // The cause in the clerk's words (磁盘已满, 没有访问权限 …), not the engine's.
        prompts.error(this, QStringLiteral("数据库密码未更改：%1").arg(e.reason()));
        return false;
    }
    if (server)
        prompts.info(this, removing ? QStringLiteral("备份文件的密码已取消，以后的备份文件不再加密。\n数据库在服务器上，服务器的登录密码不受影响。")
                                    : QStringLiteral("备份文件的密码已更改，以后的备份文件使用新密码。\n数据库在服务器上，服务器的登录密码不受影响。"));
    else
        prompts.info(this, removing ? QStringLiteral("数据库密码已取消，数据库文件不再加密。\n以前的备份仍使用备份时的密码。")
                                    : QStringLiteral("数据库密码已更改。\n以前的备份仍使用备份时的密码。"));
    return true;
}
