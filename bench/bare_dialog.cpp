// bare_dialog: the reference process of bench_startup, a bare Qt Widgets dialog of a login's size
// (two labelled inputs, two buttons) shown and left.
#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    auto* form = new QFormLayout(&dialog);
    auto* user = new QLineEdit;
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("操作员"), user);
    form->addRow(QStringLiteral("密码"), password);
    form->addRow(new QPushButton(QStringLiteral("登 录")), new QPushButton(QStringLiteral("退 出")));
    return dialog.exec();
}
