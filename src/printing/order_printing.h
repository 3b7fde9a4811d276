#pragma once
// OrderPrinting: the sales order form's template printing and design — the order's header, its lines in
// grid order and the company details as the data sets "header", "lines" and "company" of "xsd".

#include "report/print_hooks.h"

#include <memory>

class RowSet;
class TForm1;
class TXSD;

namespace OrderPrinting {

// The order's header row (read from xsd_zb by the number shown, with the customer's DH) as a row set.
// Throws DbError.
std::unique_ptr<RowSet> headerRows(TXSD& form);
// "header" and "lines" over the form's order.
QList<ReportSource> sources(TXSD& form, RowSet& header);

// Fills TXSD::templatePrinter (PrintByFormat "xsd", direct or preview) and TXSD::formatSetup
// (ShowFormatSetup "xsd", modal).
void attach(TXSD& form, TForm1& main);

}  // namespace OrderPrinting
