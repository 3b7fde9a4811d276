#pragma once
// XlsCellFormat: the look of a spreadsheet cell — font, number format, alignment, borders.

#include <QString>

struct XlsFont {
    QString name = QStringLiteral("宋体");
    double points = 12;
    bool bold = false;
    bool italic = false;
    bool operator==(const XlsFont&) const = default;
};

enum class XlsHAlign : quint8 { General = 0, Left = 1, Center = 2, Right = 3 };
enum class XlsVAlign : quint8 { Top = 0, Center = 1, Bottom = 2 };

struct XlsCellFormat {
    XlsFont font;
    // Excel number format code: "General", "0.00", "yyyy.mm.dd", "@" ...
    QString numberFormat = QStringLiteral("General");
    XlsHAlign hAlign = XlsHAlign::General;
    XlsVAlign vAlign = XlsVAlign::Bottom;
    bool wrap = false;
    // Thin continuous lines on all four sides.
    bool thinBorder = false;
    bool operator==(const XlsCellFormat&) const = default;
};
