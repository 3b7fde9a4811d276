#pragma once
// ReportPrinting: sends a prepared report to a printer — all pages, or directly on the default printer.

#include "report/prepared_report.h"

#include <functional>

class QPrinter;

namespace ReportPrinting {

// Draws every page on the printer, each at its own paper size; false with a Chinese text in *error.
bool print(const PreparedReport& report, QPrinter& printer, QString* error);
// Direct print: all pages, one copy, collated, on the default printer, no dialog.
bool printDirect(const PreparedReport& report, const QString& title, QString* error);

// Runs on every printer before it prints (tests send the output to a PDF file); empty = none.
void setPrinterSetup(std::function<void(QPrinter&)> setup);
void applyPrinterSetup(QPrinter& printer);
bool hasPrinterSetup();

}  // namespace ReportPrinting
