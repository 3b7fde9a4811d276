/*
 * Describes the staff list in bm_yg for the shared master data screen, with the login name locked
 * for the restricted role.
 */
#include "masterdata/employees_screen.h"

#include "services/data_module.h"
#include "widgets/code_list_screen.h"

MasterDataSpec TBM_YG::screenSpec(bool restrictedRole)
{
    MasterDataSpec s = codeListSpec(
        QStringLiteral("员工资料"), QStringLiteral("bm_yg"), {}, QSize(800, 465),
        {{"BM", QStringLiteral("编码")}, {"MC", QStringLiteral("姓名")}, {"DLMC", QStringLiteral("登录名称")},
         {"DH", QStringLiteral("电话")}, {"DZ", QStringLiteral("地址")}, {"SR", QStringLiteral("生日")},
         {"SRBZ", QStringLiteral("生日备注")}, {"BZ", QStringLiteral("备注")}});
    // MM (the password) is neither read nor written by this screen.
    for (const MasterDataColumn& c : std::as_const(s.columns)) s.readColumns << c.field;
    // Locking leaves the login name among the columns read, so it is still shown.
    if (restrictedRole)
        for (MasterDataColumn& c : s.columns)
            if (c.field == QLatin1String("DLMC")) c.lock();
    return s;
}

// The role is read once, when the screen is built.
TBM_YG::TBM_YG(TDataModule2& dm, QWidget* parent) : MasterDataScreen(dm, screenSpec(dm.restrictedRole()), parent) {}
