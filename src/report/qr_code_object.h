/*
 * Holds the text, error level and colour of a QR code as public fields that are Qt properties too,
 * so setting either changes the same value; no drawing happens here.
 */
#pragma once
// QrCodeObject: a QR code of a text with placeholders (libqrencode).

#include "report/report_object.h"

#include <QColor>

class QrCodeObject : public ReportObject {
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(ErrorLevel errorLevel MEMBER errorLevel)
    Q_PROPERTY(QColor color MEMBER color)
public:
    enum class ErrorLevel { L, M, Q, H };
    Q_ENUM(ErrorLevel)

    using ReportObject::ReportObject;
    QString kind() const override { return QStringLiteral("qrcode"); }

    QString text;
    ErrorLevel errorLevel = ErrorLevel::M;
    QColor color = Qt::black;
};
