/*
 * Loads and stores the three print flags; where a flag that depends on a printer has no key yet,
 * its default comes from the printers present.
 */
#include "orders/print_options.h"

#include "platform/receipt_port.h"
#include "services/ini_file.h"

#include <optional>

namespace {
const QString kSection = QStringLiteral("xsd");
const QString kDirect = QStringLiteral("yl");
const QString kOnConfirm = QStringLiteral("skdy");
const QString kReceipt = QStringLiteral("gdxp");
}  // namespace

PrintOptions PrintOptions::read(const IniFile& settings, const std::function<Printers()>& printers)
{
    std::optional<Printers> there;
    const auto found = [&]() -> const Printers& {
        // The lookup result is kept, so the printers are searched at most once even when both keys
        // are missing. With only a default printer, both missing keys give printOnConfirm true and
        // receipt false.
        if (!there) there = printers ? printers() : Printers{};
        return *there;
    };
    PrintOptions o;
    o.direct = settings.readFlag(kSection, kDirect, true);
    o.printOnConfirm = settings.hasKey(kSection, kOnConfirm) ? settings.readFlag(kSection, kOnConfirm, true)
                                                             : found().receipt || found().standard;
    o.receipt = settings.hasKey(kSection, kReceipt) ? settings.readFlag(kSection, kReceipt, true) : found().receipt;
    return o;
}

PrintOptions::Printers PrintOptions::present(const IniFile& settings)
{
    Printers p;
    bool standard = false;
    // Runs before the lpt setting is tested, because it also fills in standard, which is needed
    // either way.
    const QList<ReceiptPort::Found> ports = ReceiptPort::find(&standard);
    p.receipt = !settings.readString(kSection, QStringLiteral("lpt")).isEmpty() || ReceiptPort::printerFound(ports);
    p.standard = standard;
    return p;
}

// Writes all three keys, so later reads use the stored values instead of looking for printers.
void PrintOptions::write(IniFile& settings) const
{
    settings.writeFlag(kSection, kDirect, direct);
    settings.writeFlag(kSection, kOnConfirm, printOnConfirm);
    settings.writeFlag(kSection, kReceipt, receipt);
}
