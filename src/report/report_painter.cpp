/*
 * Draws prepared items with a QPainter, in a coordinate system of U units per millimetre. paint()
 * maps one page onto the target rectangle and hands its items, in their stored order, to the
 * draw() overload for their type, so later items cover earlier ones. writePdf() runs the same
 * paint() for all pages into a PDF held in memory, corrects the character maps in those bytes and
 * then saves them in one go.
 */
#include "report/report_painter.h"

#include "db/system_reason.h"
#include "report/glyph_sharing.h"
#include "report/report_fonts.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QSet>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace ReportPainter {
namespace {

constexpr double U = ReportFonts::kUnitsPerMm;

QRectF units(const QRectF& r)
{
    return {r.x() * U, r.y() * U, r.width() * U, r.height() * U};
}

Qt::PenStyle penStyle(ReportStyle::LineStyle s)
{
    switch (s) {
    case ReportStyle::LineStyle::Dash: return Qt::DashLine;
    case ReportStyle::LineStyle::Dot: return Qt::DotLine;
    case ReportStyle::LineStyle::Solid: break;
    }
    return Qt::SolidLine;
}

// The width never falls below one unit, so a line of width 0 is still drawn. Square caps reach
// half a width past the ends, which closes the corner where two separately drawn sides meet.
QPen pen(const QColor& c, double widthMm, Qt::PenStyle style = Qt::SolidLine)
{
    QPen p(c, qMax(1.0, widthMm * U), style, Qt::SquareCap, Qt::MiterJoin);
    return p;
}

// Fonts and their metrics of one painting, so that a page of cells does not look them up per cell.
class FontCache {
public:
    struct Entry {
        QFont font;
        QFontMetricsF metrics;
        QRawFont raw;  // the first family alone, for texts all of whose characters it has
    };
    const Entry& get(PreparedFontRef f)
    {
        // Neighbouring cells mostly share a font, so the last hit is tried before the linear
        // search. Entries sit behind unique_ptr, so last_ and returned references stay valid when
        // the vector grows.
        if (last_ && lastKey_ == f) return *last_;
        for (const auto& [key, entry] : entries_) {
            if (key == f) {
                lastKey_ = f;
                last_ = entry.get();
                return *last_;
            }
        }
        const QFont font = ReportFonts::font(f.get());
        entries_.emplace_back(f, std::make_unique<Entry>(Entry{font, QFontMetricsF(font), QRawFont::fromFont(font)}));
        lastKey_ = f;
        last_ = entries_.back().second.get();
        return *last_;
    }

private:
    std::vector<std::pair<PreparedFontRef, std::unique_ptr<Entry>>> entries_;
    PreparedFontRef lastKey_;
    const Entry* last_ = nullptr;
};

void draw(QPainter& p, const PreparedText& t, FontCache& fonts)
{
    const FontCache::Entry& f = fonts.get(t.font);
    if (p.font() != f.font) p.setFont(f.font);
    const QColor color = t.color;
    if (p.pen().color() != color || p.pen().style() != Qt::SolidLine) p.setPen(color);
    const QRectF r = units(t.rect);
    // Wrapping and line breaks need Qt's text layout; the glyph path below handles a single line.
    if (t.wordWrap || t.text.contains('\n')) {
        p.drawText(r, t.alignment | (t.wordWrap ? Qt::TextWordWrap : 0), t.text);
        return;
    }
    // One line whose font has every character: glyphs straight from the font, placed on the base
    // line without a layout of its own (no shaping is needed for these texts).
    QList<quint32> glyphs;
    if (f.raw.isValid()) glyphs = f.raw.glyphIndexesForString(t.text);
    // Glyph 0 is the font's "missing character" glyph. Such texts, and those with an invalid raw
    // font, go through drawText, which can take characters from other fonts.
    if (glyphs.isEmpty() || glyphs.contains(0u)) {
        p.drawText(r, t.alignment, t.text);
        return;
    }
    const QList<QPointF> advances = f.raw.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    positions.reserve(advances.size());
    // The glyphs' x offsets are running sums: advances 10, 10 and 5 give positions 0, 10 and 20,
    // and a text width w of 25.
    double w = 0;
    for (const QPointF& a : advances) {
        positions << QPointF(w, 0);
        w += a.x();
    }
    const QFontMetricsF& m = f.metrics;
    double x = r.left();
    if (t.alignment & Qt::AlignRight) x = r.right() - w;
    else if (t.alignment & Qt::AlignHCenter) x = r.left() + (r.width() - w) / 2;
    // y is the base line, not the top of the text. With a box 40 high, ascent 16 and descent 4, it
    // lies 16 below the top for top alignment, 26 for centred and 36 for bottom.
    double y = r.top() + m.ascent();
    if (t.alignment & Qt::AlignBottom) y = r.bottom() - m.descent();
    else if (t.alignment & Qt::AlignVCenter) y = r.top() + (r.height() - m.height()) / 2 + m.ascent();
    QGlyphRun run;
    run.setRawFont(f.raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    // The raw font carries no underline, so it has to be set on the run.
    run.setUnderline(t.font->underline);
    // A text wider than its box is cut at the box and does not run into the next cell.
    const bool overflows = w > r.width() + 0.5;
    // Half a unit of tolerance spares texts that exceed the box just by rounding from the save,
    // clip and restore.
    if (overflows) {
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
    }
    p.drawGlyphRun(QPointF(x, y), run);
    if (overflows) p.restore();
}

void draw(QPainter& p, const PreparedLine& l)
{
    p.setPen(pen(l.color, l.width, penStyle(l.style)));
    p.drawLine(QPointF(l.from.x() * U, l.from.y() * U), QPointF(l.to.x() * U, l.to.y() * U));
}

void draw(QPainter& p, const PreparedFrame& f)
{
    const QRectF r = units(f.rect);
    // The fill goes first so that the border is drawn over it.
    if (const QColor fill = f.fill; fill.alpha() > 0) p.fillRect(r, fill);
    if (f.sides == ReportStyle::NoSide || f.width <= 0) return;
    p.setPen(pen(f.color, f.width));
    p.setBrush(Qt::NoBrush);
    if (f.sides == ReportStyle::AllSides) {
        p.drawRect(r);
        return;
    }
    if (f.sides & ReportStyle::LeftSide) p.drawLine(r.topLeft(), r.bottomLeft());
    if (f.sides & ReportStyle::TopSide) p.drawLine(r.topLeft(), r.topRight());
    if (f.sides & ReportStyle::RightSide) p.drawLine(r.topRight(), r.bottomRight());
    if (f.sides & ReportStyle::BottomSide) p.drawLine(r.bottomLeft(), r.bottomRight());
}

void draw(QPainter& p, const PreparedPicture& pic)
{
    // The hint stays set on the painter, so it is written for each picture, on or off; otherwise a
    // smoothed photo would blur the QR code after it.
    p.setRenderHint(QPainter::SmoothPixmapTransform, pic.smooth);
    p.drawImage(units(pic.rect), pic.image.get());
}

// A page wider than high is given as its upright size plus the landscape flag: 297 x 210 becomes
// 210 x 297, Landscape. Margins are zero because the items' positions already include the
// template's margins.
QPageLayout layoutOf(const PreparedPage& page)
{
    const QSizeF s = page.size;
    const bool landscape = s.width() > s.height();
    const QPageSize size(landscape ? s.transposed() : s, QPageSize::Millimeter);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// Qt's PDF writer names each glyph by the smallest character that maps to it. The CJK fonts share
// glyphs between characters (radicals U+2F00.. and 青, 戶 and 户), so the text would read back wrong.
// For each character the report uses: the character Qt names its glyph by, when that differs.
QHash<uint, uint> sharedGlyphNames(const PreparedReport& report)
{
    QSet<uint> used;
    QList<PreparedFont> fonts;
    for (const PreparedPage& p : report.pages) {
        for (const PreparedItem& item : p.items) {
            const auto* t = std::get_if<PreparedText>(&item);
            if (!t) continue;
            for (QChar c : t->text)
                if (c.unicode() >= 0x2E80) used.insert(c.unicode());
            PreparedFont f = t->font.get();
            // Which characters share a glyph does not depend on size or underline, so fonts
            // differing in nothing else are examined once.
            f.pointSize = 10;
            f.underline = false;
            if (!fonts.contains(f)) fonts << f;
        }
    }
    QHash<uint, uint> out;
    if (used.isEmpty()) return out;
    for (const PreparedFont& f : fonts) {
        const QRawFont raw = QRawFont::fromFont(ReportFonts::font(f));
        const QHash<uint, uint> shared = GlyphSharing::smallerSharing(raw, used);
        // The result is keyed by the character Qt writes and gives the one the report uses, for
        // example U+2FAD to U+9752 (青). When fonts disagree, the entry found first stays.
        for (auto it = shared.cbegin(); it != shared.cend(); ++it)
            if (!out.contains(it.value())) out.insert(it.value(), it.key());
    }
    return out;
}

// Rewrites those characters in the ToUnicode maps (same length, so no offset changes).
void fixToUnicode(QByteArray& pdf, const QHash<uint, uint>& table)
{
    if (table.isEmpty()) return;
    qsizetype at = 0;
    // Works on the raw bytes, one begincmap to endcmap section at a time; a section without an end
    // stops the search.
    while ((at = pdf.indexOf("begincmap", at)) >= 0) {
        const qsizetype end = pdf.indexOf("endcmap", at);
        if (end < 0) return;
        bool inRange = false, inChar = false;
        qsizetype line = at;
        while (line < end) {
            qsizetype next = pdf.indexOf('\n', line);
            if (next < 0 || next > end) next = end;
            const QByteArray text = pdf.mid(line, next - line).trimmed();
            if (text.endsWith("beginbfrange")) inRange = true;
            else if (text.startsWith("endbfrange")) inRange = false;
            else if (text.endsWith("beginbfchar")) inChar = true;
            else if (text.startsWith("endbfchar")) inChar = false;
            else if (inRange || inChar) {
                // Skip the source codes: two of a range, one of a single character.
                int skip = inRange ? 2 : 1;
                // In a range line such as <0003> <0003> <2FAD> the first two codes are skipped and
                // the third may be replaced; in a bfchar line just the first is skipped.
                for (qsizetype i = line; i < next; ++i) {
                    if (pdf[i] != '<') continue;
                    const qsizetype close = pdf.indexOf('>', i);
                    if (close < 0 || close > next) break;
                    if (skip > 0) {
                        --skip;
                    } else if (close - i == 5) {
                        // A distance of 5 between the brackets means exactly four hex digits;
                        // longer targets, such as surrogate pairs, are left as they are.
                        bool ok = false;
                        const uint c = pdf.mid(i + 1, 4).toUInt(&ok, 16);
                        if (ok && table.contains(c)) {
                            // Padding to four digits keeps the length, on which the PDF's offset
                            // table and the positions held in next and end depend.
                            const QByteArray hex = QByteArray::number(table.value(c), 16).toUpper().rightJustified(4, '0');
                            pdf.replace(i + 1, 4, hex);
                        }
                    }
                    i = close;
                }
            }
            line = next + 1;
        }
        at = end;
    }
}

}  // namespace

void paint(const PreparedReport& report, int page, QPainter& painter, const QRectF& target)
{
    if (page < 0 || page >= report.pageCount()) return;
    const PreparedPage& p = report.pages[size_t(page)];
    QRectF t = target;
    if (t.isEmpty() && painter.device()) t = QRectF(0, 0, painter.device()->width(), painter.device()->height());
    if (t.isEmpty() || p.size.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.translate(t.topLeft());
    // Both axes are scaled on their own: a page 210 mm wide on a target 840 wide gets 4 target
    // units per millimetre. A target of other proportions stretches the page.
    painter.scale(t.width() / (p.size.width() * U), t.height() / (p.size.height() * U));
    painter.setClipRect(QRectF(0, 0, p.size.width() * U, p.size.height() * U));
    FontCache fonts;
    for (const PreparedItem& item : p.items) {
        std::visit([&](const auto& x) {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, PreparedText>) draw(painter, x, fonts);
            else draw(painter, x);
        }, item);
    }
    painter.restore();
}

bool writePdf(const PreparedReport& report, const QString& path, QString* error, const QString& title)
{
    // The PDF is built in memory because its bytes are still changed before they reach the file.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(600);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("青禾影楼收费管理系统"));
    // The first page starts with painter.begin(), so its layout must be set before; for later
    // pages the same holds for newPage().
    if (!report.pages.empty()) writer.setPageLayout(layoutOf(report.pages.front()));
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error) *error = QStringLiteral("无法写入文件“%1”。").arg(QFileInfo(path).fileName());
        return false;
    }
    for (int i = 0; i < report.pageCount(); ++i) {
        if (i > 0) {
            writer.setPageLayout(layoutOf(report.pages[size_t(i)]));
            writer.newPage();
        }
        const QRectF full = writer.pageLayout().fullRectPixels(writer.resolution());
        paint(report, i, painter, QRectF(QPointF(0, 0), full.size()));
    }
    // end() writes the closing parts of the PDF, so the buffer may be read only afterwards.
    painter.end();
    QByteArray pdf = buffer.data();
    fixToUnicode(pdf, sharedGlyphNames(report));
    // An empty reason means the file was saved.
    if (const QString why = SystemReason::saveWhole(path, pdf); !why.isEmpty()) {
        if (error) *error = QStringLiteral("无法写入文件“%1”：%2").arg(QFileInfo(path).fileName(), why);
        return false;
    }
    return true;
}

}  // namespace ReportPainter
