/*
 * Finds drawn characters whose glyph also belongs to a smaller character, and maps each to the
 * smallest such one. The font's cmap table is read backwards, from glyph to characters: lookUp()
 * collects candidates from the suitable subtables through charactersOf(), and smallerSharing()
 * lets the font confirm them. Candidates are kept per font for the whole run, under a mutex. Only
 * characters below U+10000 take part.
 */
#include "report/glyph_sharing.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <algorithm>
#include <map>
#include <vector>

namespace GlyphSharing {
namespace {

// Font tables are big-endian. A read outside the table gives 0, so a truncated font yields missing
// entries and no access past the end.
quint32 u16(const QByteArray& t, qsizetype at)
{
    if (at < 0 || at + 2 > t.size()) return 0;
    return quint32(quint8(t[at])) << 8 | quint8(t[at + 1]);
}

quint32 u32(const QByteArray& t, qsizetype at) { return u16(t, at) << 16 | u16(t, at + 2); }

// Every character of one cmap subtable that maps to one of `glyphs` (sorted); into `found`.
void charactersOf(const QByteArray& t, qsizetype at, const std::vector<quint32>& glyphs,
                  std::map<quint32, std::vector<uint>>& found)
{
    // The binary search needs the sorted glyph list that smallerSharing() prepares.
    auto wanted = [&](quint32 g) { return std::binary_search(glyphs.begin(), glyphs.end(), g); };
    auto add = [&](quint32 g, quint32 c) {
        if (c < 0x10000) found[g].push_back(c);
    };
    switch (u16(t, at)) {
    case 0:
        for (quint32 c = 0; c < 256 && at + 6 + c < t.size(); ++c)
            if (const quint32 g = quint8(t[at + 6 + c]); wanted(g)) add(g, c);
        break;
    case 4: {
        const quint32 segments = u16(t, at + 6) / 2;
        // The extra 2 skips the padding word between the end codes and the start codes.
        const qsizetype ends = at + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                        offsets = deltas + 2 * segments;
        for (quint32 s = 0; s < segments; ++s) {
            const quint32 end = u16(t, ends + 2 * s), start = u16(t, starts + 2 * s), delta = u16(t, deltas + 2 * s);
            const qsizetype offsetAt = offsets + 2 * s;
            const quint32 offset = u16(t, offsetAt);
            if (start > end) continue;
            if (offset == 0) {
                // With no offset the glyph is (c + delta) mod 65536, so it can be solved for c,
                // looping over the wanted glyphs and not over the whole segment. With delta
                // 0xFFE3, glyph 36 gives character 65; the range test then drops results outside
                // the segment.
                for (const quint32 g : glyphs)
                    if (const quint32 c = (g - delta) & 0xFFFF; c >= start && c <= end) add(g, c);
                continue;
            }
            // c is 32 bits wide, so a segment ending at 0xFFFF still ends the loop; a 16-bit
            // counter would wrap to 0.
            for (quint32 c = start; c <= end; ++c) {
                // The offset counts from the position of the offset word itself. A stored 0 means
                // no glyph and must be skipped before delta is added, or it would turn into a real
                // glyph number.
                quint32 g = u16(t, offsetAt + offset + 2 * (c - start));
                if (g == 0) continue;
                g = (g + delta) & 0xFFFF;
                if (wanted(g)) add(g, c);
            }
        }
        break;
    }
    case 6: {
        const quint32 first = u16(t, at + 6), count = u16(t, at + 8);
        for (quint32 i = 0; i < count; ++i)
            if (const quint32 g = u16(t, at + 10 + 2 * i); wanted(g)) add(g, first + i);
        break;
    }
    case 12: {
        const quint32 groups = u32(t, at + 12);
        // The group count comes from the font, so the loop is also bounded by the table size.
        for (quint32 i = 0; i < groups && at + 16 + 12 * qsizetype(i) + 12 <= t.size(); ++i) {
            const qsizetype g0 = at + 16 + 12 * qsizetype(i);
            const quint32 start = u32(t, g0), end = u32(t, g0 + 4), glyph = u32(t, g0 + 8);
            if (start > end || start >= 0x10000) continue;
            // The group is clipped at U+FFFF, then only the wanted glyphs in its range are
            // visited. A group starting at character 0x4E00 with glyph 500 gives 0x4E03 for glyph
            // 503.
            const quint32 last = glyph + (std::min(end, 0xFFFFu) - start);
            for (auto it = std::lower_bound(glyphs.begin(), glyphs.end(), glyph); it != glyphs.end() && *it <= last; ++it)
                add(*it, start + (*it - glyph));
        }
        break;
    }
    default:
        break;
    }
}

// The characters of each glyph looked up so far, per font (family and style).
using Found = QHash<quint32, std::vector<uint>>;

void lookUp(const QRawFont& font, const std::vector<quint32>& glyphs, Found& found)
{
    // Candidates from every Unicode and symbol subtable, whichever one the font engine chose.
    std::map<quint32, std::vector<uint>> here;
    const QByteArray cmap = font.fontTable("cmap");
    const quint32 tables = u16(cmap, 2);
    QList<qsizetype> seen;
    for (quint32 i = 0; i < tables; ++i) {
        const quint32 platform = u16(cmap, 4 + 8 * i), encoding = u16(cmap, 6 + 8 * i);
        const qsizetype at = qsizetype(u32(cmap, 8 + 8 * i));
        // Platform 0 encoding 5 holds variation sequences, not a plain character map. On platform
        // 3, encoding 0 is symbol, 1 is the basic plane and 10 is full Unicode.
        const bool unicode = platform == 0 ? encoding != 5 : platform == 3 && (encoding == 0 || encoding == 1 || encoding == 10);
        // Several records may point to the same subtable; reading it once is enough.
        if (!unicode || at <= 0 || at >= cmap.size() || seen.contains(at)) continue;
        seen << at;
        std::map<quint32, std::vector<uint>> table;
        charactersOf(cmap, at, glyphs, table);
        for (auto& [g, cs] : table)
            for (const uint c : cs) {
                here[g].push_back(c);
                // Symbol fonts place their characters from 0xF000 up, and text may use the low
                // code instead: 0xF041 also offers 0x41 as a candidate.
                if (platform == 3 && encoding == 0 && c >= 0xF000) here[g].push_back(c - 0xF000);
            }
    }
    for (const quint32 g : glyphs) {
        std::vector<uint>& cs = here[g];
        std::sort(cs.begin(), cs.end());
        cs.erase(std::unique(cs.begin(), cs.end()), cs.end());
        // A glyph without any characters is stored too, with an empty list, so it is not searched
        // for again.
        found.insert(g, cs);
    }
}

}  // namespace

QHash<uint, uint> smallerSharing(const QRawFont& font, const QSet<uint>& drawn)
{
    QHash<uint, uint> out;
    if (!font.isValid() || drawn.isEmpty()) return out;
    // The leading space gives the blank glyph at index 0, which puts the glyph of chars[i] at
    // index i + 1.
    QString text = QStringLiteral(" ");
    QList<uint> chars;
    for (const uint c : drawn)
        if (c > 0 && c < 0x10000 && (c < 0xD800 || c > 0xDFFF)) {
            chars << c;
            text += QChar(char16_t(c));
        }
    const QList<quint32> glyphsOfText = font.glyphIndexesForString(text);
    // Characters and glyphs are paired by position, so a differing count makes every pairing
    // unreliable and nothing is shared.
    if (glyphsOfText.size() != chars.size() + 1) return out;
    const quint32 blank = glyphsOfText[0];

    static QMutex mutex;
    static QHash<QString, Found> known;
    // Held until the return, because found refers into the shared hash while it is filled and
    // read.
    const QMutexLocker lock(&mutex);
    Found& found = known[font.familyName() + QLatin1Char('/') + font.styleName()];
    std::vector<quint32> missing;
    // Glyph 0 means that the font lacks the character; such characters would all seem to share one
    // glyph.
    for (qsizetype i = 1; i < glyphsOfText.size(); ++i)
        if (glyphsOfText[i] && !found.contains(glyphsOfText[i])) missing.push_back(glyphsOfText[i]);
    if (!missing.empty()) {
        std::sort(missing.begin(), missing.end());
        missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
        lookUp(font, missing, found);
    }

    // Each candidate confirmed by the font: the smallest one with the same glyph names it. Tab and
    // no-break space stand for the blank when the font lacks them.
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const quint32 g = glyphsOfText[i + 1];
        if (!g) continue;
        std::vector<uint> cs = found.value(g);
        if (g == blank) cs.insert(cs.begin(), {0x09u, 0x20u, 0xA0u});
        std::sort(cs.begin(), cs.end());
        for (const uint c : cs) {
            // The list is sorted, so the first confirmed candidate is the smallest, and reaching
            // the character itself means there is none. If U+2F00 and U+4E00 share a glyph, U+4E00
            // maps to U+2F00, and U+2F00 gets no entry unless something smaller shares it too.
            if (c >= chars[i]) break;
            if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) continue;
            const QList<quint32> own = font.glyphIndexesForString(QString(QChar(char16_t(c))));
            if (own.size() == 1 && own[0] == g) {
                out.insert(chars[i], c);
                break;
            }
        }
    }
    return out;
}

}  // namespace GlyphSharing
