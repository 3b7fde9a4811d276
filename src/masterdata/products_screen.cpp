/*
 * Sets up the product list on the shared master data screen and adds export, printing and a tool
 * that computes one sale price column from the base price. Price generation works directly on the
 * database, not on the loaded rows, so generatePrices() first writes pending edits, then
 * generates, then reloads. Export and print likewise commit the cell being edited before they use
 * the rows.
 */
#include "masterdata/products_screen.h"

#include "masterdata/price_generation.h"
#include "services/data_module.h"
#include "services/prompts.h"
#include "widgets/data_grid.h"
#include "widgets/export_to_excel.h"
#include "widgets/print_calls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

MasterDataSpec TBM_CC::screenSpec()
{
    MasterDataSpec s;
    s.caption = QStringLiteral("商品资料");
    s.table = QStringLiteral("bm_cc");
    s.orderBy = QStringLiteral("bm");
    s.mode = WriteMode::Immediate;
    s.filterColumns = {"bm", "cc"};
    s.saveText = QStringLiteral("保 存");
    s.exitText = QStringLiteral("退 出");
    s.saved = ScreenMessage::info(QStringLiteral("保存成功！  "));
    s.failed = ScreenMessage::info(QStringLiteral("保存失败！  "));
    s.size = QSize(680, 360);
    // Prices are formatted with two decimals, while generated ones carry three, so a stored 9.491
    // has more digits than the grid shows.
    const QString money = QStringLiteral("#0.00");
    s.columns = {{"BM", QStringLiteral("编码")},          {"CC", QStringLiteral("名称")},
                 {"JJ", QStringLiteral("成本价"), money},  {"DJ", QStringLiteral("原价"), money},
                 {"SJ1", QStringLiteral("售价一"), money}, {"SJ2", QStringLiteral("售价二"), money},
                 {"SJ3", QStringLiteral("售价三"), money}, {"SJ4", QStringLiteral("售价四"), money},
                 {"SJ5", QStringLiteral("售价五"), money}, {"BZ", QStringLiteral("备注")}};
    s.enterAsTab = true;
    s.screenSaverKey = true;
    return s;
}

TBM_CC::TBM_CC(TDataModule2& dm, QWidget* parent) : MasterDataScreen(dm, screenSpec(), parent)
{
    auto* exportButton = new QPushButton(QStringLiteral("导 出"));
    exportButton->setObjectName("exportButton");
    auto* printButton = new QPushButton(QStringLiteral("打 印"));
    printButton->setObjectName("printButton");
    addButton(exportButton);
    addButton(printButton);

    level_ = new QComboBox;
    level_->setObjectName("levelBox");
    // Free text is accepted here; anything other than the five names makes generatePrices() return
    // without doing anything.
    level_->setEditable(true);
    level_->setInsertPolicy(QComboBox::NoInsert);
    level_->addItems({QStringLiteral("售价一"), QStringLiteral("售价二"), QStringLiteral("售价三"),
                      QStringLiteral("售价四"), QStringLiteral("售价五")});
    level_->setCurrentIndex(0);
    auto* levelLabel = new QLabel(QStringLiteral("售价自动生成："));
    levelLabel->setBuddy(level_);
    factor_ = new QLineEdit;
    factor_->setObjectName("factorEdit");
    // The factor multiplies the price: say so, or 9 gets typed for 九折.
    factor_->setPlaceholderText(QStringLiteral("0.9 = 九折"));
    factor_->setToolTip(QStringLiteral("0.9 = 九折"));
    // Leaves room for the whole hint plus 16 pixels. The maximum never falls below this minimum: a
    // 60 pixel hint gives 76 to 90, a 100 pixel hint gives 116 for both.
    factor_->setMinimumWidth(factor_->fontMetrics().horizontalAdvance(factor_->placeholderText()) + 16);
    factor_->setMaximumWidth(qMax(90, factor_->minimumWidth()));
    auto* factorLabel = new QLabel(QStringLiteral("折扣："));
    factorLabel->setBuddy(factor_);
    generate_ = new QPushButton(QStringLiteral("生 成"));
    generate_->setObjectName("generateButton");
    auto* tools = new QHBoxLayout;
    tools->addWidget(levelLabel);
    tools->addWidget(level_);
    tools->addWidget(factorLabel);
    tools->addWidget(factor_);
    tools->addWidget(generate_);
    tools->addStretch();
    // Index 1 places the tools below the first item of the screen's column; inserting them also
    // gives the parentless widgets their parent.
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) column->insertLayout(1, tools);

    connect(exportButton, &QPushButton::clicked, this, &TBM_CC::exportRows);
    connect(printButton, &QPushButton::clicked, this, &TBM_CC::printRows);
    connect(generate_, &QPushButton::clicked, this, &TBM_CC::generatePrices);

    // The restricted role does not see the cost, neither in the grid nor in an export.
    if (dm.settings().readString("dl", "user", "sa") == QLatin1String("001")) {
        // The grid column and the row set's field are hidden separately, because the export is
        // given the row set as well as the grid.
        grid()->setColumnHidden("JJ");
        if (const int f = rows().fieldIndex("JJ"); f >= 0) rows().field(f).visible = false;
    }
}

// The order matters: the pending row must reach the database before the prices are computed, since
// PriceGeneration reads DJ from there. Any failure on the way ends the method, so the success
// message appears only after the reload.
void TBM_CC::generatePrices()
{
    const auto column = PriceGeneration::targetColumn(level_->currentText());
    if (!column) return;
    Prompts& prompts = dm().prompts();
    // What was typed into the current row is written first instead of being lost by the reload.
    if (!grid()->commitEdit()) return;
    try {
        // A newly appended row in which nothing was entered is dropped instead of being stored as
        // an empty product; any other row is posted.
        if (rows().isAppending() && !rows().isRowModified()) rows().cancel();
        else rows().post();
    } catch (const DbError& e) {
        prompts.error(this, e.message());
        return;
    }
    try {
        // A non-empty text is the reason for refusing, and no price has been changed then.
        // Otherwise each product gets DJ times the factor, rounded to three decimals: 9.99 with
        // 0.95 is 9.4905 and becomes 9.491.
        const QString refused = PriceGeneration::generate(dm().db(), *column, factor_->text());
        if (!refused.isEmpty()) {
            prompts.error(this, refused);
            return;
        }
        // The update went past the loaded rows, which would otherwise keep showing the old prices.
        rows().refresh();
    } catch (const DbError& e) {
        prompts.error(this, e.message());
        return;
    }
    prompts.message(this, QStringLiteral("提示"), QStringLiteral("修改成功!"), Prompts::NoIcon, Prompts::Ok);
}

void TBM_CC::exportRows()
{
    if (!grid()->commitEdit()) return;
    ExportToExcel(this, dm(), rows(), windowTitle(), QStringLiteral("黑体"), 18, grid());
}

void TBM_CC::printRows()
{
    // Without this the value still being typed would be missing from the printout; if it cannot be
    // committed, nothing is printed.
    if (!grid()->commitEdit()) return;
    TablePrintOptions options;
    options.title = windowTitle();
    options.paperCode = 9;  // A4
    options.portrait = true;
    options.titleAlignment = 0;
    options.pageHeaderAlignment = 0;
    PrintAsTable(this, dm(), rows(), options);
}
