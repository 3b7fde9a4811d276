// Printing the sales order through its template.
#include "printing/order_printing.h"

#include "db/row_set.h"
#include "db/schema.h"
#include "orders/sales_order_form.h"
#include "printing/print_format_screen.h"
#include "printing/report_module.h"
#include "printing/template_printing.h"
#include "services/data_module.h"
#include "services/prompts.h"
#include "shell/main_window.h"

namespace OrderPrinting {

std::unique_ptr<RowSet> headerRows(TXSD& form)
{
    // The LEFT JOIN keeps an order whose customer is not in bm_kh: its DH is then null, where an
    // inner join would give no header row.
    auto header = std::make_unique<RowSet>(form.dm().db());
    // With the customer's telephone, which the delivered template prints.
    header->openQuery(QStringLiteral("SELECT %1, k.DH FROM xsd_zb z LEFT JOIN bm_kh k ON k.BM = z.KHBM WHERE z.ID = ?")
                          .arg(Schema::columnList("xsd_zb", "z.")),
                      {form.number()});
    return header;
}

QList<ReportSource> sources(TXSD& form, RowSet& header)
{
    // Both entries point to row sets owned elsewhere, so header and the form must outlive the use
    // of this list.
    return {{QStringLiteral("header"), &header}, {QStringLiteral("lines"), &form.lines()}};
}

void attach(TXSD& form, TForm1& main)
{
    // The form saved the order just before: the header is read as stored.
    form.templatePrinter = [](TXSD& f, bool direct) {
        // Declared outside the try block so that it lives until printing has ended.
        std::unique_ptr<RowSet> header;
        try {
            header = headerRows(f);
        } catch (const DbError& e) {
            f.dm().prompts().error(&f, e.message());
            return false;
        }
        // These are the form's own lines, not a copy. Printing starts at the first one, and the
        // second first() below leaves the form there whatever row was current before.
        f.lines().first();
        const bool printed = TemplatePrinting::print(f.dm(), &f, QStringLiteral("xsd"),
                                                     direct ? PrintMode::Direct : PrintMode::Preview, sources(f, *header));
        f.lines().first();
        return printed;
    };
    // main is captured by reference and must outlive this hook.
    form.formatSetup = [&main](TXSD& f) {
        std::unique_ptr<RowSet> header;
        try {
            header = headerRows(f);
        } catch (const DbError& e) {
            f.dm().prompts().error(&f, e.message());
            return;
        }
        // Being modal keeps header alive while the window is open; otherwise it would be destroyed
        // on return and no longer be offered to the designer.
        ReportModule::registry(main)->showFor(QStringLiteral("xsd"), true, sources(f, *header));
    };
}

}  // namespace OrderPrinting
