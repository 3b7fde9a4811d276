#pragma once
// Tggmm: the window in which the current operator changes their own login password.

#include <QDialog>

class QLineEdit;
class QPushButton;
class TDataModule2;

class Tggmm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxPasswordLength = 12;

    // parent: the main window it is centred on; the window stays a window of its own.
    explicit Tggmm(TDataModule2& dm, QWidget* parent = nullptr);

    QLineEdit* oldEdit() const { return old_; }
    QLineEdit* newEdit() const { return new_; }
    QLineEdit* repeatEdit() const { return repeat_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* exitButton() const { return exit_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void change();
    QLineEdit* passwordEdit(const QString& label, const char* name, int y);

    TDataModule2& dm_;
    QLineEdit* old_;
    QLineEdit* new_;
    QLineEdit* repeat_;
    QPushButton* ok_;
    QPushButton* exit_;
};
