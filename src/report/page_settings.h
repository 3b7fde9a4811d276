#pragma once
// PageSettings: paper, orientation and margins of a template, in millimetres.

#include <QObject>
#include <QSizeF>

struct PageSettings {
    Q_GADGET
    Q_PROPERTY(Paper paper MEMBER paper)
    Q_PROPERTY(double paperWidth MEMBER paperWidth)    // custom paper only, portrait width
    Q_PROPERTY(double paperHeight MEMBER paperHeight)  // custom paper only, portrait height
    Q_PROPERTY(bool landscape MEMBER landscape)
    Q_PROPERTY(double marginLeft MEMBER marginLeft)
    Q_PROPERTY(double marginTop MEMBER marginTop)
    Q_PROPERTY(double marginRight MEMBER marginRight)
    Q_PROPERTY(double marginBottom MEMBER marginBottom)
public:
    enum class Paper { A4, A5, A3, B5, Custom };
    Q_ENUM(Paper)

    Paper paper = Paper::A4;
    double paperWidth = 210;
    double paperHeight = 297;
    bool landscape = false;
    double marginLeft = 10;
    double marginTop = 10;
    double marginRight = 10;
    double marginBottom = 10;

    // The page as printed (orientation applied).
    QSizeF pageSize() const;
    // Width and height between the margins.
    QSizeF printableSize() const;
    // Paper from the printer paper codes: 9 = A4, 8 = A3 (others give A4).
    static Paper paperOfCode(int code);
    bool operator==(const PageSettings&) const = default;
};
