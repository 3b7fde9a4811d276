#pragma once
// DesignerTextEditor: the in-place editor of a text object on the designer's page, with a picker of the
// offered data sets' fields that inserts "[set.FIELD]" at the cursor.

#include "report/report_data_set.h"

#include <QFrame>

class QMenu;
class QPlainTextEdit;
class QToolButton;

class DesignerTextEditor : public QFrame {
    Q_OBJECT
public:
    DesignerTextEditor(const ReportDataSets& sets, QWidget* parent);

    void setDataSets(const ReportDataSets& sets);
    // Shows the editor over a rectangle of the parent with the text, all selected, and the focus.
    void start(const QString& text, const QRect& over);
    QString text() const;
    // Over a rectangle of the parent, at least wide enough to type in, kept inside the parent.
    void place(const QRect& over);
    void insertField(const QString& setAndField);

    QPlainTextEdit* edit() const { return edit_; }
    QToolButton* fieldButton() const { return fields_; }
    QMenu* fieldMenu() const { return menu_; }
    // Opens the picker below the text (Alt+Down or F4 in the text).
    void showFieldMenu();

Q_SIGNALS:
    // Enter or the focus gone elsewhere: keep (true); Esc: drop (false).
    void finished(bool keep);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillMenu(const ReportDataSets& sets);
    void focusLeft();

    QPlainTextEdit* edit_;
    QToolButton* fields_;
    QMenu* menu_;
    bool ending_ = false;
};
