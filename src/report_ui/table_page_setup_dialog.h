#pragma once
// TablePageSetupDialog: "页面设置" of a table print — paper (A4, A3) and orientation.

#include "report/print_hooks.h"

#include <QDialog>

class QComboBox;

class TablePageSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit TablePageSetupDialog(const TablePrintOptions& options, QWidget* parent = nullptr);

    // The options with the paper code and orientation chosen.
    TablePrintOptions options() const;
    QComboBox* paperBox() const { return paper_; }              // "纸张："
    QComboBox* orientationBox() const { return orientation_; }  // "方向："

private:
    TablePrintOptions options_;
    QComboBox* paper_;
    QComboBox* orientation_;
};
