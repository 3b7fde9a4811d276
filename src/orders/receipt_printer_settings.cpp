/*
 * Moves the receipt printer settings between the struct and the ini file, and checks a typed
 * number of characters per line. read is lenient and falls back to defaults, while
 * parseCharsPerLine applies the same range but reports a message. write does no range check, so
 * callers pass a number that has been through one of the two.
 */
#include "orders/receipt_printer_settings.h"

#include "db/number_input.h"
#include "services/ini_file.h"

namespace {
const QString kSection = QStringLiteral("xsd");
const QString kPort = QStringLiteral("lpt");
const QString kChars = QStringLiteral("lptzs");
const QString kMode = QStringLiteral("lptms");  // 0 文字, 1 图像
}  // namespace

ReceiptPrinterSettings ReceiptPrinterSettings::read(const IniFile& settings)
{
    ReceiptPrinterSettings s;
    s.port = settings.readString(kSection, kPort);
    const int chars = settings.readInteger(kSection, kChars, kDefaultCharsPerLine);
    // An unusable number leaves the field's default in place: 48 is taken, 100 leaves 32.
    if (chars >= kMinCharsPerLine && chars <= kMaxCharsPerLine) s.charsPerLine = chars;
    if (settings.readInteger(kSection, kMode, 0) == 1) s.mode = Mode::Image;
    return s;
}

bool ReceiptPrinterSettings::write(IniFile& settings, QString* error) const
{
    // The chain stops at the first key that fails, so the keys before it have already been handed
    // to the file object.
    if (settings.writeString(kSection, kPort, port) && settings.writeInteger(kSection, kChars, charsPerLine)
        && settings.writeInteger(kSection, kMode, mode == Mode::Image ? 1 : 0))
        return true;
    const QString why = settings.writeError();
    *error = why.isEmpty() ? QStringLiteral("保存失败！") : QStringLiteral("保存失败！\n") + why;
    return false;
}

std::optional<int> ReceiptPrinterSettings::parseCharsPerLine(const QString& text, QString* error)
{
    const QString label = QStringLiteral("每行字数");
    const auto d = NumberInput::parse(text, label, error);
    if (!d) return std::nullopt;
    // Going through text lets toInt refuse a number that still has a fraction, so 32.5 gets the
    // same message as 15 or 81.
    const QString whole = d->toShortString();
    bool ok = false;
    const int n = whole.toInt(&ok);
    if (!ok || n < kMinCharsPerLine || n > kMaxCharsPerLine) {
        *error = QStringLiteral("每行字数只能是%1到%2的整数，“%3”无效！").arg(kMinCharsPerLine).arg(kMaxCharsPerLine).arg(text.trimmed());
        return std::nullopt;
    }
    return n;
}
