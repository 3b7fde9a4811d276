// The page view of the preview.
#include "report_ui/report_page_view.h"

#include "report/report_painter.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <cmath>

namespace {
// relayout() puts this margin above the first page, after each page and on both sides; scaleFor()
// has to reckon with the same gaps, or a fitted page would not fit.
constexpr double kGap = 12;  // pixels between and around pages
}

ReportPageView::ReportPageView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("pageView"));
    setAccessibleName(QStringLiteral("报表页面"));
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}

void ReportPageView::setReport(const PreparedReport* report)
{
    // Only the pointer is kept, so the report must outlive its use here, and a change to its pages
    // has to be followed by pagesChanged() or another setReport().
    report_ = report;
    // With -1 the next pageMaybeChanged() announces the page even if its number is the same as in
    // the previous report. An empty report also gives -1 and stays silent.
    lastPage_ = -1;
    highlights_.clear();
    currentHighlight_ = -1;
    relayout();
    verticalScrollBar()->setValue(0);
    pageMaybeChanged();
}

void ReportPageView::pagesChanged()
{
    // Read before relayout(), which may clamp it through the new range. Pages added below leave
    // this offset pointing at the same place as long as the scale is unchanged.
    const int at = verticalScrollBar()->value();
    relayout();
    verticalScrollBar()->setValue(at);
    viewport()->update();
    pageMaybeChanged();
}

// At 96 dpi this is about 3.78 pixels per millimetre, the scale that counts as 100 %.
double ReportPageView::pixelsPerMm() const { return logicalDpiX() / 25.4; }

double ReportPageView::zoomPercent() const { return scale_ / pixelsPerMm() * 100.0; }

void ReportPageView::setZoomMode(ZoomMode mode)
{
    // Taken before the layout changes, because the scroll offset only means a page together with
    // the old tops_.
    const int page = currentPage();
    mode_ = mode;
    relayout();
    setCurrentPage(page);
    Q_EMIT zoomChanged();
}

void ReportPageView::setZoomPercent(double percent)
{
    const int page = currentPage();
    // Percent has to be set before relayout(), which would otherwise replace scale_ with a fitted
    // one.
    mode_ = ZoomMode::Percent;
    scale_ = qBound(10.0, percent, 500.0) / 100.0 * pixelsPerMm();
    relayout();
    setCurrentPage(page);
    Q_EMIT zoomChanged();
}

// Example for FitWidth with two pages of 210 x 297 mm in an area of 840 x 600: 816 / 210 gives
// 3.89, the content is then about 2344 pixels high, so a 16 pixel bar is needed and the result is
// 800 / 210 = 3.81.
double ReportPageView::scaleFor(ZoomMode mode) const
{
    if (!report_ || report_->isEmpty()) return pixelsPerMm();
    // Starting at 1 keeps the divisions in fit() away from zero for pages without a size.
    double widest = 1, tallest = 1, total = 0;
    for (const PreparedPage& p : report_->pages) {
        widest = std::max(widest, p.size.width());
        tallest = std::max(tallest, p.size.height());
        total += p.size.height();
    }
    // Taken from the area without scroll bars, never from the viewport: the vertical bar the scale
    // brings up narrows the viewport, and a scale from that width would take the bar away again.
    const QSize area = maximumViewportSize();
    const auto fit = [&](int width) {
        const double w = std::max(40.0, width - 2 * kGap);
        const double h = std::max(40.0, area.height() - 2 * kGap);
        return mode == ZoomMode::FitWidth ? w / widest : std::min(w / widest, h / tallest);
    };
    const double scale = fit(area.width());
    const double height = total * scale + (report_->pageCount() + 1) * kGap;
    // Pages taller than the area: fitted beside the vertical bar they need.
    return height > area.height() ? fit(area.width() - verticalBarWidth()) : scale;
}

int ReportPageView::verticalBarWidth() const
{
    const QScrollBar* bar = verticalScrollBar();
    // Transient bars lie over the content and take no width from it.
    if (bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar)) return 0;
    int width = bar->sizeHint().width();
    if (style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, this))
        width += style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, this);
    return width;
}

// Rebuilds everything derived from the report and the scale. At 2 pixels per mm, two pages 297 mm
// high start at 12 and 618, and the content height is 1224.
void ReportPageView::relayout()
{
    ++relayouts_;
    if (mode_ != ZoomMode::Percent) scale_ = scaleFor(mode_);
    tops_.clear();
    double y = kGap;
    contentWidth_ = 0;
    const int n = report_ ? report_->pageCount() : 0;
    for (int i = 0; i < n; ++i) {
        tops_ << y;
        const QSizeF s = report_->pages[size_t(i)].size * scale_;
        y += s.height() + kGap;
        contentWidth_ = std::max(contentWidth_, s.width() + 2 * kGap);
    }
    contentHeight_ = y;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
    // Whole pixels, without the rounding error of a width fitted exactly.
    const auto pixels = [](double length) { return int(std::ceil(length - 1e-6)); };
    // Setting a range can move the bar and so reach currentPage() through scrollContentsBy();
    // tops_ must be complete by now.
    verticalScrollBar()->setRange(0, std::max(0, pixels(contentHeight_) - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, pixels(contentWidth_) - viewport()->width()));
    viewport()->update();
}

// Needs a valid page and a layout that matches the report. Pages are centred in the wider of
// content and viewport: 800 pixels in a viewport of 1000 start at 100.
QRectF ReportPageView::pageRect(int page) const
{
    const QSizeF s = report_->pages[size_t(page)].size * scale_;
    const double width = std::max(contentWidth_, double(viewport()->width()));
    return QRectF((width - s.width()) / 2.0, tops_[page], s.width(), s.height());
}

int ReportPageView::currentPage() const
{
    if (tops_.isEmpty()) return -1;
    // The page holding the middle of the upper third of the view.
    const double probe = verticalScrollBar()->value() + viewport()->height() / 6.0;
    int page = 0;
    for (int i = 0; i < tops_.size(); ++i)
        if (tops_[i] <= probe) page = i;
    // A short last page may never rise to the probe. With offset 1000 at the end of the range and
    // a view 600 high, a page starting at 1250 counts, being above 1300.
    if (verticalScrollBar()->value() >= verticalScrollBar()->maximum() && verticalScrollBar()->maximum() > 0) {
        // Scrolled to the end: the last page that starts inside the view.
        for (int i = 0; i < tops_.size(); ++i)
            if (tops_[i] < verticalScrollBar()->value() + viewport()->height() / 2.0) page = std::max(page, i);
    }
    return page;
}

void ReportPageView::setCurrentPage(int page)
{
    if (tops_.isEmpty()) return;
    // The clamp lets callers step past either end: -1 becomes the first page, a number too high
    // the last.
    page = qBound(0, page, int(tops_.size()) - 1);
    verticalScrollBar()->setValue(int(tops_[page] - kGap / 2));
    // Forces a signal even when the page stays the same, so that a listener showing the number is
    // brought up to date.
    lastPage_ = -1;
    pageMaybeChanged();
    // At the end of the scroll range the page asked for is still the one meant.
    if (currentPage() != page) {
        // Listeners hear the computed page first and then the one asked for, which stands until
        // the next scroll or layout compares again.
        lastPage_ = page;
        Q_EMIT currentPageChanged(page);
    }
}

void ReportPageView::setHighlights(const QList<Highlight>& highlights, int current)
{
    highlights_ = highlights;
    currentHighlight_ = current;
    viewport()->update();
}

void ReportPageView::paintEvent(QPaintEvent* event)
{
    painted_.clear();
    if (!report_) return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    // The exposed area in content pixels, the coordinates pageRect() uses.
    const QRectF visible = QRectF(event->rect()).translated(-offset);
    for (int i = 0; i < report_->pageCount(); ++i) {
        const QRectF r = pageRect(i);
        if (r.bottom() < visible.top()) continue;
        // Pages run from top to bottom, so none after this one can be visible.
        if (r.top() > visible.bottom()) break;
        painted_ << i;
        const QRectF target = r.translated(offset);
        painter.fillRect(target.translated(3, 3), QColor(0, 0, 0, 80));
        painter.fillRect(target, Qt::white);
        // Keeps painter state changed while drawing the page from affecting the highlights and the
        // next page.
        painter.save();
        ReportPainter::paint(*report_, i, painter, target);
        painter.restore();
        for (int h = 0; h < highlights_.size(); ++h) {
            if (highlights_[h].page != i) continue;
            // Relative to the page corner in millimetres: 10 mm at scale 4 lies 40 pixels from the
            // page edge.
            const QRectF mm = highlights_[h].rect;
            const QRectF hit(target.left() + mm.left() * scale_, target.top() + mm.top() * scale_, mm.width() * scale_,
                             mm.height() * scale_);
            painter.fillRect(hit, h == currentHighlight_ ? QColor(255, 140, 0, 110) : QColor(255, 230, 0, 100));
        }
    }
}

void ReportPageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int page = currentPage();
    relayout();
    // Fitted modes change the scale with the size, so the page is sought again; a fixed percentage
    // keeps its scroll offset.
    if (mode_ != ZoomMode::Percent && page >= 0) setCurrentPage(page);
}

void ReportPageView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // One wheel notch is 120 units. Each multiplies the zoom by 1.1, so two notches take 100 %
        // to 121 %.
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0) setZoomPercent(zoomPercent() * std::pow(1.1, steps));
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

// Called when either bar moves. The whole viewport is repainted instead of shifting its pixels, so
// the distances are not needed.
void ReportPageView::scrollContentsBy(int, int)
{
    viewport()->update();
    pageMaybeChanged();
}

void ReportPageView::pageMaybeChanged()
{
    const int page = currentPage();
    // Scrolling within one page ends here without a signal.
    if (page == lastPage_) return;
    lastPage_ = page;
    Q_EMIT currentPageChanged(page);
}
