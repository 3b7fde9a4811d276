#pragma once
// ReceiptPrinting: the order form's receipt printing — format file check and PrintXP.

#include "orders/receipt_order.h"

#include <QString>

class QWidget;
class TDataModule2;

namespace ReceiptPrinting {

// Run when "使用小票打印格式" gets ticked: true when PrintFormat/xpjqh.piv exists. Otherwise shows
// "打印格式文件<path>不存在！" titled "提示：" and returns false; the caller unticks the option.
bool checkFormatFile(TDataModule2& dm, QWidget* parent = nullptr);

// Prints the order as a receipt on the port of Default.ini [xsd] lpt, as text or, in the mode 图像, as
// the same lines drawn into an image with a cut at the end. The format file is read afresh
// and the whole receipt is built before anything is sent, so a faulty format line sends nothing.
// False with a Chinese message in *error (shown by the caller; "打印成功" is then not shown).
bool PrintXP(TDataModule2& dm, const ReceiptOrder& order, QString* error);

}  // namespace ReceiptPrinting
