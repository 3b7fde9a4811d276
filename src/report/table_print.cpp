#include "report/table_print.h"

#include "report/report_expression.h"
#include "report/report_fonts.h"
#include "report/row_set_data_set.h"
#include "report/text_object.h"

#include <QFontMetricsF>

namespace TablePrint {
namespace {

constexpr double kPixel = 25.4 / 96;  // mm of one screen pixel, the unit the section fonts are given in
constexpr double kAllowance = 1.2;    // a table up to 20 % too wide is shrunk instead of turned
constexpr double kPadX = 1.0;
constexpr double kPadY = 0.6;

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

struct Layout {
    PageSettings page;
    Sections fonts;
    std::vector<double> widths;         // mm per column
    std::vector<int> alignments;        // Qt flags per column
    QStringList labels;
    std::vector<QStringList> cells;     // trimmed display texts per row
    double rowHeight = 0, headerHeight = 0, titleHeight = 0, pageHeaderHeight = 0, footerHeight = 0;
};

Layout measure(const ReportDataSet& rows, const TablePrintOptions& o)
{
    Layout l;
    l.page.paper = PageSettings::paperOfCode(o.paperCode);
    l.page.landscape = !o.portrait;
    l.page.marginLeft = l.page.marginTop = l.page.marginRight = l.page.marginBottom = 0;

    const int n = rows.fieldCount();
    const QFontMetricsF headerMetrics(ReportFonts::font(l.fonts.header));
    const QFontMetricsF bodyMetrics(ReportFonts::font(l.fonts.body));
    std::vector<double> widest(size_t(n), 0.0);
    for (int c = 0; c < n; ++c) {
        const ReportField f = rows.field(c);
        l.labels << f.label;
        l.alignments.push_back(int(f.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
        widest[size_t(c)] = headerMetrics.horizontalAdvance(f.label);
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
            widest[size_t(c)] = qMax(widest[size_t(c)], *it);
            line << text;
        }
        l.cells.push_back(std::move(line));
    }
    double total = 0;
    for (double w : widest) {
        l.widths.push_back(w / ReportFonts::kUnitsPerMm + 2 * kPadX);
        total += l.widths.back();
    }

    // Too wide for portrait: landscape; within the allowance, or still too wide, everything shrinks to fit.
    double available = l.page.printableSize().width();
    if (!l.page.landscape && total > available * kAllowance) {
        l.page.landscape = true;
        available = l.page.printableSize().width();
    }
    if (total > available) {
        const double s = available / total;
        for (double& w : l.widths) w *= s;
        for (PreparedFont* f : {&l.fonts.header, &l.fonts.body}) f->pointSize *= s;
    }
    l.rowHeight = lineHeight(l.fonts.body) + 2 * kPadY;
    l.headerHeight = lineHeight(l.fonts.header) + 2 * kPadY;
    l.titleHeight = o.title.isEmpty() ? 0 : lineHeight(l.fonts.title) + 4;
    l.pageHeaderHeight = o.pageHeader.isEmpty() ? 0 : lineHeight(l.fonts.pageHeader) + 2;
    l.footerHeight = lineHeight(l.fonts.pageFooter) + 3;
    return l;
}

void addCell(PreparedPage& p, const QRectF& r, const QString& text, const PreparedFont& font, int align)
{
    if (!text.isEmpty())
        p.items.push_back(PreparedText{r.adjusted(kPadX, 0, -kPadX, 0), text, font, align, false, Qt::black});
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
            if (y_ + l_.rowHeight > bottom_ + 1e-6) open();
            PreparedPage& p = out_.pages.back();
            const QStringList& line = l_.cells[row_];
            double x = 0;
            for (size_t c = 0; c < l_.widths.size(); ++c) {
                addCell(p, QRectF(x, y_, l_.widths[c], l_.rowHeight), line.at(qsizetype(c)), l_.fonts.body, l_.alignments[c]);
                x += l_.widths[c];
            }
            y_ += l_.rowHeight;
            borders_.push_back(y_);
        }
        if (row_ < l_.cells.size()) return false;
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
            addCell(p, QRectF(x, y_, l_.widths[c], l_.headerHeight), l_.labels.at(qsizetype(c)), l_.fonts.header,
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
        out_.pages[size_t(i)].items.push_back(PreparedText{QRectF(kPadX, bottom_, width_ - 2 * kPadX, l_.footerHeight),
                                                           ReportExpression::expand(footer_, ctx), l_.fonts.pageFooter,
                                                           Qt::AlignCenter, false, Qt::black});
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
            p.items.push_back(PreparedText{QRectF(kPadX, y_, width_ - 2 * kPadX, l_.titleHeight), o_.title, l_.fonts.title,
                                           hAlign(o_.titleAlignment) | Qt::AlignVCenter, false, Qt::black});
            y_ += l_.titleHeight;
        }
        if (l_.pageHeaderHeight > 0) {
            p.items.push_back(PreparedText{QRectF(kPadX, y_, width_ - 2 * kPadX, l_.pageHeaderHeight), o_.pageHeader,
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
                   int frame) {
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
        text(b, QRectF(kPadX, 0, width - 2 * kPadX, l.titleHeight), o.title, l.fonts.title, hOf(o.titleAlignment), 0);
    }
    if (l.pageHeaderHeight > 0) {
        ReportBand* b = t->ensureBand(ReportBand::Type::PageHeader);
        b->height = l.pageHeaderHeight;
        text(b, QRectF(kPadX, 0, width - 2 * kPadX, l.pageHeaderHeight), o.pageHeader, l.fonts.pageHeader,
             hOf(o.pageHeaderAlignment), 0);
    }
    ReportBand* head = t->ensureBand(ReportBand::Type::ColumnHeader);
    head->height = l.headerHeight;
    ReportBand* data = t->ensureBand(ReportBand::Type::MasterData);
    data->height = l.rowHeight;
    data->dataSet = rows.name();
    double x = 0;
    for (size_t c = 0; c < l.widths.size(); ++c) {
        text(head, QRectF(x, 0, l.widths[c], l.headerHeight), l.labels.at(qsizetype(c)), l.fonts.header,
             ReportStyle::HAlign::Center, ReportStyle::AllSides);
        const QString field = rows.field(int(c)).name;
        text(data, QRectF(x, 0, l.widths[c], l.rowHeight), QStringLiteral("[%1.`%2`]").arg(rows.name(), field),
             l.fonts.body, hOfFlags(l.alignments[c]), ReportStyle::AllSides);
        x += l.widths[c];
    }
    ReportBand* foot = t->ensureBand(ReportBand::Type::PageFooter);
    foot->height = l.footerHeight;
    text(foot, QRectF(kPadX, 0, width - 2 * kPadX, l.footerHeight), footerText(o), l.fonts.pageFooter,
         ReportStyle::HAlign::Center, 0);
    return t;
}

}  // namespace TablePrint
