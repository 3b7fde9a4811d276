#pragma once
// TBM_GSXX: the company information window "公司信息" — the one bm_gsxx row, refreshed into the main window.

#include "widgets/child_screen.h"

class QLineEdit;
class QPushButton;
class TForm1;

class TBM_GSXX : public ChildScreen {
    Q_OBJECT
public:
    // The key under which the main window opens the SQL tool (Ctrl+F12 here).
    static QString sqlToolEntry() { return QStringLiteral("数据分析工具"); }

    // In the restricted role the window only shows the row (read-only fields, no save, no SQL tool).
    TBM_GSXX(TDataModule2& dm, TForm1& main);
    QSize initialSize() const override { return QSize(550, 325); }

    void save();
    void choosePicture();
    void chooseFolder();
    // Leaving "取相天数：": whole numbers from 0 to 300, otherwise a message and "1".
    void checkPickupDays();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void refreshMainWindow();
    // Refuses (with a message) a picture outside the program folder or over its size, and a backup
    // place that is not a folder.
    bool acceptablePlaces();

    TForm1& main_;
    QLineEdit* name_;
    QLineEdit* phone_;
    QLineEdit* address_;
    QLineEdit* days_;
    QLineEdit* time_;
    QLineEdit* picture_;
    QLineEdit* folder_;
    bool readOnly_ = false;  // the restricted role
    bool checking_ = false;
    bool refreshed_ = false;
    bool framed_ = false;
};
