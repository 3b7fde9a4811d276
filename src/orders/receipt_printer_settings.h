#pragma once
// ReceiptPrinterSettings: the receipt printer's settings in Default.ini [xsd] — the port (lpt), the
// characters a line holds (lptzs) and the print mode (lptms). A later setting is one more field and key here.

#include <QString>
#include <optional>

class IniFile;

struct ReceiptPrinterSettings {
    static constexpr int kDefaultCharsPerLine = 32;  // 58 mm paper; 80 mm paper takes 48
    static constexpr int kMinCharsPerLine = 16;
    static constexpr int kMaxCharsPerLine = 80;

    static constexpr int kDots58mm = 384;  // dots across the paper at 8 dots per millimetre
    static constexpr int kDots80mm = 576;

    // 文字: GBK text for the printer's own Chinese font; 图像: drawn here and sent as a raster image,
    // for printers without a Chinese font.
    enum class Mode { Text, Image };

    QString port;  // a device path or "cups:" and a queue name; empty: the system's first printer
    int charsPerLine = kDefaultCharsPerLine;  // half-width characters; a Chinese character takes two
    Mode mode = Mode::Text;  // a missing or unknown lptms is 文字

    // The paper's width in dots: up to 32 characters a line is 58 mm paper, more is 80 mm.
    int paperDots() const { return charsPerLine > kDefaultCharsPerLine ? kDots80mm : kDots58mm; }

    // Missing or unusable values give the defaults.
    static ReceiptPrinterSettings read(const IniFile& settings);
    // Writes every key, keeping the other lines of the file. False with the reason when it failed.
    bool write(IniFile& settings, QString* error) const;
    // The characters per line as typed (full-width digits taken); nullopt and the message otherwise.
    static std::optional<int> parseCharsPerLine(const QString& text, QString* error);

    bool operator==(const ReceiptPrinterSettings&) const = default;
};
