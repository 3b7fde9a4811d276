#pragma once
// ReportPageView: the pages of a prepared report one below the other, zoomed; only visible pages are drawn.

#include "report/prepared_report.h"

#include <QAbstractScrollArea>
#include <QList>

class ReportPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class ZoomMode { FitPage, FitWidth, Percent };

    explicit ReportPageView(QWidget* parent = nullptr);

    void setReport(const PreparedReport* report);
    const PreparedReport* report() const { return report_; }
    // The report grew or had pages redone: laid out again where the clerk is.
    void pagesChanged();

    ZoomMode zoomMode() const { return mode_; }
    // The zoom shown, in per cent of the printed size.
    double zoomPercent() const;
    void setZoomMode(ZoomMode mode);
    void setZoomPercent(double percent);  // 10 % to 500 %

    // The page at the top of the view (0-based), and scrolling to one.
    int currentPage() const;
    void setCurrentPage(int page);

    // Areas drawn highlighted (find hits), by page, in millimetres; one of them marked as current.
    struct Highlight {
        int page = 0;
        QRectF rect;
    };
    void setHighlights(const QList<Highlight>& highlights, int current = -1);
    const QList<Highlight>& highlights() const { return highlights_; }
    // Pages drawn by the last paint (tests check that drawing does not walk every page).
    const QList<int>& lastPaintedPages() const { return painted_; }
    // Layouts done so far (tests check that a size settles after a few).
    int relayouts() const { return relayouts_; }

Q_SIGNALS:
    void currentPageChanged(int page);
    void zoomChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    double pixelsPerMm() const;
    double scaleFor(ZoomMode mode) const;
    int verticalBarWidth() const;
    QRectF pageRect(int page) const;  // in content pixels
    void relayout();
    void pageMaybeChanged();

    const PreparedReport* report_ = nullptr;
    ZoomMode mode_ = ZoomMode::FitWidth;
    double scale_ = 1;  // pixels per mm
    QList<double> tops_;
    double contentWidth_ = 0, contentHeight_ = 0;
    QList<Highlight> highlights_;
    int currentHighlight_ = -1;
    QList<int> painted_;
    int lastPage_ = -1;
    int relayouts_ = 0;
};
