/*
 * Sets up an editable list of codes and names over bm_zcdxm, sorted by bm, by passing the spec
 * from codeListSpec() to MasterDataScreen.
 */
#include "vouchers_reports/voucher_items_screen.h"

#include "widgets/code_list_screen.h"

MasterDataSpec TBM_ZCDXM::screenSpec()
{
    return codeListSpec(QStringLiteral("收支单项目资料"), QStringLiteral("bm_zcdxm"), QStringLiteral("bm"), QSize(800, 465),
                        {MasterDataColumn("BM", QStringLiteral("编码")).wide(79),
                         MasterDataColumn("MC", QStringLiteral("姓名")).wide(97)});
}

TBM_ZCDXM::TBM_ZCDXM(TDataModule2& dm, QWidget* parent) : MasterDataScreen(dm, screenSpec(), parent) {}
