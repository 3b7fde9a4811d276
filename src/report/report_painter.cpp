#include "report/report_painter.h"

#include "report/report_fonts.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace ReportPainter {
namespace {

constexpr double U = ReportFonts::kUnitsPerMm;

QRectF units(const QRectF& r)
{
    return {r.x() * U, r.y() * U, r.width() * U, r.height() * U};
}

Qt::PenStyle penStyle(ReportStyle::LineStyle s)
{
    switch (s) {
    case ReportStyle::LineStyle::Dash: return Qt::DashLine;
    case ReportStyle::LineStyle::Dot: return Qt::DotLine;
    case ReportStyle::LineStyle::Solid: break;
    }
    return Qt::SolidLine;
}

QPen pen(const QColor& c, double widthMm, Qt::PenStyle style = Qt::SolidLine)
{
    QPen p(c, qMax(1.0, widthMm * U), style, Qt::SquareCap, Qt::MiterJoin);
    return p;
}

void draw(QPainter& p, const PreparedText& t)
{
    p.setFont(ReportFonts::font(t.font));
    p.setPen(t.color);
    p.drawText(units(t.rect), t.alignment | (t.wordWrap ? Qt::TextWordWrap : 0), t.text);
}

void draw(QPainter& p, const PreparedLine& l)
{
    p.setPen(pen(l.color, l.width, penStyle(l.style)));
    p.drawLine(QPointF(l.from.x() * U, l.from.y() * U), QPointF(l.to.x() * U, l.to.y() * U));
}

void draw(QPainter& p, const PreparedFrame& f)
{
    const QRectF r = units(f.rect);
    if (f.fill.alpha() > 0) p.fillRect(r, f.fill);
    if (f.sides == ReportStyle::NoSide || f.width <= 0) return;
    p.setPen(pen(f.color, f.width));
    p.setBrush(Qt::NoBrush);
    if (f.sides == ReportStyle::AllSides) {
        p.drawRect(r);
        return;
    }
    if (f.sides & ReportStyle::LeftSide) p.drawLine(r.topLeft(), r.bottomLeft());
    if (f.sides & ReportStyle::TopSide) p.drawLine(r.topLeft(), r.topRight());
    if (f.sides & ReportStyle::RightSide) p.drawLine(r.topRight(), r.bottomRight());
    if (f.sides & ReportStyle::BottomSide) p.drawLine(r.bottomLeft(), r.bottomRight());
}

void draw(QPainter& p, const PreparedPicture& pic)
{
    p.setRenderHint(QPainter::SmoothPixmapTransform, pic.smooth);
    p.drawImage(units(pic.rect), pic.image);
}

QPageLayout layoutOf(const PreparedPage& page)
{
    const QSizeF s = page.size;
    const bool landscape = s.width() > s.height();
    const QPageSize size(landscape ? s.transposed() : s, QPageSize::Millimeter);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

}  // namespace

void paint(const PreparedReport& report, int page, QPainter& painter, const QRectF& target)
{
    if (page < 0 || page >= report.pageCount()) return;
    const PreparedPage& p = report.pages[size_t(page)];
    QRectF t = target;
    if (t.isEmpty() && painter.device()) t = QRectF(0, 0, painter.device()->width(), painter.device()->height());
    if (t.isEmpty() || p.size.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.translate(t.topLeft());
    painter.scale(t.width() / (p.size.width() * U), t.height() / (p.size.height() * U));
    painter.setClipRect(QRectF(0, 0, p.size.width() * U, p.size.height() * U));
    for (const PreparedItem& item : p.items) std::visit([&](const auto& x) { draw(painter, x); }, item);
    painter.restore();
}

bool writePdf(const PreparedReport& report, const QString& path, QString* error, const QString& title)
{
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("青禾影楼收费管理系统"));
    if (!report.pages.empty()) writer.setPageLayout(layoutOf(report.pages.front()));
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error) *error = QStringLiteral("无法写入文件“%1”。").arg(QFileInfo(path).fileName());
        return false;
    }
    for (int i = 0; i < report.pageCount(); ++i) {
        if (i > 0) {
            writer.setPageLayout(layoutOf(report.pages[size_t(i)]));
            writer.newPage();
        }
        const QRectF full = writer.pageLayout().fullRectPixels(writer.resolution());
        paint(report, i, painter, QRectF(QPointF(0, 0), full.size()));
    }
    if (!painter.end()) {
        if (error) *error = QStringLiteral("无法写入文件“%1”。").arg(QFileInfo(path).fileName());
        return false;
    }
    return true;
}

}  // namespace ReportPainter
