#include "report/memory_data_set.h"
#include "report/report_preparer.h"
#include "report_ui/designer_canvas.h"
#include "report_ui/designer_property_panel.h"
#include "report_ui/report_designer.h"
#include "report_windows_support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMimeData>
#include <QTreeWidget>
#include <QUndoStack>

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

}  // namespace
