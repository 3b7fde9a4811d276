#include "report/memory_data_set.h"
#include "report/report_preparer.h"
#include "report_ui/designer_alignment.h"
#include "report_ui/designer_canvas.h"
#include "report_ui/designer_property_panel.h"
#include "report_ui/designer_ruler.h"
#include "report_ui/designer_text_editor.h"
#include "report_ui/report_designer.h"
#include "report_windows_support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>
#include <QWheelEvent>

using namespace ReportWindowsTest;

namespace {

class ReportDesignerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReportObjectKinds::registerStandardKinds();
        header.addField({"ID", QStringLiteral("单号")});
        header.addField({"KHMC", QStringLiteral("客户名称")});
        header.addRow({QStringLiteral("2024030900001"), QStringLiteral("陈一")});
        lines.addField({"MC", QStringLiteral("名称")});
        lines.addField({"JE", QStringLiteral("金额"), FieldType::Decimal});
        for (int i = 1; i <= 3; ++i) lines.addRow({QStringLiteral("商品%1").arg(i), Decimal(i * 10)});
        designer = std::make_unique<ReportDesigner>(p.prompts, ReportDataSets{&header, &lines}, p.path());
    }
    void showDesigner(const QString& file)
    {
        ASSERT_TRUE(designer->openFile(p.file(file)));
        designer->show();
        QApplication::processEvents();
        settleWindow();
    }
    // Under a window manager the window is framed and sized a moment after it is shown (and 页宽
    // follows): waits until its size has stayed the same for a while.
    void settleWindow()
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(designer.get()));
        QSize last;
        for (int round = 0, quiet = 0; round < 100 && quiet < 5; ++round) {
            QTest::qWait(20);
            quiet = designer->size() == last ? quiet + 1 : 0;
            last = designer->size();
        }
    }
    void act(const char* name)
    {
        QAction* a = designer->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_TRUE(a) << name;
        a->trigger();
    }
    ReportBand* band(ReportBand::Type t) const { return designer->reportTemplate().band(t); }
    DesignerCanvas* canvas() const { return designer->canvas(); }
    QPoint at(ReportBand* b, double xMm, double yMm) const
    {
        const QRectF r = canvas()->bandRect(b);
        return QPointF(r.left() + xMm * canvas()->scale(), r.top() + yMm * canvas()->scale()).toPoint();
    }
    // Types into a property's editor and presses Enter.
    void typeProperty(const char* name, const QString& text)
    {
        auto* edit = qobject_cast<QLineEdit*>(designer->properties()->editorOf(QString::fromLatin1(name)));
        ASSERT_TRUE(edit) << name;
        edit->setFocus();
        edit->selectAll();
        typeText(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Drops a field of the data tree onto a band, as a drag from the tree does.
    void dropField(const QString& setAndField, ReportBand* b, double xMm, double yMm)
    {
        QTreeWidget* tree = designer->dataTree();
        QModelIndex found;
        for (int s = 0; s < tree->topLevelItemCount(); ++s)
            for (int f = 0; f < tree->topLevelItem(s)->childCount(); ++f)
                if (tree->topLevelItem(s)->child(f)->data(0, Qt::UserRole).toString() == setAndField)
                    found = tree->model()->index(f, 0, tree->model()->index(s, 0));
        ASSERT_TRUE(found.isValid()) << setAndField.toStdString();
        std::unique_ptr<QMimeData> mime(tree->model()->mimeData({found}));
        ASSERT_TRUE(mime && mime->hasFormat(DesignerCanvas::fieldMimeType()));
        const QPointF pos = at(b, xMm, yMm);
        QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(canvas(), &enter);
        QDropEvent drop(pos, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(canvas(), &drop);
        EXPECT_TRUE(drop.isAccepted());
    }
    PreparedReport prepared(const ReportTemplate& t) const { return prepare(t, {&header, &lines}); }
    // Drags with the left button from one point to another (with the modifiers held).
    void drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers mods = {})
    {
        QTest::mousePress(canvas(), Qt::LeftButton, mods, from);
        QTest::mouseMove(canvas(), (from + to) / 2);
        QTest::mouseMove(canvas(), to);
        QTest::mouseRelease(canvas(), Qt::LeftButton, mods, to);
    }
    QPoint centre(const ReportObject* o) const { return canvas()->objectRect(o).center().toPoint(); }
    bool enabled(const char* name) const
    {
        QAction* a = designer->findChild<QAction*>(QString::fromLatin1(name));
        return a && a->isEnabled();
    }
    // Saved, loaded again by an independent reader and prepared: the same pages as the designer's template.
    void expectSavedTheSame()
    {
        const PreparedReport before = prepared(designer->reportTemplate());
        act("saveTemplate");
        QString error;
        auto loaded = TemplateFile::load(designer->fileName(), &error);
        ASSERT_TRUE(loaded) << error.toStdString();
        EXPECT_EQ(prepared(*loaded), before);
    }

    TempProgramDir p;
    MemoryDataSet header{QStringLiteral("header")};
    MemoryDataSet lines{QStringLiteral("lines")};
    std::unique_ptr<ReportDesigner> designer;
};

TEST_F(ReportDesignerTest, ATemplateBuiltInTheDesignerPreparesTheSamePagesAfterSavingAndLoading)
{
    showDesigner("PrintFormat/新单.frf");
    EXPECT_TRUE(designer->reportTemplate().bands().empty());
    EXPECT_EQ(designer->windowTitle(), QStringLiteral("报表设计 - 新单.frf"));
    ASSERT_EQ(designer->dataTree()->topLevelItemCount(), 2);
    EXPECT_EQ(designer->dataTree()->topLevelItem(0)->child(1)->text(0), QStringLiteral("KHMC 客户名称"));

    // Bands from the tool bar; the master data runs over the lines.
    act("addBand_title");
    act("addBand_masterData");
    act("addBand_summary");
    ReportBand* title = band(ReportBand::Type::ReportTitle);
    ReportBand* master = band(ReportBand::Type::MasterData);
    ASSERT_TRUE(title && master);
    EXPECT_EQ(master->dataSet, "lines");

    // A text placed by the tool bar and a click, its text typed into the property panel.
    act("tool_text");
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(title, 10, 2));
    auto* text = qobject_cast<TextObject*>(canvas()->selectedObject());
    ASSERT_TRUE(text);
    EXPECT_EQ(canvas()->tool(), "");  // one object per click
    EXPECT_EQ(text->geometry().topLeft(), QPointF(10, 2));
    typeProperty("text", QStringLiteral("客户[header.KHMC]"));
    EXPECT_EQ(text->text, QStringLiteral("客户[header.KHMC]"));

    // Moved by the arrow keys (one grid step each), widened by a handle with the mouse.
    canvas()->setFocus();
    for (int i = 0; i < 3; ++i) QTest::keyClick(canvas(), Qt::Key_Right);
    QTest::keyClick(canvas(), Qt::Key_Down);
    EXPECT_EQ(text->geometry().topLeft(), QPointF(13, 3));
    const QRectF r = canvas()->objectRect(text);
    const QPoint handle = QPointF(r.right(), r.center().y()).toPoint();
    QTest::mousePress(canvas(), Qt::LeftButton, {}, handle);
    QTest::mouseMove(canvas(), handle + QPoint(int(20 * canvas()->scale()), 0));
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, handle + QPoint(int(20 * canvas()->scale()), 0));
    EXPECT_NEAR(text->width(), 50, 1.01);

    // Fields dragged from the data tree onto the master band become texts.
    dropField("lines.MC", master, 0, 1);
    dropField("lines.JE", master, 60, 1);
    ASSERT_EQ(master->objects().size(), 2u);
    EXPECT_EQ(qobject_cast<TextObject*>(master->objects()[0].get())->text, "[lines.MC]");
    EXPECT_EQ(qobject_cast<TextObject*>(master->objects()[1].get())->text, "[lines.JE]");

    // Copied and pasted onto the summary (selected by a click on its empty area), then edited.
    canvas()->select(master->objects()[1].get());
    act("copy");
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(band(ReportBand::Type::Summary), 150, 1));
    EXPECT_EQ(canvas()->selectedBand(), band(ReportBand::Type::Summary));
    act("paste");
    auto* total = qobject_cast<TextObject*>(canvas()->selectedObject());
    ASSERT_TRUE(total);
    EXPECT_EQ(canvas()->bandOf(total), band(ReportBand::Type::Summary));
    typeProperty("text", QStringLiteral("合计[SUM(lines.JE):0.00]"));

    // A name no data set knows is flagged; undo takes the edit back.
    typeProperty("text", QStringLiteral("[header.XYZ]"));
    EXPECT_EQ(designer->flaggedNames(), QStringLiteral("未知名称：header.XYZ"));
    EXPECT_TRUE(canvas()->isFlagged(total));
    act("undo");
    EXPECT_EQ(total->text, QStringLiteral("合计[SUM(lines.JE):0.00]"));
    EXPECT_EQ(designer->flaggedNames(), "");
    EXPECT_FALSE(canvas()->isFlagged(total));
    EXPECT_FALSE(canvas()->isFlagged(text));

    // Deleted with the Delete key, back with undo, gone again with redo, back once more.
    canvas()->select(text);
    canvas()->setFocus();
    QTest::keyClick(canvas(), Qt::Key_Delete);
    EXPECT_TRUE(title->objects().empty());
    act("undo");
    ASSERT_EQ(title->objects().size(), 1u);
    EXPECT_EQ(title->objects()[0].get(), text);
    act("redo");
    EXPECT_TRUE(title->objects().empty());
    act("undo");

    const PreparedReport before = prepared(designer->reportTemplate());
    ASSERT_EQ(before.pageCount(), 1);
    const QString shown = before.texts(0).join('|');
    EXPECT_TRUE(shown.contains(QStringLiteral("客户陈一"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("商品3"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("合计60.00"))) << shown.toStdString();

    EXPECT_TRUE(designer->isModified());
    EXPECT_TRUE(designer->windowTitle().endsWith(" *"));
    act("saveTemplate");
    EXPECT_FALSE(designer->isModified());
    QString error;
    auto loaded = TemplateFile::load(p.file("PrintFormat/新单.frf"), &error);
    ASSERT_TRUE(loaded) << error.toStdString();
    EXPECT_EQ(prepared(*loaded), before);
    EXPECT_TRUE(p.prompts.records.isEmpty());
}

TEST_F(ReportDesignerTest, AMissingFileOpensABlankTemplateNeverTheOneDesignedBefore)
{
    showDesigner("PrintFormat/一.frf");
    act("addBand_title");
    act("tool_text");
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(band(ReportBand::Type::ReportTitle), 5, 1));
    act("saveTemplate");
    ASSERT_TRUE(QFile::exists(p.file("PrintFormat/一.frf")));

    ASSERT_TRUE(designer->openFile(p.file("PrintFormat/二.frf")));
    EXPECT_TRUE(designer->reportTemplate().bands().empty());
    EXPECT_EQ(designer->reportTemplate().page, PageSettings{});
    EXPECT_FALSE(designer->undoStack().canUndo());
    EXPECT_EQ(canvas()->selectedObject(), nullptr);

    // A band is made taller by dragging its bottom edge; undo takes it back.
    ASSERT_TRUE(designer->openFile(p.file("PrintFormat/一.frf")));
    ReportBand* title = band(ReportBand::Type::ReportTitle);
    const double height = title->height;
    const QPoint edge = QPointF(canvas()->bandRect(title).center().x(), canvas()->bandRect(title).bottom()).toPoint();
    const QPoint lower = edge + QPoint(0, int(std::round(5 * canvas()->scale())));
    QTest::mousePress(canvas(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(canvas(), lower);
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, lower);
    EXPECT_NEAR(title->height, height + 5, 0.01);
    EXPECT_EQ(canvas()->selectedBand(), title);
    act("undo");
    EXPECT_NEAR(title->height, height, 0.01);
    ASSERT_TRUE(designer->openFile(p.file("PrintFormat/二.frf")));

    // Its preview has nothing to show.
    PreviewCloser closer;
    act("previewTemplate");
    EXPECT_EQ(closer.shown, 0);
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("模板没有可打印的内容。")});

    // The saved one opens as it was saved, and previews from the designer.
    ASSERT_TRUE(designer->openFile(p.file("PrintFormat/一.frf")));
    ASSERT_TRUE(band(ReportBand::Type::ReportTitle));
    EXPECT_EQ(band(ReportBand::Type::ReportTitle)->objects().size(), 1u);
    act("previewTemplate");
    EXPECT_EQ(closer.shown, 1);
    EXPECT_EQ(closer.titles, QStringList{QStringLiteral("预览 - 一")});
}

TEST_F(ReportDesignerTest, ThePropertyPanelEditsObjectsBandsAndThePageByTheirOwnProperties)
{
    showDesigner("PrintFormat/四.frf");
    act("addBand_pageHeader");
    ReportBand* header = band(ReportBand::Type::PageHeader);
    act("tool_text");
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(header, 1, 1));
    auto* text = qobject_cast<TextObject*>(canvas()->selectedObject());
    ASSERT_TRUE(text);
    DesignerPropertyPanel* panel = designer->properties();
    for (const char* name : {"name", "x", "y", "width", "height", "text", "fontName", "fontSize", "bold", "hAlign", "fillColor", "autoHeight"})
        EXPECT_GE(panel->rowOf(QString::fromLatin1(name)), 0) << name;
    EXPECT_EQ(panel->item(panel->rowOf("x"), 0)->text(), QStringLiteral("左"));

    auto* left = qobject_cast<QDoubleSpinBox*>(panel->editorOf("x"));
    ASSERT_TRUE(left);
    left->setFocus();
    left->selectAll();
    QTest::keyClicks(left, "25");
    QTest::keyClick(left, Qt::Key_Return);
    EXPECT_EQ(text->x(), 25);
    auto* align = qobject_cast<QComboBox*>(panel->editorOf("hAlign"));
    ASSERT_TRUE(align);
    EXPECT_EQ(align->currentText(), QStringLiteral("左"));
    align->setCurrentIndex(align->findText(QStringLiteral("右")));
    Q_EMIT align->activated(align->currentIndex());
    EXPECT_EQ(text->hAlign, ReportStyle::HAlign::Right);
    auto* bold = qobject_cast<QCheckBox*>(panel->editorOf("bold"));
    ASSERT_TRUE(bold);
    bold->setFocus();
    QTest::keyClick(bold, Qt::Key_Space);
    EXPECT_TRUE(text->bold);
    typeProperty("fillColor", QStringLiteral("#ffff00"));
    EXPECT_EQ(text->fillColor, QColor("#ffff00"));
    typeProperty("fillColor", QStringLiteral("黄色"));  // not a colour: said, nothing changes
    EXPECT_EQ(text->fillColor, QColor("#ffff00"));
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("颜色“黄色”无法识别，请输入如 #ff0000 的颜色或“透明”。")});

    // The band, then the page when nothing is selected.
    canvas()->selectBand(header);
    ASSERT_GE(panel->rowOf("height"), 0);
    EXPECT_EQ(panel->rowOf("text"), -1);
    canvas()->select(nullptr);
    auto* landscape = qobject_cast<QCheckBox*>(panel->editorOf("landscape"));
    ASSERT_TRUE(landscape);
    landscape->setFocus();
    QTest::keyClick(landscape, Qt::Key_Space);
    EXPECT_TRUE(designer->reportTemplate().page.landscape);

    // Every edit is one step back.
    for (int i = 0; i < 4; ++i) act("undo");
    EXPECT_FALSE(designer->reportTemplate().page.landscape);
    EXPECT_FALSE(text->bold);
    EXPECT_EQ(text->hAlign, ReportStyle::HAlign::Left);
    EXPECT_EQ(text->fillColor, QColor(Qt::transparent));
}

// Group bands come from the band menu; the key is typed into the panel and kept in the file.
TEST_F(ReportDesignerTest, AGroupHeaderAndFooterAreAddedAndKeyedAndPrintTheirGroupsSums)
{
    lines.addRow({QStringLiteral("商品3"), Decimal(5)});
    showDesigner("PrintFormat/分组.frf");
    act("addBand_masterData");
    dropField("lines.MC", band(ReportBand::Type::MasterData), 0, 1);
    act("addBand_groupHeader");
    ReportBand* head = band(ReportBand::Type::GroupHeader);
    ASSERT_TRUE(head);
    EXPECT_EQ(canvas()->selectedBand(), head);
    DesignerPropertyPanel* panel = designer->properties();
    ASSERT_GE(panel->rowOf("groupKey"), 0);
    EXPECT_EQ(panel->item(panel->rowOf("groupKey"), 0)->text(), QStringLiteral("分组条件"));
    typeProperty("groupKey", QStringLiteral("[lines.MC]"));
    EXPECT_EQ(head->groupKey, QStringLiteral("[lines.MC]"));
    act("addBand_groupFooter");
    ReportBand* foot = band(ReportBand::Type::GroupFooter);
    ASSERT_TRUE(foot);
    addText(foot, QStringLiteral("[lines.MC]小计[COUNT()]笔[SUM(lines.JE):0.00]"), 0, 0, 100);
    // Other bands have no key to set.
    canvas()->selectBand(band(ReportBand::Type::MasterData));
    EXPECT_LT(panel->rowOf("groupKey"), 0);
    act("saveTemplate");

    QString error;
    auto loaded = TemplateFile::load(p.file("PrintFormat/分组.frf"), &error);
    ASSERT_TRUE(loaded) << error.toStdString();
    ASSERT_TRUE(loaded->band(ReportBand::Type::GroupHeader));
    EXPECT_EQ(loaded->band(ReportBand::Type::GroupHeader)->groupKey, QStringLiteral("[lines.MC]"));
    const PreparedReport r = prepared(*loaded);
    ASSERT_EQ(r.pageCount(), 1);
    EXPECT_EQ(r.texts(0), (QStringList{QStringLiteral("商品1"), QStringLiteral("商品1小计1笔10.00"), QStringLiteral("商品2"),
                                       QStringLiteral("商品2小计1笔20.00"), QStringLiteral("商品3"), QStringLiteral("商品3"),
                                       QStringLiteral("商品3小计2笔35.00")}));
}

TEST_F(ReportDesignerTest, ClosingWithChangesAsksAndABadFileIsRefused)
{
    showDesigner("PrintFormat/三.frf");
    act("addBand_pageFooter");
    p.prompts.answer(Prompts::Cancel);
    designer->close();
    EXPECT_TRUE(designer->isVisible());
    ASSERT_EQ(p.prompts.texts(), QStringList{QStringLiteral("模板已修改，是否保存？")});
    p.prompts.answer(Prompts::No);
    designer->close();
    EXPECT_FALSE(designer->isVisible());
    EXPECT_FALSE(QFile::exists(p.file("PrintFormat/三.frf")));

    p.prompts.clear();
    p.writeFile("PrintFormat/坏.frf", "not a template");
    EXPECT_FALSE(designer->openFile(p.file("PrintFormat/坏.frf")));
    ASSERT_EQ(p.prompts.texts().size(), 1);
    EXPECT_TRUE(p.prompts.texts().first().contains(QStringLiteral("坏.frf"))) << p.prompts.texts().first().toStdString();
}

// 检查 lists every name of the template the offered sets do not hold, and what does not parse.
TEST_F(ReportDesignerTest, CheckListsTheUnknownNamesOfTheWholeTemplate)
{
    showDesigner("PrintFormat/四.frf");
    ReportBand* title = designer->addBand(int(ReportBand::Type::ReportTitle));
    addText(title, QStringLiteral("[header.ID] [SUM(lines.JE):0.00] [PAGE#]"), 0, 0, 100);
    EXPECT_TRUE(designer->check().isEmpty());
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("打印格式中没有未知的名称。")});

    p.prompts.clear();
    addText(title, QStringLiteral("[SUM(lines.ZJEE):0.00]"), 0, 6, 100);
    ReportBand* master = designer->addBand(int(ReportBand::Type::MasterData));
    addText(master, QStringLiteral("[lines.MC] [NOSUCH] [1 +]"), 0, 0, 100);
    addText(master, QStringLiteral("[SUM(lines.JE)] [lines.ZJEE]"), 0, 6, 100);
    act("checkTemplate");
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("打印格式中有未知的名称：lines.ZJEE、NOSUCH、1 +")});
    EXPECT_EQ(p.prompts.last()->icon, Prompts::Warning);
}

// Each arrangement moves or sizes every rectangle to the first one (the anchor), which stays.
TEST(DesignerAlignment, EveryRectangleFollowsTheFirst)
{
    using A = DesignerAlignment::Arrangement;
    const QList<QRectF> rects = {{10, 5, 30, 6}, {50, 12, 20, 8}, {5, 20, 40, 4}};
    const struct {
        A arrangement;
        QList<QRectF> expected;
    } cases[] = {
        {A::Left, {{10, 5, 30, 6}, {10, 12, 20, 8}, {10, 20, 40, 4}}},
        {A::Right, {{10, 5, 30, 6}, {20, 12, 20, 8}, {0, 20, 40, 4}}},
        {A::Top, {{10, 5, 30, 6}, {50, 5, 20, 8}, {5, 5, 40, 4}}},
        {A::Bottom, {{10, 5, 30, 6}, {50, 3, 20, 8}, {5, 7, 40, 4}}},
        {A::HorizontalCentre, {{10, 5, 30, 6}, {15, 12, 20, 8}, {5, 20, 40, 4}}},
        {A::VerticalCentre, {{10, 5, 30, 6}, {50, 4, 20, 8}, {5, 6, 40, 4}}},
        {A::SameWidth, {{10, 5, 30, 6}, {50, 12, 30, 8}, {5, 20, 30, 4}}},
        {A::SameHeight, {{10, 5, 30, 6}, {50, 12, 20, 6}, {5, 20, 40, 6}}},
    };
    for (const auto& c : cases) EXPECT_EQ(DesignerAlignment::arranged(rects, c.arrangement), c.expected) << int(c.arrangement);
    EXPECT_TRUE(DesignerAlignment::arranged({}, A::Left).isEmpty());
}

TEST_F(ReportDesignerTest, SeveralObjectsChosenByShiftAndRubberBandAreLinedUpAndSizedAlike)
{
    showDesigner("PrintFormat/对齐.frf");
    designer->setZoom(QStringLiteral("100%"));
    act("addBand_title");
    act("addBand_masterData");
    ReportBand* title = band(ReportBand::Type::ReportTitle);
    ReportBand* master = band(ReportBand::Type::MasterData);
    title->height = 30;
    canvas()->templateChanged();
    TextObject* a = addText(title, QStringLiteral("[header.ID]"), 10, 2, 30, 6);
    TextObject* b = addText(title, QStringLiteral("[header.KHMC]"), 50, 9, 20, 8);
    TextObject* c = addText(title, QStringLiteral("单号"), 5, 20, 40, 4);
    addText(master, QStringLiteral("[lines.MC]"), 0, 1, 40, 6);
    canvas()->templateChanged();

    // A click chooses one; Shift+click adds, and takes a chosen one out again.
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centre(a));
    EXPECT_EQ(canvas()->selectedObjects(), (QList<ReportObject*>{a}));
    EXPECT_FALSE(enabled("alignLeft"));
    QTest::mouseClick(canvas(), Qt::LeftButton, Qt::ShiftModifier, centre(c));
    QTest::mouseClick(canvas(), Qt::LeftButton, Qt::ShiftModifier, centre(b));
    EXPECT_EQ(canvas()->selectedObjects(), (QList<ReportObject*>{a, c, b}));
    EXPECT_EQ(canvas()->selectedObject(), a);
    EXPECT_TRUE(enabled("alignLeft"));
    QTest::mouseClick(canvas(), Qt::LeftButton, Qt::ShiftModifier, centre(c));
    EXPECT_EQ(canvas()->selectedObjects(), (QList<ReportObject*>{a, b}));

    // A rubber band from an empty place takes every object it touches, top to bottom, and only those.
    drag(at(title, 1, 1), at(title, 60, 21));
    EXPECT_EQ(canvas()->selectedObjects(), (QList<ReportObject*>{a, b, c}));
    drag(at(title, 100, 25), at(title, 40, 23));  // touches c only
    EXPECT_EQ(canvas()->selectedObjects(), (QList<ReportObject*>{c}));
    drag(at(title, 100, 1), at(title, 35, 10), Qt::ShiftModifier);  // with Shift: adds a and b
    EXPECT_EQ(canvas()->selectedObjects(), (QList<ReportObject*>{c, a, b}));

    // Each command lines up to the first chosen (c), one undo step each.
    drag(at(title, 1, 1), at(title, 60, 21));
    ASSERT_EQ(canvas()->selectedObject(), a);
    const QRectF ga = a->geometry(), gb = b->geometry(), gc = c->geometry();
    const struct {
        const char* command;
        QRectF b, c;
    } cases[] = {
        {"alignLeft", {10, 9, 20, 8}, {10, 20, 40, 4}},
        {"alignRight", {20, 9, 20, 8}, {0, 20, 40, 4}},
        {"alignTop", {50, 2, 20, 8}, {5, 2, 40, 4}},
        {"alignBottom", {50, 0, 20, 8}, {5, 4, 40, 4}},
        {"alignHorizontalCentre", {15, 9, 20, 8}, {5, 20, 40, 4}},
        {"alignVerticalCentre", {50, 1, 20, 8}, {5, 3, 40, 4}},
        {"sameWidth", {50, 9, 30, 8}, {5, 20, 30, 4}},
        {"sameHeight", {50, 9, 20, 6}, {5, 20, 40, 6}},
    };
    for (const auto& k : cases) {
        act(k.command);
        EXPECT_EQ(a->geometry(), ga) << k.command;
        EXPECT_EQ(b->geometry(), k.b) << k.command;
        EXPECT_EQ(c->geometry(), k.c) << k.command;
        act("undo");
        EXPECT_EQ(b->geometry(), gb) << k.command;
        EXPECT_EQ(c->geometry(), gc) << k.command;
        EXPECT_EQ(canvas()->selectedObjects().size(), 3) << k.command;
    }

    // The chosen objects move together, by the arrow keys and by dragging one of them.
    canvas()->setFocus();
    QTest::keyClick(canvas(), Qt::Key_Right);
    QTest::keyClick(canvas(), Qt::Key_Right);
    EXPECT_EQ(a->x(), 12);
    EXPECT_EQ(c->x(), 7);
    act("undo");  // the two key presses are one step
    EXPECT_EQ(a->x(), 10);
    EXPECT_EQ(c->x(), 5);
    drag(centre(b), centre(b) + QPointF(10 * canvas()->scale(), 0).toPoint());
    EXPECT_NEAR(b->x(), 60, 0.01);
    EXPECT_NEAR(a->x(), 20, 0.01);
    EXPECT_NEAR(c->x(), 15, 0.01);
    EXPECT_EQ(canvas()->selectedObjects().size(), 3);

    // A property set in the panel goes to every chosen object, as one step.
    auto* size = qobject_cast<QDoubleSpinBox*>(designer->properties()->editorOf("fontSize"));
    ASSERT_TRUE(size);
    size->setFocus();
    size->selectAll();
    QTest::keyClicks(size, "14");
    QTest::keyClick(size, Qt::Key_Return);
    EXPECT_EQ(a->fontSize, 14);
    EXPECT_EQ(b->fontSize, 14);
    EXPECT_EQ(c->fontSize, 14);
    act("undo");
    EXPECT_NE(b->fontSize, 14);
    EXPECT_NE(c->fontSize, 14);
    act("redo");

    // Lined up to the left and given one width, saved, loaded and prepared the same.
    act("alignLeft");
    act("sameWidth");
    EXPECT_EQ(b->geometry(), QRectF(20, 9, 30, 8));
    EXPECT_EQ(c->geometry(), QRectF(20, 20, 30, 4));
    expectSavedTheSame();

    // Delete takes all of them; one undo brings all back.
    QTest::keyClick(canvas(), Qt::Key_Delete);
    EXPECT_TRUE(title->objects().empty());
    act("undo");
    EXPECT_EQ(title->objects().size(), 3u);

    // Ctrl+A chooses every object of the chosen band; copied, all three are pasted onto another band.
    canvas()->select(c);
    QTest::keyClick(canvas(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(canvas()->selectedObjects(), (QList<ReportObject*>{a, b, c}));
    act("copy");
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(master, 150, 3));
    ASSERT_EQ(canvas()->selectedBand(), master);
    master->height = 30;
    act("paste");
    ASSERT_EQ(master->objects().size(), 4u);
    const QList<ReportObject*> pasted = canvas()->selectedObjects();
    ASSERT_EQ(pasted.size(), 3);
    EXPECT_EQ(pasted[1]->geometry(), b->geometry().translated(2, 2));
    EXPECT_EQ(qobject_cast<TextObject*>(pasted[1])->text, b->text);
    act("undo");
    EXPECT_EQ(master->objects().size(), 1u);
    EXPECT_TRUE(p.prompts.records.isEmpty());
}

TEST_F(ReportDesignerTest, ABandIsDeletedWithItsObjectsAfterAQuestion)
{
    showDesigner("PrintFormat/删栏.frf");
    designer->setZoom(QStringLiteral("100%"));
    act("addBand_title");
    act("addBand_masterData");
    act("addBand_pageFooter");
    ReportBand* master = band(ReportBand::Type::MasterData);
    master->height = 12;
    TextObject* name = addText(master, QStringLiteral("[lines.MC]"), 0, 1);
    addText(master, QStringLiteral("[lines.JE]"), 70, 1, 30);
    addText(band(ReportBand::Type::ReportTitle), QStringLiteral("客户[header.KHMC]"), 0, 0);
    canvas()->templateChanged();
    act("undo");  // the footer is gone again; the master band stays
    ASSERT_FALSE(band(ReportBand::Type::PageFooter));

    // Nothing chosen: no band to delete.
    canvas()->selectBand(nullptr);
    EXPECT_FALSE(enabled("deleteBand"));
    // Chosen by a click on its empty place: asked, 否 keeps it.
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(master, 150, 8));
    ASSERT_EQ(canvas()->selectedBand(), master);
    EXPECT_TRUE(enabled("deleteBand"));
    p.prompts.answer(Prompts::No);
    act("deleteBand");
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("是否删除“主数据”栏及其中的2个对象？")});
    EXPECT_EQ(p.prompts.last()->buttons, Prompts::Yes | Prompts::No);
    ASSERT_EQ(band(ReportBand::Type::MasterData), master);
    const PreparedReport whole = prepared(designer->reportTemplate());

    // 是 deletes it with its objects; the template prints without it.
    p.prompts.answer(Prompts::Yes);
    act("deleteBand");
    EXPECT_FALSE(band(ReportBand::Type::MasterData));
    EXPECT_EQ(canvas()->selectedBand(), nullptr);
    EXPECT_FALSE(prepared(designer->reportTemplate()).texts(0).join('|').contains(QStringLiteral("商品1")));
    expectSavedTheSame();

    // Undo brings the same band back, its settings and objects; the template prints as before.
    act("undo");
    ReportBand* back = band(ReportBand::Type::MasterData);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->dataSet, "lines");
    EXPECT_EQ(back->height, 12);
    ASSERT_EQ(back->objects().size(), 2u);
    EXPECT_EQ(back->objects()[0].get(), name);
    EXPECT_EQ(prepared(designer->reportTemplate()), whole);
    act("redo");
    EXPECT_FALSE(band(ReportBand::Type::MasterData));
    act("undo");

    // A band without objects is asked about by its name only; the Delete key asks too.
    p.prompts.clear();
    designer->addBand(int(ReportBand::Type::Summary));
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(band(ReportBand::Type::Summary), 150, 5));
    ASSERT_EQ(canvas()->selectedBand(), band(ReportBand::Type::Summary));
    p.prompts.answer(Prompts::Yes);
    QTest::keyClick(canvas(), Qt::Key_Delete);
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("是否删除“报表合计”栏？")});
    EXPECT_FALSE(band(ReportBand::Type::Summary));
}

TEST_F(ReportDesignerTest, AnObjectDraggedOntoAnotherBandIsPlacedRelativeToThatBand)
{
    showDesigner("PrintFormat/移栏.frf");
    designer->setZoom(QStringLiteral("100%"));
    act("addBand_title");
    act("addBand_masterData");
    ReportBand* title = band(ReportBand::Type::ReportTitle);
    ReportBand* master = band(ReportBand::Type::MasterData);
    TextObject* text = addText(title, QStringLiteral("[lines.MC]"), 10, 2, 40, 6);
    canvas()->templateChanged();
    const PreparedReport before = prepared(designer->reportTemplate());

    // Grabbed 5 mm right of its left edge, let go over the master band 3 mm below its top.
    const QPoint grab = at(title, 15, 4);
    drag(grab, at(master, 45, 5));
    EXPECT_EQ(canvas()->bandOf(text), master);
    EXPECT_TRUE(title->objects().empty());
    EXPECT_EQ(text->geometry(), QRectF(40, 3, 40, 6));
    EXPECT_EQ(canvas()->selectedObject(), text);
    // Now printed once per line.
    const QString shown = prepared(designer->reportTemplate()).texts(0).join('|');
    EXPECT_TRUE(shown.contains(QStringLiteral("商品1")) && shown.contains(QStringLiteral("商品3"))) << shown.toStdString();
    expectSavedTheSame();

    // Undo puts it back on the title where it was; redo on the master band again.
    act("undo");
    EXPECT_EQ(canvas()->bandOf(text), title);
    EXPECT_EQ(text->geometry(), QRectF(10, 2, 40, 6));
    EXPECT_EQ(prepared(designer->reportTemplate()), before);
    act("redo");
    EXPECT_EQ(canvas()->bandOf(text), master);

    // Let go on its own band: only moved; let go on the caption of the title: at its top.
    drag(centre(text), centre(text) + QPointF(0, 2 * canvas()->scale()).toPoint());
    EXPECT_EQ(canvas()->bandOf(text), master);
    EXPECT_EQ(text->geometry(), QRectF(40, 5, 40, 6));
    const QRectF caption = canvas()->bandRect(title).adjusted(0, -10, 0, 0);
    const QPoint grabbed = QPointF(canvas()->objectRect(text).left() + 10, canvas()->objectRect(text).center().y()).toPoint();
    drag(grabbed, QPointF(caption.left() + 50 * canvas()->scale() + 10, caption.top() + 2).toPoint());
    EXPECT_EQ(canvas()->bandOf(text), title);
    EXPECT_NEAR(text->x(), 50, 0.51);
    EXPECT_EQ(text->y(), 0);
    EXPECT_TRUE(p.prompts.records.isEmpty());
}

TEST_F(ReportDesignerTest, ADoubleClickEditsATextInPlaceWithAPickerOfTheOfferedFields)
{
    showDesigner("PrintFormat/就地.frf");
    designer->setZoom(QStringLiteral("100%"));
    act("addBand_title");
    ReportBand* title = band(ReportBand::Type::ReportTitle);
    TextObject* text = addText(title, QStringLiteral("旧"), 10, 2, 40, 6);
    canvas()->templateChanged();
    DesignerTextEditor* editor = canvas()->textEditor();
    ASSERT_TRUE(editor);

    // The picker offers every set's fields with their labels.
    QTest::mouseDClick(canvas(), Qt::LeftButton, {}, centre(text));
    ASSERT_TRUE(canvas()->isEditing());
    EXPECT_TRUE(editor->edit()->hasFocus());
    EXPECT_EQ(editor->edit()->toPlainText(), QStringLiteral("旧"));
    const QList<QAction*> sets = editor->fieldMenu()->actions();
    ASSERT_EQ(sets.size(), 2);
    EXPECT_EQ(sets[0]->text(), "header");
    EXPECT_EQ(sets[1]->text(), "lines");
    QStringList offered;
    for (QAction* f : sets[1]->menu()->actions()) offered << f->text();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("MC 名称"), QStringLiteral("JE 金额")}));

    // Typed over, a field chosen by the keyboard (Alt+Down, the set, the field), Enter keeps it.
    typeText(editor->edit(), QStringLiteral("客户："));
    QTest::keyClick(editor->edit(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->fieldMenu()->isVisible(); }, 1000));
    QTest::keyClick(editor->fieldMenu(), Qt::Key_Down);   // header
    QTest::keyClick(editor->fieldMenu(), Qt::Key_Right);  // its fields
    QMenu* fields = sets[0]->menu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fields->isVisible(); }, 1000));
    if (!fields->activeAction()) QTest::keyClick(fields, Qt::Key_Down);
    QTest::keyClick(fields, Qt::Key_Down);                // KHMC
    QTest::keyClick(fields, Qt::Key_Return);
    EXPECT_FALSE(editor->fieldMenu()->isVisible());
    EXPECT_EQ(editor->edit()->toPlainText(), QStringLiteral("客户：[header.KHMC]"));
    EXPECT_EQ(text->text, QStringLiteral("旧"));  // not yet
    QTest::keyClick(editor->edit(), Qt::Key_Return);
    EXPECT_FALSE(canvas()->isEditing());
    EXPECT_EQ(text->text, QStringLiteral("客户：[header.KHMC]"));
    EXPECT_TRUE(canvas()->hasFocus());
    EXPECT_EQ(designer->properties()->editorOf("text")->property("text").toString(), QStringLiteral("客户：[header.KHMC]"));

    // F2 edits by the keyboard; the mouse on the picker inserts at the cursor; Esc drops the edit.
    QTest::keyClick(canvas(), Qt::Key_F2);
    ASSERT_TRUE(canvas()->isEditing());
    editor->edit()->moveCursor(QTextCursor::End);
    sets[1]->menu()->actions()[1]->trigger();  // JE
    EXPECT_EQ(editor->edit()->toPlainText(), QStringLiteral("客户：[header.KHMC][lines.JE]"));
    QTest::keyClick(editor->edit(), Qt::Key_Escape);
    EXPECT_FALSE(canvas()->isEditing());
    EXPECT_EQ(text->text, QStringLiteral("客户：[header.KHMC]"));

    // Shift+Enter breaks the line; a click elsewhere on the page keeps the edit.
    QTest::keyClick(canvas(), Qt::Key_Return);
    ASSERT_TRUE(canvas()->isEditing());
    editor->edit()->moveCursor(QTextCursor::End);
    QTest::keyClick(editor->edit(), Qt::Key_Return, Qt::ShiftModifier);
    typeText(editor->edit(), QStringLiteral("第二行"));
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(title, 150, 8));
    EXPECT_FALSE(canvas()->isEditing());
    EXPECT_EQ(text->text, QStringLiteral("客户：[header.KHMC]\n第二行"));

    // At 200 % with the page scrolled away, the editor is brought into sight.
    designer->setZoom(QStringLiteral("200%"));
    designer->pageArea()->horizontalScrollBar()->setValue(designer->pageArea()->horizontalScrollBar()->maximum());
    designer->pageArea()->verticalScrollBar()->setValue(designer->pageArea()->verticalScrollBar()->maximum());
    canvas()->select(text);
    QTest::keyClick(canvas(), Qt::Key_F2);
    ASSERT_TRUE(canvas()->isEditing());
    const QRect seen(editor->mapTo(designer->pageArea()->viewport(), QPoint()), editor->size());
    EXPECT_TRUE(designer->pageArea()->viewport()->rect().intersects(seen));
    QTest::keyClick(editor->edit(), Qt::Key_Escape);
    designer->setZoom(QStringLiteral("100%"));

    // Each kept edit is one step back.
    act("undo");
    EXPECT_EQ(text->text, QStringLiteral("客户：[header.KHMC]"));
    act("undo");
    EXPECT_EQ(text->text, QStringLiteral("旧"));
    act("redo");
    const QString shown = prepared(designer->reportTemplate()).texts(0).join('|');
    EXPECT_TRUE(shown.contains(QStringLiteral("客户：陈一"))) << shown.toStdString();
    expectSavedTheSame();
    EXPECT_TRUE(p.prompts.records.isEmpty());
}

TEST_F(ReportDesignerTest, TheZoomFitsThePageOrShowsItFromHalfToTwiceItsSizeWithRulersInMillimetres)
{
    showDesigner("PrintFormat/缩放.frf");
    act("addBand_title");
    ReportBand* title = band(ReportBand::Type::ReportTitle);
    TextObject* text = addText(title, QStringLiteral("单号"), 30, 4, 40, 6);
    canvas()->templateChanged();
    QComboBox* zoom = designer->zoomBox();
    ASSERT_TRUE(zoom);
    EXPECT_EQ(ReportDesigner::zoomChoices(),
              (QStringList{QStringLiteral("整页"), QStringLiteral("页宽"), "50%", "75%", "100%", "150%", "200%"}));
    EXPECT_EQ(zoom->currentText(), QStringLiteral("页宽"));  // the first zoom
    QScrollArea* area = designer->pageArea();
    const QSizeF page = designer->reportTemplate().page.pageSize();

    const auto choose = [&](const QString& text) {
        zoom->setFocus();
        zoom->lineEdit()->selectAll();
        typeText(zoom->lineEdit(), text);
        QTest::keyClick(zoom->lineEdit(), Qt::Key_Return);
        QApplication::processEvents();
    };
    for (const auto& [typed, percent, shown] : {std::tuple{"50%", 50.0, "50%"}, {"75", 75.0, "75%"}, {"200%", 200.0, "200%"},
                                                {"300%", 200.0, "200%"}, {"10%", 50.0, "50%"}}) {
        choose(QString::fromLatin1(typed));
        EXPECT_NEAR(designer->zoomPercent(), percent, 0.01) << typed;
        EXPECT_EQ(zoom->currentText(), QString::fromLatin1(shown)) << typed;
        EXPECT_EQ(canvas()->width(), int(page.width() * canvas()->scale()) + 40) << typed;
    }
    choose(QStringLiteral("页宽"));
    EXPECT_LE(canvas()->width(), area->viewport()->width());
    EXPECT_GE(canvas()->width(), area->viewport()->width() - 2);
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
    // 整页: the whole page in sight, also after the window changes its size.
    zoom->setCurrentIndex(zoom->findText(QStringLiteral("整页")));
    Q_EMIT zoom->textActivated(QStringLiteral("整页"));
    const auto wholePage = [&] {
        return page.height() * canvas()->scale() + 40 <= area->viewport()->height() + 1 &&
               page.width() * canvas()->scale() + 40 <= area->viewport()->width() + 1;
    };
    EXPECT_TRUE(wholePage());
    designer->setWindowState(Qt::WindowNoState);
    designer->resize(700, 520);
    ASSERT_TRUE(QTest::qWaitFor([&] { return designer->width() == 700; }, 1000));
    QApplication::processEvents();
    EXPECT_TRUE(wholePage());
    EXPECT_EQ(zoom->currentText(), QStringLiteral("整页"));

    // The rulers count millimetres from the bands' left edge and from each band's top, at every zoom.
    for (const QString& z : {QStringLiteral("50%"), QStringLiteral("150%")}) {
        choose(z);
        const QRectF r = canvas()->objectRect(text);
        DesignerRuler* top = designer->ruler(Qt::Horizontal);
        DesignerRuler* left = designer->ruler(Qt::Vertical);
        ASSERT_TRUE(top && left && top->isVisible() && left->isVisible());
        const QPoint onTop = canvas()->mapTo(designer.get(), r.topLeft().toPoint());
        EXPECT_NEAR(top->pixelAt(30) + top->mapTo(designer.get(), QPoint()).x(), onTop.x(), 1.01) << z.toStdString();
        EXPECT_NEAR(left->pixelAt(4, title) + left->mapTo(designer.get(), QPoint()).y(), onTop.y(), 1.01) << z.toStdString();
    }
    // Ctrl++ and Ctrl+- go through the box's per cents, from 50 to 200; so does Ctrl with the wheel.
    choose(QStringLiteral("120%"));
    canvas()->setFocus();
    QStringList steps;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(canvas(), Qt::Key_Plus, Qt::ControlModifier);
        steps << zoom->currentText();
    }
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(canvas(), Qt::Key_Minus, Qt::ControlModifier);
        steps << zoom->currentText();
    }
    EXPECT_EQ(steps, (QStringList{"150%", "200%", "200%", "150%", "100%", "75%", "50%", "50%"}));
    EXPECT_NEAR(designer->zoomPercent(), 50, 0.01);
    QWheelEvent wheel(QPointF(50, 50), designer->pageArea()->viewport()->mapToGlobal(QPointF(50, 50)), {}, {0, 120},
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(designer->pageArea()->viewport(), &wheel);
    EXPECT_EQ(zoom->currentText(), QStringLiteral("75%"));

    // Scrolled, the top ruler moves with the page.
    choose(QStringLiteral("200%"));
    const double before = designer->ruler(Qt::Horizontal)->pixelAt(30);
    area->horizontalScrollBar()->setValue(100);
    QApplication::processEvents();
    EXPECT_NEAR(designer->ruler(Qt::Horizontal)->pixelAt(30), before - 100, 1.01);
}

TEST_F(ReportDesignerTest, SaveAsWritesANewFileInsidePrintFormatOnly)
{
    showDesigner("PrintFormat/原.frf");
    act("addBand_title");
    addText(band(ReportBand::Type::ReportTitle), QStringLiteral("客户[header.KHMC]"), 0, 0);
    canvas()->templateChanged();
    act("saveTemplate");
    const QByteArray original = [&] {
        QFile f(p.file("PrintFormat/原.frf"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    addText(band(ReportBand::Type::ReportTitle), QStringLiteral("[header.ID]"), 0, 7);
    canvas()->templateChanged();

    // Names that leave PrintFormat are refused; nothing is written.
    for (const QString& outside : {p.file("其他/副本.frf"), p.file("PrintFormat/../副本.frf"), QStringLiteral("/tmp/副本.frf")}) {
        p.prompts.clear();
        p.prompts.answerFile(outside);
        act("saveTemplateAs");
        ASSERT_EQ(p.prompts.texts().size(), 1) << outside.toStdString();
        EXPECT_EQ(p.prompts.texts().first(),
                  QStringLiteral("打印格式文件“%1”不在PrintFormat文件夹中！").arg(QDir::toNativeSeparators(outside)));
        EXPECT_EQ(designer->fileName(), p.file("PrintFormat/原.frf"));
    }
    EXPECT_FALSE(QFile::exists(p.file("副本.frf")));
    EXPECT_FALSE(QFile::exists(p.file("其他/副本.frf")));

    // Proposed in PrintFormat under the present name; a name without the extension gets ".frf".
    p.prompts.clear();
    p.prompts.answerFile(p.file("PrintFormat/副本"));
    act("saveTemplateAs");
    EXPECT_EQ(p.prompts.lastProposed, p.file("PrintFormat/原.frf"));
    EXPECT_EQ(p.prompts.lastSuffix, "frf");
    EXPECT_EQ(designer->fileName(), p.file("PrintFormat/副本.frf"));
    EXPECT_EQ(designer->windowTitle(), QStringLiteral("报表设计 - 副本.frf"));
    EXPECT_FALSE(designer->isModified());
    QString error;
    auto copy = TemplateFile::load(p.file("PrintFormat/副本.frf"), &error);
    ASSERT_TRUE(copy) << error.toStdString();
    EXPECT_EQ(prepared(*copy), prepared(designer->reportTemplate()));
    QFile kept(p.file("PrintFormat/原.frf"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), original);  // the old file as it was saved
    // The next 保存 goes to the new name.
    addText(band(ReportBand::Type::ReportTitle), QStringLiteral("第三"), 0, 14);
    canvas()->templateChanged();
    expectSavedTheSame();

    // Over an existing file only when 是 is answered.
    p.prompts.clear();
    p.prompts.answerFile(p.file("PrintFormat/原.frf"));
    p.prompts.answer(Prompts::No);
    EXPECT_FALSE(designer->saveAs());
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("打印格式文件“原.frf”已存在，是否替换？")});
    EXPECT_EQ(designer->fileName(), p.file("PrintFormat/副本.frf"));
    p.prompts.answerFile(p.file("PrintFormat/原.frf"));
    p.prompts.answer(Prompts::Yes);
    EXPECT_TRUE(designer->saveAs());
    EXPECT_EQ(designer->fileName(), p.file("PrintFormat/原.frf"));
    auto replaced = TemplateFile::load(p.file("PrintFormat/原.frf"), &error);
    ASSERT_TRUE(replaced) << error.toStdString();
    EXPECT_EQ(prepared(*replaced), prepared(designer->reportTemplate()));
    // Cancelled: nothing.
    p.prompts.clear();
    EXPECT_FALSE(designer->saveAs());
    EXPECT_EQ(p.prompts.texts(), QStringList{});
}

// The designer on the counter's screen: the window and its commands in sight, the keyboard where the
// clerk expects it. Run also at 1024x768 under a window manager (ReportDesigner.UnderOpenbox).
TEST_F(ReportDesignerTest, TheWindowFitsTheScreenAndTheKeyboardReachesThePage)
{
    writeTemplate(p.file("PrintFormat/柜台.frf"), QStringLiteral("客户[header.KHMC]"), QStringLiteral("lines"),
                  QStringLiteral("[lines.MC]"));
    ASSERT_TRUE(designer->openFile(p.file("PrintFormat/柜台.frf")));
    designer->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(designer.get()));
    settleWindow();
    const QRect screen = designer->screen()->availableGeometry();
    // A window manager frames the window a moment after it is shown.
    const bool inside = QTest::qWaitFor([&] { return screen.contains(designer->frameGeometry()); }, 2000);
    EXPECT_TRUE(inside)
        << designer->frameGeometry().width() << "x" << designer->frameGeometry().height() << " on " << screen.width()
        << "x" << screen.height();
    QApplication::processEvents();

    // On a screen 1024 pixels wide every command is on its bar, none behind the bar's overflow.
    if (screen.width() >= 1024) {
        for (QToolBar* bar : designer->findChildren<QToolBar*>()) {
            for (QAction* a : bar->actions()) {
                if (a->isSeparator()) continue;
                QWidget* w = bar->widgetForAction(a);
                ASSERT_TRUE(w) << a->text().toStdString();
                EXPECT_TRUE(w->isVisible() && bar->rect().contains(w->geometry()))
                    << bar->objectName().toStdString() << ": " << a->text().toStdString();
            }
        }
        EXPECT_TRUE(designer->zoomBox()->isVisible());
        EXPECT_GE(designer->pageArea()->viewport()->width(), 400);
        EXPECT_GE(designer->properties()->width(), 150);
        EXPECT_GE(designer->dataTree()->width(), 100);
    }
    EXPECT_EQ(designer->pageArea()->horizontalScrollBar()->maximum(), 0);  // 页宽

    // The page has the keyboard: a text chosen with the mouse moves by the arrow keys.
    ASSERT_EQ(QApplication::focusWidget(), canvas());
    auto* text = qobject_cast<TextObject*>(band(ReportBand::Type::MasterData)->objects().front().get());
    ASSERT_TRUE(text);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centre(text));
    const double x = text->x();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(text->x(), x + 1);

    // F2 gives the keyboard to the editor over the text, Enter keeps the text and gives it back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == canvas()->textEditor()->edit(); }, 1000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    typeText(QApplication::focusWidget(), QStringLiteral("：[lines.JE]"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(text->text, QStringLiteral("[lines.MC]：[lines.JE]"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == canvas(); }, 1000));

    // Tab leaves the page for the other panes; Ctrl+S saves; Esc closes without a question once saved.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), canvas());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(designer->isModified());
    QString error;
    auto loaded = TemplateFile::load(p.file("PrintFormat/柜台.frf"), &error);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(prepared(*loaded), prepared(designer->reportTemplate()));
    canvas()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !designer->isVisible(); }, 1000));
    EXPECT_TRUE(p.prompts.records.isEmpty());
}

}  // namespace
