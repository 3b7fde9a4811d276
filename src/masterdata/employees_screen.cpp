#include "masterdata/employees_screen.h"

MasterDataSpec TBM_YG::screenSpec()
{
    MasterDataSpec s;
    s.caption = QStringLiteral("员工资料");
    s.table = QStringLiteral("bm_yg");
    s.mode = WriteMode::Immediate;
    s.navigator = DataNavigator::Insert | DataNavigator::Delete;
    s.saved = ScreenMessage::plain(QStringLiteral("保存成功！"));
    s.failed = ScreenMessage::warning(QStringLiteral("编码存在重复无法保存，请删除重复后重试"));
    s.size = QSize(800, 465);
    s.columns = {{"BM", QStringLiteral("编码")},     {"MC", QStringLiteral("姓名")}, {"DLMC", QStringLiteral("登录名称")},
                 {"DH", QStringLiteral("电话")},     {"DZ", QStringLiteral("地址")}, {"SR", QStringLiteral("生日")},
                 {"SRBZ", QStringLiteral("生日备注")}, {"BZ", QStringLiteral("备注")}};
    // MM (the password) is neither read nor written by this screen.
    for (const MasterDataColumn& c : std::as_const(s.columns)) s.readColumns << c.field;
    return s;
}

TBM_YG::TBM_YG(TDataModule2& dm, QWidget* parent) : MasterDataScreen(dm, screenSpec(), parent) {}
