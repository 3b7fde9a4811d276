// The designer's undoable edits.
#include "report_ui/designer_commands.h"

// Each edit is a QUndoCommand whose redo applies it and whose undo reverses it, and both report
// through changed_, with the object to select or null. QUndoStack::push runs redo at once, so the
// constructors only record what is needed. Objects are handed over as unique_ptr between a band
// and the command that took them off, never copied, so the raw pointers other commands on the
// stack hold keep their meaning. That works only while commands are undone in the reverse order of
// their redo, as the stack does.
AddObjectCommand::AddObjectCommand(ReportTemplate* t, ReportBand::Type band, std::unique_ptr<ReportObject> object,
                                   DesignerChanged changed, const QString& text)
    : QUndoCommand(text), t_(t), band_(band), held_(std::move(object)), raw_(held_.get()), changed_(std::move(changed))
{
}

void AddObjectCommand::redo()
{
    // Ownership passes to the band and held_ is left empty; from here raw_ is the command's only
    // handle on the object.
    t_->ensureBand(band_)->add(std::move(held_));
    changed_(raw_);
}

void AddObjectCommand::undo()
{
    // The same object comes back into held_, so a later redo adds it at its old address.
    held_ = t_->ensureBand(band_)->take(raw_);
    changed_(nullptr);
}

RemoveObjectCommand::RemoveObjectCommand(ReportTemplate* t, ReportBand::Type band, ReportObject* object,
                                         DesignerChanged changed)
    : QUndoCommand(QStringLiteral("删除对象")), t_(t), band_(band), raw_(object), changed_(std::move(changed))
{
}

void RemoveObjectCommand::redo()
{
    ReportBand* band = t_->ensureBand(band_);
    // The index has to be read before take(), since afterwards the object is no longer in the
    // band.
    index_ = band->indexOf(raw_);
    held_ = band->take(raw_);
    changed_(nullptr);
}

void RemoveObjectCommand::undo()
{
    // Back at its place among the band's objects (drawing order).
    ReportBand* band = t_->ensureBand(band_);
    // Objects behind the gap are lifted off from the back and put back after the restored one.
    // With A C D and B removed from index 1, after becomes D, C; B is added, then the reverse walk
    // adds C and D, giving A B C D.
    std::vector<std::unique_ptr<ReportObject>> after;
    while (int(band->objects().size()) > index_ && index_ >= 0)
        after.push_back(band->take(band->objects().back().get()));
    band->add(std::move(held_));
    for (auto it = after.rbegin(); it != after.rend(); ++it) band->add(std::move(*it));
    changed_(raw_);
}

GeometryCommand::GeometryCommand(ReportObject* object, const QRectF& from, const QRectF& to, DesignerChanged changed,
                                 bool mergeable)
    : QUndoCommand(QStringLiteral("移动对象")), object_(object), from_(from), to_(to), changed_(std::move(changed)),
      mergeable_(mergeable)
{
}

void GeometryCommand::redo()
{
    object_->setGeometry(to_);
    changed_(object_);
}

void GeometryCommand::undo()
{
    object_->setGeometry(from_);
    changed_(object_);
}

bool GeometryCommand::mergeWith(const QUndoCommand* other)
{
    // QUndoStack offers only commands with the same id(), and in these commands id 1 belongs to
    // GeometryCommand alone, so the cast fits.
    const auto* o = static_cast<const GeometryCommand*>(other);
    if (o->object_ != object_ || !o->mergeable_) return false;
    // from_ stays, so one undo returns to the start of the whole run: x 10 to 11 followed by 11 to
    // 12 becomes 10 to 12.
    to_ = o->to_;
    return true;
}

PropertyCommand::PropertyCommand(const QString& name, const QVariant& from, const QVariant& to, Setter set,
                                 DesignerChanged changed)
    : QUndoCommand(QStringLiteral("修改属性 %1").arg(name)), from_(from), to_(to), set_(std::move(set)),
      changed_(std::move(changed))
{
}

void PropertyCommand::redo()
{
    // The setter alone knows the target, so whatever it captured must still be there whenever the
    // command is undone or redone.
    set_(to_);
    changed_(nullptr);
}

void PropertyCommand::undo()
{
    set_(from_);
    changed_(nullptr);
}

AddBandCommand::AddBandCommand(ReportTemplate* t, ReportBand::Type type, DesignerChanged changed)
    : QUndoCommand(QStringLiteral("添加%1").arg(ReportBand::caption(type))), t_(t), type_(type), changed_(std::move(changed))
{
}

void AddBandCommand::redo()
{
    t_->ensureBand(type_);
    changed_(nullptr);
}

void AddBandCommand::undo()
{
    t_->removeBand(type_);
    changed_(nullptr);
}

namespace {

// Puts an object back at its place among a band's objects (drawing order).
void insertAt(ReportBand* band, std::unique_ptr<ReportObject> o, int index)
{
    // Works from the back, so the indexes of the objects before the gap don't shift. A negative
    // index, or one at or past the end, lifts nothing off and the object goes last.
    std::vector<std::unique_ptr<ReportObject>> after;
    while (index >= 0 && int(band->objects().size()) > index) after.push_back(band->take(band->objects().back().get()));
    band->add(std::move(o));
    for (auto it = after.rbegin(); it != after.rend(); ++it) band->add(std::move(*it));
}

}  // namespace

GeometriesCommand::GeometriesCommand(const QString& text, QList<Change> changes, DesignerChanged changed, bool mergeable)
    : QUndoCommand(text), changes_(std::move(changes)), changed_(std::move(changed)), mergeable_(mergeable)
{
}

void GeometriesCommand::redo()
{
    for (const Change& c : std::as_const(changes_)) c.object->setGeometry(c.to);
    changed_(nullptr);
}

void GeometriesCommand::undo()
{
    for (const Change& c : std::as_const(changes_)) c.object->setGeometry(c.from);
    changed_(nullptr);
}

bool GeometriesCommand::mergeWith(const QUndoCommand* other)
{
    const auto* o = static_cast<const GeometriesCommand*>(other);
    if (!o->mergeable_ || o->changes_.size() != changes_.size()) return false;
    // All objects are compared, in order, before any target is changed, so a refused merge leaves
    // this command as it was.
    for (int i = 0; i < changes_.size(); ++i)
        if (o->changes_[i].object != changes_[i].object) return false;
    for (int i = 0; i < changes_.size(); ++i) changes_[i].to = o->changes_[i].to;
    return true;
}

// Given a parent, this becomes one part of a larger step: QUndoCommand's own redo runs the
// children in order and its undo runs them backwards.
MoveToBandCommand::MoveToBandCommand(ReportTemplate* t, ReportObject* object, ReportBand::Type from, ReportBand::Type to,
                                     const QRectF& fromRect, const QRectF& toRect, DesignerChanged changed,
                                     QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("移到%1").arg(ReportBand::caption(to)), parent), t_(t), object_(object), from_(from),
      to_(to), fromRect_(fromRect), toRect_(toRect), changed_(std::move(changed))
{
}

void MoveToBandCommand::redo()
{
    ReportBand* from = t_->ensureBand(from_);
    // Remembered while the object is still on its old band; undo passes it to insertAt to restore
    // the drawing order.
    index_ = from->indexOf(object_);
    std::unique_ptr<ReportObject> o = from->take(object_);
    o->setGeometry(toRect_);
    t_->ensureBand(to_)->add(std::move(o));
    changed_(object_);
}

void MoveToBandCommand::undo()
{
    std::unique_ptr<ReportObject> o = t_->ensureBand(to_)->take(object_);
    o->setGeometry(fromRect_);
    insertAt(t_->ensureBand(from_), std::move(o), index_);
    changed_(object_);
}

RemoveBandCommand::RemoveBandCommand(ReportTemplate* t, ReportBand::Type type, DesignerChanged changed)
    : QUndoCommand(QStringLiteral("删除%1").arg(ReportBand::caption(type))), t_(t), type_(type), changed_(std::move(changed))
{
}

void RemoveBandCommand::redo()
{
    ReportBand* band = t_->band(type_);
    // Without such a band held_ stays null, which makes undo do nothing as well.
    if (!band) return;
    objects_.clear();
    while (!band->objects().empty()) objects_.push_back(band->take(band->objects().front().get()));
    // Cloned only after the objects are off, so the copy carries just the settings. The clone is
    // what undo puts back, so a ReportBand pointer from before redo is not the band found after
    // undo.
    held_ = band->clone();
    t_->removeBand(type_);
    changed_(nullptr);
}

void RemoveBandCommand::undo()
{
    if (!held_) return;
    ReportBand* band = t_->addBand(std::move(held_));
    // objects_ was filled from the front, so adding in the same order restores the drawing order.
    for (auto& o : objects_) band->add(std::move(o));
    objects_.clear();
    changed_(nullptr);
}
