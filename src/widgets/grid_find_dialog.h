#pragma once
// GridFindDialog: the grid's find dialog (Ctrl+F) — a text and a column, "查找下一个".

#include <QDialog>

class DataGrid;
class QComboBox;
class QLineEdit;

class GridFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit GridFindDialog(DataGrid* grid);

    // Offers "全部列" and the grid's shown columns; the field becomes the selected column.
    void prepare(const QString& currentField);
    QLineEdit* textEdit() const { return text_; }
    QComboBox* columnBox() const { return column_; }
    void findNext();

private:
    DataGrid* grid_;
    QLineEdit* text_;
    QComboBox* column_;
};
