#pragma once
// PrintOptions: the order form's three print options in Default.ini [xsd] (yl, skdy, gdxp). On a new
// installation (a key missing) an option that needs a printer starts ticked only where one exists.

#include <functional>

class IniFile;

struct PrintOptions {
    struct Printers {
        bool receipt = false;   // a receipt printer chosen ([xsd] lpt) or found
        bool standard = false;  // a default printer of the system
    };

    bool direct = true;          // 不预览直接打印 (yl)
    bool printOnConfirm = true;  // 收款确认后打印 (skdy)
    bool receipt = true;         // 使用小票打印格式 (gdxp)

    // A stored value counts as it is ("T" ticked); a missing yl is ticked, a missing gdxp only with a
    // receipt printer, a missing skdy only with a receipt or a default printer. `printers` is asked
    // only when a key is missing.
    static PrintOptions read(const IniFile& settings, const std::function<Printers()>& printers);
    // What this computer has: the [xsd] lpt setting, the printer devices and raw queues, the default printer.
    static Printers present(const IniFile& settings);
    void write(IniFile& settings) const;
};
