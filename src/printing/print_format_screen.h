#pragma once
// TGG_DJ: the print format registry "打印格式设置" — the gg_dj rows of one document code, held editing,
// the template file chooser and the designer.

#include "report/print_hooks.h"

#include <QDialog>
#include <functional>

class DataGrid;
class MasterDataScreen;
class QPushButton;
class RowSet;
class TDataModule2;

class TGG_DJ : public QDialog {
    Q_OBJECT
public:
    explicit TGG_DJ(TDataModule2& dm, QWidget* parent = nullptr);
    ~TGG_DJ() override;

    // ShowFormatSetup: selects the rows whose DM equals the code and shows the window, modally
    // (returns when it is closed) or not; the data sets are offered to the designer.
    void showFor(const QString& code, bool modal, const QList<ReportSource>& sources = {});
    // The same with the sets asked for at every design (the offering window's current rows).
    void showFor(const QString& code, bool modal, const ReportSourcesOf& sources);

    // "保存": the save sequence with "保存成功！" / "保存失败！".
    bool save();
    // "设计": the designer on the template named by DZ of the current row as shown.
    void design();
    // The "..." button of "位置": chooses a template file and stores its bare name; a file from another
    // folder is first copied into PrintFormat/ (asked before one of the name there is replaced: 否 names
    // the one there, 取消 changes nothing).
    void chooseFile();

    // Opens the designer on a template file (a new template when the file does not exist).
    std::function<void(QWidget* parent, const QString& path, const QList<ReportSource>& sources)> designer;

    RowSet& rows() const;
    DataGrid* grid() const;
    bool isChanged() const;
    QString code() const { return code_; }
    QPushButton* saveButton() const;    // objectName saveButton
    QPushButton* designButton() const;  // objectName designButton
    QPushButton* exitButton() const;    // objectName exitButton

Q_SIGNALS:
    void screenSaverRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildList();
    bool takeIntoPrintFormat(const QString& chosen, const QString& name);

    TDataModule2& dm_;
    MasterDataScreen* list_ = nullptr;
    QPushButton* design_ = nullptr;
    QString code_;
    // Asked at every design: the offering screen may have run its query again, or closed.
    ReportSourcesOf sources_;
};
