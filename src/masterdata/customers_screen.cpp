/*
 * Sets up the customer list on the shared master data screen and adds an export, a customer count
 * and proposed codes for new customers. The specification decides what is listed and how it is
 * saved; CustomerCodeGenerator hooks into the row set to fill in codes as rows are appended. The
 * count is queried from the database separately from the rows shown.
 */
#include "masterdata/customers_screen.h"

#include "services/data_module.h"
#include "services/prompts.h"
#include "widgets/code_list_screen.h"
#include "widgets/data_grid.h"
#include "widgets/export_to_excel.h"
#include "widgets/filter_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

MasterDataSpec TBM_KH::screenSpec()
{
    MasterDataSpec s;
    s.caption = QStringLiteral("客户信息");
    s.table = QStringLiteral("bm_kh");
    // The walk-in customer belongs to the order form; a customer without a code is still listed.
    s.where = QStringLiteral("BM IS NULL OR BM <> ?");
    s.params = {QStringLiteral("999")};
    // The code generator continues from the last row shown, so the order by code also decides
    // which code the next customer is offered.
    s.orderBy = QStringLiteral("bm");
    s.mode = WriteMode::Held;
    s.changedBy = MasterDataSpec::ByAppend | MasterDataSpec::ByEdit | MasterDataSpec::ByDelete;
    s.closeQuestion = true;
    s.filterColumns = {"bm", "mc"};
    s.saved = ScreenMessage::plain(QStringLiteral("保存成功！"));
    s.failed = ScreenMessage::warning(duplicateCodeText());
    s.size = QSize(758, 465);
    s.columns = {{"BM", QStringLiteral("编码")},     {"MC", QStringLiteral("名称")},     {"LJ", QStringLiteral("年龄")},
                 {"XB", QStringLiteral("姓别")},     {"DH", QStringLiteral("电话")},     {"DW", QStringLiteral("单位名称")},
                 {"DZ", QStringLiteral("地址")},     {"SR", QStringLiteral("生日")},     {"SRBZ", QStringLiteral("生日备注")},
                 {"JG", QStringLiteral("适用价格")}, {"BZ", QStringLiteral("备注")}};
    return s;
}

QStringList TBM_KH::priceLevels()
{
    // The same names head the price columns DJ and SJ1 to SJ5 of the products screen.
    return {QStringLiteral("原价"),   QStringLiteral("售价一"), QStringLiteral("售价二"),
            QStringLiteral("售价三"), QStringLiteral("售价四"), QStringLiteral("售价五")};
}

// The base class is constructed before codes_, so rows() can already be handed to the generator.
TBM_KH::TBM_KH(TDataModule2& dm, QWidget* parent) : MasterDataScreen(dm, screenSpec(), parent), codes_(rows())
{
    auto* exportButton = new QPushButton(QStringLiteral("导出[&O]"));
    exportButton->setObjectName("exportButton");
    addButton(exportButton);
    connect(exportButton, &QPushButton::clicked, this, &TBM_KH::exportRows);

    count_ = new QLineEdit;
    count_->setObjectName("customerCount");
    count_->setReadOnly(true);
    // Tab passes over the box, but a click still allows its number to be selected and copied.
    count_->setFocusPolicy(Qt::ClickFocus);
    count_->setMaximumWidth(80);
    auto* countLabel = new QLabel(QStringLiteral("客户数量："));
    countLabel->setBuddy(count_);
    // Beside the filter box and the navigator.
    int at = topBar()->indexOf(filterBox()) + 1;
    topBar()->insertWidget(at++, countLabel);
    topBar()->insertWidget(at, count_);

    grid()->setPickList("JG", priceLevels());
    showCount();
}

// The number can differ from the rows listed: the walk-in customer is counted but not listed, and
// a customer without a code is listed but not counted.
void TBM_KH::showCount()
{
    try {
        // Every customer with a code, the walk-in customer included.
        const Value n = dm().db().scalar("SELECT count(*) FROM bm_kh WHERE BM IS NOT NULL AND BM <> ''");
        count_->setText(QString::number(n.toInteger()));
    } catch (const DbError& e) {
        // An empty box is shown rather than a number that may no longer be true.
        count_->clear();
        dm().prompts().error(this, e.message());
    }
}

void TBM_KH::afterSave(bool fromSaveButton)
{
    if (fromSaveButton) showCount();
}

void TBM_KH::exportRows()
{
    // A cell edit that cannot be committed stops the export.
    if (!grid()->commitEdit()) return;
    ExportToExcel(this, dm(), rows(), windowTitle(), QStringLiteral("黑体"), 18, grid());
}
