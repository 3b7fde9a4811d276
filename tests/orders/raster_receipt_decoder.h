#pragma once
// Reads printer bytes of a receipt sent as an image back into the image: the bytes before the first
// GS v 0, the bands (GS v 0 m xL xH yL yH and the rows, one bit a dot, the leftmost dot the highest
// bit), the bytes after the last band.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

struct DecodedRaster {
    QByteArray before;
    QByteArray after;
    QList<int> bandHeights;
    QImage image;   // Format_Mono, index 1 printed; null when nothing could be read
    QString error;  // what is wrong with the bytes
};

inline DecodedRaster decodeRaster(const QByteArray& bytes)
{
    DecodedRaster d;
    const QByteArray header("\x1D\x76\x30", 3);
    qsizetype at = bytes.indexOf(header);
    if (at < 0) {
        d.error = "no GS v 0";
        return d;
    }
    d.before = bytes.left(at);
    int widthBytes = -1;
    QList<QByteArray> rows;
    while (bytes.mid(at, 3) == header) {
        if (at + 8 > bytes.size()) {
            d.error = "header cut short";
            return d;
        }
        const auto byte = [&](qsizetype i) { return int(uchar(bytes[at + i])); };
        if (byte(3) != 0) d.error = "m is not 0";
        const int w = byte(4) + 256 * byte(5);
        const int h = byte(6) + 256 * byte(7);
        if (widthBytes >= 0 && w != widthBytes) d.error = "bands of different widths";
        widthBytes = w;
        at += 8;
        if (at + qsizetype(w) * h > bytes.size()) {
            d.error = "band cut short";
            return d;
        }
        for (int y = 0; y < h; ++y, at += w) rows << bytes.mid(at, w);
        d.bandHeights << h;
    }
    d.after = bytes.mid(at);
    d.image = QImage(widthBytes * 8, int(rows.size()), QImage::Format_Mono);
    d.image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < rows.size(); ++y)
        for (int x = 0; x < widthBytes * 8; ++x)
            d.image.setPixel(x, y, (uchar(rows[y][x / 8]) >> (7 - x % 8)) & 1);
    return d;
}
