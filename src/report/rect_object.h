#pragma once
// RectObject: a rectangle with a frame and a fill colour.

#include "report/report_object.h"

#include <QColor>

class RectObject : public ReportObject {
    Q_OBJECT
    Q_PROPERTY(double frameWidth MEMBER frameWidth)  // mm; 0 = no frame
    Q_PROPERTY(QColor frameColor MEMBER frameColor)
    Q_PROPERTY(QColor fillColor MEMBER fillColor)    // transparent = no fill
public:
    using ReportObject::ReportObject;
    QString kind() const override { return QStringLiteral("rect"); }

    double frameWidth = 0.26;
    QColor frameColor = Qt::black;
    QColor fillColor = Qt::transparent;
};
