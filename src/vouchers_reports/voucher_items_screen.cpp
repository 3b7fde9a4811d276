#include "vouchers_reports/voucher_items_screen.h"

MasterDataSpec TBM_ZCDXM::screenSpec()
{
    MasterDataSpec s;
    s.caption = QStringLiteral("收支单项目资料");
    s.table = QStringLiteral("bm_zcdxm");
    s.orderBy = QStringLiteral("bm");
    s.mode = WriteMode::Immediate;
    s.navigator = DataNavigator::Insert | DataNavigator::Delete;
    s.saved = ScreenMessage::plain(QStringLiteral("保存成功！"));
    s.failed = ScreenMessage::warning(QStringLiteral("编码存在重复无法保存，请删除重复后重试"));
    s.size = QSize(800, 465);
    s.columns = {MasterDataColumn("BM", QStringLiteral("编码")).wide(79), MasterDataColumn("MC", QStringLiteral("姓名")).wide(97)};
    return s;
}

TBM_ZCDXM::TBM_ZCDXM(TDataModule2& dm, QWidget* parent) : MasterDataScreen(dm, screenSpec(), parent) {}
