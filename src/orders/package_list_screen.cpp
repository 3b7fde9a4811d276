/*
 * Describes the bm_txlb list with its code and name columns and passes it to the shared master
 * data screen.
 */
#include "orders/package_list_screen.h"

#include "widgets/code_list_screen.h"

MasterDataSpec TBM_TXLB::screenSpec()
{
    return codeListSpec(QStringLiteral("套系名称"), QStringLiteral("bm_txlb"), {}, QSize(540, 345),
                        {{"BM", QStringLiteral("编码")}, {"MC", QStringLiteral("名称")}});
}

TBM_TXLB::TBM_TXLB(TDataModule2& dm, QWidget* parent) : MasterDataScreen(dm, screenSpec(), parent) {}
