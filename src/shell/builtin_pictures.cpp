/*
 * Paints the program's own pictures with QPainter, so no image files are needed for them. Each
 * public function makes a fresh canvas, fills it and returns it; drawSeedling() is the shared
 * motif and scales with the box it is given. The pixmap functions need a running QGuiApplication,
 * as QPixmap does, while the background is painted on a QImage and contains no text.
 */
#include "shell/builtin_pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
// A rice-seedling stroke: stem and two leaves, in the given box.
void drawSeedling(QPainter& p, const QRectF& box, const QColor& color)
{
    // Callers go on painting with their own pen and brush afterwards, so the changes made here are
    // undone at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The stem grows with the box: 65 pixels wide gives a line of about 4.6.
    p.setPen(QPen(color, box.width() / 14, Qt::SolidLine, Qt::RoundCap));
    const QPointF base(box.center().x(), box.bottom());
    const QPointF top(box.center().x(), box.top() + box.height() * 0.15);
    p.drawLine(base, top);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPainterPath left;
    // Each leaf is two curves, from the stem out to the tip and back to the same point. The left
    // one leaves the stem at 55 percent of the height, the right one at 40, so they are staggered.
    left.moveTo(box.center().x(), box.top() + box.height() * 0.55);
    left.quadTo(box.left(), box.top() + box.height() * 0.45, box.left(), box.top() + box.height() * 0.2);
    left.quadTo(box.left() + box.width() * 0.4, box.top() + box.height() * 0.3, box.center().x(), box.top() + box.height() * 0.55);
    p.drawPath(left);
    QPainterPath right;
    right.moveTo(box.center().x(), box.top() + box.height() * 0.4);
    right.quadTo(box.right(), box.top() + box.height() * 0.3, box.right(), box.top());
    right.quadTo(box.right() - box.width() * 0.4, box.top() + box.height() * 0.15, box.center().x(), box.top() + box.height() * 0.4);
    p.drawPath(right);
    p.restore();
}
}

namespace BuiltinPictures {

QPixmap loginPicture()
{
    QPixmap pm(155, 190);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 190);
    g.setColorAt(0, QColor(0xe8, 0xf5, 0xe1));
    g.setColorAt(1, QColor(0x7c, 0xb3, 0x42));
    // A new pixmap has undefined content; the gradient covers every pixel.
    p.fillRect(pm.rect(), g);
    drawSeedling(p, QRectF(45, 25, 65, 85), QColor(0x2e, 0x7d, 0x32));
    QFont f = p.font();
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 120, 155, 40), Qt::AlignCenter, QStringLiteral("青禾"));
    f.setPixelSize(13);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(0, 158, 155, 22), Qt::AlignCenter, QStringLiteral("照相馆管理系统"));
    return pm;
}

QPixmap logo()
{
    QPixmap pm(209, 57);
    // Must come before painting, since a new pixmap is not transparent by itself.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    drawSeedling(p, QRectF(6, 6, 36, 45), QColor(0x38, 0x8e, 0x3c));
    QFont f = p.font();
    f.setPixelSize(24);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x2e, 0x7d, 0x32));
    p.drawText(QRect(48, 4, 160, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("青禾影楼"));
    f.setPixelSize(11);
    f.setBold(false);
    p.setFont(f);
    p.setPen(QColor(0x55, 0x8b, 0x2f));
    p.drawText(QRect(48, 34, 160, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QINGHE PHOTO STUDIO"));
    return pm;
}

QPixmap icon()
{
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe8, 0xf5, 0xe1));
    // The inset of 1 keeps the smoothed edge within the 64 pixels.
    p.drawRoundedRect(QRectF(1, 1, 62, 62), 12, 12);
    // The box is centred across the icon: 14 + 36 / 2 = 32.
    drawSeedling(p, QRectF(14, 8, 36, 48), QColor(0x2e, 0x7d, 0x32));
    return pm;
}

QImage background(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // All positions below are fractions of the size, so the scene fits any format; at 768 high the
    // far hill starts at about 599.
    const qreal w = size.width(), h = size.height();
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0xf4, 0xf9, 0xef));
    sky.setColorAt(0.7, QColor(0xe3, 0xf0, 0xd6));
    sky.setColorAt(1, QColor(0xc9, 0xe1, 0xb3));
    p.fillRect(image.rect(), sky);
    // Two low hills of rice fields.
    p.setPen(Qt::NoPen);
    QPainterPath far;
    far.moveTo(0, h * 0.78);
    far.cubicTo(w * 0.3, h * 0.68, w * 0.6, h * 0.74, w, h * 0.66);
    far.lineTo(w, h);
    far.lineTo(0, h);
    far.closeSubpath();
    p.setBrush(QColor(0xb5, 0xd6, 0x98));
    p.drawPath(far);
    // Painted after the far hill, which it partly covers.
    QPainterPath near;
    near.moveTo(0, h * 0.88);
    near.cubicTo(w * 0.35, h * 0.80, w * 0.7, h * 0.92, w, h * 0.84);
    near.lineTo(w, h);
    near.lineTo(0, h);
    near.closeSubpath();
    p.setBrush(QColor(0x9c, 0xc8, 0x7a));
    p.drawPath(near);
    // A row of seedlings along the near hill and a large, faint one on the right.
    for (int i = 0; i < 9; ++i) {
        // Nine plants from 6 to 94 percent of the width; at 1024 wide the last starts near 963 and
        // ends near 1006, still inside.
        const qreal x = w * (0.06 + 0.11 * i);
        const qreal s = h * 0.07;
        // Every second plant is raised by 1 percent of the height, so the row looks less straight.
        drawSeedling(p, QRectF(x, h * 0.86 - s - (i % 2) * h * 0.01, s * 0.8, s), QColor(0x5a, 0x9a, 0x3c));
    }
    drawSeedling(p, QRectF(w * 0.68, h * 0.18, w * 0.22, h * 0.5), QColor(0xd2, 0xe6, 0xc0));
    // A soft sun.
    QRadialGradient sun(QPointF(w * 0.2, h * 0.22), h * 0.16);
    sun.setColorAt(0, QColor(0xff, 0xf6, 0xd8));
    // Same colour with alpha 0 at the rim, so the disc fades into the sky without an edge.
    sun.setColorAt(1, QColor(0xff, 0xf6, 0xd8, 0));
    p.setBrush(sun);
    p.drawEllipse(QPointF(w * 0.2, h * 0.22), h * 0.16, h * 0.16);
    return image;
}

}  // namespace BuiltinPictures
