#include "report/report_painter.h"

namespace ReportPainter {
void paint(const PreparedReport&, int, QPainter&, const QRectF&) {}
bool writePdf(const PreparedReport&, const QString&, QString*, const QString&) { return false; }
}  // namespace ReportPainter
