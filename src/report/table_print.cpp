#include "report/table_print.h"

#include "report/report_expression.h"
#include "report/report_fonts.h"
#include "report/row_set_data_set.h"
#include "report/text_object.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace TablePrint {
namespace {

constexpr double kPixel = 25.4 / 96;  // mm of one screen pixel, the unit the section fonts are given in
constexpr double kAllowance = 1.2;    // a table up to 20 % too wide is shrunk instead of turned
constexpr double kPadXEm = 0.27;     // cell padding as a share of the font's size: 1 mm at the full size
constexpr double kPadYEm = 0.16;
constexpr double kMinPoints = 7;     // the table shrinks no further; long texts wrap instead
constexpr double kSlack = 0.1;       // mm a column keeps beside its widest text
constexpr int kMinWrapChars = 4;     // a wrapped column keeps room for this many wide characters

double pointsOfPixels(double px)
{
    return px * 72.0 / 96.0;
}

// The sections of the table printer.
struct Sections {
    PreparedFont title{QStringLiteral("黑体"), pointsOfPixels(20), true};
    PreparedFont pageHeader{QStringLiteral("宋体"), pointsOfPixels(14)};
    PreparedFont pageFooter{QStringLiteral("Arial"), pointsOfPixels(13)};
    PreparedFont header{QStringLiteral("宋体"), pointsOfPixels(14)};
    PreparedFont body{QStringLiteral("宋体"), pointsOfPixels(14)};
    double frame = kPixel;
};

int hAlign(int option)
{
    return option == 0 ? Qt::AlignLeft : option == 1 ? Qt::AlignHCenter : Qt::AlignRight;
}

double lineHeight(const PreparedFont& f)
{
    return QFontMetricsF(ReportFonts::font(f)).height() / ReportFonts::kUnitsPerMm;
}

// The font at a whole pixel size, so that measuring and drawing use the same size.
PreparedFont atPixels(PreparedFont f, int units)
{
    f.pointSize = units * 72.0 / (25.4 * ReportFonts::kUnitsPerMm);
    return f;
}

// The text broken into lines no wider than width (mm) in the font: at word boundaries, else anywhere.
QStringList wrapLines(const QString& text, const QFont& font, double width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width * ReportFonts::kUnitsPerMm);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

struct Layout {
    PageSettings page;
    Sections fonts;
    double padX = 1.0, padY = 0.6;      // mm inside each cell
    std::vector<double> widths;         // mm per column
    std::vector<int> alignments;        // Qt flags per column
    std::vector<bool> wraps;            // column narrowed below its widest text: texts wrap
    QStringList labels;                 // with line breaks where a narrowed column's label wraps
    std::vector<QStringList> cells;     // trimmed display texts per row, line breaks where they wrap
    std::vector<double> rowHeights;     // mm per row
    double rowHeight = 0, headerHeight = 0, titleHeight = 0, pageHeaderHeight = 0, footerHeight = 0;
};

// Only texts that are not figures, dates or flags may wrap.
bool mayWrap(const ReportField& f)
{
    return f.type == FieldType::Text && !(f.alignment & (Qt::AlignRight | Qt::AlignHCenter));
}

Layout measure(const ReportDataSet& rows, const TablePrintOptions& o)
{
    Layout l;
    l.page.paper = PageSettings::paperOfCode(o.paperCode);
    l.page.landscape = !o.portrait;
    l.page.marginLeft = l.page.marginTop = l.page.marginRight = l.page.marginBottom = 0;

    const int n = rows.fieldCount();
    const QFontMetricsF headerMetrics(ReportFonts::font(l.fonts.header));
    const QFontMetricsF bodyMetrics(ReportFonts::font(l.fonts.body));
    // Per column the widest label and text at the full size, and the text that is widest.
    std::vector<double> widest(size_t(n), 0.0), widestLabel(size_t(n), 0.0);
    QStringList widestText;
    std::vector<bool> wrappable;
    for (int c = 0; c < n; ++c) {
        const ReportField f = rows.field(c);
        l.labels << f.label;
        l.alignments.push_back(int(f.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
        wrappable.push_back(mayWrap(f));
        widestLabel[size_t(c)] = headerMetrics.horizontalAdvance(f.label);
        widestText << QString();
    }
    const int count = rows.rowCount();
    l.cells.reserve(size_t(count));
    QHash<QString, double> advance;
    for (int r = 0; r < count; ++r) {
        QStringList line;
        line.reserve(n);
        for (int c = 0; c < n; ++c) {
            const QString text = rows.displayText(r, c).trimmed();
            auto it = advance.constFind(text);
            if (it == advance.cend()) it = advance.insert(text, bodyMetrics.horizontalAdvance(text));
            if (*it > widest[size_t(c)]) {
                widest[size_t(c)] = *it;
                widestText[c] = text;
            }
            line << text;
        }
        l.cells.push_back(std::move(line));
    }

    // Column widths at a body size of `units` (1/10 mm): the widest label and text measured again at
    // that size (never less than their full-size width scaled down), padding in proportion.
    const int fullUnits = ReportFonts::font(l.fonts.body).pixelSize();
    auto widthsAt = [&](int units, double* pad) {
        const PreparedFont header = atPixels(l.fonts.header, units), body = atPixels(l.fonts.body, units);
        const QFontMetricsF hm(ReportFonts::font(header)), bm(ReportFonts::font(body));
        const double scale = double(units) / fullUnits;
        *pad = kPadXEm * units / ReportFonts::kUnitsPerMm;
        std::vector<double> w;
        for (int c = 0; c < n; ++c) {
            const double label = qMax(hm.horizontalAdvance(l.labels.at(c)), widestLabel[size_t(c)] * scale);
            const double text = qMax(bm.horizontalAdvance(widestText.at(c)), widest[size_t(c)] * scale);
            w.push_back(qMax(label, text) / ReportFonts::kUnitsPerMm + 2 * *pad + kSlack);
        }
        return w;
    };
    auto sum = [](const std::vector<double>& w) {
        double total = 0;
        for (double x : w) total += x;
        return total;
    };

    // Too wide for portrait: landscape; within the allowance, or still too wide, everything shrinks to
    // fit, down to 7 pt; still too wide there, the long text columns are narrowed and wrap.
    double pad = 0;
    l.widths = widthsAt(fullUnits, &pad);
    double available = l.page.printableSize().width();
    if (!l.page.landscape && sum(l.widths) > available * kAllowance) {
        l.page.landscape = true;
        available = l.page.printableSize().width();
    }
    int units = fullUnits;
    l.wraps.assign(size_t(n), false);
    if (sum(l.widths) > available) {
        const int minUnits = int(std::ceil(kMinPoints * 25.4 / 72.0 * ReportFonts::kUnitsPerMm - 1e-9));
        units = qBound(minUnits, int(fullUnits * available / sum(l.widths)), fullUnits);
        l.widths = widthsAt(units, &pad);
        while (units > minUnits && sum(l.widths) > available) l.widths = widthsAt(--units, &pad);
        const double total = sum(l.widths);
        if (total > available) {
            // Water level: wrappable columns wider than it are cut down to it, so that the table fits.
            const double floorWidth = kMinWrapChars * units / ReportFonts::kUnitsPerMm + 2 * pad + kSlack;
            double fixed = 0;
            std::vector<double> open;
            for (int c = 0; c < n; ++c) {
                if (wrappable[size_t(c)] && l.widths[size_t(c)] > floorWidth) open.push_back(l.widths[size_t(c)]);
                else fixed += l.widths[size_t(c)];
            }
            std::sort(open.begin(), open.end());
            double level = floorWidth, rest = available - fixed;
            for (size_t i = 0; i < open.size(); ++i) {
                const double even = rest / double(open.size() - i);
                if (open[i] >= even) {
                    level = qMax(floorWidth, even);
                    break;
                }
                rest -= open[i];
            }
            for (int c = 0; c < n; ++c) {
                if (wrappable[size_t(c)] && l.widths[size_t(c)] > level) {
                    l.widths[size_t(c)] = level;
                    l.wraps[size_t(c)] = true;
                }
            }
        } else {
            for (double& w : l.widths) w *= available / total;  // the table fills the width
        }
        l.fonts.header = atPixels(l.fonts.header, units);
        l.fonts.body = atPixels(l.fonts.body, units);
    }
    l.padX = pad;
    l.padY = kPadYEm * units / ReportFonts::kUnitsPerMm;

    // Narrowed columns: texts broken into lines, rows as tall as their most lines.
    const QFont body = ReportFonts::font(l.fonts.body), header = ReportFonts::font(l.fonts.header);
    const QFontMetricsF bm(body), hm(header);
    auto height = [&](const QFontMetricsF& m, qsizetype lines) {
        return (m.height() + double(lines - 1) * m.lineSpacing()) / ReportFonts::kUnitsPerMm + 2 * l.padY;
    };
    l.rowHeight = height(bm, 1);
    l.headerHeight = height(hm, 1);
    l.rowHeights.assign(l.cells.size(), l.rowHeight);
    for (int c = 0; c < n; ++c) {
        if (!l.wraps[size_t(c)]) continue;
        const double inner = l.widths[size_t(c)] - 2 * l.padX - kSlack;
        const QStringList label = wrapLines(l.labels.at(c), header, inner);
        l.labels[c] = label.join('\n');
        l.headerHeight = qMax(l.headerHeight, height(hm, label.size()));
        for (size_t r = 0; r < l.cells.size(); ++r) {
            QString& text = l.cells[r][c];
            if (bm.horizontalAdvance(text) <= inner * ReportFonts::kUnitsPerMm) continue;
            const QStringList lines = wrapLines(text, body, inner);
            text = lines.join('\n');
            l.rowHeights[r] = qMax(l.rowHeights[r], height(bm, lines.size()));
        }
    }
    l.titleHeight = o.title.isEmpty() ? 0 : lineHeight(l.fonts.title) + 4;
    l.pageHeaderHeight = o.pageHeader.isEmpty() ? 0 : lineHeight(l.fonts.pageHeader) + 2;
    l.footerHeight = lineHeight(l.fonts.pageFooter) + 3;
    return l;
}

void addCell(PreparedPage& p, const QRectF& r, double pad, const QString& text, const PreparedFont& font, int align)
{
    if (!text.isEmpty())
        p.items.push_back(PreparedText{r.adjusted(pad, 0, -pad, 0), text, font, align, false, Qt::black});
}

// The frames of all cells between top and bottom: one line per row and column border.
void addRules(PreparedPage& p, const std::vector<double>& widths, const std::vector<double>& rows, double frame)
{
    if (rows.size() < 2) return;
    double right = 0;
    for (double w : widths) right += w;
    for (double y : rows) p.items.push_back(PreparedLine{QPointF(0, y), QPointF(right, y), frame, Qt::black});
    double x = 0;
    p.items.push_back(PreparedLine{QPointF(0, rows.front()), QPointF(0, rows.back()), frame, Qt::black});
    for (double w : widths) {
        x += w;
        p.items.push_back(PreparedLine{QPointF(x, rows.front()), QPointF(x, rows.back()), frame, Qt::black});
    }
}

}  // namespace

QString footerText(const TablePrintOptions& o)
{
    const QString page = QStringLiteral("第[PAGE#]页");
    return o.pageFooter.isEmpty() ? page : o.pageFooter + QStringLiteral("    ") + page;
}

namespace {

// The table laid out a slice of rows at a time; a page is handed out once the next one opens.
class TablePreparation : public ReportPreparation {
public:
    TablePreparation(const ReportDataSet& rows, const TablePrintOptions& o)
        : o_(o), l_(measure(rows, o)), size_(l_.page.pageSize()), width_(l_.page.printableSize().width()),
          bottom_(size_.height() - l_.footerHeight), footer_(footerText(o)),
          footerLater_(ReportExpression::usesTotalPages(footer_))
    {
    }

    bool step(int rows) override
    {
        if (done_) return true;
        if (out_.pages.empty()) open();
        for (; rows > 0 && row_ < l_.cells.size(); --rows, ++row_) {
            const double height = l_.rowHeights[row_];
            if (y_ + height > bottom_ + 1e-6 && borders_.size() > 2) open();
            PreparedPage& p = out_.pages.back();
            const QStringList& line = l_.cells[row_];
            double x = 0;
            for (size_t c = 0; c < l_.widths.size(); ++c) {
                addCell(p, QRectF(x, y_, l_.widths[c], height), l_.padX, line.at(qsizetype(c)), l_.fonts.body,
                        l_.alignments[c]);
                x += l_.widths[c];
            }
            y_ += height;
            borders_.push_back(y_);
        }
        if (row_ < l_.cells.size()) return false;
        placePicture();
        close();
        if (footerLater_)
            for (int i = 0; i < out_.pageCount(); ++i) addFooter(i);
        done_ = true;
        return true;
    }

    bool finished() const override { return done_; }
    int rowsDone() const override { return int(row_); }
    int rowsTotal() const override { return int(l_.cells.size()); }
    int pagesDone() const override { return done_ ? out_.pageCount() : std::max(0, out_.pageCount() - 1); }

    bool deliver(PreparedReport& shown) override
    {
        if (done_) {
            if (handedOut_) return false;
            shown = out_;
            handedOut_ = true;
            return true;
        }
        const int ready = out_.pageCount() - 1;  // the last page is still being filled
        if (shown.pageCount() >= ready) return false;
        for (int i = shown.pageCount(); i < ready; ++i) shown.pages.push_back(out_.pages[size_t(i)]);
        return true;
    }

private:
    void header(PreparedPage& p)
    {
        double x = 0;
        for (size_t c = 0; c < l_.widths.size(); ++c) {
            addCell(p, QRectF(x, y_, l_.widths[c], l_.headerHeight), l_.padX, l_.labels.at(qsizetype(c)), l_.fonts.header,
                    Qt::AlignCenter);
            x += l_.widths[c];
        }
        borders_ = {y_};
        y_ += l_.headerHeight;
        borders_.push_back(y_);
    }

    void addFooter(int i)
    {
        ReportExpression::Context ctx;
        ctx.totalPages = out_.pageCount();
        ctx.page = i + 1;
        out_.pages[size_t(i)].items.push_back(PreparedText{QRectF(l_.padX, bottom_, width_ - 2 * l_.padX, l_.footerHeight),
                                                           ReportExpression::expand(footer_, ctx), l_.fonts.pageFooter,
                                                           Qt::AlignCenter, false, Qt::black});
    }

    // The options' picture (a window's chart) below the last row, at its size on screen, shrunk to the
    // page; on a page of its own when the rest of the last one is too short.
    void placePicture()
    {
        if (o_.picture.isNull()) return;
        constexpr double gap = 3;
        QSizeF size = QSizeF(o_.picture.size()) / o_.picture.devicePixelRatio() * kPixel;
        const QSizeF room(width_, bottom_ - gap);
        if (size.width() > room.width() || size.height() > room.height()) size.scale(room, Qt::KeepAspectRatio);
        if (y_ + gap + size.height() > bottom_ + 1e-6) {
            close();
            out_.pages.push_back(PreparedPage{size_, {}});
            y_ = 0;
            borders_.clear();
        }
        out_.pages.back().items.push_back(PreparedPicture{QRectF(QPointF(0, y_ + gap), size), o_.picture, true});
        y_ += gap + size.height();
    }

    void close()
    {
        addRules(out_.pages.back(), l_.widths, borders_, l_.fonts.frame);
        if (!footerLater_) addFooter(out_.pageCount() - 1);
    }

    void open()
    {
        if (!out_.pages.empty()) close();
        out_.pages.push_back(PreparedPage{size_, {}});
        PreparedPage& p = out_.pages.back();
        y_ = 0;
        if (out_.pageCount() == 1 && l_.titleHeight > 0) {
            p.items.push_back(PreparedText{QRectF(l_.padX, y_, width_ - 2 * l_.padX, l_.titleHeight), o_.title, l_.fonts.title,
                                           hAlign(o_.titleAlignment) | Qt::AlignVCenter, false, Qt::black});
            y_ += l_.titleHeight;
        }
        if (l_.pageHeaderHeight > 0) {
            p.items.push_back(PreparedText{QRectF(l_.padX, y_, width_ - 2 * l_.padX, l_.pageHeaderHeight), o_.pageHeader,
                                           l_.fonts.pageHeader, hAlign(o_.pageHeaderAlignment) | Qt::AlignVCenter, false,
                                           Qt::black});
            y_ += l_.pageHeaderHeight;
        }
        header(p);
    }

    const TablePrintOptions o_;
    const Layout l_;
    const QSizeF size_;
    const double width_, bottom_;
    const QString footer_;
    bool footerLater_;  // the footer names the page count: written once it is known
    PreparedReport out_;
    size_t row_ = 0;
    double y_ = 0;
    std::vector<double> borders_;  // row borders of the current page
    bool done_ = false;
    bool handedOut_ = false;
};

}  // namespace

PreparedReport prepare(const RowSet& rows, const TablePrintOptions& options)
{
    return prepare(RowSetDataSet(QStringLiteral("rows"), rows, true), options);
}

PreparedReport prepare(const ReportDataSet& rows, const TablePrintOptions& o)
{
    return TablePreparation(rows, o).finish();
}

std::unique_ptr<ReportPreparation> preparation(const RowSet& rows, const TablePrintOptions& options)
{
    return preparation(RowSetDataSet(QStringLiteral("rows"), rows, true), options);
}

std::unique_ptr<ReportPreparation> preparation(const ReportDataSet& rows, const TablePrintOptions& options)
{
    return std::make_unique<TablePreparation>(rows, options);
}

std::unique_ptr<ReportTemplate> buildTemplate(const ReportDataSet& rows, const TablePrintOptions& o)
{
    const Layout l = measure(rows, o);
    auto t = std::make_unique<ReportTemplate>();
    t->page = l.page;
    const double width = l.page.printableSize().width();
    auto text = [](ReportBand* band, const QRectF& r, const QString& s, const PreparedFont& f, ReportStyle::HAlign h,
                   int frame, bool wrap = false) {
        auto o = std::make_unique<TextObject>();
        o->setGeometry(r);
        o->text = s;
        o->fontName = f.family;
        o->fontSize = f.pointSize;
        o->bold = f.bold;
        o->hAlign = h;
        o->frame = frame;
        o->frameWidth = kPixel;
        o->padding = 0;
        o->trimmed = true;
        o->wordWrap = o->autoHeight = wrap;
        band->add(std::move(o));
    };
    auto hOf = [](int option) {
        return option == 0 ? ReportStyle::HAlign::Left : option == 1 ? ReportStyle::HAlign::Center : ReportStyle::HAlign::Right;
    };
    auto hOfFlags = [](int flags) {
        return flags & Qt::AlignRight ? ReportStyle::HAlign::Right
             : flags & Qt::AlignHCenter ? ReportStyle::HAlign::Center : ReportStyle::HAlign::Left;
    };
    if (l.titleHeight > 0) {
        ReportBand* b = t->ensureBand(ReportBand::Type::ReportTitle);
        b->height = l.titleHeight;
        text(b, QRectF(l.padX, 0, width - 2 * l.padX, l.titleHeight), o.title, l.fonts.title, hOf(o.titleAlignment), 0);
    }
    if (l.pageHeaderHeight > 0) {
        ReportBand* b = t->ensureBand(ReportBand::Type::PageHeader);
        b->height = l.pageHeaderHeight;
        text(b, QRectF(l.padX, 0, width - 2 * l.padX, l.pageHeaderHeight), o.pageHeader, l.fonts.pageHeader,
             hOf(o.pageHeaderAlignment), 0);
    }
    ReportBand* head = t->ensureBand(ReportBand::Type::ColumnHeader);
    head->height = l.headerHeight;
    ReportBand* data = t->ensureBand(ReportBand::Type::MasterData);
    data->height = l.rowHeight;
    data->dataSet = rows.name();
    double x = 0;
    for (size_t c = 0; c < l.widths.size(); ++c) {
        text(head, QRectF(x, 0, l.widths[c], l.headerHeight), rows.field(int(c)).label, l.fonts.header,
             ReportStyle::HAlign::Center, ReportStyle::AllSides, l.wraps[c]);
        const QString field = rows.field(int(c)).name;
        text(data, QRectF(x, 0, l.widths[c], l.rowHeight), QStringLiteral("[%1.`%2`]").arg(rows.name(), field),
             l.fonts.body, hOfFlags(l.alignments[c]), ReportStyle::AllSides, l.wraps[c]);
        x += l.widths[c];
    }
    ReportBand* foot = t->ensureBand(ReportBand::Type::PageFooter);
    foot->height = l.footerHeight;
    text(foot, QRectF(l.padX, 0, width - 2 * l.padX, l.footerHeight), footerText(o), l.fonts.pageFooter,
         ReportStyle::HAlign::Center, 0);
    return t;
}

}  // namespace TablePrint
