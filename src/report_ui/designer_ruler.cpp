// The designer's rulers.
#include "report_ui/designer_ruler.h"

#include "report/report_template.h"
#include "report_ui/designer_canvas.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

namespace {
// Paints millimetre marks that line up with a canvas elsewhere in the same window. The ruler keeps
// no position or zoom of its own: events of the canvas trigger a repaint, and paintEvent then asks
// pixelAt where zero lies and lets drawScale draw from there. The horizontal ruler has one scale
// over the paper's width, while the vertical one starts a new scale at each band.
constexpr int kThickness = 18;
}

// The canvas is used right away and at every painting, so it must not be null; the ruler doesn't
// own it.
DesignerRuler::DesignerRuler(Qt::Orientation orientation, DesignerCanvas* canvas, QWidget* parent)
    : QWidget(parent), orientation_(orientation), canvas_(canvas)
{
    setObjectName(orientation == Qt::Horizontal ? QStringLiteral("horizontalRuler") : QStringLiteral("verticalRuler"));
    setAccessibleName(orientation == Qt::Horizontal ? QStringLiteral("水平标尺（毫米）") : QStringLiteral("垂直标尺（毫米）"));
    setSizePolicy(orientation == Qt::Horizontal ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                  orientation == Qt::Horizontal ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    setAutoFillBackground(true);
    // The page scrolls, is zoomed or changes: the ruler follows.
    canvas_->installEventFilter(this);
}

QSize DesignerRuler::sizeHint() const
{
    // The vertical ruler is 24 pixels wide rather than 18, as its numbers are written across it.
    return orientation_ == Qt::Horizontal ? QSize(100, kThickness) : QSize(kThickness + 6, 100);
}

bool DesignerRuler::eventFilter(QObject* watched, QEvent* event)
{
    // The canvas's event is only observed and still reaches it. update() repaints the ruler, not
    // the canvas, so reacting to Paint doesn't loop.
    if (watched == canvas_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                               event->type() == QEvent::Paint))
        update();
    return QWidget::eventFilter(watched, event);
}

QPointF DesignerRuler::canvasOrigin() const
{
    const QWidget* top = window();
    // Both corners are mapped to the window they share, since neither widget need contain the
    // other. A canvas scrolled to x -80 beside a ruler at 24 gives -104.
    return QPointF(canvas_->mapTo(top, QPoint(0, 0)) - mapTo(top, QPoint(0, 0)));
}

double DesignerRuler::pixelAt(double mm, const ReportBand* band) const
{
    const ReportTemplate* t = canvas_->reportTemplate();
    if (!t) return 0;
    const QPointF origin = canvasOrigin();
    // With the canvas at 0, a left margin of 10 mm and 3 pixels per mm, 0 mm lies at 20 + 30 = 50
    // and 5 mm at 65. The band matters only for the vertical ruler.
    if (orientation_ == Qt::Horizontal)
        return origin.x() + 20 + t->page.marginLeft * canvas_->scale() + mm * canvas_->scale();
    return origin.y() + canvas_->bandRect(band).top() + mm * canvas_->scale();
}

// zero is the pixel of 0 mm and the clip bounds are pixels too, while the range is in millimetres.
// The label step is the first of 10 and 20 that puts labels at least 28 pixels apart, else 50:
// scale 3 gives 10, scale 2 gives 20, scale 1 gives 50.
void DesignerRuler::drawScale(QPainter& p, double zero, double fromMm, double toMm, double clipFrom, double clipTo)
{
    const double scale = canvas_->scale();
    const bool across = orientation_ == Qt::Horizontal;
    // Labels every 10 mm, or 20 or 50 when the zoom is small.
    const int labelStep = scale * 10 >= 28 ? 10 : (scale * 20 >= 28 ? 20 : 50);
    const bool everyMm = scale >= 3;
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    // Only whole millimetres within the range: -12.5 starts at -12. Negative marks work too,
    // because -10 % 5 is 0.
    for (int mm = int(std::ceil(fromMm)); mm <= int(std::floor(toMm)); ++mm) {
        if (!everyMm && mm % 5 != 0) continue;
        const double at = zero + mm * scale;
        if (at < clipFrom || at > clipTo) continue;
        // Labelled marks are 18 pixels long, other multiples of five 9, and the rest 4.
        const int length = mm % labelStep == 0 ? kThickness : (mm % 5 == 0 ? kThickness / 2 : kThickness / 4);
        if (across) p.drawLine(QPointF(at, kThickness - length), QPointF(at, kThickness));
        else p.drawLine(QPointF(width() - length, at), QPointF(width(), at));
        if (mm % labelStep == 0) {
            const QString label = QString::number(mm);
            if (across) p.drawText(QPointF(at + 2, 9), label);
            else p.drawText(QRectF(0, at + 1, width() - 3, 10), Qt::AlignLeft | Qt::AlignTop, label);
        }
    }
}

void DesignerRuler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(236, 236, 236));
    p.setPen(QColor(160, 160, 160));
    if (orientation_ == Qt::Horizontal) p.drawLine(0, height() - 1, width(), height() - 1);
    else p.drawLine(width() - 1, 0, width() - 1, height());
    const ReportTemplate* t = canvas_->reportTemplate();
    if (!t) return;
    const double scale = canvas_->scale();
    p.setPen(QColor(60, 60, 60));
    if (orientation_ == Qt::Horizontal) {
        const double zero = pixelAt(0);
        const QSizeF page = t->page.pageSize();
        // The printable width white, the margins grey.
        const double paperLeft = zero - t->page.marginLeft * scale;
        p.fillRect(QRectF(zero, 0, t->page.printableSize().width() * scale, height() - 1), Qt::white);
        // Zero is the left margin, so a 210 mm page with a 10 mm margin runs from -10 to 200.
        drawScale(p, zero, -t->page.marginLeft, page.width() - t->page.marginLeft, paperLeft, paperLeft + page.width() * scale);
        return;
    }
    for (const auto& b : t->bands()) {
        const double zero = pixelAt(0, b.get());
        const double end = zero + b->height * scale;
        // Bands scrolled wholly out of view are skipped.
        if (end < 0 || zero > height()) continue;
        p.fillRect(QRectF(0, zero, width() - 1, end - zero), Qt::white);
        drawScale(p, zero, 0, b->height, zero, end);
    }
}
