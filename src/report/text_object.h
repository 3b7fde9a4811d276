#pragma once
// TextObject: a text with "[...]" placeholders, font, alignment, word wrap, frame, fill and auto height.

#include "report/report_object.h"
#include "report/report_style.h"

#include <QColor>

class TextObject : public ReportObject {
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString fontName MEMBER fontName)
    Q_PROPERTY(double fontSize MEMBER fontSize)  // points
    Q_PROPERTY(bool bold MEMBER bold)
    Q_PROPERTY(bool italic MEMBER italic)
    Q_PROPERTY(bool underline MEMBER underline)
    Q_PROPERTY(QColor textColor MEMBER textColor)
    Q_PROPERTY(ReportStyle::HAlign hAlign MEMBER hAlign)
    Q_PROPERTY(ReportStyle::VAlign vAlign MEMBER vAlign)
    Q_PROPERTY(bool wordWrap MEMBER wordWrap)
    Q_PROPERTY(int frame MEMBER frame)            // ReportStyle::Side flags
    Q_PROPERTY(double frameWidth MEMBER frameWidth)  // mm
    Q_PROPERTY(QColor frameColor MEMBER frameColor)
    Q_PROPERTY(QColor fillColor MEMBER fillColor)  // transparent = no fill
    Q_PROPERTY(bool autoHeight MEMBER autoHeight)  // grows the band to fit the text
    Q_PROPERTY(bool trimmed MEMBER trimmed)        // blanks around the result removed
    Q_PROPERTY(double padding MEMBER padding)      // mm inside the frame
public:
    using ReportObject::ReportObject;
    QString kind() const override { return QStringLiteral("text"); }

    QString text;
    QString fontName = QStringLiteral("宋体");
    double fontSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor textColor = Qt::black;
    ReportStyle::HAlign hAlign = ReportStyle::HAlign::Left;
    ReportStyle::VAlign vAlign = ReportStyle::VAlign::Center;
    bool wordWrap = false;
    int frame = ReportStyle::NoSide;
    double frameWidth = 0.26;
    QColor frameColor = Qt::black;
    QColor fillColor = Qt::transparent;
    bool autoHeight = false;
    bool trimmed = false;
    double padding = 0.5;
};
