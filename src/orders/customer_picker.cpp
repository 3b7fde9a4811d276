/*
 * Lets the clerk find, add and choose a customer in an embedded master data list that reads its
 * rows page by page. choose reloads the list, sets up paging and runs the dialog; chooseCurrent
 * stores the result and accepts. Filtering restarts the paging for the new text, and readMore
 * fetches the following page. The flags loading_ and reading_ keep these reads from starting one
 * another. Hooks on the row set work out a code for each appended row, and edits stay held until
 * save.
 */
#include "orders/customer_picker.h"

#include "db/row_set.h"
#include "db/row_set_pages.h"
#include "orders/customer_code_proposal.h"
#include "orders/order_pricing.h"
#include "orders/picker_keys.h"
#include "services/data_module.h"
#include "services/prompts.h"
#include "widgets/code_list_screen.h"
#include "widgets/data_grid.h"
#include "widgets/filter_box.h"
#include "widgets/master_data_screen.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Customers read at a time: the first page when shown, each filter text, each scroll past the end.
constexpr int kPage = 200;


// Loading is left to choose, which reads afresh at every showing. firstRows has to equal the page
// size given to RowSetPages, because choose treats the rows loaded by the list as the first page.
MasterDataSpec pickerSpec()
{
    MasterDataSpec s;
    s.caption = QStringLiteral("客户选择");
    s.table = QStringLiteral("bm_kh");
    s.orderBy = QStringLiteral("bm asc");
    s.mode = WriteMode::Held;
    s.changedBy = MasterDataSpec::ByAppend | MasterDataSpec::ByEdit | MasterDataSpec::ByDelete;
    s.closeQuestion = false;
    s.filterColumns = {"bm", "mc"};
    s.saved = ScreenMessage::plain(QStringLiteral("保存成功！"));
    s.failed = ScreenMessage::warning(duplicateCodeText());
    s.size = QSize(708, 465);
    s.firstRows = kPage;
    s.loadOnCreate = false;
    s.columns = {{"BM", QStringLiteral("编码")},
                 {"MC", QStringLiteral("名称")},
                 {"DW", QStringLiteral("单位名称")},
                 {"JG", QStringLiteral("适用价格")},
                 {"BZ", QStringLiteral("备注")},
                 MasterDataColumn("DH", QStringLiteral("电话")).hide(),
                 MasterDataColumn("DZ", QStringLiteral("地址")).hide(),
                 MasterDataColumn("SR", QStringLiteral("生日")).hide(),
                 MasterDataColumn("SRBZ", QStringLiteral("生日备注")).hide()};
    return s;
}

}  // namespace

Txzkh::Txzkh(TDataModule2& dm, QWidget* parent) : QDialog(parent), dm_(dm)
{
    setObjectName(QStringLiteral("Txzkh"));
    setWindowTitle(QStringLiteral("客户选择"));
    setModal(true);
    resize(708, 465);
    list_ = new MasterDataScreen(dm, pickerSpec(), this);
    pages_ = std::make_unique<RowSetPages>(list_->rows(), QStringList{"BM", "MC"}, QStringLiteral("BM"), kPage);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    for (QPushButton* b : {list_->saveButton(), list_->exitButton()}) b->setAutoDefault(false);  // Enter belongs to the grid
    // Leaving the picker asks nothing.
    disconnect(list_->exitButton(), nullptr, list_, nullptr);
    connect(list_->exitButton(), &QPushButton::clicked, this, &QDialog::reject);

    QStringList prices;
    for (int i = 0; i < PriceLevel::kCount; ++i) prices << PriceLevel::title(i);
    // The choices are the titles from PriceLevel, the same texts that
    // PriceLevel::fromCustomerPrice later compares exactly to find the level.
    list_->grid()->setPickList(QStringLiteral("JG"), prices);

    // The proposal counts on from the greatest code stored, or added here since.
    RowSet& rows = list_->rows();
    // Runs before the new row exists, so the blank row takes no part in the search. Held rows are
    // searched too, since unsaved additions are unknown to the database: with "0041" stored and
    // "0042" added here, the base is "0042" and the proposal "0043".
    rows.beforeAppend = [this](RowSet& r) {
        try {
            baseCode_ = CustomerCodeProposal::greatestStoredCode(dm_.db());
        } catch (const DbError&) {
            // A failed query does not stop the append; the held rows alone then decide, and with
            // none of them the code stays blank.
            baseCode_.clear();
        }
        for (int i = 0; i < r.rowCount(); ++i) {
            const QString code = r.value(i, QStringLiteral("BM")).toText();
            if (code != QLatin1String("999") && code.compare(baseCode_, Qt::CaseInsensitive) > 0) baseCode_ = code;
        }
    };
    rows.afterAppend = [this](RowSet& r) {
        // A code the row already has is kept; the proposal only fills a blank.
        if (!r.fieldValue(QStringLiteral("BM")).toText().isEmpty()) return;
        const QString proposal = CustomerCodeProposal::after(baseCode_);
        if (!proposal.isEmpty()) r.setValue(QStringLiteral("BM"), proposal);
    };

    // Rows are read as they are needed: the stored customers a filter text matches, the next page
    // when the list is scrolled to its end; the literal filter then narrows what is held.
    rows.beforeFilter = [this](RowSet&, const QString& text) {
        // choose clears the filter box while loading and sets up the paging itself, so the hook
        // must not start a read then.
        if (loading_) return;
        reading_ = true;
        // Resets the flag on every way out, including an exception from start, which would
        // otherwise block readMore for good.
        struct Done { bool& b; ~Done() { b = false; } } done{reading_};
        pages_->start(text);
    };
    new PickerKeys(this, filterBox(), list_->grid(), [this] { chooseCurrent(); }, [this] { readMore(); });

    connect(list_->grid()->view(), &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        // chooseCurrent reads the current row, so the clicked one has to become current first.
        list_->rows().setCurrentRow(index.row());
        chooseCurrent();
    });
}

// Defined here because unique_ptr needs the complete RowSetPages to delete it, and the header only
// declares that class.
Txzkh::~Txzkh() = default;

RowSet& Txzkh::customers() const { return list_->rows(); }
DataGrid* Txzkh::grid() const { return list_->grid(); }
QLineEdit* Txzkh::filterBox() const { return list_->filterBox()->edit(); }
bool Txzkh::changed() const { return list_->isChanged(); }

void Txzkh::readMore()
{
    // Does nothing during another read, after the last page, or before the list has been opened.
    if (reading_ || loading_ || pages_->readAll() || !customers().isOpen()) return;
    reading_ = true;
    struct Done { bool& b; ~Done() { b = false; } } done{reading_};
    try {
        pages_->more();
    } catch (const DbError& e) {
        dm_.prompts().error(this, e.message());
    }
}

std::optional<ChosenCustomer> Txzkh::choose()
{
    // The dialog object can be shown repeatedly; without this, leaving it would return the
    // previous choice.
    chosen_.reset();
    {
        // The flag covers only this block, so it is cleared before exec and typing in the filter
        // reads rows again.
        loading_ = true;
        struct Done { bool& b; ~Done() { b = false; } } done{loading_};
        filterBox()->clear();
        if (!list_->load()) return std::nullopt;
        try {
            pages_->start(QString());  // the page just read: only where the next one begins
        } catch (const DbError& e) {
            dm_.prompts().error(this, e.message());
            return std::nullopt;
        }
    }
    customers().first();
    filterBox()->setFocus(Qt::OtherFocusReason);
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    exec();
    return chosen_;
}

void Txzkh::appendCustomer()
{
    // An edit the grid refuses to commit keeps the clerk on that cell, and no row is added.
    if (!grid()->commitEdit()) return;
    try {
        customers().append();
    } catch (const DbError& e) {
        dm_.prompts().error(this, e.message());
    }
}

void Txzkh::chooseCurrent()
{
    RowSet& rows = customers();
    // Committing comes before the fields are read, so text still in the cell editor is part of the
    // choice. No current row or a refused edit leaves the picker open.
    if (rows.currentRow() < 0 || !grid()->commitEdit()) return;
    chosen_ = ChosenCustomer{rows.fieldValue(QStringLiteral("BM")).toText(), rows.fieldValue(QStringLiteral("MC")).toText(),
                             rows.fieldValue(QStringLiteral("JG")).toText()};
    accept();
}

bool Txzkh::save() { return list_->save(true); }

void Txzkh::keyPressEvent(QKeyEvent* event)
{
    // Enter belongs to the grid and the filter (PickerKeys); it never presses a button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
