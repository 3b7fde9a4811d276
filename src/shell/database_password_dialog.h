#pragma once
// TDatabasePassword: the "数据库密码" dialog of the system menu — set, change or remove the database password.

#include <QDialog>

class QLineEdit;
class TDataModule2;

class TDatabasePassword : public QDialog {
    Q_OBJECT
public:
    explicit TDatabasePassword(TDataModule2& dm, QWidget* parent = nullptr);
    // Checks the entries and re-keys the database; true when it was changed.
    bool apply();

private:
    QLineEdit* passwordEdit(const QString& label, const char* name);

    TDataModule2& dm_;
    QLineEdit* current_;
    QLineEdit* new_;
    QLineEdit* repeat_;
};
