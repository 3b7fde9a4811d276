#pragma once
// Designer commands: the undoable edits of a template (objects added, removed, moved, properties set, bands).

#include "report/report_band.h"
#include "report/report_template.h"

#include <QUndoCommand>
#include <QVariant>
#include <functional>

// Tells the designer what changed (to redraw and select).
using DesignerChanged = std::function<void(ReportObject* select)>;

// Bands are named by their type (a template holds at most one of each), so a band taken off and
// added again by undo and redo is still found.

// Puts an object on a band; undo takes it off again (and keeps it).
class AddObjectCommand : public QUndoCommand {
public:
    AddObjectCommand(ReportTemplate* t, ReportBand::Type band, std::unique_ptr<ReportObject> object,
                     DesignerChanged changed, const QString& text = QStringLiteral("添加对象"));
    void redo() override;
    void undo() override;
    ReportObject* object() const { return raw_; }

private:
    ReportTemplate* t_;
    ReportBand::Type band_;
    std::unique_ptr<ReportObject> held_;
    ReportObject* raw_;
    DesignerChanged changed_;
};

// Takes an object off its band; undo puts it back at its place.
class RemoveObjectCommand : public QUndoCommand {
public:
    RemoveObjectCommand(ReportTemplate* t, ReportBand::Type band, ReportObject* object, DesignerChanged changed);
    void redo() override;
    void undo() override;

private:
    ReportTemplate* t_;
    ReportBand::Type band_;
    ReportObject* raw_;
    std::unique_ptr<ReportObject> held_;
    int index_ = -1;
    DesignerChanged changed_;
};

// Moves or resizes an object; consecutive arrow-key moves of the same object merge into one step.
class GeometryCommand : public QUndoCommand {
public:
    GeometryCommand(ReportObject* object, const QRectF& from, const QRectF& to, DesignerChanged changed, bool mergeable);
    void redo() override;
    void undo() override;
    int id() const override { return mergeable_ ? 1 : -1; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    ReportObject* object_;
    QRectF from_, to_;
    DesignerChanged changed_;
    bool mergeable_;
};

// Sets one Q_PROPERTY of an object, a band or the page settings.
class PropertyCommand : public QUndoCommand {
public:
    using Setter = std::function<void(const QVariant&)>;
    PropertyCommand(const QString& name, const QVariant& from, const QVariant& to, Setter set, DesignerChanged changed);
    void redo() override;
    void undo() override;

private:
    QVariant from_, to_;
    Setter set_;
    DesignerChanged changed_;
};

// Adds an empty band to the template; undo takes it off again (later edits are undone first).
class AddBandCommand : public QUndoCommand {
public:
    AddBandCommand(ReportTemplate* t, ReportBand::Type type, DesignerChanged changed);
    void redo() override;
    void undo() override;

private:
    ReportTemplate* t_;
    ReportBand::Type type_;
    DesignerChanged changed_;
};

// Moves or resizes several objects at once (align, same size, a dragged selection); arrow-key moves of
// the same objects merge into one step.
class GeometriesCommand : public QUndoCommand {
public:
    struct Change {
        ReportObject* object;
        QRectF from, to;
    };
    GeometriesCommand(const QString& text, QList<Change> changes, DesignerChanged changed, bool mergeable = false);
    void redo() override;
    void undo() override;
    int id() const override { return mergeable_ ? 2 : -1; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    QList<Change> changes_;
    DesignerChanged changed_;
    bool mergeable_;
};

// Takes an object off one band and puts it on another at a geometry relative to that band.
class MoveToBandCommand : public QUndoCommand {
public:
    MoveToBandCommand(ReportTemplate* t, ReportObject* object, ReportBand::Type from, ReportBand::Type to,
                      const QRectF& fromRect, const QRectF& toRect, DesignerChanged changed, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    ReportTemplate* t_;
    ReportObject* object_;
    ReportBand::Type from_, to_;
    QRectF fromRect_, toRect_;
    int index_ = -1;
    DesignerChanged changed_;
};

// Deletes a band with its objects; undo puts the same band (its settings, the same objects) back.
class RemoveBandCommand : public QUndoCommand {
public:
    RemoveBandCommand(ReportTemplate* t, ReportBand::Type type, DesignerChanged changed);
    void redo() override;
    void undo() override;

private:
    ReportTemplate* t_;
    ReportBand::Type type_;
    std::unique_ptr<ReportBand> held_;  // the band's settings, without objects
    std::vector<std::unique_ptr<ReportObject>> objects_;
    DesignerChanged changed_;
};
