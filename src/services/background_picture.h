#pragma once
// BackgroundPicture: where the main window's background (bm_gsxx.LOG) may come from, and reading it.

#include "services/program_dir.h"

#include <QImage>
#include <QString>

namespace BackgroundPicture {

// The picture shipped with the program, shown when no other is chosen.
inline QString defaultName() { return QStringLiteral("image.jpg"); }
// A picture file larger than this, or wider or higher than kMaxSide pixels, is not read.
inline constexpr qint64 kMaxBytes = 20 * 1024 * 1024;
inline constexpr int kMaxSide = 10000;

// The file a LOG value names below the program folder; empty for an empty value and for one that
// reaches outside it (absolute, a drive, "..").
QString path(const ProgramDir& dir, const QString& log);
// The picture at `file` within the limits; a null image when it is missing, too large or no picture.
QImage read(const QString& file);
// Why a LOG value cannot be saved (outside the program folder, a file over the limit); empty when it can.
QString refusal(const ProgramDir& dir, const QString& log);

}  // namespace BackgroundPicture
