// The designer's undoable edits.
#include "report_ui/designer_commands.h"

AddObjectCommand::AddObjectCommand(ReportTemplate* t, ReportBand::Type band, std::unique_ptr<ReportObject> object,
                                   DesignerChanged changed, const QString& text)
    : QUndoCommand(text), t_(t), band_(band), held_(std::move(object)), raw_(held_.get()), changed_(std::move(changed))
{
}

void AddObjectCommand::redo()
{
    t_->ensureBand(band_)->add(std::move(held_));
    changed_(raw_);
}

void AddObjectCommand::undo()
{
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
    index_ = band->indexOf(raw_);
    held_ = band->take(raw_);
    changed_(nullptr);
}

void RemoveObjectCommand::undo()
{
    // Back at its place among the band's objects (drawing order).
    ReportBand* band = t_->ensureBand(band_);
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
    const auto* o = static_cast<const GeometryCommand*>(other);
    if (o->object_ != object_ || !o->mergeable_) return false;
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
