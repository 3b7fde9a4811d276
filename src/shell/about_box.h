#pragma once
// AboutBox: the child window "关于本软件" with the product title, version and the vendor's details.

#include "widgets/child_screen.h"

class AboutBox : public ChildScreen {
    Q_OBJECT
public:
    explicit AboutBox(TDataModule2& dm, QWidget* parent = nullptr);
    QSize initialSize() const override { return QSize(550, 340); }
};
