#pragma once
// BuiltinPictures: the pictures the program draws itself — login picture and banner logo.

#include <QPixmap>

namespace BuiltinPictures {
QPixmap loginPicture();  // 155 x 190
QPixmap logo();          // 209 x 57
}
