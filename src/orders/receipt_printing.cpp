/*
 * Connects the order form with the receipt modules. checkFormatFile only tests that the format
 * file is there. PrintXP builds the whole receipt, reads the printer settings, replaces the text
 * bytes by an image if that mode is set, and sends the result in one call.
 */
#include "orders/receipt_printing.h"

#include "orders/receipt_document.h"
#include "orders/receipt_printer_settings.h"
#include "orders/receipt_raster.h"
#include "platform/receipt_port.h"
#include "services/data_module.h"
#include "services/prompts.h"

#include <QDir>

namespace ReceiptPrinting {

bool checkFormatFile(TDataModule2& dm, QWidget* parent)
{
    const IniFile format(dm.dir().receiptFormatFile());
    if (format.exists()) return true;
    dm.prompts().warn(parent, QStringLiteral("打印格式文件") + QDir::toNativeSeparators(format.path()) + QStringLiteral("不存在！"),
                      QStringLiteral("提示："));
    return false;
}

bool PrintXP(TDataModule2& dm, const ReceiptOrder& order, QString* error)
{
    const IniFile format(dm.dir().receiptFormatFile());
    const auto receipt = ReceiptDocument::build(format, order, dm.placeholderOpen(), dm.placeholderClose());
    if (!receipt.ok()) {
        *error = receipt.error;
        return false;
    }
    const auto settings = ReceiptPrinterSettings::read(dm.settings());
    QByteArray bytes = receipt.bytes;
    // The image is drawn from receipt.lines, and print overwrites the text bytes. In text mode the
    // built bytes are sent unchanged.
    if (settings.mode == ReceiptPrinterSettings::Mode::Image) {
        // print has already put its reason into *error, so the hint about the format file is
        // appended to it.
        if (!ReceiptRaster(settings.paperDots(), settings.charsPerLine).print(receipt.lines, &bytes, error)) {
            *error += QStringLiteral("请检查打印格式文件“%1”中的行数（Count）。").arg(QDir::toNativeSeparators(format.path()));
            return false;
        }
    }
    return ReceiptPort(ReceiptPort::configuredDevice(dm.settings())).send(bytes, error);
}

}  // namespace ReceiptPrinting
