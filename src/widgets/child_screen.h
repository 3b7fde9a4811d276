#pragma once
// ChildScreen: base of the business screens shown as child windows of the main window.

#include <QWidget>

class TDataModule2;
class WindowKeys;

class ChildScreen : public QWidget {
    Q_OBJECT
public:
    explicit ChildScreen(TDataModule2& dm, QWidget* parent = nullptr);

    TDataModule2& dm() const { return dm_; }
    // Asked before the window closes (exit button, close box, the main window closing); runs the
    // screen's own close question. False keeps the window open.
    virtual bool queryClose() { return true; }
    // The window really closes after queryClose agreed: changes the user chose not to save are
    // dropped only now, so a close refused later keeps them.
    virtual void discardChanges() {}
    // Size on creation; the main window puts the screen at the top-left of its client area.
    virtual QSize initialSize() const { return QSize(700, 460); }
    WindowKeys& keys() const { return *keys_; }

Q_SIGNALS:
    // The screen-saver hot key was pressed inside this screen.
    void screenSaverRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TDataModule2& dm_;
    WindowKeys* keys_;
};
