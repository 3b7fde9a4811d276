#pragma once
// TReceiptPrinter: the "小票打印机" dialog of the system menu — the receipt printer's port, the
// characters per line, the print mode (文字 or 图像) and a test page; stored in Default.ini [xsd] where
// the receipt printing reads them.

#include "orders/receipt_printer_settings.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class TDataModule2;

class TReceiptPrinter : public QDialog {
    Q_OBJECT
public:
    explicit TReceiptPrinter(TDataModule2& dm, QWidget* parent = nullptr);

    // Lists the ports found now, keeping the one shown.
    void refreshPorts();
    // "保存": checks and writes the settings; true when they were stored.
    bool save();
    // "打印测试页" with the values shown (saved or not); true when the printer took it.
    bool printTestPage();

    // The values shown; nullopt (after the message) when one cannot be taken.
    std::optional<ReceiptPrinterSettings> shown();

protected:
    void done(int result) override;

private:
    void showPortKind();
    void showModeHint();

    TDataModule2& dm_;
    ReceiptPrinterSettings stored_;
    QString defaultPort_;  // used while no port is chosen
    QFormLayout* form_;
    QComboBox* port_;
    QLabel* portKind_;
    QPushButton* refresh_;
    QLineEdit* chars_;
    QComboBox* mode_;
    QLabel* modeHint_;
    QLabel* found_;
};
