#pragma once
// ReceiptRaster: a receipt's text lines drawn with a CJK font into a 1-bit image as wide as the paper,
// in the columns the printer's own font would use, and that image as ESC/POS raster commands (GS v 0).

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

class ReceiptRaster {
public:
    static constexpr int kBandRows = 256;   // most image rows one GS v 0 command carries
    static constexpr int kMaxDots = 24000;  // longest image sent: 3 m of paper at 8 dots per millimetre

    // paperDots: the image's width (a multiple of 8); columns: the half-width characters a line holds.
    ReceiptRaster(int paperDots, int columns);

    int paperDots() const { return paperDots_; }
    int columns() const { return columns_; }
    int columnDots() const { return columnDots_; }  // paperDots / columns, the width of a half-width character
    int lineDots() const { return lineDots_; }      // a Chinese character's height and the space between lines

    // The columns a character takes, as in GBK: 1 for ASCII, 2 for every other; 0 for a control character.
    static int width(char32_t c);
    // The printed rows: a line longer than the paper goes on in the next row, as the printer wraps text
    // (a character that does not fit whole moves on); LF starts a row too.
    QStringList rows(const QStringList& lines) const;
    // The font the characters are drawn with: two columns high in pixels, no antialiasing.
    const QFont& font() const { return font_; }
    // Where a character of `cells` columns starting at column `column` of row `row` is drawn: x of its
    // left edge (centred in its cells), y of its baseline, and the horizontal scale (1 unless it is
    // wider than its cells).
    struct Placement {
        qreal x;
        int baseline;
        qreal scale;
    };
    Placement place(const QString& character, int column, int row) const;
    // The lines' rows drawn, each character in its cells; Format_Mono, index 0 white, 1 black (printed).
    QImage draw(const QStringList& lines) const;
    // GS v 0 commands for the image (Format_Mono, 1 printed), in bands of at most kBandRows rows.
    static QByteArray commands(const QImage& image);
    // The lines as printer bytes: reset, the image, three lines fed, cut. False with the message when
    // the image would be longer than kMaxDots; nothing is drawn then.
    bool print(const QStringList& lines, QByteArray* bytes, QString* error) const;

private:
    QImage drawRows(const QStringList& rows) const;

    int paperDots_;
    int columns_;
    int columnDots_;
    int lineDots_;
    QFont font_;
};
