#pragma once
// PreparedReport: pages of positioned primitives (texts, lines, frames, pictures) in millimetres.

#include "report/report_style.h"

#include <QColor>
#include <QImage>
#include <QIODevice>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <variant>
#include <vector>

struct PreparedFont {
    QString family;  // as the template names it ("宋体"); resolved when drawn
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const PreparedFont&) const = default;
};

struct PreparedText {
    QRectF rect;
    QString text;
    PreparedFont font;
    int alignment = 0;  // Qt::Alignment flags
    bool wordWrap = false;
    QColor color = Qt::black;
    bool operator==(const PreparedText&) const = default;
};

struct PreparedLine {
    QPointF from, to;
    double width = 0.26;
    QColor color = Qt::black;
    ReportStyle::LineStyle style = ReportStyle::LineStyle::Solid;
    bool operator==(const PreparedLine&) const = default;
};

// A filled rectangle with a frame on some sides.
struct PreparedFrame {
    QRectF rect;
    QColor fill = Qt::transparent;
    int sides = ReportStyle::NoSide;
    double width = 0.26;
    QColor color = Qt::black;
    bool operator==(const PreparedFrame&) const = default;
};

struct PreparedPicture {
    QRectF rect;
    QImage image;
    bool smooth = true;  // false for QR codes: modules stay sharp
    bool operator==(const PreparedPicture& o) const { return rect == o.rect && image == o.image && smooth == o.smooth; }
};

using PreparedItem = std::variant<PreparedText, PreparedLine, PreparedFrame, PreparedPicture>;

struct PreparedPage {
    QSizeF size{210, 297};  // mm, as printed
    std::vector<PreparedItem> items;
    bool operator==(const PreparedPage&) const = default;
};

class PreparedReport {
public:
    std::vector<PreparedPage> pages;
    bool cancelled = false;  // preparation was stopped by its progress callback

    int pageCount() const { return int(pages.size()); }
    bool isEmpty() const { return pages.empty(); }
    bool operator==(const PreparedReport& o) const { return pages == o.pages; }

    // Texts of a page in drawing order (for find and tests).
    QStringList texts(int page) const;

    // A file format of its own (".frp"); read() gives false with a Chinese text for anything else.
    bool write(QIODevice& out) const;
    bool read(QIODevice& in, QString* error);
};
