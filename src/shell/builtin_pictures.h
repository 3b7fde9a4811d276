#pragma once
// BuiltinPictures: the pictures the program draws itself — login picture, banner logo, icon, background.

#include <QImage>
#include <QPixmap>

namespace BuiltinPictures {
QPixmap loginPicture();  // 155 x 190
QPixmap logo();          // 209 x 57
QPixmap icon();          // 64 x 64, the windows' icon
// The main window's default background, shipped as image.jpg (drawn when the program is built).
QImage background(const QSize& size = QSize(1024, 768));
}
