#pragma once
// DesignerCanvas: the page of the designer with its bands and objects; selection, mouse and key editing.

#include "report/report_band.h"
#include "report/report_data_set.h"
#include "report_ui/designer_alignment.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class DesignerTextEditor;
class QUndoStack;
class ReportTemplate;
class TextObject;

class DesignerCanvas : public QWidget {
    Q_OBJECT
public:
    // Mime type of a field dragged from the data tree: "set.FIELD" as UTF-8.
    static QString fieldMimeType() { return QStringLiteral("application/x-qinghe-report-field"); }

    DesignerCanvas(QUndoStack& undo, QWidget* parent = nullptr);

    void setTemplate(ReportTemplate* t);
    void setDataSets(const ReportDataSets& sets) { sets_ = sets; }
    ReportTemplate* reportTemplate() const { return t_; }

    // Pixels per millimetre.
    double scale() const { return scale_; }
    void setScale(double pixelsPerMm);
    // Snapping to the grid (mm) while moving, resizing and placing.
    double gridStep() const { return grid_; }
    void setSnapToGrid(bool on) { snap_ = on; }
    bool snapToGrid() const { return snap_; }

    // The kind a click on a band places next ("" = select and move).
    void setTool(const QString& kind) { tool_ = kind; }
    QString tool() const { return tool_; }

    // The first object selected (the anchor that alignment follows, whose properties are shown).
    ReportObject* selectedObject() const { return selected_; }
    // Every selected object, the anchor first (Shift+click and the rubber band add more).
    QList<ReportObject*> selectedObjects() const;
    // The band of the selection (of the selected object, or a band clicked on); nullptr = the page.
    ReportBand* selectedBand() const;
    void select(ReportObject* object);
    void setSelection(const QList<ReportObject*>& objects);
    void selectBand(ReportBand* band);
    ReportBand* bandOf(const ReportObject* object) const;

    // Where things are, in canvas pixels (for the mouse and for tests).
    QRectF bandRect(const ReportBand* band) const;
    QRectF objectRect(const ReportObject* object) const;
    // The band and the point on it in mm under a canvas pixel; nullptr when none.
    ReportBand* bandAt(const QPointF& pixel, QPointF* mm = nullptr) const;

    // Operations, as the mouse, the keys and the tool bar run them; each is one undo step.
    ReportObject* placeObject(const QString& kind, ReportBand* band, const QPointF& mm);
    ReportObject* placeField(const QString& setAndField, ReportBand* band, const QPointF& mm);
    void moveSelected(double dxMm, double dyMm);
    void resizeSelected(double dwMm, double dhMm);
    void deleteSelected();
    // Lines up or sizes the selected objects to the anchor (at least two selected), as one step.
    void arrangeSelected(DesignerAlignment::Arrangement a);
    // Puts an object onto another band at a geometry relative to that band, as one step.
    void moveToBand(ReportObject* object, ReportBand* band, const QRectF& geometry);
    // Copies every chosen object; paste puts them on the chosen band (2 mm aside) and chooses them.
    void copySelected();
    ReportObject* paste();
    bool canPaste() const { return !clipboard_.empty(); }

    // The band whose bottom edge is under a canvas pixel (dragged to change its height), or nullptr.
    ReportBand* bandEdgeAt(const QPointF& pixel) const;
    // Sets a band's height in mm as one undo step.
    void setBandHeight(ReportBand* band, double mm);

    // A text naming something no offered data set knows (drawn red).
    bool isFlagged(const ReportObject* object) const;

    // Redraws after the template changed (undo, redo, property edits).
    void templateChanged();

    // Editing a text in place (double click, F2 or Enter): the editor over the object with a picker
    // of the offered fields; Enter keeps the text as one step, Esc drops it.
    void startEditing(TextObject* text);
    void finishEditing(bool keep = true);
    DesignerTextEditor* textEditor() const { return editor_; }
    bool isEditing() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void selectionChanged();
    void toolUsed();
    // Delete with a band chosen and no object: the designer asks and deletes the band.
    void bandDeleteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum Handle { NoHandle = -1, TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left };
    QList<QRectF> handleRects(const QRectF& r) const;
    int handleAt(const QPointF& pixel) const;
    double snapped(double mm) const;
    QRectF bandArea(int index) const;  // band index in the template's order
    void drawObject(QPainter& p, const ReportObject* o, const QRectF& r) const;
    void changed(ReportObject* select);
    void pruneSelection();
    QList<ReportObject*> objectsIn(const QRectF& pixels) const;
    void finishMove(const QPointF& pos);
    ReportObject* addObject(ReportBand* band, std::unique_ptr<ReportObject> o, const QString& text);

    QUndoStack& undo_;
    ReportTemplate* t_ = nullptr;
    ReportDataSets sets_;
    double scale_ = 3.0;
    double grid_ = 1.0;
    bool snap_ = true;
    QString tool_;
    QPointer<ReportObject> selected_;          // the anchor, also first in selection_
    QList<QPointer<ReportObject>> selection_;
    QPointer<ReportBand> selectedBand_;
    // Dragging with the mouse.
    int dragHandle_ = NoHandle;
    bool dragging_ = false;
    QPointF dragStart_;
    QRectF dragFrom_;
    QList<QPair<QPointer<ReportObject>, QRectF>> dragFromAll_;  // every selected object where the drag began
    // The rubber band: pressed on an empty place, a rectangle once the mouse moves.
    bool rubberPending_ = false;
    bool rubberAdds_ = false;
    QRectF rubber_;
    DesignerTextEditor* editor_ = nullptr;
    QPointer<TextObject> editing_;
    // Dragging a band's bottom edge.
    ReportBand* resizingBand_ = nullptr;
    double bandFrom_ = 0;
    // Copied objects, the anchor first.
    std::vector<std::unique_ptr<ReportObject>> clipboard_;
};
