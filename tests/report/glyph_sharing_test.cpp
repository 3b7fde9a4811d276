#include "report/glyph_sharing.h"
#include "report/report_fonts.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QRawFont>

namespace {

// The name Qt's PDF writer gives the glyph of `c`: the smallest BMP character with that glyph, by a full scan.
uint smallestByScan(const QRawFont& font, uint c)
{
    static QString bmp;
    if (bmp.isEmpty())
        for (uint u = 1; u < 0xD800; ++u) bmp += QChar(char16_t(u));
    const quint32 g = font.glyphIndexesForString(QString(QChar(char16_t(c)))).value(0);
    if (!g) return c;
    const QList<quint32> all = font.glyphIndexesForString(bmp.left(qsizetype(c) - 1));
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all[i] == g) return uint(i + 1);
    return c;
}

// The drawn characters of every report font against a scan of the whole BMP: ideographs that share
// their glyph with a radical (青, 长, 金, 言) or with another ideograph (戶/户), compatibility
// ideographs, ideographs and Latin text that share nothing.
TEST(GlyphSharingTest, NamesEachDrawnGlyphByTheSmallestCharacterOfTheFont)
{
    const QString drawn = QStringLiteral("青禾影楼户戶长長金言门門龟龜见角走中文﨑﨣豈更車賈滑串句龜契金0Aa，：（）伍拾肆元整单号客户电话");
    QSet<uint> chars;
    for (const QChar c : drawn) chars.insert(c.unicode());
    int shared = 0;
    for (const char* family : {"宋体", "黑体", "Arial"}) {
        for (const bool bold : {false, true}) {
            PreparedFont f;
            f.family = QString::fromUtf8(family);
            f.bold = bold;
            const QRawFont raw = QRawFont::fromFont(ReportFonts::font(f));
            ASSERT_TRUE(raw.isValid()) << family;
            const QHash<uint, uint> got = GlyphSharing::smallerSharing(raw, chars);
            QHash<uint, uint> expected;
            for (const uint c : chars)
                if (const uint s = smallestByScan(raw, c); s != c) expected.insert(c, s);
            EXPECT_EQ(got, expected) << family << (bold ? " bold " : " ") << raw.familyName().toStdString();
            shared += int(expected.size());
        }
    }
    EXPECT_GT(shared, 0);  // the fonts do share glyphs, so the comparison means something
}

}  // namespace
