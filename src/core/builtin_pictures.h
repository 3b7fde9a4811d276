#pragma once
// BuiltinPictures: the pictures the program draws itself — login picture, banner logo, icon.

#include <QPixmap>

namespace BuiltinPictures {
QPixmap loginPicture();  // 155 x 190
QPixmap logo();          // 209 x 57
QPixmap icon();          // 64 x 64, the windows' icon
}
