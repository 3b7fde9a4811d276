#include "orders/package_list_screen.h"

MasterDataSpec TBM_TXLB::screenSpec()
{
    MasterDataSpec s;
    s.caption = QStringLiteral("套系名称");
    s.table = QStringLiteral("bm_txlb");
    s.mode = WriteMode::Immediate;
    s.navigator = DataNavigator::Insert | DataNavigator::Delete;
    s.saved = ScreenMessage::plain(QStringLiteral("保存成功！"));
    s.failed = ScreenMessage::warning(QStringLiteral("编码存在重复无法保存，请删除重复后重试"));
    s.size = QSize(540, 345);
    s.columns = {{"BM", QStringLiteral("编码")}, {"MC", QStringLiteral("名称")}};
    return s;
}

TBM_TXLB::TBM_TXLB(TDataModule2& dm, QWidget* parent) : MasterDataScreen(dm, screenSpec(), parent) {}
