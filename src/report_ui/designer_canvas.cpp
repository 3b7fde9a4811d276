// The designer's page.
#include "report_ui/designer_canvas.h"

#include "report/line_object.h"
#include "report/report_expression.h"
#include "report/report_object_kinds.h"
#include "report/report_template.h"
#include "report/text_object.h"
#include "report_ui/designer_commands.h"
#include "report_ui/designer_text_editor.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QUndoStack>
#include <algorithm>
#include <cmath>

namespace {
// Caption and gap are in pixels and do not grow with the zoom. sizeHint() and bandArea() both add
// them for each band and must do so alike, or the lower bands would run off the widget.
constexpr double kCaption = 16;  // pixels of the caption strip above each band
constexpr double kGap = 4;       // pixels between bands
constexpr double kHandle = 6;    // handle size in pixels
// Lower bound for the height of a newly placed object other than a line. Resizing by mouse or
// keyboard does not use it.
constexpr double kMinSize = 1;   // mm
constexpr double kRubberStart = 3;  // pixels the mouse moves before a press on an empty place draws a rubber band
}  // namespace

// The undo stack is held by reference and its commands call back into this canvas, so neither may
// be used after the other is gone.
DesignerCanvas::DesignerCanvas(QUndoStack& undo, QWidget* parent) : QWidget(parent), undo_(undo)
{
    setObjectName(QStringLiteral("designerCanvas"));
    setAccessibleName(QStringLiteral("设计页面"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // Without tracking, move events would come only while a button is down, and the resize cursors
    // over handles and band edges would not show.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x9a, 0x9a, 0x9a));
    setPalette(pal);
    editor_ = new DesignerTextEditor({}, this);
    // The editor reports whether its text is to be kept; finishEditing() then decides if there is
    // anything to put on the undo stack.
    connect(editor_, &DesignerTextEditor::finished, this, [this](bool keep) { finishEditing(keep); });
}

// The canvas keeps a plain pointer and does not own the template. Commands on the undo stack also
// hold the template they were made for, so they must not run once it has been destroyed.
void DesignerCanvas::setTemplate(ReportTemplate* t)
{
    // Done while t_ is still the former template; false drops the edited text, so no command for
    // it is pushed.
    finishEditing(false);
    t_ = t;
    selected_ = nullptr;
    selection_.clear();
    selectedBand_ = nullptr;
    templateChanged();
    Q_EMIT selectionChanged();
}

void DesignerCanvas::setScale(double pixelsPerMm)
{
    // Keeps the scale well above zero, as pixel positions are divided by it to get millimetres.
    scale_ = qBound(1.0, pixelsPerMm, 20.0);
    templateChanged();
}

// The size in pixels of the page plus a 20 pixel border on each side. Captions and gaps can make
// the bands taller than the real page, so the larger height wins and no band is cut off.
QSize DesignerCanvas::sizeHint() const
{
    if (!t_) return {400, 400};
    const QSizeF page = t_->page.pageSize();
    double h = t_->page.marginTop * scale_;
    for (const auto& b : t_->bands()) h += kCaption + b->height * scale_ + kGap;
    h = std::max(h + t_->page.marginBottom * scale_, page.height() * scale_);
    return QSize(int(page.width() * scale_) + 40, int(h) + 40);
}

// To be called after any change to the bands, objects or zoom. The selection is pruned first so
// that nothing further down works with an object that has left its band, and an editor whose
// object is gone is closed without keeping its text.
void DesignerCanvas::templateChanged()
{
    pruneSelection();
    if (editing_ && !bandOf(editing_)) finishEditing(false);
    resize(sizeHint());
    if (editing_ && editor_->isVisible()) editor_->place(objectRect(editing_).toAlignedRect());  // zoomed meanwhile
    update();
}

// When the anchor has gone, the next object in the selection takes its place.
void DesignerCanvas::pruneSelection()
{
    // Objects taken off their band (deleted, undone) are no longer selected.
    selection_.removeIf([this](const QPointer<ReportObject>& o) { return !o || !bandOf(o); });
    selected_ = selection_.isEmpty() ? nullptr : selection_.first().data();
}

// Returns a list of its own, in selection order with the anchor first. Callers can go on walking
// it while the commands they push change selection_.
QList<ReportObject*> DesignerCanvas::selectedObjects() const
{
    QList<ReportObject*> out;
    for (const QPointer<ReportObject>& o : selection_)
        if (o && bandOf(o)) out << o.data();
    return out;
}

// The area in widget pixels below the caption. At 4 pixels per mm with a 10 mm top margin, a first
// band of 5 mm starts at 20 + 40 + 16 = 76 and is 20 high; the second starts at 60 + 16 + 20 + 4 +
// 16 = 116. Needs a template; an index past the end gives a null rectangle.
QRectF DesignerCanvas::bandArea(int index) const
{
    double y = 20 + t_->page.marginTop * scale_;
    const double left = 20 + t_->page.marginLeft * scale_;
    const double width = t_->page.printableSize().width() * scale_;
    for (int i = 0; i < int(t_->bands().size()); ++i) {
        const double h = t_->bands()[size_t(i)]->height * scale_;
        if (i == index) return QRectF(left, y + kCaption, width, h);
        y += kCaption + h + kGap;
    }
    return {};
}

QRectF DesignerCanvas::bandRect(const ReportBand* band) const
{
    if (!t_) return {};
    for (int i = 0; i < int(t_->bands().size()); ++i)
        if (t_->bands()[size_t(i)].get() == band) return bandArea(i);
    return {};
}

// Searches the bands at each call, so the answer stays right after undo or a move between bands. A
// null result is how the canvas tells that an object is no longer on the page.
ReportBand* DesignerCanvas::bandOf(const ReportObject* object) const
{
    if (!t_ || !object) return nullptr;
    for (const auto& b : t_->bands())
        if (b->indexOf(object) >= 0) return b.get();
    return nullptr;
}

// Object geometry is in millimetres from the top left corner of its band, so moving or resizing a
// band above shifts the object on screen without touching its values.
QRectF DesignerCanvas::objectRect(const ReportObject* object) const
{
    const QRectF band = bandRect(bandOf(object));
    if (band.isNull()) return {};
    const QRectF g = object->geometry();
    return QRectF(band.left() + g.x() * scale_, band.top() + g.y() * scale_, g.width() * scale_, g.height() * scale_);
}

// The pixel gap between two bands belongs to neither and gives nullptr, leaving *mm untouched.
ReportBand* DesignerCanvas::bandAt(const QPointF& pixel, QPointF* mm) const
{
    if (!t_) return nullptr;
    for (int i = 0; i < int(t_->bands().size()); ++i) {
        const QRectF area = bandArea(i);
        // The caption strip belongs to its band too.
        if (area.adjusted(0, -kCaption, 0, 0).contains(pixel)) {
            // Above the area, that is on the caption, y would be negative; it becomes 0, so
            // something dropped on the caption lands at the top of the band.
            if (mm) *mm = QPointF((pixel.x() - area.left()) / scale_, std::max(0.0, (pixel.y() - area.top()) / scale_));
            return t_->bands()[size_t(i)].get();
        }
    }
    return nullptr;
}

// A selected object decides the band; selectedBand_ counts only while no object is selected.
ReportBand* DesignerCanvas::selectedBand() const
{
    if (selected_) return bandOf(selected_);
    return selectedBand_;
}

void DesignerCanvas::select(ReportObject* object)
{
    setSelection(object ? QList<ReportObject*>{object} : QList<ReportObject*>{});
}

// Order matters: the first object becomes the anchor, which is drawn with filled handles and which
// the others are lined up to. Null and repeated entries are dropped, and the signal is sent even
// when the selection stays the same.
void DesignerCanvas::setSelection(const QList<ReportObject*>& objects)
{
    selection_.clear();
    for (ReportObject* o : objects)
        if (o && !selection_.contains(o)) selection_ << o;
    selected_ = selection_.isEmpty() ? nullptr : selection_.first().data();
    selectedBand_ = selected_ ? bandOf(selected_) : nullptr;
    update();
    Q_EMIT selectionChanged();
}

void DesignerCanvas::selectBand(ReportBand* band)
{
    selected_ = nullptr;
    selection_.clear();
    selectedBand_ = band;
    update();
    Q_EMIT selectionChanged();
}

// Rounds to the nearest grid line: with a 5 mm grid 12.4 becomes 10 and 12.6 becomes 15. The grid
// test also keeps a zero grid from being divided by.
double DesignerCanvas::snapped(double mm) const
{
    if (!snap_ || grid_ <= 0) return mm;
    return std::round(mm / grid_) * grid_;
}

// The callback handed to the object commands. An object that is already selected leaves the
// selection alone, so a command on several objects keeps them all selected; any other one becomes
// the sole selection.
void DesignerCanvas::changed(ReportObject* select)
{
    templateChanged();
    if (select && !selection_.contains(select)) {
        selection_ = {select};
        selected_ = select;
    }
    if (select) selectedBand_ = bandOf(select);
    Q_EMIT selectionChanged();
}

ReportObject* DesignerCanvas::addObject(ReportBand* band, std::unique_ptr<ReportObject> o, const QString& text)
{
    if (!band || !o) return nullptr;
    // The command takes over the object, so its address is fetched first. push() runs the command
    // at once and hands it to the stack, which may delete it later; cmd is not touched after that.
    auto* cmd = new AddObjectCommand(t_, band->type(), std::move(o), [this](ReportObject* s) { changed(s); }, text);
    ReportObject* raw = cmd->object();
    undo_.push(cmd);
    select(raw);
    return raw;
}

ReportObject* DesignerCanvas::placeObject(const QString& kind, ReportBand* band, const QPointF& mm)
{
    std::unique_ptr<ReportObject> o = ReportObjectKinds::create(kind);
    if (!o || !band) return nullptr;
    QRectF g(snapped(mm.x()), snapped(mm.y()), kind == QLatin1String("line") ? 40 : 30,
             kind == QLatin1String("line") ? 0 : (kind == QLatin1String("text") ? 6 : 20));
    if (kind == QLatin1String("qrcode")) g.setSize({20, 20});
    // Cuts the object off at the band's lower edge: 20 mm high at y 5 in an 8 mm band leaves 3 mm.
    g.setHeight(std::min(g.height(), std::max(0.0, band->height - g.y())));
    // Dropped at the very bottom, nothing would be left to see or grab, so it gets half the band's
    // height, or 1 mm if that is more. Lines are meant to have no height.
    if (kind != QLatin1String("line") && g.height() < kMinSize) g.setHeight(std::max(kMinSize, band->height / 2));
    o->setGeometry(g);
    // The number is one more than the count of all objects on the page, whatever their kind: the
    // first line placed after two texts is "line3".
    int n = 1;
    for (const auto& b : t_->bands())
        n += int(b->objects().size());
    o->setName(kind + QString::number(n));
    return addObject(band, std::move(o), QStringLiteral("添加对象"));
}

ReportObject* DesignerCanvas::placeField(const QString& setAndField, ReportBand* band, const QPointF& mm)
{
    auto o = ReportObjectKinds::create(QStringLiteral("text"));
    auto* text = qobject_cast<TextObject*>(o.get());
    if (!text || !band) return nullptr;
    text->text = QStringLiteral("[%1]").arg(setAndField);
    // A drop near the lower edge is moved up so that the 6 mm text fits: at y 18 in a 20 mm band
    // it starts at 14 before snapping. In a band lower than 6 mm it starts at 0 and takes the
    // band's height.
    text->setGeometry(QRectF(snapped(mm.x()), snapped(std::min(mm.y(), std::max(0.0, band->height - 6))), 30,
                             std::min(6.0, band->height)));
    text->setName(setAndField);
    return addObject(band, std::move(o), QStringLiteral("添加字段"));
}

// Moves by exactly the given distance without snapping, so an object that lies off the grid stays
// off it by the same amount.
void DesignerCanvas::moveSelected(double dxMm, double dyMm)
{
    const QList<ReportObject*> objects = selectedObjects();
    if (objects.isEmpty()) return;
    if (objects.size() == 1) {
        const QRectF from = selected_->geometry();
        const QRectF to = from.translated(dxMm, dyMm);
        undo_.push(new GeometryCommand(selected_, from, to, [this](ReportObject* s) { changed(s); }, true));
        return;
    }
    QList<GeometriesCommand::Change> moves;
    for (ReportObject* o : objects) moves.append({o, o->geometry(), o->geometry().translated(dxMm, dyMm)});
    undo_.push(new GeometriesCommand(QStringLiteral("移动对象"), moves, [this](ReportObject* s) { changed(s); }, true));
}

void DesignerCanvas::resizeSelected(double dwMm, double dhMm)
{
    const QList<ReportObject*> objects = selectedObjects();
    if (objects.isEmpty()) return;
    QList<GeometriesCommand::Change> sizes;
    for (ReportObject* o : objects) {
        const QRectF from = o->geometry();
        QRectF to = from;
        // Shrinking stops at 0 instead of turning the rectangle inside out; 0 is a valid height
        // for a level line.
        to.setWidth(std::max(0.0, from.width() + dwMm));
        to.setHeight(std::max(0.0, from.height() + dhMm));
        sizes.append({o, from, to});
    }
    if (sizes.size() == 1)
        undo_.push(new GeometryCommand(selected_, sizes[0].from, sizes[0].to, [this](ReportObject* s) { changed(s); }, true));
    else
        undo_.push(new GeometriesCommand(QStringLiteral("改变大小"), sizes, [this](ReportObject* s) { changed(s); }, true));
}

void DesignerCanvas::deleteSelected()
{
    const QList<ReportObject*> objects = selectedObjects();
    if (objects.isEmpty()) return;
    // The macro makes one undo step bring back all the objects. A single deletion needs none.
    if (objects.size() > 1) undo_.beginMacro(QStringLiteral("删除对象"));
    for (ReportObject* o : objects)
        undo_.push(new RemoveObjectCommand(t_, bandOf(o)->type(), o, [this](ReportObject* s) { changed(s); }));
    if (objects.size() > 1) undo_.endMacro();
    select(nullptr);
}

// The first object selected is the anchor, so the order of selecting decides the result.
void DesignerCanvas::arrangeSelected(DesignerAlignment::Arrangement a)
{
    const QList<ReportObject*> objects = selectedObjects();
    if (objects.size() < 2) return;
    QList<QRectF> from;
    for (ReportObject* o : objects) from << o->geometry();
    const QList<QRectF> to = DesignerAlignment::arranged(from, a);
    QList<GeometriesCommand::Change> changes;
    // Objects that are in place already are left out, and if none is left no empty step goes onto
    // the undo stack.
    for (int i = 0; i < objects.size(); ++i)
        if (from[i] != to[i]) changes.append({objects[i], from[i], to[i]});
    if (changes.isEmpty()) return;
    const bool size = a == DesignerAlignment::Arrangement::SameWidth || a == DesignerAlignment::Arrangement::SameHeight;
    undo_.push(new GeometriesCommand(size ? QStringLiteral("改变大小") : QStringLiteral("对齐"), changes,
                                     [this](ReportObject* s) { changed(s); }));
}

// The geometry is relative to the target band. Within the same band this is a plain geometry
// change, and none at all if the values are equal.
void DesignerCanvas::moveToBand(ReportObject* object, ReportBand* band, const QRectF& geometry)
{
    ReportBand* from = bandOf(object);
    if (!from || !band) return;
    if (from == band) {
        if (object->geometry() != geometry)
            undo_.push(new GeometryCommand(object, object->geometry(), geometry, [this](ReportObject* s) { changed(s); }, false));
        return;
    }
    undo_.push(new MoveToBandCommand(t_, object, from->type(), band->type(), object->geometry(), geometry,
                                     [this](ReportObject* s) { changed(s); }));
}

// Holds clones, so later edits or deletion of the originals do not affect what is pasted. With
// nothing selected the earlier contents stay.
void DesignerCanvas::copySelected()
{
    const QList<ReportObject*> objects = selectedObjects();
    if (objects.isEmpty()) return;
    clipboard_.clear();
    for (ReportObject* o : objects) clipboard_.push_back(o->clone());
}

// Pastes into the selected band, or the first one if none is selected, and not necessarily the
// band copied from. The copies end up selected, so arrow keys move them straight away.
ReportObject* DesignerCanvas::paste()
{
    if (clipboard_.empty() || !t_) return nullptr;
    ReportBand* band = selectedBand();
    if (!band && !t_->bands().empty()) band = t_->bands().front().get();
    if (!band) return nullptr;
    QList<ReportObject*> pasted;
    if (clipboard_.size() > 1) undo_.beginMacro(QStringLiteral("粘贴"));
    for (auto& held : clipboard_) {
        auto copy = held->clone();
        QRectF g = copy->geometry().translated(2, 2);
        // Keeps the copy inside the band: 6 mm high at y 3 in a 10 mm band would go to 5 and end
        // at 11, so it is put at 4. One taller than the band starts at 0.
        if (g.bottom() > band->height) g.moveTop(std::max(0.0, band->height - g.height()));
        copy->setGeometry(g);
        held->setGeometry(g);  // the next paste lands beside this one
        auto* cmd = new AddObjectCommand(t_, band->type(), std::move(copy), [this](ReportObject* s) { changed(s); },
                                         QStringLiteral("粘贴"));
        pasted << cmd->object();
        undo_.push(cmd);
    }
    if (clipboard_.size() > 1) undo_.endMacro();
    setSelection(pasted);
    return pasted.first();
}

// Only the lower edge can be dragged, within 3 pixels above or below it.
ReportBand* DesignerCanvas::bandEdgeAt(const QPointF& pixel) const
{
    if (!t_) return nullptr;
    for (int i = 0; i < int(t_->bands().size()); ++i) {
        const QRectF area = bandArea(i);
        if (pixel.x() >= area.left() && pixel.x() <= area.right() && std::abs(pixel.y() - area.bottom()) <= 3)
            return t_->bands()[size_t(i)].get();
    }
    return nullptr;
}

// Heights below 1 mm are raised to 1. The start value is read from the band, so whoever has
// already changed the height for a preview has to put the old one back first.
void DesignerCanvas::setBandHeight(ReportBand* band, double mm)
{
    if (!band || !t_) return;
    const double from = band->height;
    const double to = std::max(1.0, mm);
    if (qFuzzyCompare(from, to)) return;
    ReportTemplate* t = t_;
    const ReportBand::Type type = band->type();
    // The command keeps the band's type and looks the band up when it runs, so it does not depend
    // on the band's address staying the same.
    undo_.push(new PropertyCommand(QStringLiteral("高"), from, to,
                                   [t, type](const QVariant& v) {
                                       if (ReportBand* b = t->band(type)) b->height = v.toDouble();
                                   },
                                   [this](ReportObject*) {
                                       templateChanged();
                                       Q_EMIT selectionChanged();
                                   }));
}

// Uses the same name check as the printing question, against the data sets the canvas holds; only
// text objects are looked at.
bool DesignerCanvas::isFlagged(const ReportObject* object) const
{
    const auto* text = qobject_cast<const TextObject*>(object);
    return text && !ReportExpression::unknownNames(text->text, sets_).isEmpty();
}

// Clockwise from the top left corner. The index is used as the handle's number in handleAt(),
// picks the cursor in mouseMoveEvent() and is compared with TopLeft, Top and so on there, so all
// of them must keep this order.
QList<QRectF> DesignerCanvas::handleRects(const QRectF& r) const
{
    const double h = kHandle;
    const QPointF pts[] = {r.topLeft(), {r.center().x(), r.top()}, r.topRight(), {r.right(), r.center().y()},
                           r.bottomRight(), {r.center().x(), r.bottom()}, r.bottomLeft(), {r.left(), r.center().y()}};
    QList<QRectF> out;
    for (const QPointF& p : pts) out << QRectF(p.x() - h / 2, p.y() - h / 2, h, h);
    return out;
}

int DesignerCanvas::handleAt(const QPointF& pixel) const
{
    // Handles resize one object; several selected move together.
    if (!selected_ || selection_.size() != 1) return NoHandle;
    const QList<QRectF> hs = handleRects(objectRect(selected_));
    for (int i = 0; i < hs.size(); ++i)
        if (hs[i].adjusted(-1, -1, 1, 1).contains(pixel)) return i;
    return NoHandle;
}

void DesignerCanvas::drawObject(QPainter& p, const ReportObject* o, const QRectF& r) const
{
    p.save();
    if (const auto* line = qobject_cast<const LineObject*>(o)) {
        p.setPen(QPen(line->color, std::max(1.0, line->lineWidth * scale_)));
        // From corner to corner: a rectangle without height gives a level line, one without width
        // an upright one.
        p.drawLine(r.topLeft(), r.bottomRight());
        p.restore();
        return;
    }
    p.setPen(QPen(QColor(120, 120, 120), 1, Qt::DotLine));
    p.drawRect(r);
    QString shown;
    QColor color = Qt::black;
    if (const auto* text = qobject_cast<const TextObject*>(o)) {
        shown = text->text;
        if (text->fillColor.alpha() > 0) p.fillRect(r, text->fillColor);
        // Names no data set knows are shown in red.
        color = isFlagged(o) ? QColor(Qt::red) : text->textColor;
        QFont f(text->fontName);
        // One point is 0.3528 mm, so 10 points at 4 pixels per mm give 14 pixels. Below 6 pixels
        // the font stops shrinking.
        f.setPixelSize(std::max(6, int(text->fontSize * 0.3528 * scale_)));
        f.setBold(text->bold);
        p.setFont(f);
    } else {
        for (const auto& k : ReportObjectKinds::kinds())
            if (k.name == o->kind()) shown = k.caption;
    }
    p.setPen(color);
    // The canvas shows the raw text in one line, left and centred in height; the object's own
    // alignment and word wrap are not applied here.
    p.drawText(r.adjusted(1, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    p.restore();
}

void DesignerCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!t_) return;
    const QSizeF page = t_->page.pageSize();
    // Follows the widget's height, which sizeHint() raises when the bands need more than the page,
    // so they always lie on white paper.
    const QRectF paper(20, 20, page.width() * scale_, std::max(page.height() * scale_, double(height() - 40)));
    p.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 60));
    p.fillRect(paper, Qt::white);
    // Margins.
    p.setPen(QPen(QColor(200, 200, 255), 1, Qt::DashLine));
    p.drawRect(QRectF(paper.left() + t_->page.marginLeft * scale_, paper.top() + t_->page.marginTop * scale_,
                      t_->page.printableSize().width() * scale_, paper.height() - (t_->page.marginTop + t_->page.marginBottom) * scale_));
    for (int i = 0; i < int(t_->bands().size()); ++i) {
        const ReportBand* b = t_->bands()[size_t(i)].get();
        const QRectF area = bandArea(i);
        const QRectF caption(area.left(), area.top() - kCaption, area.width(), kCaption);
        const bool current = selectedBand() == b;
        p.fillRect(caption, current ? QColor(170, 200, 240) : QColor(225, 225, 225));
        p.setPen(Qt::black);
        QFont f = font();
        f.setPixelSize(11);
        p.setFont(f);
        QString title = ReportBand::caption(b->type());
        if (!b->dataSet.isEmpty()) title += QStringLiteral("：%1").arg(b->dataSet);
        p.drawText(caption.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
        // Grid points.
        if (snap_ && scale_ * grid_ >= 4) {
            p.setPen(QColor(215, 215, 215));
            // A point at every fifth grid step: a 1 mm grid at 4 pixels per mm gives one every 20
            // pixels.
            const double step = grid_ * 5 * scale_;
            for (double x = area.left(); x < area.right(); x += step)
                for (double y = area.top(); y < area.bottom(); y += step) p.drawPoint(QPointF(x, y));
        }
        p.setPen(QPen(QColor(150, 150, 150), 1, Qt::DashLine));
        p.drawRect(area);
        p.save();
        // Whatever reaches out of its band is cut off here. The selection is drawn after all bands
        // and without this clip, so the outline of such an object still shows in full.
        p.setClipRect(area.adjusted(-1, -1, 1, 1));
        for (const auto& o : b->objects()) drawObject(p, o.get(), objectRect(o.get()));
        p.restore();
    }
    // The selection: the anchor with filled handles, the others with hollow ones.
    for (ReportObject* o : selectedObjects()) {
        const QRectF r = objectRect(o);
        p.setPen(QPen(QColor(0, 90, 200), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        p.setBrush(o == selected_ ? QBrush(QColor(0, 90, 200)) : QBrush(Qt::white));
        for (const QRectF& h : handleRects(r)) p.drawRect(h);
    }
    if (!rubber_.isNull()) {
        p.setPen(QPen(QColor(0, 90, 200), 1, Qt::DashLine));
        p.setBrush(QColor(0, 90, 200, 30));
        p.drawRect(rubber_);
    }
}

// The order decides the anchor, as the first object found by a rubber band on an empty selection
// becomes it. The extra pixel around each object matters for level and upright lines: a rectangle
// without height or width intersects nothing.
QList<ReportObject*> DesignerCanvas::objectsIn(const QRectF& pixels) const
{
    // Every object the rectangle touches, in the page's order (band by band, top to bottom, left to right).
    QList<ReportObject*> out;
    if (!t_) return out;
    for (const auto& b : t_->bands()) {
        QList<ReportObject*> inBand;
        for (const auto& o : b->objects())
            if (objectRect(o.get()).adjusted(-1, -1, 1, 1).intersects(pixels)) inBand << o.get();
        std::stable_sort(inBand.begin(), inBand.end(), [](const ReportObject* a, const ReportObject* c) {
            return a->y() != c->y() ? a->y() < c->y() : a->x() < c->x();
        });
        out << inBand;
    }
    return out;
}

// Decides what the following moves and the release will do: place a tool, resize with a handle,
// resize a band, draw a rubber band or move objects. The tests run in this order, and the first
// that fits wins.
void DesignerCanvas::mousePressEvent(QMouseEvent* event)
{
    finishEditing();
    setFocus();
    if (event->button() != Qt::LeftButton || !t_) return;
    const QPointF pos = event->position();
    QPointF mm;
    ReportBand* band = bandAt(pos, &mm);
    if (!tool_.isEmpty()) {
        if (band) placeObject(tool_, band, mm);
        // A tool is good for one press, even one that missed all bands.
        tool_.clear();
        Q_EMIT toolUsed();
        return;
    }
    dragHandle_ = handleAt(pos);
    if (dragHandle_ == NoHandle) {
        // Comes before the search for objects, so within 3 pixels of a band's lower edge the press
        // takes the edge even if an object lies there.
        if (ReportBand* edge = bandEdgeAt(pos)) {
            selectBand(edge);
            resizingBand_ = edge;
            bandFrom_ = edge->height;
            dragStart_ = pos;
            return;
        }
        ReportObject* hit = nullptr;
        if (band)
            for (const auto& o : band->objects())
                if (objectRect(o.get()).adjusted(-2, -2, 2, 2).contains(pos)) hit = o.get();  // topmost wins
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        if (!hit) {
            // An empty place: the band (without Shift), and a rubber band once the mouse moves.
            if (!shift) selectBand(band);
            rubberPending_ = true;
            rubberAdds_ = shift;
            dragStart_ = pos;
            return;
        }
        if (shift) {
            // Shift+click adds an object to the selection, or takes a selected one out.
            QList<ReportObject*> now = selectedObjects();
            if (now.contains(hit)) {
                now.removeAll(hit);
                setSelection(now);
                return;
            }
            // Added at the end, so the anchor stays the same. The code then runs on, and the
            // objects can be dragged with the same press.
            setSelection(now << hit);
        } else if (!selectedObjects().contains(hit)) {
            select(hit);
        }
    }
    if (selected_) {
        dragging_ = true;
        dragStart_ = pos;
        dragFrom_ = selected_->geometry();
        dragFromAll_.clear();
        // Start positions of all selected objects. Moves are worked out from these, so rounding to
        // the grid does not add up, and finishMove() needs them to put the objects back.
        for (ReportObject* o : selectedObjects()) dragFromAll_.append({o, o->geometry()});
    }
}

// Changes heights and geometry directly as a preview, without the undo stack. The release puts the
// old values back and pushes one command for the whole drag.
void DesignerCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (resizingBand_) {
        // At 4 pixels per mm, 8 pixels down make a 10 mm band 12 mm high.
        resizingBand_->height = std::max(1.0, snapped(bandFrom_ + (pos.y() - dragStart_.y()) / scale_));
        templateChanged();
        return;
    }
    if (rubberPending_) {
        if (rubber_.isNull() && (pos - dragStart_).manhattanLength() < kRubberStart) return;
        rubber_ = QRectF(dragStart_, pos).normalized();
        // Back at the exact starting point the rectangle would be null, which stands for "not
        // started yet"; one pixel keeps the rubber band going.
        if (rubber_.isNull()) rubber_.setSize({1, 1});
        update();
        return;
    }
    if (!dragging_ || !selected_) {
        const int h = handleAt(pos);
        if (h == NoHandle && bandEdgeAt(pos)) {
            setCursor(Qt::SplitVCursor);
            return;
        }
        static const Qt::CursorShape shapes[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                                 Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
        setCursor(h == NoHandle ? Qt::ArrowCursor : shapes[h]);
        return;
    }
    const double dx = (pos.x() - dragStart_.x()) / scale_;
    const double dy = (pos.y() - dragStart_.y()) / scale_;
    QRectF g = dragFrom_;
    if (dragHandle_ == NoHandle) {
        // The anchor snaps; the others keep their distance to it.
        g.moveTo(snapped(dragFrom_.x() + dx), snapped(dragFrom_.y() + dy));
        // The distance after snapping. With a 1 mm grid, an anchor at 10.3 dragged by 2.1 goes to
        // 12, so the others move by 1.7 too.
        const QPointF by = g.topLeft() - dragFrom_.topLeft();
        for (const auto& [o, from] : std::as_const(dragFromAll_))
            if (o) o->setGeometry(from.translated(by));
        update();
        return;
    } else {
        // A corner handle moves two edges and a side handle one; the opposite edges stay unsnapped
        // where they are.
        double l = g.left(), t = g.top(), r = g.right(), b = g.bottom();
        if (dragHandle_ == TopLeft || dragHandle_ == Left || dragHandle_ == BottomLeft) l = snapped(l + dx);
        if (dragHandle_ == TopRight || dragHandle_ == Right || dragHandle_ == BottomRight) r = snapped(r + dx);
        if (dragHandle_ == TopLeft || dragHandle_ == Top || dragHandle_ == TopRight) t = snapped(t + dy);
        if (dragHandle_ == BottomLeft || dragHandle_ == Bottom || dragHandle_ == BottomRight) b = snapped(b + dy);
        // An edge dragged past its opposite swaps places with it: left 10 and right dragged to 6
        // give 6 to 10, so the size does not become negative.
        g = QRectF(QPointF(std::min(l, r), std::min(t, b)), QPointF(std::max(l, r), std::max(t, b)));
    }
    selected_->setGeometry(g);
    update();
}

void DesignerCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rubberPending_) {
        rubberPending_ = false;
        // The mouse hardly moved, so this was a plain click, and the press has already dealt with
        // the selection.
        if (rubber_.isNull()) return;
        const QRectF area = rubber_;
        rubber_ = QRectF();
        QList<ReportObject*> chosen = rubberAdds_ ? selectedObjects() : QList<ReportObject*>{};
        for (ReportObject* o : objectsIn(area))
            if (!chosen.contains(o)) chosen << o;
        // Nothing was hit: the band chosen by the press stays selected, and the repaint merely
        // wipes the rubber band.
        if (chosen.isEmpty()) update();
        else setSelection(chosen);
        return;
    }
    if (event->button() == Qt::LeftButton && resizingBand_) {
        ReportBand* band = resizingBand_;
        resizingBand_ = nullptr;
        const double to = band->height;
        // setBandHeight() takes the band's current height as the undo value and does nothing if it
        // equals the new one, so the preview is taken back first.
        band->height = bandFrom_;
        setBandHeight(band, to);
        return;
    }
    if (event->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    if (!selected_) return;
    if (dragHandle_ == NoHandle) {
        finishMove(event->position());
        return;
    }
    const QRectF to = selected_->geometry();
    if (to == dragFrom_) return;
    // Back to the start, so that the pushed command itself makes the change.
    selected_->setGeometry(dragFrom_);
    undo_.push(new GeometryCommand(selected_, dragFrom_, to, [this](ReportObject* s) { changed(s); }, false));
}

void DesignerCanvas::finishMove(const QPointF& pos)
{
    // Where the mouse lets go decides the band: dropped on another band, the objects of the grabbed
    // one's band go there, placed relative to it where they were let go.
    ReportBand* home = bandOf(selected_);
    ReportBand* target = bandAt(pos);
    struct Move {
        ReportObject* object;
        QRectF from, to;
        ReportBand* band;
    };
    QList<Move> moves;
    for (const auto& [o, from] : std::as_const(dragFromAll_)) {
        if (!o) continue;
        Move m{o, from, o->geometry(), bandOf(o)};
        // The dropped place is kept in m.to and the object goes back to its start, so the commands
        // below begin from the state before the drag.
        o->setGeometry(from);
        // Selected objects from other bands are not taken along; they only shift within their own.
        // Released outside all bands, target is null and the objects stay in their bands as well.
        if (target && target != home && m.band == home) {
            const QRectF source = bandRect(home);
            const QRectF there = bandRect(target);
            // Turns the place in the old band into one in the new band by way of pixels: 12 mm in
            // a band starting at 100 is 148 at 4 pixels per mm, and 2 mm in a band starting at
            // 140. x needs no change since all bands share the left edge.
            const double pageY = source.top() + m.to.y() * scale_;
            m.to.moveTop(std::max(0.0, snapped((pageY - there.top()) / scale_)));
            m.band = target;
        }
        if (m.to != m.from || m.band != bandOf(o)) moves << m;
    }
    dragFromAll_.clear();
    if (moves.isEmpty()) return;
    const auto changedFn = [this](ReportObject* s) { changed(s); };
    // One object within its band needs no macro around its command.
    if (moves.size() == 1 && moves[0].band == bandOf(moves[0].object)) {
        undo_.push(new GeometryCommand(moves[0].object, moves[0].from, moves[0].to, changedFn, false));
        return;
    }
    // One undo step takes back the whole drop, including the objects that stayed in their bands.
    undo_.beginMacro(target && target != home ? QStringLiteral("移到%1").arg(ReportBand::caption(target->type()))
                                              : QStringLiteral("移动对象"));
    QList<GeometriesCommand::Change> stay;
    for (const Move& m : std::as_const(moves)) {
        if (m.band == bandOf(m.object)) stay.append({m.object, m.from, m.to});
        else undo_.push(new MoveToBandCommand(t_, m.object, bandOf(m.object)->type(), m.band->type(), m.from, m.to, changedFn));
    }
    if (!stay.isEmpty()) undo_.push(new GeometriesCommand(QStringLiteral("移动对象"), stay, changedFn));
    undo_.endMacro();
}

void DesignerCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !t_) return;
    // Keeps the second click from ending as a drag when the button is released.
    dragging_ = false;
    dragFromAll_.clear();
    const QPointF pos = event->position();
    TextObject* hit = nullptr;
    if (ReportBand* band = bandAt(pos))
        for (const auto& o : band->objects())
            if (objectRect(o.get()).adjusted(-2, -2, 2, 2).contains(pos)) hit = qobject_cast<TextObject*>(o.get());  // topmost
    if (!hit) return;
    select(hit);
    startEditing(hit);
}

bool DesignerCanvas::isEditing() const { return editor_->isVisible(); }

// Ends a running edit before editing_ changes, since finishEditing() would otherwise put the old
// text into the new object.
void DesignerCanvas::startEditing(TextObject* text)
{
    if (!text || !bandOf(text)) return;
    finishEditing();
    editing_ = text;
    editor_->setDataSets(sets_);
    editor_->start(text->text, objectRect(text).toAlignedRect());
    // Zoomed in, the page may be scrolled: the editor is brought into sight.
    if (auto* area = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
        area->ensureWidgetVisible(editor_);
}

void DesignerCanvas::finishEditing(bool keep)
{
    if (!editor_ || !editor_->isVisible()) return;
    const QPointer<TextObject> text = editing_;
    // Cleared before the command is pushed: templateChanged() runs from it and would otherwise
    // still see an edit in progress.
    editing_ = nullptr;
    const QString edited = editor_->text();
    const bool hadFocus = editor_->isAncestorOf(QApplication::focusWidget());
    editor_->hide();
    // The focus comes back to the canvas only if the editor had it; a widget the user has clicked
    // meanwhile keeps it.
    if (hadFocus) setFocus();
    // An unchanged text leaves no undo step, and neither does one whose object has been deleted or
    // taken off its band.
    if (!keep || !text || !bandOf(text) || text->text == edited) return;
    undo_.push(new PropertyCommand(QStringLiteral("文本"), text->text, edited,
                                   [text](const QVariant& v) { if (text) text->text = v.toString(); },
                                   [this](ReportObject*) {
                                       templateChanged();
                                       Q_EMIT selectionChanged();
                                   }));
}

void DesignerCanvas::keyPressEvent(QKeyEvent* event)
{
    // One grid step, or 0.5 mm with snapping off. Shift changes the size from the right and lower
    // edges instead of moving.
    const double step = snap_ ? grid_ : 0.5;
    const bool resize = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left: resize ? resizeSelected(-step, 0) : moveSelected(-step, 0); break;
    case Qt::Key_Right: resize ? resizeSelected(step, 0) : moveSelected(step, 0); break;
    case Qt::Key_Up: resize ? resizeSelected(0, -step) : moveSelected(0, -step); break;
    case Qt::Key_Down: resize ? resizeSelected(0, step) : moveSelected(0, step); break;
    case Qt::Key_Delete:
        // With just a band chosen the canvas does not delete it but leaves that to whoever listens
        // to the signal.
        if (selectedObjects().isEmpty() && selectedBand_) Q_EMIT bandDeleteRequested();
        else deleteSelected();
        break;
    case Qt::Key_A:
        if (!(event->modifiers() & Qt::ControlModifier) || !t_) {
            QWidget::keyPressEvent(event);
            return;
        }
        {
            // Ctrl+A: every object of the chosen band, or of the page when none is chosen.
            ReportBand* band = selectedBand();
            QList<ReportObject*> all;
            for (const auto& b : t_->bands())
                if (!band || b.get() == band)
                    for (const auto& o : b->objects()) all << o.get();
            setSelection(all);
            // setSelection() with an empty list also clears the chosen band, so an empty band is
            // chosen again here.
            if (band && all.isEmpty()) selectBand(band);
        }
        break;
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto* text = qobject_cast<TextObject*>(selected_.data()); text && selection_.size() == 1) {
            startEditing(text);
            break;
        }
        QWidget::keyPressEvent(event);
        return;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

// Accepts by format alone, wherever the mouse comes in; dragMoveEvent() then allows the drop only
// over a band.
void DesignerCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(fieldMimeType())) event->acceptProposedAction();
}

void DesignerCanvas::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(fieldMimeType()) && bandAt(event->position())) event->acceptProposedAction();
    else event->ignore();
}

void DesignerCanvas::dropEvent(QDropEvent* event)
{
    QPointF mm;
    ReportBand* band = bandAt(event->position(), &mm);
    // The data is the text that goes between the brackets of the new object, in UTF-8. Another
    // format gives empty data, and the drop is refused.
    const QString field = QString::fromUtf8(event->mimeData()->data(fieldMimeType()));
    if (!band || field.isEmpty()) {
        event->ignore();
        return;
    }
    placeField(field, band, mm);
    event->acceptProposedAction();
}
