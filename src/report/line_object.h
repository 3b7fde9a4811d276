#pragma once
// LineObject: a line from the top-left to the bottom-right corner of its box (a zero width or height gives a straight one).

#include "report/report_object.h"
#include "report/report_style.h"

#include <QColor>

class LineObject : public ReportObject {
    Q_OBJECT
    Q_PROPERTY(double lineWidth MEMBER lineWidth)  // mm
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(ReportStyle::LineStyle style MEMBER style)
public:
    using ReportObject::ReportObject;
    QString kind() const override { return QStringLiteral("line"); }

    double lineWidth = 0.26;
    QColor color = Qt::black;
    ReportStyle::LineStyle style = ReportStyle::LineStyle::Solid;
};
