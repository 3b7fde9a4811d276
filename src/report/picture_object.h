#pragma once
// PictureObject: a picture the printing window offers by name, a file below the report's base folder (name
// may hold placeholders) or embedded.

#include "report/report_object.h"

#include <QByteArray>

class PictureObject : public ReportObject {
    Q_OBJECT
    Q_PROPERTY(QString pictureName MEMBER pictureName)  // offered by the window, e.g. "chart"; used first
    Q_PROPERTY(QString fileName MEMBER fileName)    // relative to the base folder, e.g. "[company.LOG]"
    Q_PROPERTY(QByteArray imageData MEMBER imageData)  // embedded picture (PNG/JPEG bytes); used when set
    Q_PROPERTY(bool keepAspectRatio MEMBER keepAspectRatio)
public:
    using ReportObject::ReportObject;
    QString kind() const override { return QStringLiteral("picture"); }

    QString pictureName;
    QString fileName;
    QByteArray imageData;
    bool keepAspectRatio = true;
};
