#pragma once
// ReportDesigner: the modal designer of a template file — bands, objects from the tool bar, mouse and
// keys, copy and paste, properties, the data tree, undo and redo, preview, save.

#include "report/report_data_set.h"

#include <QDialog>
#include <memory>

class DesignerCanvas;
class DesignerPropertyPanel;
class Prompts;
class QActionGroup;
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

    // The commands, as the tool bar runs them.
    bool save();
    void preview();
    ReportBand* addBand(int type);  // ReportBand::Type
    void setTool(const QString& kind);  // "" = select
    void copy();
    void paste();
    void deleteSelected();
    void undo();
    void redo();
    // A property of the selection (object, band, or the page when nothing is selected), as one undo step.
    void setProperty(const QString& name, const QVariant& value);

    DesignerCanvas* canvas() const { return canvas_; }
    DesignerPropertyPanel* properties() const { return properties_; }
    QTreeWidget* dataTree() const { return tree_; }
    QUndoStack& undoStack() const { return *undo_; }
    // The unknown names of the selected text ("" when none).
    QString flaggedNames() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildWindow();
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
};
