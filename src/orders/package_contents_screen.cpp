/*
 * Edits what a package consists of: one grid shows the held item rows of the chosen package, the
 * other a read-only product list. Choosing a package reopens the item set through contents_, a
 * double-click on a product appends a row to that set, and saving writes the pending rows. The
 * grids and the navigator work directly on row sets that are members of the screen, so the item
 * grid is detached while its set is reopened, and all three are detached before the screen goes.
 */
#include "orders/package_contents_screen.h"

#include "db/concurrent_change.h"
#include "db/schema.h"
#include "services/data_module.h"
#include "services/prompts.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace {

struct Column {
    const char* field;
    const char* label;
    const char* format;
};

// Labels and formats of the chosen columns, in this order; the set's other fields are not shown.
void showColumns(RowSet& rows, DataGrid* grid, const QList<Column>& columns)
{
    QStringList names;
    // Hiding every field first makes the list passed in decide alone what is visible, whatever was
    // shown before.
    for (int f = 0; f < rows.fieldCount(); ++f) rows.field(f).visible = false;
    for (const Column& c : columns) {
        const int f = rows.fieldIndex(QString::fromLatin1(c.field));
        // A column the set does not have is skipped, so the grid simply shows one column fewer.
        if (f < 0) continue;
        Field& field = rows.field(f);
        field.label = QString::fromUtf8(c.label);
        field.displayFormat = QString::fromLatin1(c.format);
        field.visible = true;
        names << field.name;
    }
    grid->setColumns(names);
}

QGroupBox* framed(const QString& title, QWidget* inside)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(inside);
    return box;
}

}  // namespace

// items_ must stay declared before contents_: members are built in declaration order, and the
// constructor of contents_ already sets the write mode and append hook of items_.
TBM_TX::TBM_TX(TDataModule2& dm, QWidget* parent)
    : ChildScreen(dm, parent), items_(dm.db()), products_(dm.db()), contents_(dm.db(), items_)
{
    setWindowTitle(QStringLiteral("套系明细"));
    Prompts& prompts = dm.prompts();

    save_ = new QPushButton(QStringLiteral("保存[&S]"));
    save_->setObjectName("saveButton");
    exit_ = new QPushButton(QStringLiteral("退出[&E]"));
    exit_->setObjectName("exitButton");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save_);
    buttons->addWidget(exit_);
    buttons->addStretch();

    packages_ = new QComboBox;
    packages_->setObjectName("packageBox");
    packages_->setPlaceholderText(QStringLiteral("请选择套系"));
    packages_->setMinimumWidth(180);
    auto* packageLabel = new QLabel(QStringLiteral("套系明称："));
    packageLabel->setBuddy(packages_);
    auto* hint = new QLabel(QStringLiteral("注：每个套系选择好后请点击保存！"));
    hint->setObjectName("hint");
    hint->setStyleSheet("color: #c00000;");
    itemGrid_ = new DataGrid(prompts);
    itemGrid_->setObjectName("itemGrid");
    navigator_ = new DataNavigator(prompts);
    navigator_->setButtons(DataNavigator::Insert | DataNavigator::Delete);
    navigator_->setGrid(itemGrid_);
    auto* bar = new QHBoxLayout;
    bar->addWidget(packageLabel);
    bar->addWidget(packages_);
    bar->addWidget(hint);
    bar->addStretch();
    bar->addWidget(navigator_);

    productGrid_ = new DataGrid(prompts);
    productGrid_->setObjectName("productGrid");
    productGrid_->setReadOnly(true);
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(framed(QStringLiteral("套系明细"), itemGrid_));
    split->addWidget(framed(QStringLiteral("商品资料（双击选择）"), productGrid_));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(buttons);
    layout->addLayout(bar);
    layout->addWidget(split, 1);

    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(exit_, &QPushButton::clicked, this, &TBM_TX::exit);
    // activated fires for the clerk's choice only, not for index changes made in code, so filling
    // the box opens no package. It also fires when the same entry is picked again, which rereads
    // the items.
    connect(packages_, &QComboBox::activated, this, [this](int i) { choosePackage(packages_->itemText(i)); });
    connect(productGrid_->view(), &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { addProduct(index.row()); });

    // A failed product query is reported and the screen still opens, so this exception must not
    // leave the constructor.
    try {
        products_.openQuery(QStringLiteral("SELECT %1 FROM bm_cc ORDER BY rowid").arg(Schema::columnList("bm_cc")));
        showColumns(products_, productGrid_,
                    {{"BM", "编码", ""}, {"CC", "尺寸（名称）", ""}, {"DJ", "单价", "#0.00"}, {"BZ", "备注", ""}});
    } catch (const DbError& e) {
        prompts.error(this, e.message());
    }
    productGrid_->setRowSet(&products_);
    itemGrid_->setRowSet(&items_);
    navigator_->setRowSet(&items_);
    loadPackages();
}

// The grids and the navigator are child widgets, deleted by the QWidget base destructor after the
// members items_ and products_ are gone. Detaching them here keeps them from touching destroyed
// row sets.
TBM_TX::~TBM_TX()
{
    itemGrid_->setRowSet(nullptr);
    productGrid_->setRowSet(nullptr);
    navigator_->setRowSet(nullptr);
}

void TBM_TX::loadPackages()
{
    QStringList names;
    try {
        names = contents_.packageNames();
    } catch (const DbError&) {
        names.clear();
    }
    packages_->addItems(names);
    // With index -1 the placeholder text shows and the box agrees with contents_, which has no
    // package yet.
    packages_->setCurrentIndex(-1);
    if (names.isEmpty()) dm().prompts().plain(this, QStringLiteral("请先在“基础资料-套系名称”中输入至少一个套系"));
}

void TBM_TX::showItemColumns()
{
    showColumns(items_, itemGrid_, {{"BM", "编码", ""}, {"MC", "名称", ""}, {"SL", "数量", ""}, {"LB", "类别", ""}});
}

void TBM_TX::choosePackage(const QString& name)
{
    // What the open cell holds belongs to the package shown before: it is dropped with it.
    itemGrid_->setRowSet(nullptr);
    try {
        contents_.choose(name);
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
    }
    // The set is still closed when no package has been opened so far; then there are no item
    // columns to set up. After an unknown name the former package's items are still open and are
    // shown again.
    if (items_.isOpen()) showItemColumns();
    itemGrid_->setRowSet(&items_);
    navigator_->setRowSet(&items_);
}

void TBM_TX::addProduct(int productRow)
{
    if (productRow < 0 || productRow >= products_.rowCount()) return;
    if (!contents_.hasPackage()) {
        dm().prompts().error(this, QStringLiteral("请先选择套系，再双击商品加入套系"));
        return;
    }
    // The open cell is stored in its own row before the append makes another row current; if its
    // text is refused, no product is added.
    if (!itemGrid_->commitEdit()) return;
    contents_.addProduct(products_.value(productRow, "BM").toText(), products_.value(productRow, "CC").toText());
}

bool TBM_TX::save()
{
    // Text still in an open cell reaches the row set first and is saved with the rest; if it is
    // refused, nothing is written.
    if (!itemGrid_->commitEdit()) return false;
    try {
        contents_.save();
    } catch (const ConcurrentChangeError& e) {
        dm().prompts().warn(this, e.message());  // another counter's change of the items
        return false;
    } catch (const DbError&) {
        dm().prompts().warn(this, QStringLiteral("提交超时，请退出重新操作"));
        return false;
    }
    dm().prompts().plain(this, QStringLiteral("保存成功！"));
    return true;
}

void TBM_TX::exit()
{
    // Inside the MDI area the parent is the frame around this screen, so the frame is closed;
    // without a frame the screen closes itself.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->close();
    else close();
}
