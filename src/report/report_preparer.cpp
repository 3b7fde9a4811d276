/*
 * Lays out a template and its data sets as pages of positioned items. step() drives the work:
 * begin() opens the first page, each master row then opens groups, places its band and closes
 * groups, and end() adds the closing bands. render() turns a band into items relative to its own
 * corner, placeBand() decides whether it needs a new page, and placeAtCursor() moves it to its
 * place on the page. The expressions in all bands read ctx_, so its row, page and group values
 * must be set before a band is rendered. A template that prints the page count goes through all
 * this twice.
 */
#include "report/report_preparer.h"

#include "report/libqrencode_loader.h"
#include "report/line_object.h"
#include "report/picture_object.h"
#include "report/qr_code_object.h"
#include "report/rect_object.h"
#include "report/report_expression.h"
#include "report/report_fonts.h"
#include "report/text_object.h"

#include <QDir>
#include <climits>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>

namespace {

constexpr double kMaxMm = 5000;         // no object or band reaches beyond this
constexpr int kMaxQrText = 2000;        // characters a QR code may carry
constexpr qint64 kMaxPictureBytes = 64LL * 1024 * 1024;

// Values that are not finite become `low`; others are cut to the range, so with the default low -3
// gives 0 and 9000 gives 5000.
double clampMm(double v, double low = 0)
{
    return std::isfinite(v) ? qBound(low, v, kMaxMm) : low;
}

// A position may be negative, a size may not.
QRectF sane(const QRectF& r)
{
    return {clampMm(r.x(), -kMaxMm), clampMm(r.y(), -kMaxMm), clampMm(r.width()), clampMm(r.height())};
}

struct BandOutput {
    std::vector<PreparedItem> items;  // relative to the band's top-left corner
    double height = 0;
};

// Lines hold two points where the other items hold a rectangle, so both ends are moved.
void translate(PreparedItem& item, double dx, double dy)
{
    std::visit([&](auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, PreparedLine>) {
            p.from += QPointF(dx, dy);
            p.to += QPointF(dx, dy);
        } else {
            p.rect.translate(dx, dy);
        }
    }, item);
}

class Preparer : public ReportPreparation {
public:
    Preparer(const ReportTemplate& t, const ReportDataSets& sets, const PrepareOptions& o) : t_(t), options_(o)
    {
        ctx_.dataSets = sets;
        // The time is taken once, so all pages and both passes print the same moment.
        ctx_.now = o.now.isValid() ? o.now : QDateTime::currentDateTime();
        master_ = t.band(ReportBand::Type::MasterData);
        if (master_) {
            // A master band that names no data set takes the first one. When none is found
            // masterSet_ stays null and the report has no rows.
            const ReportDataSet* m = master_->dataSet.isEmpty() ? (sets.isEmpty() ? nullptr : sets.first())
                                                                : findDataSet(sets, master_->dataSet);
            masterSet_ = m;
            if (m) ctx_.masterDataSet = m->name();
        }
        page_ = t.page.pageSize();
        top_ = clampMm(t.page.marginTop);
        left_ = clampMm(t.page.marginLeft);
        const double bottomMargin = clampMm(t.page.marginBottom);
        // Measured from the top of the page: 297 high with a margin of 10 gives 287.
        bottom_ = page_.height() - bottomMargin;
        for (int level = 0; level < ReportBand::kGroupLevels; ++level) {
            // A level's key is its header's, else its footer's; a level without a key prints nothing.
            Group g;
            g.header = t.band(ReportBand::groupHeader(level));
            g.footer = t.band(ReportBand::groupFooter(level));
            g.key = g.header && !g.header->groupKey.trimmed().isEmpty() ? g.header->groupKey
                                                                         : (g.footer ? g.footer->groupKey : QString());
            if (master_ && !g.key.trimmed().isEmpty()) groups_.push_back(g);
        }
        for (const auto& b : t_.bands())
            for (const auto& o : b->objects())
                if (auto* text = qobject_cast<const TextObject*>(o.get()); text && ReportExpression::usesTotalPages(text->text))
                    needTotal_ = true;
    }

    // A report that prints the page count is laid out twice: the first pass counts the pages.
    bool step(int rows) override
    {
        // `rows` limits master rows alone. The call that places the last row also runs end(), and
        // with two passes it goes on into the second while the budget lasts.
        while (phase_ != Phase::Done) {
            if (phase_ == Phase::Start) {
                begin();
                continue;
            }
            if (row_ < rows_) {
                if (rows <= 0) return false;
                // Progress is reported every 200 rows. A false answer ends the work with an empty
                // report marked as cancelled, dropping the pages laid out so far.
                if (options_.progress && row_ % 200 == 0 && !options_.progress(row_, rows_)) {
                    result_ = PreparedReport();
                    result_.cancelled = true;
                    phase_ = Phase::Done;
                    break;
                }
                // The current row must be in the context before openGroups(), whose keys and
                // headers are expanded from it.
                ctx_.rows.insert(key_, row_);
                ctx_.line = row_ + 1;
                openGroups();
                ctx_.printed = row_ + 1;  // a row counts in its own band's PAGESUM and RUNSUM
                placeBand(master_, true);
                // placed_ grows only once the band is on its page, so a page footer caused by this
                // very row does not count it.
                placed_ = ++row_;
                --rows;
                // row_ is already the next row here and is compared with the groups' exclusive
                // end, while the context still holds the row just printed, so group footers read
                // the last row of their group.
                closeGroups();
                continue;
            }
            end();
        }
        return true;
    }

    bool finished() const override { return phase_ == Phase::Done; }
    // With 100 rows and two passes, row 30 of the second pass counts as 130 of 200.
    int rowsDone() const override { return pass_ * rows_ + row_; }
    int rowsTotal() const override { return (needTotal_ ? 2 : 1) * std::max(rows_, masterRows()); }

    int pagesDone() const override
    {
        if (phase_ == Phase::Done) return result_.pageCount();
        // The last page of out_ is still being filled and is not counted. In the second pass the
        // number does not drop below the pages of the first; before begin() the -1 is raised to 0.
        return std::max(pass_ == 1 ? provisional_.pageCount() : 0, out_.pageCount() - 1);
    }

    // The first of two passes hands out its pages as they come; the second redoes them with the count.
    bool deliver(PreparedReport& shown) override
    {
        if (phase_ == Phase::Done) {
            // The finished report is handed out once; later calls report no change.
            if (handedOut_) return false;
            shown = result_;
            handedOut_ = true;
            return true;
        }
        // `shown` must be the same object from call to call, since pages are added to what it
        // already holds.
        bool changed = false;
        const int ready = out_.pageCount() - 1;  // the last page is still being filled
        if (pass_ == 1) {
            // The missing pages of the first pass are added first, then pages are overwritten from
            // the front. With 5 provisional pages and 2 redone, pages 1 and 2 carry the real count
            // while 3 to 5 still show the first pass.
            for (int i = shown.pageCount(); i < provisional_.pageCount(); ++i, changed = true)
                shown.pages.push_back(provisional_.pages[size_t(i)]);
            for (; redone_ < ready; ++redone_, changed = true) {
                if (redone_ < shown.pageCount()) shown.pages[size_t(redone_)] = out_.pages[size_t(redone_)];
                else shown.pages.push_back(out_.pages[size_t(redone_)]);
            }
        } else {
            for (int i = shown.pageCount(); i < ready; ++i, changed = true) shown.pages.push_back(out_.pages[size_t(i)]);
        }
        return changed;
    }

    // Moves the result out, so it can be taken once, after step() has returned true.
    PreparedReport take() { return std::move(result_); }

private:
    enum class Phase { Start, Rows, Done };

    // One level of groups: its bands, its key and the master rows [from, to) of its current group.
    struct Group {
        const ReportBand* header = nullptr;
        const ReportBand* footer = nullptr;
        QString key;
        int from = 0, to = 0;
    };

    // Aggregates of the master set see the group's rows while its band is laid out.
    class GroupScope {
    public:
        // The former range is put back on destruction, so scopes can be nested: a page break
        // inside a group sees all rows and then returns to the group's.
        GroupScope(ReportExpression::Context& ctx, int from, int to)
            : ctx_(ctx), from_(ctx.groupFrom), to_(ctx.groupTo)
        {
            ctx.groupFrom = from;
            ctx.groupTo = to;
        }
        ~GroupScope()
        {
            ctx_.groupFrom = from_;
            ctx_.groupTo = to_;
        }
        GroupScope(const GroupScope&) = delete;
        GroupScope& operator=(const GroupScope&) = delete;

    private:
        ReportExpression::Context& ctx_;
        int from_, to_;
    };

    // Puts another row into the context for a moment and then restores row_, so it may be called
    // only while row_ is the current row.
    QString keyOf(const Group& g, int row)
    {
        ctx_.rows.insert(key_, row);
        const QString k = ReportExpression::expand(g.key, ctx_);
        ctx_.rows.insert(key_, row_);
        return k;
    }

    // The end of the group starting at `from`: the first row with another key, at most `limit`.
    int groupEnd(const Group& g, int from, int limit)
    {
        // With keys A, A, B a group starting at row 0 ends at 2. The keys are compared as expanded
        // text, and just neighbouring rows are joined: a key that returns later starts a new
        // group.
        const QString first = keyOf(g, from);
        int r = from + 1;
        while (r < limit && keyOf(g, r) == first) ++r;
        return r;
    }

    // At the first row of a group: the headers of it and of the groups inside it, each kept on the
    // page with the first row.
    void openGroups()
    {
        // Finds the outermost level whose group is over. At row 0 every `to` is still 0, so all
        // levels open.
        size_t first = 0;
        while (first < groups_.size() && row_ < groups_[first].to) ++first;
        if (first == groups_.size()) return;
        for (size_t j = first; j < groups_.size(); ++j) {
            groups_[j].from = row_;
            // The enclosing group's end is the limit. With outer keys A, A, B and inner keys x, x,
            // x, the inner group covers rows 0 to 1 and opens again at row 2, although its key is
            // the same.
            groups_[j].to = groupEnd(groups_[j], row_, j > 0 ? groups_[j - 1].to : rows_);
        }
        // Headers come before the row, so their page and running sums cover just the rows already
        // placed.
        ctx_.printed = placed_;
        std::vector<double> heights;
        for (size_t j = first; j < groups_.size(); ++j) {
            GroupScope scope(ctx_, groups_[j].from, groups_[j].to);
            // This rendering serves only to learn the height; placeBand() renders the header
            // again.
            heights.push_back(groups_[j].header ? render(*groups_[j].header).height : 0);
        }
        double keep = 0;
        {
            ctx_.printed = row_ + 1;
            keep = render(*master_).height;
            ctx_.printed = placed_;
        }
        // keep is what must follow the first header: the inner headers and the row. With headers
        // of 10 and 8 and a row of 6 it is 14 for the outer header, then 6 for the inner one.
        for (size_t j = first + 1; j < groups_.size(); ++j) keep += heights[j - first];
        for (size_t j = first; j < groups_.size(); ++j) {
            if (groups_[j].header) {
                GroupScope scope(ctx_, groups_[j].from, groups_[j].to);
                placeBand(groups_[j].header, true, keep);
            }
            if (j + 1 < groups_.size()) keep -= heights[j + 1 - first];
        }
    }

    // After the last row of a group: the footers of the groups ending there, the innermost first.
    void closeGroups()
    {
        for (size_t j = groups_.size(); j-- > 0;) {
            if (row_ != groups_[j].to || !groups_[j].footer) continue;
            GroupScope scope(ctx_, groups_[j].from, groups_[j].to);
            // After the last row no column header is repeated, as no rows would follow it.
            placeBand(groups_[j].footer, row_ < rows_);
        }
    }

    int masterRows() const { return masterSet_ ? masterSet_->rowCount() : 0; }

    void begin()
    {
        out_ = PreparedReport();
        // Still 0 in the first pass; the second pass has the count of the first.
        ctx_.totalPages = totalPages_;
        ctx_.rows.clear();
        ctx_.line = 1;
        ctx_.pageFrom = ctx_.printed = 0;
        row_ = rows_ = placed_ = 0;
        for (Group& g : groups_) g.from = g.to = 0;
        // Without bands the result has no pages at all, not one blank page.
        if (t_.bands().empty()) {
            result_ = std::move(out_);
            phase_ = Phase::Done;
            return;
        }
        const ReportBand* footer = t_.band(ReportBand::Type::PageFooter);
        // This height is kept free at the foot of each page; it is the height set in the template,
        // not the rendered one.
        footerHeight_ = footer ? clampMm(footer->height) : 0;

        openPage(true);
        key_ = masterSet_ ? masterSet_->name().toLower() : QString();
        // Without rows the column header is left out and rows_ stays 0, so step() goes straight to
        // end(); title, page header and closing bands are still printed.
        if (master_ && masterRows() > 0) {
            rows_ = masterRows();
            placeBand(t_.band(ReportBand::Type::ColumnHeader), false);
        }
        phase_ = Phase::Rows;
    }

    void end()
    {
        placeBand(t_.band(ReportBand::Type::MasterFooter), false);
        placeBand(t_.band(ReportBand::Type::Summary), false);
        closePage();
        const int rows = masterRows();
        if (options_.progress) options_.progress(rows, rows);
        if (needTotal_ && pass_ == 0) {
            // The first pass is kept so that its pages can be shown while the second replaces
            // them. Going back to Start makes the loop in step() call begin() again.
            provisional_ = std::move(out_);
            totalPages_ = provisional_.pageCount();
            pass_ = 1;
            phase_ = Phase::Start;
        } else {
            result_ = std::move(out_);
            phase_ = Phase::Done;
        }
    }

    void openPage(bool first)
    {
        PreparedPage p;
        p.size = page_;
        out_.pages.push_back(std::move(p));
        ctx_.page = out_.pageCount();
        // The page's rows start with the next one to be placed, which is where its sums begin.
        ctx_.pageFrom = placed_;
        y_ = top_;
        fresh_ = true;
        if (first) put(t_.band(ReportBand::Type::ReportTitle));
        put(t_.band(ReportBand::Type::PageHeader));
        // A page holding just its title and header still counts as fresh, so a band too high for
        // any page is placed here and does not leave an empty page behind.
        fresh_ = true;
    }

    void closePage()
    {
        const ReportBand* footer = t_.band(ReportBand::Type::PageFooter);
        if (!footer) return;
        // The page's rows are those placed on it, whatever band is waiting for the next page.
        GroupScope all(ctx_, 0, -1);
        const int printed = ctx_.printed;
        ctx_.printed = placed_;
        BandOutput b = render(*footer);
        ctx_.printed = printed;
        for (PreparedItem& item : b.items) {
            // The footer sits at a fixed place above the bottom margin, wherever the cursor
            // stopped.
            translate(item, left_, bottom_ - footerHeight_);
            out_.pages.back().items.push_back(std::move(item));
        }
    }

    // Puts a band at the cursor, on the next page when it does not fit (unless the page is fresh).
    // `keep` is the height that must follow it on the same page (a group header's first row).
    void placeBand(const ReportBand* band, bool repeatsHeader, double keep = 0)
    {
        if (!band) return;
        // Rendered before the test because texts that grow decide the real height.
        BandOutput b = render(*band);
        // With bottom_ at 287 and a footer of 10 the limit is 277: a band of 8 at 270 would reach
        // 278 and moves on. The small tolerance keeps rounding from breaking a page that is
        // exactly full.
        if (!fresh_ && y_ + b.height + keep > bottom_ - footerHeight_ + 1e-6) {
            {
                // The bands of the page break see all rows and those placed so far.
                GroupScope all(ctx_, 0, -1);
                const int printed = ctx_.printed;
                ctx_.printed = placed_;
                closePage();
                openPage(false);
                if (repeatsHeader) placeBandOnFresh(t_.band(ReportBand::Type::ColumnHeader));
                ctx_.printed = printed;
            }
            // Rendered again because page number and page sums have changed with the new page.
            b = render(*band);
        }
        placeAtCursor(std::move(b));
        fresh_ = false;
    }

    void placeBandOnFresh(const ReportBand* band)
    {
        if (band) put(band);
    }

    // Places a band without testing whether it fits and without ending the page's fresh state;
    // used for the bands that open a page.
    void put(const ReportBand* band)
    {
        if (!band) return;
        placeAtCursor(render(*band));
    }

    void placeAtCursor(BandOutput b)
    {
        for (PreparedItem& item : b.items) {
            translate(item, left_, y_);
            out_.pages.back().items.push_back(std::move(item));
        }
        y_ += b.height;
    }

    // Fonts are looked up by all the fields that go into the key. The reference points into the
    // hash, so it should be used before the next call.
    const QFontMetricsF& metrics(const PreparedFont& f)
    {
        const QString key = QStringLiteral("%1|%2|%3%4%5").arg(f.family).arg(f.pointSize).arg(f.bold).arg(f.italic).arg(f.underline);
        auto it = metrics_.find(key);
        if (it == metrics_.end()) it = metrics_.insert(key, QFontMetricsF(ReportFonts::font(f)));
        return *it;
    }

    BandOutput render(const ReportBand& band)
    {
        BandOutput out;
        out.height = clampMm(band.height);
        const double full = out.height;
        double kept = 0;  // the bottom of the objects printed, when an offered picture is missing
        bool missing = false;
        for (const auto& o : band.objects()) {
            if (const auto* pic = qobject_cast<const PictureObject*>(o.get()); pic && notOffered(*pic)) {
                missing = true;
                continue;
            }
            // Uses the height from the template, not the one a growing text reaches.
            kept = qMax(kept, sane(o->geometry()).bottom());
            if (const auto* text = qobject_cast<const TextObject*>(o.get())) renderText(*text, &out);
            else if (const auto* line = qobject_cast<const LineObject*>(o.get())) renderLine(*line, &out);
            else if (const auto* rect = qobject_cast<const RectObject*>(o.get())) renderRect(*rect, &out);
            else if (const auto* pic = qobject_cast<const PictureObject*>(o.get())) renderPicture(*pic, &out);
            else if (const auto* qr = qobject_cast<const QrCodeObject*>(o.get())) renderQr(*qr, &out);
        }
        // A band whose picture was not offered closes up: 40 high with its other objects ending at
        // 12, it becomes 12. When a text has already made the band higher than designed, that
        // height stays.
        if (missing && out.height <= full) out.height = qMin(full, kept);
        return out;
    }

    void renderText(const TextObject& o, BandOutput* out)
    {
        QRectF r = sane(o.geometry());
        QString text = ReportExpression::expand(o.text, ctx_);
        if (o.trimmed) text = text.trimmed();
        PreparedText pt;
        const PreparedFont font{o.fontName, qBound(1.0, std::isfinite(o.fontSize) ? o.fontSize : 10.0, 500.0), o.bold, o.italic,
                                o.underline};
        pt.font = font;
        pt.alignment = quint16(ReportStyle::qtAlignment(o.hAlign, o.vAlign));
        pt.wordWrap = o.wordWrap;
        pt.color = o.textColor;
        pt.text = text;
        // Padding is at most half the width, so the inner box cannot get a negative width.
        const double pad = qBound(0.0, std::isfinite(o.padding) ? o.padding : 0.0, r.width() / 2);
        if (o.autoHeight && !text.isEmpty()) {
            const double u = ReportFonts::kUnitsPerMm;
            const int flags = pt.alignment | (o.wordWrap ? Qt::TextWordWrap : 0);
            // Measured in units at the inner width with practically unlimited height, then turned
            // back into millimetres with the padding added. The box can grow but never shrinks
            // below its set height.
            const QRectF need = metrics(font).boundingRect(QRectF(0, 0, qMax(1.0, (r.width() - 2 * pad) * u), 1e9), flags, text);
            r.setHeight(qMax(r.height(), clampMm(need.height() / u + 2 * pad)));
        }
        // Holds for texts of fixed height too: one reaching below the band makes the band higher.
        out->height = qMax(out->height, r.bottom());
        // The frame is added before the text so that its fill lies beneath, and it is printed even
        // when the text is empty.
        if (o.frame != ReportStyle::NoSide || o.fillColor.alpha() > 0) {
            out->items.push_back(PreparedFrame{r, o.fillColor, o.frame & ReportStyle::AllSides,
                                               clampMm(o.frameWidth), o.frameColor});
        }
        if (!text.isEmpty()) {
            pt.rect = r.adjusted(pad, pad, -pad, -pad);
            out->items.push_back(std::move(pt));
        }
    }

    void renderLine(const LineObject& o, BandOutput* out)
    {
        const QRectF r = sane(o.geometry());
        // The line is the diagonal of its rectangle from top left to bottom right; a height of 0
        // makes it horizontal.
        out->items.push_back(PreparedLine{r.topLeft(), r.bottomRight(), clampMm(o.lineWidth), o.color, o.style});
    }

    void renderRect(const RectObject& o, BandOutput* out)
    {
        const QRectF r = sane(o.geometry());
        const double w = clampMm(o.frameWidth);
        // A frame width of 0 leaves the fill without a border.
        out->items.push_back(PreparedFrame{r, o.fillColor, w > 0 ? ReportStyle::AllSides : ReportStyle::NoSide, w, o.frameColor});
    }

    // A picture file below the base folder; names that leave it are refused.
    QImage pictureFile(const QString& name)
    {
        if (name.isEmpty() || options_.baseDir.isEmpty()) return {};
        // Cleaning first folds inner steps, so "a/../../b" becomes "../b" and is caught by the
        // test for leading dots. The colon test covers drive letters.
        const QString clean = QDir::cleanPath(name.trimmed());
        if (QDir::isAbsolutePath(clean) || clean.startsWith("..") || clean.contains(':')) return {};
        const QString path = QDir(options_.baseDir).filePath(clean);
        auto it = pictures_.constFind(path);
        if (it != pictures_.cend()) return *it;
        QImage img;
        if (QFileInfo(path).isFile() && QFileInfo(path).size() <= kMaxPictureBytes) {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            img = reader.read();
        }
        // Failures are stored as well, as a null image, so a missing file is not tried again for
        // each row.
        pictures_.insert(path, img);
        return img;
    }

    static QRectF fitted(const QRectF& box, QSizeF size)
    {
        if (size.isEmpty()) return box;
        // Scaled to fit and centred: a square image in a box of 40 x 20 becomes 20 x 20, shifted
        // 10 to the right.
        size.scale(box.size(), Qt::KeepAspectRatio);
        return {box.x() + (box.width() - size.width()) / 2, box.y() + (box.height() - size.height()) / 2,
                size.width(), size.height()};
    }

    // Names are trimmed and put in lower case, so the keys of options_.pictures must be in lower
    // case to be found.
    bool notOffered(const PictureObject& o) const
    {
        return !o.pictureName.trimmed().isEmpty() && !options_.pictures.contains(o.pictureName.trimmed().toLower());
    }

    void renderPicture(const PictureObject& o, BandOutput* out)
    {
        const QRectF r = sane(o.geometry());
        QImage img;
        // A picture name wins over embedded data, and that over a file name. Embedded data above
        // the size limit is passed over and the file is tried.
        if (!o.pictureName.trimmed().isEmpty()) img = options_.pictures.value(o.pictureName.trimmed().toLower());
        else if (!o.imageData.isEmpty() && o.imageData.size() <= kMaxPictureBytes) img = QImage::fromData(o.imageData);
        else img = pictureFile(ReportExpression::expand(o.fileName, ctx_));
        if (img.isNull()) return;
        out->items.push_back(PreparedPicture{o.keepAspectRatio ? fitted(r, img.size()) : r, img, true});
    }

    void renderQr(const QrCodeObject& o, BandOutput* out)
    {
        const QString text = ReportExpression::expand(o.text, ctx_);
        if (text.isEmpty() || text.size() > kMaxQrText) return;
        const QRecLevel levels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
        const QByteArray utf8 = text.toUtf8();
        QRcode* code = nullptr;
        try {
            // Version 0 lets the library choose the smallest code that holds the text; the level
            // is bounded so that it cannot leave the array.
            code = qr::QRcode_encodeString8bit(utf8.constData(), 0, levels[qBound(0, int(o.errorLevel), 3)]);
        } catch (const LibqrencodeLoader::Missing& e) {
            // Where the code would be, what is missing.
            const QRectF r = sane(o.geometry());
            out->items.push_back(PreparedText{r, e.text(), PreparedFont{QStringLiteral("宋体"), 6}, Qt::AlignCenter, true, Qt::black});
            return;
        }
        // The library returns null when it cannot encode the text, and then nothing is printed.
        if (!code) return;
        // One pixel per module; the painter enlarges the image.
        QImage img(code->width, code->width, QImage::Format_ARGB32);
        img.fill(Qt::white);
        const QRgb dark = o.color.rgba();
        // The lowest bit of each byte tells dark from light; the other bits hold details of the
        // code's structure.
        for (int y = 0; y < code->width; ++y)
            for (int x = 0; x < code->width; ++x)
                if (code->data[y * code->width + x] & 1) img.setPixel(x, y, dark);
        // Freed only after the last read of its data; the image has its own pixels.
        qr::QRcode_free(code);
        const QRectF r = sane(o.geometry());
        // The code stays square, centred in the box with the shorter side as its size, and
        // unsmoothed so that the module edges stay sharp.
        const double side = qMin(r.width(), r.height());
        out->items.push_back(PreparedPicture{QRectF(r.x() + (r.width() - side) / 2, r.y() + (r.height() - side) / 2, side, side),
                                             img, false});
    }

    // A reference, so the template must outlive this object; the master band and the group bands
    // point into it too.
    const ReportTemplate& t_;
    const PrepareOptions options_;
    ReportExpression::Context ctx_;
    ReportExpression::AggregateCache cache_;
    const ReportBand* master_ = nullptr;
    const ReportDataSet* masterSet_ = nullptr;
    QSizeF page_;
    double top_ = 0, left_ = 0, bottom_ = 0, footerHeight_ = 0, y_ = 0;
    bool fresh_ = true;
    PreparedReport out_;
    Phase phase_ = Phase::Start;
    bool needTotal_ = false;
    int pass_ = 0, totalPages_ = 0, row_ = 0, rows_ = 0, redone_ = 0;
    int placed_ = 0;  // master rows placed so far
    std::vector<Group> groups_;  // the levels with a key, outermost first
    QString key_;
    PreparedReport provisional_, result_;
    bool handedOut_ = false;
    QHash<QString, QFontMetricsF> metrics_;
    QHash<QString, QImage> pictures_;
};

}  // namespace

PreparedReport prepare(const ReportTemplate& t, const ReportDataSets& sets, const PrepareOptions& options)
{
    Preparer p(t, sets, options);
    while (!p.step(INT_MAX)) {}
    return p.take();
}

// Nothing is laid out yet: the caller drives the work with step() and must keep the template and
// the data sets alive until it is done.
std::unique_ptr<ReportPreparation> preparation(const ReportTemplate& t, const ReportDataSets& sets,
                                               const PrepareOptions& options)
{
    return std::make_unique<Preparer>(t, sets, options);
}
