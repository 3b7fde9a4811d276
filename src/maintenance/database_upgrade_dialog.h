#pragma once
// Tup: the database upgrade window "账套升级" — start, exit, and the script revealed by Ctrl+F12.

#include <QDialog>

class QListWidget;
class QPlainTextEdit;
class QWidget;
class TDataModule2;

class Tup : public QDialog {
    Q_OBJECT
public:
    explicit Tup(TDataModule2& dm, QWidget* parent = nullptr);

    QPlainTextEdit* scriptPane() const { return script_; }
    QListWidget* resultList() const { return results_; }
    bool scriptShown() const;
    // Modal, centred on the screen, only the two buttons showing.
    void showModal();
    void start();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void revealScript();

    TDataModule2& dm_;
    QWidget* lower_;
    QPlainTextEdit* script_;
    QListWidget* results_;
};
