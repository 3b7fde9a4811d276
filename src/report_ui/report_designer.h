#pragma once
// ReportDesigner: the modal designer of a template file — bands, objects from the tool bar, mouse and
// keys, copy and paste, properties, the data tree, undo and redo, preview, save and save as; zoom and
// rulers; several objects aligned and sized alike. It fits a 1024x768 screen.

#include "report/report_data_set.h"
#include "report_ui/designer_alignment.h"

#include <QDialog>
#include <QStringList>
#include <memory>

class DesignerCanvas;
class DesignerPropertyPanel;
class Prompts;
class DesignerRuler;
class QActionGroup;
class QComboBox;
class QScrollArea;
class QLabel;
class QTreeWidget;
class QUndoStack;
class ReportBand;
class ReportTemplate;

class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    ReportDesigner(Prompts& prompts, const ReportDataSets& sets, const QString& baseDir, QWidget* parent = nullptr);
    ~ReportDesigner() override;

    // Loads the file; a file that does not exist gives a new, empty template with one blank page.
    // False (after a message) for a file that cannot be read: the designer is not to be shown.
    bool openFile(const QString& path);
    QString fileName() const { return path_; }
    ReportTemplate& reportTemplate() const { return *t_; }
    bool isModified() const;
    // Shown the first time: as large as wanted where the screen allows, else filling the screen.
    void setVisible(bool visible) override;

    // The commands, as the tool bar runs them.
    bool save();
    // 另存为: a new name inside PrintFormat/ (a name outside it is refused); the designer goes on with it.
    bool saveAs();
    void preview();
    // Lists the names of the template that the offered data sets do not hold (and gives them).
    QStringList check();
    ReportBand* addBand(int type);  // ReportBand::Type
    void setTool(const QString& kind);  // "" = select
    void copy();
    void paste();
    void deleteSelected();
    // 删除栏: the selected band with its objects, after a question.
    bool deleteBand();
    // 左对齐 … 同高 on the selected objects.
    void arrange(DesignerAlignment::Arrangement a);
    // "整页", "页宽" or a per cent from 50 to 200 ("75%"); the box shows what is used.
    void setZoom(const QString& text);
    static QStringList zoomChoices();
    QComboBox* zoomBox() const { return zoom_; }
    double zoomPercent() const;
    // The next larger (1) or smaller (-1) per cent of the zoom box.
    void zoomStep(int step);
    void undo();
    void redo();
    // A property of the selection (object, band, or the page when nothing is selected), as one undo step.
    void setProperty(const QString& name, const QVariant& value);

    DesignerCanvas* canvas() const { return canvas_; }
    DesignerPropertyPanel* properties() const { return properties_; }
    QTreeWidget* dataTree() const { return tree_; }
    QScrollArea* pageArea() const { return scroll_; }
    DesignerRuler* ruler(Qt::Orientation o) const { return o == Qt::Horizontal ? hRuler_ : vRuler_; }
    QUndoStack& undoStack() const { return *undo_; }
    // The unknown names of the selected text ("" when none).
    QString flaggedNames() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildWindow();
    void buildLayoutCommands(class QToolBar* bar);
    QWidget* buildPageArea();
    void fitToScreen();
    void applyZoom();
    void showZoom();
    void updateCommands();
    void fillDataTree();
    void showSelection();
    void updateTitle();
    bool askToSave();

    Prompts& prompts_;
    ReportDataSets sets_;
    QString baseDir_;
    QString path_;
    std::unique_ptr<ReportTemplate> t_;
    std::unique_ptr<QUndoStack> undo_;
    DesignerCanvas* canvas_ = nullptr;
    DesignerPropertyPanel* properties_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QLabel* flagged_ = nullptr;
    QActionGroup* tools_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    DesignerRuler* hRuler_ = nullptr;
    DesignerRuler* vRuler_ = nullptr;
    QComboBox* zoom_ = nullptr;
    enum class Zoom { FitPage, FitWidth, Percent } zoomMode_ = Zoom::FitWidth;
    double percent_ = 100;
};
