#pragma once
// ReportPainter: draws a prepared page on any paint device (screen, printer, PDF), and writes PDF files.

#include "report/prepared_report.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace ReportPainter {

// Draws the page into target (painter coordinates; empty = the whole device), scaled to fit it.
void paint(const PreparedReport& report, int page, QPainter& painter, const QRectF& target = {});
// All pages into a PDF file; false with a Chinese text in *error when the file cannot be written.
bool writePdf(const PreparedReport& report, const QString& path, QString* error, const QString& title = {});

}  // namespace ReportPainter
