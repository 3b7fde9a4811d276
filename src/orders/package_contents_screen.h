#pragma once
// TBM_TX: the package contents screen "套系明细" — choose a package, add products by double-click, edit its items.

#include "db/row_set.h"
#include "orders/package_contents.h"
#include "widgets/child_screen.h"

class DataGrid;
class DataNavigator;
class QComboBox;
class QPushButton;

class TBM_TX : public ChildScreen {
    Q_OBJECT
public:
    explicit TBM_TX(TDataModule2& dm, QWidget* parent = nullptr);
    ~TBM_TX() override;

    QSize initialSize() const override { return QSize(858, 505); }

    QComboBox* packageBox() const { return packages_; }  // objectName packageBox, labelled "套系明称："
    DataGrid* itemGrid() const { return itemGrid_; }
    DataGrid* productGrid() const { return productGrid_; }
    DataNavigator* navigator() const { return navigator_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* exitButton() const { return exit_; }
    RowSet& items() { return items_; }
    RowSet& products() { return products_; }
    const PackageContents& contents() const { return contents_; }

    // The package selector: shows the items of the first package with this name.
    void choosePackage(const QString& name);
    // Double-click on a product: adds it to the chosen package.
    void addProduct(int productRow);
    // "保存[&S]": writes the shown package's item changes in one transaction.
    bool save();
    // "退出[&E]": closes without asking; unsaved item changes are lost.
    void exit();

private:
    void loadPackages();
    void showItemColumns();

    RowSet items_;
    RowSet products_;
    PackageContents contents_;
    QComboBox* packages_;
    DataGrid* itemGrid_;
    DataGrid* productGrid_;
    DataNavigator* navigator_;
    QPushButton* save_;
    QPushButton* exit_;
};
