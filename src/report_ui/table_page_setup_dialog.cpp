// The page set-up of table prints.
#include "report_ui/table_page_setup_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

TablePageSetupDialog::TablePageSetupDialog(const TablePrintOptions& options, QWidget* parent)
    : QDialog(parent), options_(options)
{
    setObjectName(QStringLiteral("TablePageSetupDialog"));
    setWindowTitle(QStringLiteral("页面设置"));
    // The widgets are made without a parent; adding them to the form layout makes the dialog their
    // owner, so nothing deletes them by hand.
    paper_ = new QComboBox;
    paper_->setObjectName(QStringLiteral("paperBox"));
    paper_->addItem(QStringLiteral("A4"), 9);
    paper_->addItem(QStringLiteral("A3"), 8);
    // Any code other than 8 selects A4, so options that came in with paper code 11 go out with 9.
    paper_->setCurrentIndex(options.paperCode == 8 ? 1 : 0);
    orientation_ = new QComboBox;
    orientation_->setObjectName(QStringLiteral("orientationBox"));
    // Index 0 must stay portrait, as the line below and options() both count on this order.
    orientation_->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    orientation_->setCurrentIndex(options.portrait ? 0 : 1);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("纸张："), paper_);
    form->addRow(QStringLiteral("方向："), orientation_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TablePrintOptions TablePageSetupDialog::options() const
{
    // Starting from the stored copy keeps the fields this dialog does not edit. The boxes are read
    // whether or not the dialog was accepted, so the caller has to check its result.
    TablePrintOptions o = options_;
    o.paperCode = paper_->currentData().toInt();
    o.portrait = orientation_->currentIndex() == 0;
    return o;
}
