#pragma once
// AboutBox: the child window "关于本软件" with the product title, version, the vendor's details and
// the program directory, which it opens in the file manager.

#include "widgets/child_screen.h"

class DesktopServices;

class AboutBox : public ChildScreen {
    Q_OBJECT
public:
    AboutBox(TDataModule2& dm, DesktopServices& desktop, QWidget* parent = nullptr);
    QSize initialSize() const override { return QSize(550, 340); }
};
