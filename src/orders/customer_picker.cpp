#include "orders/customer_picker.h"

#include "core/data_module.h"
#include "db/row_set.h"
#include "masterdata/customer_code_proposal.h"
#include "orders/order_pricing.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/filter_box.h"
#include "widgets/prompts.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QStringList kColumns = {"BM", "MC", "DW", "JG", "BZ", "DH", "DZ", "SR", "SRBZ"};

QStringList priceNames()
{
    QStringList names;
    for (int i = 0; i < PriceLevel::kCount; ++i) names << PriceLevel::title(i);
    return names;
}

}  // namespace

Txzkh::Txzkh(TDataModule2& dm, QWidget* parent) : QDialog(parent), dm_(dm), rows_(std::make_unique<RowSet>(dm.db()))
{
    setObjectName(QStringLiteral("Txzkh"));
    setWindowTitle(QStringLiteral("客户选择"));
    setModal(true);
    resize(708, 465);

    auto* root = new QVBoxLayout(this);
    auto* toolbar = new QHBoxLayout;
    auto* btnSave = new QPushButton(QStringLiteral("保存[&S]"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    auto* btnExit = new QPushButton(QStringLiteral("退出[&E]"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    for (QPushButton* b : {btnSave, btnExit}) {
        b->setAutoDefault(false);  // Enter belongs to the grid
        toolbar->addWidget(b);
    }
    toolbar->addStretch();
    root->addLayout(toolbar);

    auto* bar = new QHBoxLayout;
    auto* filter = new FilterBox(dm.prompts(), this);
    filter_ = filter->edit();
    auto* nav = new DataNavigator(dm.prompts(), this);
    bar->addWidget(filter, 1);
    bar->addWidget(nav);
    root->addLayout(bar);

    grid_ = new DataGrid(dm.prompts(), this);
    grid_->setObjectName(QStringLiteral("gridCustomers"));
    grid_->setRowSet(rows_.get());
    grid_->setColumns(kColumns);
    for (const char* hidden : {"DH", "DZ", "SR", "SRBZ"}) grid_->setColumnHidden(QString::fromLatin1(hidden));
    grid_->setPickList(QStringLiteral("JG"), priceNames());
    root->addWidget(grid_, 1);
    nav->setRowSet(rows_.get());
    nav->setGrid(grid_);
    filter->setRowSet(rows_.get(), {"BM", "MC"});

    rows_->setWriteMode(WriteMode::Held);
    // The proposal counts on from the greatest code stored, or added here since.
    rows_->beforeAppend = [this](RowSet& r) {
        try {
            baseCode_ = CustomerCodeProposal::greatestStoredCode(dm_.db());
        } catch (const DbError&) {
            baseCode_.clear();
        }
        for (int i = 0; i < r.rowCount(); ++i) {
            const QString code = r.value(i, QStringLiteral("BM")).toText();
            if (code != QLatin1String("999") && code.compare(baseCode_, Qt::CaseInsensitive) > 0) baseCode_ = code;
        }
    };
    rows_->afterAppend = [this](RowSet& r) {
        changed_ = true;
        if (r.fieldValue(QStringLiteral("BM")).toText().isEmpty()) {
            const QString proposal = CustomerCodeProposal::after(baseCode_);
            if (!proposal.isEmpty()) r.setValue(QStringLiteral("BM"), proposal);
        }
    };
    connect(rows_.get(), &RowSet::editStarted, this, [this] { changed_ = true; });
    connect(rows_.get(), &RowSet::removed, this, [this] { changed_ = true; });

    connect(btnSave, &QPushButton::clicked, this, &Txzkh::save);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid_->view(), &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        rows_->setCurrentRow(index.row());
        chooseCurrent();
    });
}

Txzkh::~Txzkh() = default;

void Txzkh::reload()
{
    filter_->clear();
    rows_->openTable(QStringLiteral("bm_kh"), {}, QStringLiteral("BM ASC"));
    struct { const char* name; const char* label; } labels[] = {
        {"BM", "编码"}, {"MC", "名称"}, {"DW", "单位名称"}, {"JG", "适用价格"}, {"BZ", "备注"},
        {"DH", "电话"}, {"DZ", "地址"}, {"SR", "生日"}, {"SRBZ", "生日备注"}, {"LJ", "年龄"}, {"XB", "姓别"},
    };
    for (const auto& l : labels)
        if (int f = rows_->fieldIndex(QString::fromLatin1(l.name)); f >= 0) rows_->field(f).label = QString::fromUtf8(l.label);
    grid_->setColumns(kColumns);
    changed_ = false;
}

std::optional<ChosenCustomer> Txzkh::choose()
{
    chosen_.reset();
    try {
        reload();
    } catch (const DbError& e) {
        dm_.prompts().error(this, e.message());
        return std::nullopt;
    }
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    exec();
    return chosen_;
}

void Txzkh::appendCustomer()
{
    if (!grid_->commitEdit()) return;
    try {
        rows_->append();
    } catch (const DbError& e) {
        dm_.prompts().error(this, e.message());
    }
}

void Txzkh::chooseCurrent()
{
    if (rows_->currentRow() < 0) return;
    if (!grid_->commitEdit()) return;
    chosen_ = ChosenCustomer{rows_->fieldValue(QStringLiteral("BM")).toText(), rows_->fieldValue(QStringLiteral("MC")).toText(),
                             rows_->fieldValue(QStringLiteral("JG")).toText()};
    accept();
}

bool Txzkh::save()
{
    if (!grid_->commitEdit()) return false;
    try {
        Transaction tx(dm_.db());
        rows_->applyUpdates();
        tx.commit();
        rows_->commitUpdates();
    } catch (const DbError&) {
        // Rolled back; the changes stay in the list to be corrected.
        dm_.prompts().warn(this, QStringLiteral("编码存在重复无法保存，请删除重复后重试"));
        return false;
    }
    changed_ = false;
    dm_.prompts().plain(this, QStringLiteral("保存成功！"));
    return true;
}

void Txzkh::keyPressEvent(QKeyEvent* event)
{
    // Esc does not close the picker.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
