/*
 * Modal product search that returns the code of the chosen product. Each call of choose reloads
 * the first page of products, shows the price column of the requested level and runs the dialog; a
 * double-click or Enter stores the code and accepts. Further rows are read in pages, either when
 * the filter text changes or when the clerk moves past the rows read. The window can be reused, so
 * the filter text carries over while the chosen code is cleared.
 */
#include "orders/product_picker.h"

#include "db/row_set.h"
#include "db/row_set_pages.h"
#include "orders/order_pricing.h"
#include "orders/picker_keys.h"
#include "services/data_module.h"
#include "services/prompts.h"
#include "widgets/data_grid.h"
#include "widgets/filter_box.h"
#include "widgets/window_keys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The position is the price level, so the order must match PriceLevel: 0 is DJ, 5 is SJ5.
const QStringList kPriceColumns = {"DJ", "SJ1", "SJ2", "SJ3", "SJ4", "SJ5"};
// Products read at a time, in the table's order: when shown, for each filter text, past the end.
constexpr int kPage = 200;
}

Tsp::Tsp(TDataModule2& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), dm_(dm), rows_(std::make_unique<RowSet>(dm.db()))
{
    setObjectName(QStringLiteral("Tsp"));
    setWindowTitle(QStringLiteral("商品选择"));
    setModal(true);
    resize(708, 465);

    auto* root = new QVBoxLayout(this);
    auto* filter = new FilterBox(dm.prompts(), this);
    filter_ = filter->edit();
    root->addWidget(filter);
    grid_ = new DataGrid(dm.prompts(), this);
    grid_->setObjectName(QStringLiteral("gridProducts"));
    grid_->setRowSet(rows_.get());
    grid_->setReadOnly(true);
    root->addWidget(grid_, 1);
    filter->setRowSet(rows_.get(), {"BM", "CC"});

    keys_ = new WindowKeys(this);
    keys_->setScreenSaverKey(true);
    keys_->setScreenSaverAction([this] { Q_EMIT screenSaverRequested(); });

    pages_ = std::make_unique<RowSetPages>(*rows_, QStringList{"BM", "CC"}, QString(), kPage);
    // Each new filter text restarts the paging, so matches are read from the table and not just
    // sought among the rows already loaded.
    rows_->beforeFilter = [this](RowSet&, const QString& text) { pages_->start(text); };
    // Owned by this dialog as its QObject parent, so it needs no member and no delete.
    new PickerKeys(this, filter_, grid_, [this] { chooseCurrent(); }, [this] {
        try {
            pages_->more();
        } catch (const DbError& e) {
            dm_.prompts().error(this, e.message());
        }
    });

    connect(grid_->view(), &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        rows_->setCurrentRow(index.row());
        chooseCurrent();
    });
}

Tsp::~Tsp() = default;

void Tsp::reload(const QString& level)
{
    // The page limit travels behind the sort column in the order argument, giving "rowid LIMIT
    // 200".
    rows_->openTable(QStringLiteral("bm_cc"), {}, QStringLiteral("rowid LIMIT %1").arg(kPage));
    const auto chosenLevel = PriceLevel::parse(level);
    QStringList columns = {"BM", "CC"};
    for (int i = 0; i < PriceLevel::kCount; ++i) {
        const int f = rows_->fieldIndex(kPriceColumns[i]);
        if (f < 0) continue;
        rows_->field(f).label = PriceLevel::title(i);
        rows_->field(f).displayFormat = QStringLiteral("#0.00");
        // Only the requested level's price is shown: "2" gives BM, CC, SJ2, BZ. A text that is no
        // level compares unequal to every index, so no price column appears.
        if (chosenLevel == i) columns << kPriceColumns[i];
    }
    columns << "BZ";
    struct { const char* name; const char* label; } labels[] = {{"BM", "编码"}, {"CC", "名称、尺寸"}, {"BZ", "备注"}};
    for (const auto& l : labels)
        if (int f = rows_->fieldIndex(QString::fromLatin1(l.name)); f >= 0) rows_->field(f).label = QString::fromUtf8(l.label);
    grid_->setColumns(columns);
    // The filter of the last use stays in effect (and reads the products it matches).
    rows_->setFilter(filter_->text(), {"BM", "CC"});
    rows_->first();
    filter_->setFocus(Qt::OtherFocusReason);
}

std::optional<QString> Tsp::choose(const QString& level)
{
    // Without this, closing the dialog with Esc would return the product of the previous call.
    chosen_.reset();
    try {
        reload(level);
    } catch (const DbError& e) {
        dm_.prompts().error(this, e.message());
        return std::nullopt;
    }
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    exec();
    return chosen_;
}

void Tsp::chooseCurrent()
{
    // With no current row, as in an empty list, the dialog stays open.
    if (rows_->currentRow() < 0) return;
    chosen_ = rows_->fieldValue(QStringLiteral("BM")).toText();
    accept();
}

void Tsp::keyPressEvent(QKeyEvent* event)
{
    // Enter belongs to the grid and the filter (PickerKeys).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // QDialog would otherwise press its default button on Enter, if it has one.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
