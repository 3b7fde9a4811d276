#pragma once
// Txz_xm: the item chooser "项目选择" of the voucher form — the voucher items, filtered and edited in place.

#include <QDialog>

class DataGrid;
class FilterBox;
class RowSet;
class TDataModule2;

class Txz_xm : public QDialog {
    Q_OBJECT
public:
    explicit Txz_xm(TDataModule2& dm, QWidget* parent = nullptr);
    ~Txz_xm() override;

    // Reads the items again and shows the dialog modally; the chosen item's name, or empty.
    QString choose();
    // Reads the items again (the filter stays); a database error goes to the error box.
    bool load();
    // Takes the name of a row of the rows shown and closes the dialog.
    void pick(int row);

    RowSet& rows() const { return *rows_; }
    DataGrid* grid() const { return grid_; }
    FilterBox* filterBox() const { return filter_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TDataModule2& dm_;
    RowSet* rows_;
    DataGrid* grid_;
    FilterBox* filter_;
    QString chosen_;
};
