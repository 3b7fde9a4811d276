// The template designer.
#include "report_ui/report_designer.h"

#include "report/report_expression.h"
#include "report/report_object_kinds.h"
#include "report/report_template.h"
#include "report/template_file.h"
#include "report/text_object.h"
#include "report_ui/designer_canvas.h"
#include "report_ui/designer_commands.h"
#include "report_ui/designer_property_panel.h"
#include "report_ui/report_running.h"
#include "services/prompts.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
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

namespace {

// The data tree: sets with their fields; a field is dragged as "set.FIELD".
class DataTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        if (items.isEmpty() || !items.first()->parent()) return nullptr;
        auto* mime = new QMimeData;
        mime->setData(DesignerCanvas::fieldMimeType(), items.first()->data(0, Qt::UserRole).toString().toUtf8());
        mime->setText(QStringLiteral("[%1]").arg(items.first()->data(0, Qt::UserRole).toString()));
        return mime;
    }
    QStringList mimeTypes() const override { return {DesignerCanvas::fieldMimeType()}; }
};

}  // namespace

ReportDesigner::ReportDesigner(Prompts& prompts, const ReportDataSets& sets, const QString& baseDir, QWidget* parent)
    : QDialog(parent), prompts_(prompts), sets_(sets), baseDir_(baseDir), undo_(std::make_unique<QUndoStack>())
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    resize(1100, 720);
    t_ = ReportTemplate::blank();
    buildWindow();
    canvas_->setDataSets(sets_);
    canvas_->setTemplate(t_.get());
    updateTitle();
}

ReportDesigner::~ReportDesigner()
{
    // An editor losing the focus while the children go must not edit the template.
    properties_->blockSignals(true);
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
    connect(command(QStringLiteral("预览"), "previewTemplate"), &QAction::triggered, this, &ReportDesigner::preview);
    bar->addSeparator();
    QAction* undoAction = command(QStringLiteral("撤销"), "undo", QKeySequence::Undo);
    QAction* redoAction = command(QStringLiteral("重做"), "redo", QKeySequence::Redo);
    connect(undoAction, &QAction::triggered, this, &ReportDesigner::undo);
    connect(redoAction, &QAction::triggered, this, &ReportDesigner::redo);
    connect(undo_.get(), &QUndoStack::canUndoChanged, undoAction, &QAction::setEnabled);
    connect(undo_.get(), &QUndoStack::canRedoChanged, redoAction, &QAction::setEnabled);
    undoAction->setEnabled(false);
    redoAction->setEnabled(false);
    connect(command(QStringLiteral("复制"), "copy", QKeySequence::Copy), &QAction::triggered, this, &ReportDesigner::copy);
    connect(command(QStringLiteral("粘贴"), "paste", QKeySequence::Paste), &QAction::triggered, this, &ReportDesigner::paste);
    connect(command(QStringLiteral("删除"), "delete"), &QAction::triggered, this, &ReportDesigner::deleteSelected);
    bar->addSeparator();
    auto* bandMenu = new QMenu(this);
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
    QAction* snap = command(QStringLiteral("对齐网格"), "snapToGrid");
    snap->setCheckable(true);
    snap->setChecked(true);
    bar->addSeparator();
    command(QStringLiteral("关闭"), "closeDesigner");
    connect(findChild<QAction*>(QStringLiteral("closeDesigner")), &QAction::triggered, this, &QWidget::close);

    // The object kinds, as they are registered.
    auto* kinds = new QToolBar(this);
    kinds->setObjectName(QStringLiteral("objectToolBar"));
    kinds->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools_ = new QActionGroup(this);
    tools_->setExclusive(true);
    QAction* pointer = kinds->addAction(QStringLiteral("选择"));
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
    connect(tools_, &QActionGroup::triggered, this, [this](QAction* a) { setTool(a->objectName().mid(5)); });

    canvas_ = new DesignerCanvas(*undo_, this);
    connect(snap, &QAction::toggled, canvas_, [this](bool on) {
        canvas_->setSnapToGrid(on);
        canvas_->update();
    });
    connect(canvas_, &DesignerCanvas::selectionChanged, this, &ReportDesigner::showSelection);
    connect(canvas_, &DesignerCanvas::toolUsed, this, [this] { tools_->actions().first()->setChecked(true); });
    auto* scroll = new QScrollArea;
    scroll->setWidget(canvas_);
    scroll->setWidgetResizable(false);
    scroll->setBackgroundRole(QPalette::Dark);

    tree_ = new DataTree;
    tree_->setObjectName(QStringLiteral("dataTree"));
    tree_->setAccessibleName(QStringLiteral("数据"));
    tree_->setHeaderLabels({QStringLiteral("数据")});
    tree_->setDragEnabled(true);
    tree_->setDragDropMode(QAbstractItemView::DragOnly);
    fillDataTree();

    properties_ = new DesignerPropertyPanel(prompts_, this);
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
    split->addWidget(scroll);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({180, 640, 280});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(kinds);
    layout->addWidget(split, 1);

    connect(undo_.get(), &QUndoStack::cleanChanged, this, &ReportDesigner::updateTitle);
}

void ReportDesigner::fillDataTree()
{
    tree_->clear();
    for (const ReportDataSet* set : std::as_const(sets_)) {
        auto* top = new QTreeWidgetItem(tree_, {set->name()});
        top->setFlags(Qt::ItemIsEnabled);
        for (int f = 0; f < set->fieldCount(); ++f) {
            const ReportField field = set->field(f);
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
    undo_->clear();
    canvas_->setTemplate(nullptr);
    t_ = std::move(loaded);
    canvas_->setTemplate(t_.get());
    undo_->setClean();
    updateTitle();
    return true;
}

bool ReportDesigner::isModified() const { return !undo_->isClean(); }

void ReportDesigner::updateTitle()
{
    const QString name = path_.isEmpty() ? QStringLiteral("新模板") : QFileInfo(path_).fileName();
    setWindowTitle(QStringLiteral("报表设计 - %1%2").arg(name, isModified() ? QStringLiteral(" *") : QString()));
}

bool ReportDesigner::save()
{
    if (path_.isEmpty()) return false;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QString error;
    if (!TemplateFile::save(*t_, path_, &error)) {
        prompts_.error(this, error);
        return false;
    }
    undo_->setClean();
    updateTitle();
    return true;
}

void ReportDesigner::preview()
{
    std::optional<PreparedReport> report = ReportRunning::prepare(prompts_, this, *t_, sets_, baseDir_);
    if (!report) return;
    if (report->isEmpty()) {
        prompts_.info(this, QStringLiteral("模板没有可打印的内容。"));
        return;
    }
    ReportRunning::preview(prompts_, this, std::move(*report), QFileInfo(path_).completeBaseName());
}

ReportBand* ReportDesigner::addBand(int type)
{
    const auto t = ReportBand::Type(type);
    if (ReportBand* existing = t_->band(t)) {
        canvas_->selectBand(existing);
        return existing;
    }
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

void ReportDesigner::setTool(const QString& kind)
{
    canvas_->setTool(kind);
    for (QAction* a : tools_->actions())
        if (a->objectName() == QStringLiteral("tool_") + kind) a->setChecked(true);
}

void ReportDesigner::copy() { canvas_->copySelected(); }
void ReportDesigner::paste() { canvas_->paste(); }
void ReportDesigner::deleteSelected() { canvas_->deleteSelected(); }
void ReportDesigner::undo() { undo_->undo(); showSelection(); }
void ReportDesigner::redo() { undo_->redo(); showSelection(); }

void ReportDesigner::setProperty(const QString& name, const QVariant& value)
{
    const QByteArray key = name.toLatin1();
    const DesignerChanged changed = [this](ReportObject*) {
        canvas_->templateChanged();
        showSelection();
    };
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
        ReportTemplate* t = t_.get();
        const ReportBand::Type type = b->type();
        undo_->push(new PropertyCommand(DesignerPropertyPanel::caption(name), before, value,
                                        [t, type, key](const QVariant& v) {
                                            if (ReportBand* band = t->band(type)) band->setProperty(key.constData(), v);
                                        },
                                        changed));
        return;
    }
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

void ReportDesigner::showSelection()
{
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
        properties_->showGadget(&PageSettings::staticMetaObject, [t](const char* name) {
            const QMetaObject& meta = PageSettings::staticMetaObject;
            return meta.property(meta.indexOfProperty(name)).readOnGadget(&t->page);
        });
    }
}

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
