#pragma once
// DesignerRuler: a millimetre ruler beside the designer's page. The top one counts from the bands' left
// edge (the left margin), the left one from the top of each band, as objects' 左 and 上 do.

#include <QWidget>

class DesignerCanvas;
class ReportBand;

class DesignerRuler : public QWidget {
    Q_OBJECT
public:
    DesignerRuler(Qt::Orientation orientation, DesignerCanvas* canvas, QWidget* parent = nullptr);

    Qt::Orientation orientation() const { return orientation_; }
    // The ruler's pixel of a millimetre mark (for the left ruler on a band's own scale).
    double pixelAt(double mm, const ReportBand* band = nullptr) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the canvas's (0, 0) is in the ruler's pixels (the page scrolls under it).
    QPointF canvasOrigin() const;
    void drawScale(QPainter& p, double zero, double fromMm, double toMm, double clipFrom, double clipTo);

    Qt::Orientation orientation_;
    DesignerCanvas* canvas_;
};
