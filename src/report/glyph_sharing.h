#pragma once
// GlyphSharing: which smaller characters share a glyph with the characters drawn, read from the font's cmap.

#include <QHash>
#include <QRawFont>
#include <QSet>

namespace GlyphSharing {

// For each of `drawn` (BMP characters): the smallest BMP character whose glyph in `font` is the same,
// when it is smaller than the drawn one (the name Qt's PDF writer gives that glyph). Only the font's
// cmap entries of the drawn glyphs are looked at, each confirmed by the font itself.
QHash<uint, uint> smallerSharing(const QRawFont& font, const QSet<uint>& drawn);

}  // namespace GlyphSharing
