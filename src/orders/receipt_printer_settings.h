#pragma once
// ReceiptPrinterSettings: the receipt printer's settings in Default.ini [xsd] — the port (lpt) and
// the characters a line holds (lptzs). A later setting of this printer is one more field and key here.

#include <QString>
#include <optional>

class IniFile;

struct ReceiptPrinterSettings {
    static constexpr int kDefaultCharsPerLine = 32;  // 58 mm paper; 80 mm paper takes 48
    static constexpr int kMinCharsPerLine = 16;
    static constexpr int kMaxCharsPerLine = 80;

    QString port;  // a device path or "cups:" and a queue name; empty: the system's first printer
    int charsPerLine = kDefaultCharsPerLine;  // half-width characters; a Chinese character takes two

    // Missing or unusable values give the defaults.
    static ReceiptPrinterSettings read(const IniFile& settings);
    // Writes every key, keeping the other lines of the file. False with the reason when it failed.
    bool write(IniFile& settings, QString* error) const;
    // The characters per line as typed (full-width digits taken); nullopt and the message otherwise.
    static std::optional<int> parseCharsPerLine(const QString& text, QString* error);

    bool operator==(const ReceiptPrinterSettings&) const = default;
};
