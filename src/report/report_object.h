#pragma once
// ReportObject: the base of everything placed on a band; its Q_PROPERTYs are what files and the designer see.

#include <QObject>
#include <QRectF>
#include <QString>
#include <memory>

// Geometry is in millimetres, relative to the band's top-left corner.
class ReportObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(double x READ x WRITE setX)
    Q_PROPERTY(double y READ y WRITE setY)
    Q_PROPERTY(double width READ width WRITE setWidth)
    Q_PROPERTY(double height READ height WRITE setHeight)
public:
    explicit ReportObject(QObject* parent = nullptr) : QObject(parent) {}

    // The kind name under which the object is registered and written ("text", "line" ...).
    virtual QString kind() const = 0;
    // A copy with the same kind and properties (through the registered kinds).
    std::unique_ptr<ReportObject> clone() const;

    QString name() const { return name_; }
    void setName(const QString& n) { name_ = n; }
    double x() const { return rect_.x(); }
    void setX(double v) { rect_.moveLeft(v); }
    double y() const { return rect_.y(); }
    void setY(double v) { rect_.moveTop(v); }
    double width() const { return rect_.width(); }
    void setWidth(double v) { rect_.setWidth(v); }
    double height() const { return rect_.height(); }
    void setHeight(double v) { rect_.setHeight(v); }
    QRectF geometry() const { return rect_; }
    void setGeometry(const QRectF& r) { rect_ = r; }

private:
    QString name_;
    QRectF rect_{0, 0, 20, 5};
};
