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
#include <memory>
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

// The fonts and colours of prepared items are kept once per program run and referred to by a small
// handle: a report of 100,000 rows uses a few of each, and the preview keeps every item.
class PreparedFontRef {
public:
    PreparedFontRef() = default;  // the default PreparedFont
    PreparedFontRef(const PreparedFont& f);
    const PreparedFont& get() const;
    operator const PreparedFont&() const { return get(); }
    const PreparedFont* operator->() const { return &get(); }
    bool operator==(const PreparedFontRef&) const = default;
    bool operator==(const PreparedFont& f) const { return get() == f; }

private:
    quint16 index_ = 0;
};

class PreparedColorRef {
public:
    PreparedColorRef() = default;  // black
    PreparedColorRef(const QColor& c);
    PreparedColorRef(Qt::GlobalColor c) : PreparedColorRef(QColor(c)) {}
    QColor get() const;
    operator QColor() const { return get(); }
    int alpha() const { return get().alpha(); }
    bool operator==(const PreparedColorRef&) const = default;

private:
    quint16 index_ = 0;
};

struct PreparedText {
    PreparedText() = default;
    PreparedText(const QRectF& r, const QString& t, PreparedFontRef f, int align = 0, bool wrap = false,
                 PreparedColorRef c = {})
        : rect(r), text(t), font(f), color(c), alignment(quint16(align)), wordWrap(wrap)
    {
    }
    QRectF rect;
    QString text;
    PreparedFontRef font;
    PreparedColorRef color;  // black
    quint16 alignment = 0;   // Qt::Alignment flags
    bool wordWrap = false;
    bool operator==(const PreparedText&) const = default;
};

struct PreparedLine {
    QPointF from, to;
    double width = 0.26;
    PreparedColorRef color;
    ReportStyle::LineStyle style = ReportStyle::LineStyle::Solid;
    bool operator==(const PreparedLine&) const = default;
};

// A filled rectangle with a frame on some sides.
struct PreparedFrame {
    QRectF rect;
    PreparedColorRef fill = Qt::transparent;
    int sides = ReportStyle::NoSide;
    double width = 0.26;
    PreparedColorRef color;
    bool operator==(const PreparedFrame&) const = default;
};

// A picture's image, shared by the copies of the item (an image is large; the item stays small).
class PreparedImageRef {
public:
    PreparedImageRef() = default;
    PreparedImageRef(const QImage& image);
    const QImage& get() const;
    operator const QImage&() const { return get(); }
    const QImage* operator->() const { return &get(); }
    bool operator==(const PreparedImageRef& o) const { return image_ == o.image_ || get() == o.get(); }

private:
    std::shared_ptr<const QImage> image_;
};

struct PreparedPicture {
    QRectF rect;
    PreparedImageRef image;
    bool smooth = true;  // false for QR codes: modules stay sharp
    bool operator==(const PreparedPicture&) const = default;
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
