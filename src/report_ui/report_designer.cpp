// The template designer.
#include "report_ui/report_designer.h"

#include "report/report_expression.h"
#include "report/report_object_kinds.h"
#include "report/report_template.h"
#include "report/template_check.h"
#include "report/template_file.h"
#include "report/text_object.h"
#include "report_ui/designer_canvas.h"
#include "report_ui/designer_commands.h"
#include "report_ui/designer_property_panel.h"
#include "report_ui/designer_ruler.h"
#include "report_ui/designer_text_editor.h"
#include "report_ui/report_running.h"
#include "services/program_dir.h"
#include "services/prompts.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMetaProperty>
#include <QMimeData>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace {

// The data tree: sets with their fields; a field is dragged as "set.FIELD".
class DataTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Qt starts no drag when this gives null, so an empty selection or a set row, which has no
    // parent item, cannot be dragged. Of several items the first one counts.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        if (items.isEmpty() || !items.first()->parent()) return nullptr;
        auto* mime = new QMimeData;
        // Taken from the user role, which fillDataTree fills with "set.FIELD"; the row's visible
        // text may carry the label as well and would not do as a field name.
        mime->setData(DesignerCanvas::fieldMimeType(), items.first()->data(0, Qt::UserRole).toString().toUtf8());
        // A plain text form beside the canvas's own type, with the brackets of a field in a text:
        // "lines.QTY" travels as "[lines.QTY]".
        mime->setText(QStringLiteral("[%1]").arg(items.first()->data(0, Qt::UserRole).toString()));
        return mime;
    }
    QStringList mimeTypes() const override { return {DesignerCanvas::fieldMimeType()}; }
};

}  // namespace

// The undo stack is made in the initialiser list because buildWindow connects to it and hands it
// to the canvas by reference. The list of data sets is copied, but it holds pointers, so the sets
// themselves must outlive the designer.
ReportDesigner::ReportDesigner(Prompts& prompts, const ReportDataSets& sets, const QString& baseDir, QWidget* parent)
    : QDialog(parent), prompts_(prompts), sets_(sets), baseDir_(baseDir), undo_(std::make_unique<QUndoStack>())
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    resize(1100, 720);
    setMinimumSize(640, 480);
    t_ = ReportTemplate::blank();
    buildWindow();
    canvas_->setDataSets(sets_);
    // The canvas gets a bare pointer while t_ keeps the ownership. Whoever replaces t_ must take
    // the old template away from the canvas first, as openFile does.
    canvas_->setTemplate(t_.get());
    updateTitle();
}

ReportDesigner::~ReportDesigner()
{
    // An editor losing the focus while the children go must not edit the template.
    properties_->blockSignals(true);
    // Child widgets are deleted by the QWidget base, after the members of this class are gone. A
    // signal arriving then would run showSelection or setProperty on destroyed members, so both
    // senders are cut off here.
    properties_->disconnect(this);
    canvas_->disconnect(this);
    // The commands point into the template: they go first.
    undo_->clear();
}

void ReportDesigner::buildWindow()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("designerToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Makes an action, puts it on the bar and gives it an object name. The names matter:
    // updateCommands and the close command below find their actions by them. A shortcut with the
    // window context works wherever the focus is inside the designer.
    const auto command = [this, bar](const QString& text, const char* name, const QKeySequence& key = {}) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        bar->addAction(a);
        return a;
    };
    connect(command(QStringLiteral("保存"), "saveTemplate", QKeySequence::Save), &QAction::triggered, this, &ReportDesigner::save);
    connect(command(QStringLiteral("另存为"), "saveTemplateAs"), &QAction::triggered, this, &ReportDesigner::saveAs);
    connect(command(QStringLiteral("预览"), "previewTemplate"), &QAction::triggered, this, &ReportDesigner::preview);
    connect(command(QStringLiteral("检查"), "checkTemplate"), &QAction::triggered, this, &ReportDesigner::check);
    bar->addSeparator();
    QAction* undoAction = command(QStringLiteral("撤销"), "undo", QKeySequence::Undo);
    QAction* redoAction = command(QStringLiteral("重做"), "redo", QKeySequence::Redo);
    connect(undoAction, &QAction::triggered, this, &ReportDesigner::undo);
    connect(redoAction, &QAction::triggered, this, &ReportDesigner::redo);
    connect(undo_.get(), &QUndoStack::canUndoChanged, undoAction, &QAction::setEnabled);
    connect(undo_.get(), &QUndoStack::canRedoChanged, redoAction, &QAction::setEnabled);
    // The stack reports changes only, and an empty stack has none to report, so the starting state
    // is set by hand.
    undoAction->setEnabled(false);
    redoAction->setEnabled(false);
    connect(command(QStringLiteral("复制"), "copy", QKeySequence::Copy), &QAction::triggered, this, &ReportDesigner::copy);
    connect(command(QStringLiteral("粘贴"), "paste", QKeySequence::Paste), &QAction::triggered, this, &ReportDesigner::paste);
    connect(command(QStringLiteral("删除"), "delete"), &QAction::triggered, this, &ReportDesigner::deleteSelected);
    bar->addSeparator();
    auto* bandMenu = new QMenu(this);
    // Walks the enum by its numbers, so the band types from ReportTitle to PageFooter must stay
    // contiguous and each value between them must be a real type.
    for (int type = int(ReportBand::Type::ReportTitle); type <= int(ReportBand::Type::PageFooter); ++type) {
        QAction* a = bandMenu->addAction(ReportBand::caption(ReportBand::Type(type)));
        a->setObjectName(QStringLiteral("addBand_") + ReportBand::typeName(ReportBand::Type(type)));
        connect(a, &QAction::triggered, this, [this, type] { addBand(type); });
    }
    auto* bandButton = new QToolButton;
    bandButton->setObjectName(QStringLiteral("addBandButton"));
    bandButton->setText(QStringLiteral("添加栏"));
    bandButton->setMenu(bandMenu);
    bandButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(bandButton);
    connect(command(QStringLiteral("删除栏"), "deleteBand"), &QAction::triggered, this, &ReportDesigner::deleteBand);
    QAction* snap = command(QStringLiteral("对齐网格"), "snapToGrid");
    snap->setCheckable(true);
    // Checked before toggled is connected to the canvas further down, so the canvas hears nothing
    // of this first state; its own default has to agree with it.
    snap->setChecked(true);
    bar->addSeparator();
    command(QStringLiteral("关闭"), "closeDesigner");
    // Goes through close() and so through closeEvent, which asks about unsaved changes.
    connect(findChild<QAction*>(QStringLiteral("closeDesigner")), &QAction::triggered, this, &QWidget::close);

    // The object kinds, as they are registered.
    auto* kinds = new QToolBar(this);
    kinds->setObjectName(QStringLiteral("objectToolBar"));
    kinds->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools_ = new QActionGroup(this);
    tools_->setExclusive(true);
    QAction* pointer = kinds->addAction(QStringLiteral("选择"));
    // The object name is "tool_" plus the kind, and selecting has the empty kind. The handler
    // below cuts off the five characters of "tool_", so this action gives "" and the others give
    // the registered name.
    pointer->setObjectName(QStringLiteral("tool_"));
    pointer->setCheckable(true);
    pointer->setChecked(true);
    tools_->addAction(pointer);
    for (const ReportObjectKinds::Kind& k : ReportObjectKinds::kinds()) {
        QAction* a = kinds->addAction(k.caption);
        a->setObjectName(QStringLiteral("tool_") + k.name);
        a->setCheckable(true);
        tools_->addAction(a);
    }
    // triggered comes from the user's click and not from setChecked, so setTool can set the check
    // mark without being called again.
    connect(tools_, &QActionGroup::triggered, this, [this](QAction* a) { setTool(a->objectName().mid(5)); });
    // Runs before the canvas exists. That works because the slots connected there reach canvas_
    // when they are run, not when they are connected.
    buildLayoutCommands(kinds);

    // Has to come before buildPageArea, which puts the canvas into the scroll area and gives it to
    // both rulers.
    canvas_ = new DesignerCanvas(*undo_, this);
    connect(snap, &QAction::toggled, canvas_, [this](bool on) {
        canvas_->setSnapToGrid(on);
        canvas_->update();
    });
    connect(canvas_, &DesignerCanvas::selectionChanged, this, &ReportDesigner::showSelection);
    // Moves the check mark back to the pointer, the first action of the group, once the canvas has
    // used up a tool. setChecked triggers nothing, so the canvas's setTool is not called from
    // here.
    connect(canvas_, &DesignerCanvas::toolUsed, this, [this] { tools_->actions().first()->setChecked(true); });

    tree_ = new DataTree;
    tree_->setObjectName(QStringLiteral("dataTree"));
    tree_->setAccessibleName(QStringLiteral("数据"));
    tree_->setHeaderLabels({QStringLiteral("数据")});
    tree_->setDragEnabled(true);
    tree_->setDragDropMode(QAbstractItemView::DragOnly);
    fillDataTree();

    properties_ = new DesignerPropertyPanel(prompts_, this);
    // A value changed in the panel comes back through setProperty and becomes an undo step; the
    // step's callback then fills the panel again from the object.
    connect(properties_, &DesignerPropertyPanel::edited, this, &ReportDesigner::setProperty);
    flagged_ = new QLabel;
    flagged_->setObjectName(QStringLiteral("flaggedNames"));
    flagged_->setWordWrap(true);
    flagged_->setStyleSheet(QStringLiteral("color: red"));
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(properties_, 1);
    rightLayout->addWidget(flagged_);

    auto* split = new QSplitter;
    split->addWidget(tree_);
    split->addWidget(buildPageArea());
    split->addWidget(right);
    // Only the page area, at index 1, takes up extra width when the window grows; the tree and the
    // property side keep theirs.
    split->setStretchFactor(1, 1);
    split->setSizes({150, 640, 230});
    split->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(kinds);
    layout->addWidget(split, 1);

    // Puts the star into the title or takes it out when undo, redo or a save crosses the saved
    // state.
    connect(undo_.get(), &QUndoStack::cleanChanged, this, &ReportDesigner::updateTitle);
    // Connected after showSelection, so on a new selection the panel is filled first and the
    // commands are enabled or disabled next.
    connect(canvas_, &DesignerCanvas::selectionChanged, this, &ReportDesigner::updateCommands);
    connect(canvas_, &DesignerCanvas::bandDeleteRequested, this, &ReportDesigner::deleteBand);
    // Nothing is selected yet, so this greys the alignment commands and the band deletion from the
    // start.
    updateCommands();
    // Ctrl++ and Ctrl+- (and Ctrl with the wheel) go to the next per cent of the zoom box.
    const auto zoomKey = [this](const QKeySequence& key, const char* name, int step) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, [this, step] { zoomStep(step); });
        // These actions are on no tool bar. A shortcut works only for an action that belongs to a
        // widget, hence the dialog takes them itself.
        addAction(a);
    };
    zoomKey(QKeySequence::ZoomIn, "zoomIn", 1);
    zoomKey(QKeySequence::ZoomOut, "zoomOut", -1);
}

// Goes from the scale really in use, also when it came from a fit, to the nearest listed level
// beyond it. From a fitted 87.3% a step up gives 100 and a step down 75. The mode then becomes
// Percent, so the zoom no longer follows the window size.
void ReportDesigner::zoomStep(int step)
{
    const double now = zoomPercent();
    // The outermost level is the starting value and the loop moves it closer: from 100 upwards,
    // 150 beats 200, while from 200 no level qualifies and it stays 200.
    double next = step > 0 ? 200 : 50;
    for (const QString& choice : zoomChoices()) {
        if (!choice.endsWith(QLatin1Char('%'))) continue;
        const double level = choice.chopped(1).toDouble();
        // The half per cent keeps rounding from holding the zoom in place: a scale read back as
        // 99.9999% counts as 100, so the next step up is 150 and not 100 again.
        if (step > 0 && level > now + 0.5) next = std::min(next, level);
        if (step < 0 && level < now - 0.5) next = std::max(next, level);
    }
    percent_ = next;
    zoomMode_ = Zoom::Percent;
    applyZoom();
}

void ReportDesigner::buildLayoutCommands(QToolBar* bar)
{
    // Several selected objects lined up or sized to the first one selected.
    using A = DesignerAlignment::Arrangement;
    // Caption and object name of each arrangement. The object names are listed again in
    // updateCommands, and a name missing there would leave its action enabled with nothing
    // selected.
    const std::pair<A, std::pair<const char*, const char*>> commands[] = {
        {A::Left, {"左对齐", "alignLeft"}},          {A::Right, {"右对齐", "alignRight"}},
        {A::Top, {"顶端对齐", "alignTop"}},          {A::Bottom, {"底端对齐", "alignBottom"}},
        {A::HorizontalCentre, {"水平居中", "alignHorizontalCentre"}},
        {A::VerticalCentre, {"垂直居中", "alignVerticalCentre"}},
        {A::SameWidth, {"同宽", "sameWidth"}},       {A::SameHeight, {"同高", "sameHeight"}},
    };
    bar->addSeparator();
    for (const auto& [arrangement, texts] : commands) {
        QAction* a = bar->addAction(QString::fromUtf8(texts.first));
        a->setObjectName(QString::fromLatin1(texts.second));
        a->setToolTip(QStringLiteral("%1（以第一个选中的对象为准）").arg(a->text()));
        connect(a, &QAction::triggered, this, [this, arrangement] { arrange(arrangement); });
    }
    bar->addSeparator();
    auto* label = new QLabel(QStringLiteral("缩放："));
    zoom_ = new QComboBox;
    zoom_->setObjectName(QStringLiteral("zoomBox"));
    zoom_->setEditable(true);
    zoom_->addItems(zoomChoices());
    // A typed per cent such as "120%" is used but does not join the list of choices.
    zoom_->setInsertPolicy(QComboBox::NoInsert);
    zoom_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    label->setBuddy(zoom_);
    bar->addWidget(label);
    bar->addWidget(zoom_);
    // Picking from the list arrives here and typed text through returnPressed. Setting the same
    // zoom twice ends in the same state, so it does no harm if both report one entry.
    connect(zoom_, &QComboBox::textActivated, this, &ReportDesigner::setZoom);
    connect(zoom_->lineEdit(), &QLineEdit::returnPressed, this, [this] { setZoom(zoom_->currentText()); });
}

QWidget* ReportDesigner::buildPageArea()
{
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("pageArea"));
    // The scroll area becomes the parent of the canvas and from then on deletes it.
    scroll_->setWidget(canvas_);
    // The canvas keeps the size its scale gives it, and the area scrolls over it instead of
    // stretching it.
    scroll_->setWidgetResizable(false);
    scroll_->setBackgroundRole(QPalette::Dark);
    // Always there, so 页宽 never changes the width it fits.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Wheel and size events of the visible part go to the viewport, not to the scroll area, so the
    // filter has to sit there.
    scroll_->viewport()->installEventFilter(this);
    auto* area = new QWidget;
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    hRuler_ = new DesignerRuler(Qt::Horizontal, canvas_);
    vRuler_ = new DesignerRuler(Qt::Vertical, canvas_);
    auto* corner = new QLabel(QStringLiteral("mm"));
    corner->setAlignment(Qt::AlignCenter);
    // As wide as the vertical ruler and as high as the horizontal one, so that the corner does not
    // widen the rulers' row or column and the rulers start where the page area does.
    corner->setFixedSize(vRuler_->sizeHint().width(), hRuler_->sizeHint().height());
    QFont small = corner->font();
    small.setPixelSize(9);
    corner->setFont(small);
    grid->addWidget(corner, 0, 0);
    grid->addWidget(hRuler_, 0, 1);
    grid->addWidget(vRuler_, 1, 0);
    grid->addWidget(scroll_, 1, 1);
    return area;
}

// Serves the zoom box and zoomStep alike. A level is recognised by its final "%", and the levels
// should stay within the 50 to 200 that setZoom allows.
QStringList ReportDesigner::zoomChoices()
{
    return {QStringLiteral("整页"), QStringLiteral("页宽"), "50%", "75%", "100%", "150%", "200%"};
}

// The canvas scale is in pixels per millimetre, and logical dpi / 25.4 is that scale at 100%. At
// 96 dpi this is about 3.78, so a scale of 7.56 reads as 200%.
double ReportDesigner::zoomPercent() const { return canvas_->scale() / (logicalDpiX() / 25.4) * 100.0; }

// Takes a number with or without "%": "120" gives 120, "300%" is cut to 200 and "20" raised to 50.
// Text that is no number, or not above zero, changes neither mode nor per cent; applyZoom still
// runs and writes the zoom in use back into the box.
void ReportDesigner::setZoom(const QString& text)
{
    const QString t = text.trimmed();
    if (t == QStringLiteral("整页")) {
        zoomMode_ = Zoom::FitPage;
    } else if (t == QStringLiteral("页宽")) {
        zoomMode_ = Zoom::FitWidth;
    } else {
        QString number = t;
        if (number.endsWith(QLatin1Char('%'))) number.chop(1);
        bool ok = false;
        const double percent = number.trimmed().toDouble(&ok);
        if (ok && percent > 0) {
            zoomMode_ = Zoom::Percent;
            percent_ = qBound(50.0, percent, 200.0);
        }
    }
    applyZoom();
}

// Turns mode and per cent into the canvas scale. With 640 pixels of width and a page 210 mm wide,
// fitting the width gives (640 - 40) / 210 = 2.86 pixels per mm, about 76% at 96 dpi. Fitting the
// whole page takes the smaller of the two scales so that neither side runs over. A fitted scale is
// not held to the 50 to 200 of a typed one.
void ReportDesigner::applyZoom()
{
    const double perMm = logicalDpiX() / 25.4;
    double scale = percent_ / 100.0 * perMm;
    if (zoomMode_ != Zoom::Percent && t_) {
        // The page and its 20 pixels around it inside the visible part of the page area.
        const QSizeF page = t_->page.pageSize();
        const QSize room = scroll_->maximumViewportSize();  // without the vertical bar, which is always there
        // The lower bound of 1 mm avoids dividing by zero for a page without a size.
        const double byWidth = (room.width() - 40) / std::max(1.0, page.width());
        const double byHeight = (room.height() - 40) / std::max(1.0, page.height());
        scale = zoomMode_ == Zoom::FitWidth ? byWidth : std::min(byWidth, byHeight);
    }
    canvas_->setScale(scale);
    showZoom();
}

// The fit modes show their name and not the per cent they result in; zoomPercent gives that. A
// typed 87.4 is shown as "87%" while percent_ keeps the fraction.
void ReportDesigner::showZoom()
{
    // Writing the text here must not look like a choice made in the box, so its signals are held
    // back until the function ends.
    const QSignalBlocker block(zoom_);
    switch (zoomMode_) {
    case Zoom::FitPage: zoom_->setCurrentText(QStringLiteral("整页")); break;
    case Zoom::FitWidth: zoom_->setCurrentText(QStringLiteral("页宽")); break;
    case Zoom::Percent: zoom_->setCurrentText(QStringLiteral("%1%").arg(qRound(percent_))); break;
    }
}

// A size change is acted on and then passed along, since the scroll area needs it too. A wheel
// turn with Ctrl is used up here, or the page would scroll as well as zoom; without Ctrl, or with
// a purely sideways turn, it goes on as usual.
bool ReportDesigner::eventFilter(QObject* watched, QEvent* event)
{
    // 整页 and 页宽 follow the page area's size.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize && zoomMode_ != Zoom::Percent) applyZoom();
    if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if ((wheel->modifiers() & Qt::ControlModifier) && wheel->angleDelta().y() != 0) {
            zoomStep(wheel->angleDelta().y() > 0 ? 1 : -1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ReportDesigner::setVisible(bool visible)
{
    // Before the window is shown, so that it appears in its final size. This happens on each
    // change from hidden to shown, not on a repeated show of a visible window.
    if (visible && !isVisible()) fitToScreen();
    QDialog::setVisible(visible);
    if (visible) {
        // After showing, because the layout has given the page area its real size only then and a
        // fit measured earlier would be wrong. The focus goes to the canvas so that keys reach it
        // at once.
        applyZoom();
        canvas_->setFocus();
    }
}

void ReportDesigner::fitToScreen()
{
    // 1100x720 where there is room (with the window frame), the whole screen on a 1024x768 counter.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // Without a screen to measure, the size set in the constructor stays.
    if (!s) return;
    const QRect room = s->availableGeometry();
    const QSize wanted(1100, 720);
    // The 40 and 80 extra pixels leave space for the window frame. A free area of 1366x728 is wide
    // enough (1140) but too low (800 needed), so there the window is maximised.
    if (room.width() >= wanted.width() + 40 && room.height() >= wanted.height() + 80) {
        resize(wanted);
        // rect().center() is half the window's size, so subtracting it from the middle of the
        // screen gives the top left corner of a centred window.
        move(room.center() - rect().center());
        return;
    }
    setWindowState(windowState() | Qt::WindowMaximized);
}

// An arrangement needs two objects, since the first one selected is the pattern for the rest.
// Actions are looked up by object name and one not found is skipped without a word, so a renamed
// action has to be renamed here too.
void ReportDesigner::updateCommands()
{
    const int selected = int(canvas_->selectedObjects().size());
    for (const char* name : {"alignLeft", "alignRight", "alignTop", "alignBottom", "alignHorizontalCentre",
                             "alignVerticalCentre", "sameWidth", "sameHeight"})
        if (QAction* a = findChild<QAction*>(QString::fromLatin1(name))) a->setEnabled(selected >= 2);
    if (QAction* a = findChild<QAction*>(QStringLiteral("deleteBand"))) a->setEnabled(canvas_->selectedBand() != nullptr);
}

void ReportDesigner::fillDataTree()
{
    tree_->clear();
    for (const ReportDataSet* set : std::as_const(sets_)) {
        auto* top = new QTreeWidgetItem(tree_, {set->name()});
        // Enabled but neither selectable nor draggable: a set as a whole cannot be dropped on the
        // page.
        top->setFlags(Qt::ItemIsEnabled);
        for (int f = 0; f < set->fieldCount(); ++f) {
            const ReportField field = set->field(f);
            // A field "NO" labelled "Number" is shown as "NO Number"; with no label, or one equal
            // to the name, just as "NO".
            const QString shown = field.label.isEmpty() || field.label == field.name
                                      ? field.name
                                      : QStringLiteral("%1 %2").arg(field.name, field.label);
            auto* item = new QTreeWidgetItem(top, {shown});
            item->setData(0, Qt::UserRole, QStringLiteral("%1.%2").arg(set->name(), field.name));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        }
        top->setExpanded(true);
    }
}

bool ReportDesigner::openFile(const QString& path)
{
    path_ = path;
    std::unique_ptr<ReportTemplate> loaded;
    // Loading goes into a local template, so a file that cannot be read leaves the current
    // template and its undo steps in place.
    if (QFileInfo::exists(path)) {
        QString error;
        loaded = TemplateFile::load(path, &error);
        if (!loaded) {
            prompts_.error(this, error);
            return false;
        }
    } else {
        // Never what was designed before: a new template with one blank page.
        loaded = ReportTemplate::blank();
    }
    // The order matters. The undo commands point into the old template, so they go first; then the
    // canvas lets go of it; only then does the assignment to t_ delete it, and the canvas gets the
    // new one.
    undo_->clear();
    canvas_->setTemplate(nullptr);
    t_ = std::move(loaded);
    canvas_->setTemplate(t_.get());
    undo_->setClean();
    // Called directly because cleanChanged is not sent when the stack was clean already, while the
    // file name has changed.
    updateTitle();
    return true;
}

// The undo stack is the sole measure: a change made without a command is not seen, and undoing
// back to the saved state counts as unmodified.
bool ReportDesigner::isModified() const { return !undo_->isClean(); }

void ReportDesigner::updateTitle()
{
    const QString name = path_.isEmpty() ? QStringLiteral("新模板") : QFileInfo(path_).fileName();
    setWindowTitle(QStringLiteral("报表设计 - %1%2").arg(name, isModified() ? QStringLiteral(" *") : QString()));
}

// An editor still open on the page is finished first, so that its text is in the template when it
// is written. Without a path nothing is written and the result is false.
bool ReportDesigner::save()
{
    canvas_->finishEditing();
    if (path_.isEmpty()) return false;
    // Creates the missing folders above the file, so a template can be saved into a folder that
    // does not exist yet.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QString error;
    if (!TemplateFile::save(*t_, path_, &error)) {
        prompts_.error(this, error);
        return false;
    }
    // Marks the present position in the undo history as the saved one; undoing past it makes the
    // template modified again. The title is set by hand as well, since saveAs can change the name
    // while the stack is clean.
    undo_->setClean();
    updateTitle();
    return true;
}

// Asks for a name, checks that it lies below the print format folder, asks before replacing
// another file, and then saves through save() with path_ changed. On refusal, cancelling or
// failure the designer stays with its former path.
bool ReportDesigner::saveAs()
{
    canvas_->finishEditing();
    const QString folder = ProgramDir(baseDir_).printFormatDir();
    const QString name = path_.isEmpty() ? QStringLiteral("新模板.frf") : QFileInfo(path_).fileName();
    QString chosen = prompts_.saveFile(this, QStringLiteral("另存为"), QDir(folder).filePath(name),
                                       QStringLiteral("*.frf (*.frf)"), QStringLiteral("frf"));
    if (chosen.isEmpty()) return false;
    // "form" becomes "form.frf"; a name that already has a suffix keeps it.
    if (QFileInfo(chosen).suffix().isEmpty()) chosen += QStringLiteral(".frf");
    // Only below PrintFormat/: the registry names templates relative to it.
    const QString base = QFileInfo(folder).canonicalFilePath().isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath())
                                                                         : QFileInfo(folder).canonicalFilePath();
    const QFileInfo at(QDir::cleanPath(QFileInfo(chosen).absoluteFilePath()));
    // The chosen file may not exist yet and would then have no canonical path, so its folder is
    // resolved and the file name added again. Folder and base are thus in the same form and can be
    // compared.
    const QString parent = QFileInfo(at.absolutePath()).canonicalFilePath().isEmpty() ? at.absolutePath()
                                                                                      : QFileInfo(at.absolutePath()).canonicalFilePath();
    // A file in a subfolder gives "sub/form.frf", one beside the folder "../form.frf". An empty
    // result of below() is taken as outside and refused.
    const QString relative = QDir(base).relativeFilePath(QDir(parent).filePath(at.fileName()));
    const QString target = ProgramDir::below(base, relative);
    if (target.isEmpty() || at.fileName().isEmpty()) {
        prompts_.warn(this, QStringLiteral("打印格式文件“%1”不在PrintFormat文件夹中！").arg(QDir::toNativeSeparators(chosen)));
        return false;
    }
    // Saving over the file being edited needs no question; any other existing file does.
    if (QFileInfo::exists(target) && QFileInfo(target) != QFileInfo(path_) &&
        prompts_.ask(this, QStringLiteral("打印格式文件“%1”已存在，是否替换？").arg(relative), QStringLiteral("提示"),
                     Prompts::Yes | Prompts::No) != Prompts::Yes)
        return false;
    // save() writes to path_, so the new path is set first and put back, title included, when
    // writing fails.
    const QString before = path_;
    path_ = target;
    if (!save()) {
        path_ = before;
        updateTitle();
        return false;
    }
    return true;
}

// Works on the template in memory, so unsaved changes are in the preview. When prepare gives no
// report this ends quietly; a report without content gets a message instead of an empty preview.
void ReportDesigner::preview()
{
    canvas_->finishEditing();
    std::optional<PreparedReport> report = ReportRunning::prepare(prompts_, this, *t_, sets_, baseDir_);
    if (!report) return;
    if (report->isEmpty()) {
        prompts_.info(this, QStringLiteral("模板没有可打印的内容。"));
        return;
    }
    ReportRunning::preview(prompts_, this, std::move(*report), QFileInfo(path_).completeBaseName());
}

// A template has one band of a type at most by this route: asking for one that exists selects it
// and adds no undo step. The band returned belongs to the template.
ReportBand* ReportDesigner::addBand(int type)
{
    const auto t = ReportBand::Type(type);
    if (ReportBand* existing = t_->band(t)) {
        canvas_->selectBand(existing);
        return existing;
    }
    // Pushing runs the command at once, which is why the band can be looked up in the next line.
    undo_->push(new AddBandCommand(t_.get(), t, [this](ReportObject*) { canvas_->templateChanged(); }));
    ReportBand* band = t_->band(t);
    if (band && t == ReportBand::Type::MasterData && band->dataSet.isEmpty() && !sets_.isEmpty()) {
        // The master data of the screen's sets: the one with several rows, else the first.
        for (const ReportDataSet* s : std::as_const(sets_))
            if (s->name().compare(QLatin1String("lines"), Qt::CaseInsensitive) == 0 ||
                s->name().compare(QLatin1String("rows"), Qt::CaseInsensitive) == 0)
                band->dataSet = s->name();
    }
    canvas_->selectBand(band);
    return band;
}

// Used by the tool bar and by callers directly, so the matching button is checked here as well.
// The group is exclusive and unchecks the former one.
void ReportDesigner::setTool(const QString& kind)
{
    canvas_->setTool(kind);
    for (QAction* a : tools_->actions())
        if (a->objectName() == QStringLiteral("tool_") + kind) a->setChecked(true);
}

bool ReportDesigner::deleteBand()
{
    ReportBand* band = canvas_->selectedBand();
    if (!band) return false;
    // Counted before the question, which names the number of objects that would go with the band.
    const int count = int(band->objects().size());
    const QString caption = ReportBand::caption(band->type());
    const QString question = count == 0 ? QStringLiteral("是否删除“%1”栏？").arg(caption)
                                        : QStringLiteral("是否删除“%1”栏及其中的%2个对象？").arg(caption).arg(count);
    if (prompts_.ask(this, question, QStringLiteral("提示"), Prompts::Yes | Prompts::No) != Prompts::Yes) return false;
    canvas_->finishEditing(false);
    // The command gets the band's type rather than a pointer to the band. The selection is cleared
    // afterwards so that it does not stay on a band that is gone.
    undo_->push(new RemoveBandCommand(t_.get(), band->type(), [this](ReportObject*) { canvas_->templateChanged(); }));
    canvas_->selectBand(nullptr);
    return true;
}

void ReportDesigner::arrange(DesignerAlignment::Arrangement a) { canvas_->arrangeSelected(a); }

void ReportDesigner::copy() { canvas_->copySelected(); }
void ReportDesigner::paste() { canvas_->paste(); }
void ReportDesigner::deleteSelected() { canvas_->deleteSelected(); }
// Undo and redo can change the very values the panel shows, so it is filled again from the
// selection.
void ReportDesigner::undo() { undo_->undo(); showSelection(); }
void ReportDesigner::redo() { undo_->redo(); showSelection(); }

// Looks for the target in this order: several objects, one object, a band, the page. In each case
// the old value is kept for undo, and a value equal to it makes no command.
void ReportDesigner::setProperty(const QString& name, const QVariant& value)
{
    // The closures below hold a copy of this byte array, so the name stays valid for as long as
    // the command is in the stack.
    const QByteArray key = name.toLatin1();
    const DesignerChanged changed = [this](ReportObject*) {
        canvas_->templateChanged();
        showSelection();
    };
    if (canvas_->selectedObjects().size() > 1) {
        // Several chosen: each one that has the property gets the value, as one step.
        undo_->beginMacro(QStringLiteral("修改属性 %1").arg(DesignerPropertyPanel::caption(name)));
        for (ReportObject* o : canvas_->selectedObjects()) {
            // QObject would take an unknown name as a new dynamic property, so objects without the
            // property are left out.
            if (o->metaObject()->indexOfProperty(key.constData()) < 0) continue;
            // Read per object, so that one undo gives each its own value back: 20 and 35 both set
            // to 30 return to 20 and 35.
            const QVariant before = o->property(key.constData());
            if (before == value) continue;
            // The command can outlive the object; the guarded pointer is null then and the command
            // does nothing.
            QPointer<ReportObject> target(o);
            undo_->push(new PropertyCommand(DesignerPropertyPanel::caption(name), before, value,
                                            [target, key](const QVariant& v) { if (target) target->setProperty(key.constData(), v); },
                                            changed));
        }
        undo_->endMacro();
        return;
    }
    if (ReportObject* o = canvas_->selectedObject()) {
        const QVariant before = o->property(key.constData());
        if (before == value) return;
        QPointer<ReportObject> target(o);
        undo_->push(new PropertyCommand(DesignerPropertyPanel::caption(name), before, value,
                                        [target, key](const QVariant& v) { if (target) target->setProperty(key.constData(), v); },
                                        changed));
        return;
    }
    if (ReportBand* b = canvas_->selectedBand()) {
        const QVariant before = b->property(key.constData());
        if (before == value) return;
        // The band is looked up by type each time the command runs, so no pointer to a band that
        // was removed in the meantime is kept. The bare template pointer holds because the stack
        // is cleared before the template is replaced or deleted.
        ReportTemplate* t = t_.get();
        const ReportBand::Type type = b->type();
        undo_->push(new PropertyCommand(DesignerPropertyPanel::caption(name), before, value,
                                        [t, type, key](const QVariant& v) {
                                            if (ReportBand* band = t->band(type)) band->setProperty(key.constData(), v);
                                        },
                                        changed));
        return;
    }
    // The page settings are a gadget and no QObject, so they are read and written through the meta
    // property. A name they do not have is ignored.
    const QMetaObject& meta = PageSettings::staticMetaObject;
    const int index = meta.indexOfProperty(key.constData());
    if (index < 0) return;
    const QMetaProperty p = meta.property(index);
    const QVariant before = p.readOnGadget(&t_->page);
    if (before == value) return;
    ReportTemplate* t = t_.get();
    undo_->push(new PropertyCommand(DesignerPropertyPanel::caption(name), before, value,
                                    [t, p](const QVariant& v) { p.writeOnGadget(&t->page, v); }, changed));
}

QString ReportDesigner::flaggedNames() const { return flagged_->text(); }

// The names are returned besides being shown, so a caller can use the result without the message.
QStringList ReportDesigner::check()
{
    canvas_->finishEditing();
    const QStringList unknown = TemplateCheck::unknownNames(*t_, sets_, true);
    if (unknown.isEmpty())
        prompts_.info(this, QStringLiteral("打印格式中没有未知的名称。"));
    else
        prompts_.warn(this, QStringLiteral("打印格式中有未知的名称：%1").arg(unknown.join(QStringLiteral("、"))));
    return unknown;
}

void ReportDesigner::showSelection()
{
    // Cleared first, so that the names flagged for the former selection do not stay when the new
    // one is a band, the page or a text without unknown names.
    flagged_->clear();
    if (ReportObject* o = canvas_->selectedObject()) {
        properties_->showObject(o);
        if (const auto* text = qobject_cast<TextObject*>(o)) {
            const QStringList unknown = ReportExpression::unknownNames(text->text, sets_);
            if (!unknown.isEmpty()) flagged_->setText(QStringLiteral("未知名称：%1").arg(unknown.join(QStringLiteral("、"))));
        }
    } else if (ReportBand* b = canvas_->selectedBand()) {
        properties_->showObject(b);
    } else {
        ReportTemplate* t = t_.get();
        // The reader holds the template and not a copy of the page settings, so each call gives
        // the value of that moment.
        properties_->showGadget(&PageSettings::staticMetaObject, [t](const char* name) {
            const QMetaObject& meta = PageSettings::staticMetaObject;
            return meta.property(meta.indexOfProperty(name)).readOnGadget(&t->page);
        });
    }
}

// True means the designer may close. Yes counts only when the save succeeds, so a failed write
// keeps the window and the changes; No gives them up; Cancel keeps the window open.
bool ReportDesigner::askToSave()
{
    if (!isModified()) return true;
    const int answer = prompts_.ask(this, QStringLiteral("模板已修改，是否保存？"), QStringLiteral("提示"),
                                    Prompts::Yes | Prompts::No | Prompts::Cancel, Prompts::Information);
    if (answer == Prompts::Yes) return save();
    return answer == Prompts::No;
}

void ReportDesigner::closeEvent(QCloseEvent* event)
{
    if (!askToSave()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ReportDesigner::keyPressEvent(QKeyEvent* event)
{
    // Esc closes through the save question, like the close box.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
