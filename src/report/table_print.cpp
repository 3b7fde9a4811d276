#include "report/table_print.h"

#include "report/report_expression.h"
#include "report/report_fonts.h"
#include "report/row_set_data_set.h"
#include "report/text_object.h"

#include <QFontMetricsF>
#include <QSet>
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
    double rowHeight = 0, headerHeight = 0, titleHeight = 0, pageHeaderHeight = 0, footerHeight = 0;
    double lineHeight = 0, lineSpacing = 0;  // mm of the body font's first and each further line

    // mm of a row of that many lines.
    double heightOf(qsizetype lines) const { return lineHeight + double(lines - 1) * lineSpacing + 2 * padY; }
    // The most lines a row of at most `room` mm holds (0 when not even one).
    int linesIn(double room) const
    {
        const double spare = room + 1e-6 - lineHeight - 2 * padY;
        return spare < 0 ? 0 : 1 + int(std::floor(spare / lineSpacing));
    }
    // mm inside a column, where its texts go.
    double inner(size_t c) const { return widths[c] - 2 * padX - kSlack; }
};

// Only texts that are not figures, dates or flags may wrap.
bool mayWrap(const ReportField& f)
{
    return f.type == FieldType::Text && !(f.alignment & (Qt::AlignRight | Qt::AlignHCenter));
}

// Widths of texts in one font, the advance of each character measured once. Never less than the
// text laid out whole (kerning only narrows it); texts outside the basic plane are measured whole.
class Advances {
public:
    explicit Advances(const QFont& font) : metrics_(font), table_(size_t(0x10000), -1.0) {}

    double of(const QString& text)
    {
        double width = 0;
        for (const QChar c : text) {
            if (c.isSurrogate()) return metrics_.horizontalAdvance(text);
            double& a = table_[c.unicode()];
            if (a < 0) a = metrics_.horizontalAdvance(c);
            width += a;
        }
        return width;
    }

private:
    QFontMetricsF metrics_;
    std::vector<double> table_;
};

// The columns measured a row at a time: per column its widest label and text at the full size;
// finish() lays them out on the page.
class ColumnMeasure {
public:
    ColumnMeasure(const ReportDataSet& rows, const TablePrintOptions& o)
        : rows_(rows), o_(o), n_(rows.fieldCount()), body_(ReportFonts::font(l_.fonts.body))
    {
        l_.page.paper = PageSettings::paperOfCode(o.paperCode);
        l_.page.landscape = !o.portrait;
        l_.page.marginLeft = l_.page.marginTop = l_.page.marginRight = l_.page.marginBottom = 0;
        const QFontMetricsF headerMetrics(ReportFonts::font(l_.fonts.header));
        widest_.assign(size_t(n_), 0.0);
        widestLabel_.assign(size_t(n_), 0.0);
        for (int c = 0; c < n_; ++c) {
            const ReportField f = rows.field(c);
            l_.labels << f.label;
            l_.alignments.push_back(int(f.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
            wrappable_.push_back(mayWrap(f));
            widestLabel_[size_t(c)] = headerMetrics.horizontalAdvance(f.label);
            widestText_ << QString();
        }
    }

    void add(int row)
    {
        for (int c = 0; c < n_; ++c) {
            const QString text = rows_.displayText(row, c).trimmed();
            const double width = body_.of(text);
            if (width > widest_[size_t(c)]) {
                widest_[size_t(c)] = width;
                widestText_[c] = text;
            }
        }
    }

    Layout finish() const;

private:
    const ReportDataSet& rows_;
    const TablePrintOptions& o_;
    const int n_;
    Layout l_;
    Advances body_;
    std::vector<double> widest_, widestLabel_;
    QStringList widestText_;
    std::vector<bool> wrappable_;
};

Layout ColumnMeasure::finish() const
{
    Layout l = l_;
    const int n = n_;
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
            const double label = qMax(hm.horizontalAdvance(l.labels.at(c)), widestLabel_[size_t(c)] * scale);
            const double text = qMax(bm.horizontalAdvance(widestText_.at(c)), widest_[size_t(c)] * scale);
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
                if (wrappable_[size_t(c)] && l.widths[size_t(c)] > floorWidth) open.push_back(l.widths[size_t(c)]);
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
                if (wrappable_[size_t(c)] && l.widths[size_t(c)] > level) {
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

    // Narrowed columns: labels broken into lines (the rows' texts are broken as they are laid out).
    const QFont header = ReportFonts::font(l.fonts.header);
    const QFontMetricsF bm(ReportFonts::font(l.fonts.body)), hm(header);
    l.lineHeight = bm.height() / ReportFonts::kUnitsPerMm;
    l.lineSpacing = bm.lineSpacing() / ReportFonts::kUnitsPerMm;
    auto headerHeight = [&](qsizetype lines) {
        return (hm.height() + double(lines - 1) * hm.lineSpacing()) / ReportFonts::kUnitsPerMm + 2 * l.padY;
    };
    l.rowHeight = l.heightOf(1);
    l.headerHeight = headerHeight(1);
    for (int c = 0; c < n; ++c) {
        if (!l.wraps[size_t(c)]) continue;
        const QStringList label = wrapLines(l.labels.at(c), header, l.inner(size_t(c)));
        l.labels[c] = label.join('\n');
        l.headerHeight = qMax(l.headerHeight, headerHeight(label.size()));
    }
    l.titleHeight = o_.title.isEmpty() ? 0 : lineHeight(l.fonts.title) + 4;
    l.pageHeaderHeight = o_.pageHeader.isEmpty() ? 0 : lineHeight(l.fonts.pageHeader) + 2;
    l.footerHeight = lineHeight(l.fonts.pageFooter) + 3;
    return l;
}

Layout measure(const ReportDataSet& rows, const TablePrintOptions& o)
{
    ColumnMeasure m(rows, o);
    for (int r = 0, count = rows.rowCount(); r < count; ++r) m.add(r);
    return m.finish();
}

void addCell(PreparedPage& p, const QRectF& r, double pad, const QString& text, PreparedFontRef font, int align)
{
    if (!text.isEmpty()) p.items.push_back(PreparedText{r.adjusted(pad, 0, -pad, 0), text, font, align});
}

// The frames of all cells between top and bottom: one line per row and column border.
void addRules(PreparedPage& p, const std::vector<double>& widths, const std::vector<double>& rows, double frame)
{
    if (rows.size() < 2) return;
    double right = 0;
    for (double w : widths) right += w;
    for (double y : rows) p.items.emplace_back(std::in_place_type<PreparedLine>, QPointF(0, y), QPointF(right, y), frame);
    double x = 0;
    p.items.emplace_back(std::in_place_type<PreparedLine>, QPointF(0, rows.front()), QPointF(0, rows.back()), frame);
    for (double w : widths) {
        x += w;
        p.items.emplace_back(std::in_place_type<PreparedLine>, QPointF(x, rows.front()), QPointF(x, rows.back()), frame);
    }
}

}  // namespace

QString footerText(const TablePrintOptions& o)
{
    const QString page = QStringLiteral("第[PAGE#]页");
    return o.pageFooter.isEmpty() ? page : o.pageFooter + QStringLiteral("    ") + page;
}

namespace {

// The table a slice of rows at a time: first every row is measured, then the rows are read again
// and laid out; a page is handed out once the next one opens.
class TablePreparation : public ReportPreparation {
public:
    // `rows` must outlive the preparation; `owned` is kept with it when given.
    TablePreparation(const ReportDataSet& rows, const TablePrintOptions& o, std::unique_ptr<ReportDataSet> owned = {})
        : owned_(std::move(owned)), rows_(rows), o_(o), count_(rows.rowCount()), footer_(footerText(o)),
          footerLater_(ReportExpression::usesTotalPages(footer_)), measure_(std::make_unique<ColumnMeasure>(rows, o_))
    {
    }

    bool step(int rows) override
    {
        if (done_) return true;
        if (measure_) {
            for (; rows > 0 && measured_ < count_; --rows) measure_->add(measured_++);
            if (measured_ < count_) return false;
            start(measure_->finish());
        }
        if (out_.pages.empty()) open();
        for (; rows > 0 && row_ < count_ && row_ < rows_.rowCount(); --rows) addRow(row_++);
        if (row_ < count_ && row_ < rows_.rowCount()) return false;
        placePicture();
        close();
        if (footerLater_)  // pages moved out already get theirs when the rest is delivered
            for (int i = handed_; i < out_.pageCount(); ++i) addFooter(out_.pages[size_t(i)], i);
        done_ = true;
        return true;
    }

    bool finished() const override { return done_; }
    // While measuring, the rows measured; then the rows laid out.
    int rowsDone() const override { return measure_ ? measured_ : row_; }
    int rowsTotal() const override { return count_; }
    int pagesDone() const override { return done_ ? out_.pageCount() : std::max(0, out_.pageCount() - 1); }

    // Pages are moved into `shown` (the same report at every call); the finished report gets the
    // rest, and the footers that name the page count on every page.
    bool deliver(PreparedReport& shown) override
    {
        if (handedOut_) return false;
        const int ready = done_ ? out_.pageCount() : out_.pageCount() - 1;  // the last page is still being filled
        if (!done_ && handed_ >= ready) return false;
        const int before = handed_;
        for (; handed_ < ready; ++handed_) shown.pages.push_back(std::move(out_.pages[size_t(handed_)]));
        if (done_) {
            if (footerLater_)
                for (int i = 0; i < before && i < shown.pageCount(); ++i) addFooter(shown.pages[size_t(i)], i);
            handedOut_ = true;
        }
        return true;
    }

private:
    void start(Layout l)
    {
        measure_.reset();
        l_ = std::move(l);
        size_ = l_.page.pageSize();
        width_ = l_.page.printableSize().width();
        bottom_ = size_.height() - l_.footerHeight;
        roomOfPage_ = bottom_ - l_.pageHeaderHeight - l_.headerHeight;
        body_ = ReportFonts::font(l_.fonts.body);
        advances_ = std::make_unique<Advances>(body_);
        bodyFont_ = l_.fonts.body;
        headerFont_ = l_.fonts.header;
        seen_.resize(l_.widths.size());
    }

    // A row read again; where its wrapped texts make it taller than the rest of the page, it goes on
    // the next page, and one taller than a whole page continues there line by line.
    void addRow(int r)
    {
        const size_t n = l_.widths.size();
        std::vector<QStringList> lines(n);
        qsizetype most = 1;
        for (size_t c = 0; c < n; ++c) {
            QString text = rows_.displayText(r, int(c)).trimmed();  // the untrimmed one gone, so that it can be cut
            text = shared(c, std::move(text));
            for (size_t before = 0; before < c; ++before)  // an amount paid in full prints twice in a row
                if (lines[before].size() == 1 && lines[before].front() == text) text = lines[before].front();
            if (l_.wraps[c] && advances_->of(text) > l_.inner(c) * ReportFonts::kUnitsPerMm)
                lines[c] = wrapLines(text, body_, l_.inner(c));
            else
                lines[c] = QStringList{text};
            most = std::max(most, lines[c].size());
        }
        for (qsizetype from = 0; from < most;) {
            const bool pageHasRows = borders_.size() > 2;
            qsizetype take = most - from;
            if (l_.heightOf(take) > bottom_ - y_ + 1e-6) {
                if (pageHasRows && l_.heightOf(take) <= roomOfPage_ + 1e-6) {
                    open();
                    continue;
                }
                take = l_.linesIn(bottom_ - y_);
                if (take == 0 && pageHasRows) {
                    open();
                    continue;
                }
                take = std::max<qsizetype>(take, 1);  // a page holds at least one line
            }
            place(lines, from, take);
            from += take;
            if (from < most) open();
        }
    }

    // The text as kept before in its column, so that repeated dates, amounts and names share one copy
    // on the pages; a column keeps at most a few thousand. A text of its own is cut to its length (the
    // numbers and dates come with room to spare).
    QString shared(size_t column, QString text)
    {
        constexpr qsizetype kKept = 4096;
        QSet<QString>& kept = seen_[column];
        if (const auto it = kept.constFind(text); it != kept.cend()) return *it;
        if (text.isDetached() && text.capacity() > text.size()) text.squeeze();
        if (kept.size() < kKept) kept.insert(text);
        return text;
    }

    // Lines [from, from + count) of a row's cells as one row of the page.
    void place(const std::vector<QStringList>& lines, qsizetype from, qsizetype count)
    {
        PreparedPage& p = out_.pages.back();
        const double height = l_.heightOf(count);
        double x = 0;
        for (size_t c = 0; c < l_.widths.size(); ++c) {
            const QString text = lines[c].size() == 1 ? (from == 0 ? lines[c].front() : QString())
                                                      : lines[c].mid(from, count).join('\n');
            addCell(p, QRectF(x, y_, l_.widths[c], height), l_.padX, text, bodyFont_, l_.alignments[c]);
            x += l_.widths[c];
        }
        y_ += height;
        borders_.push_back(y_);
    }

    void header(PreparedPage& p)
    {
        double x = 0;
        for (size_t c = 0; c < l_.widths.size(); ++c) {
            addCell(p, QRectF(x, y_, l_.widths[c], l_.headerHeight), l_.padX, l_.labels.at(qsizetype(c)), headerFont_,
                    Qt::AlignCenter);
            x += l_.widths[c];
        }
        borders_ = {y_};
        y_ += l_.headerHeight;
        borders_.push_back(y_);
    }

    void addFooter(PreparedPage& page, int i)
    {
        ReportExpression::Context ctx;
        ctx.totalPages = out_.pageCount();
        ctx.page = i + 1;
        page.items.push_back(PreparedText{QRectF(l_.padX, bottom_, width_ - 2 * l_.padX, l_.footerHeight),
                                          ReportExpression::expand(footer_, ctx), l_.fonts.pageFooter, Qt::AlignCenter});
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
        PreparedPage& p = out_.pages.back();
        addRules(p, l_.widths, borders_, l_.fonts.frame);
        if (!footerLater_) addFooter(p, out_.pageCount() - 1);
        p.items.shrink_to_fit();  // the preview keeps every page
    }

    void open()
    {
        if (!out_.pages.empty()) close();
        out_.pages.push_back(PreparedPage{size_, {}});
        PreparedPage& p = out_.pages.back();
        y_ = 0;
        if (out_.pageCount() == 1 && l_.titleHeight > 0) {
            p.items.push_back(PreparedText{QRectF(l_.padX, y_, width_ - 2 * l_.padX, l_.titleHeight), o_.title, l_.fonts.title,
                                           hAlign(o_.titleAlignment) | Qt::AlignVCenter});
            y_ += l_.titleHeight;
        }
        if (l_.pageHeaderHeight > 0) {
            p.items.push_back(PreparedText{QRectF(l_.padX, y_, width_ - 2 * l_.padX, l_.pageHeaderHeight), o_.pageHeader,
                                           l_.fonts.pageHeader, hAlign(o_.pageHeaderAlignment) | Qt::AlignVCenter});
            y_ += l_.pageHeaderHeight;
        }
        header(p);
    }

    const std::unique_ptr<ReportDataSet> owned_;
    const ReportDataSet& rows_;
    const TablePrintOptions o_;
    const int count_;
    const QString footer_;
    const bool footerLater_;  // the footer names the page count: written once it is known
    std::unique_ptr<ColumnMeasure> measure_;  // until every row is measured
    int measured_ = 0;
    Layout l_;
    QSizeF size_;
    double width_ = 0, bottom_ = 0, roomOfPage_ = 0;  // roomOfPage_: mm for rows on a page after the first
    QFont body_;
    std::unique_ptr<Advances> advances_;  // of the body font as printed
    PreparedFontRef bodyFont_, headerFont_;
    std::vector<QSet<QString>> seen_;     // per column, texts laid out so far
    PreparedReport out_;
    int row_ = 0;
    double y_ = 0;
    std::vector<double> borders_;  // row borders of the current page
    int handed_ = 0;               // pages moved out by deliver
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
    auto set = std::make_unique<RowSetDataSet>(QStringLiteral("rows"), rows, true);
    const ReportDataSet& view = *set;
    return std::make_unique<TablePreparation>(view, options, std::move(set));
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
