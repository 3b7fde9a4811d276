// Registrations of the screens with the main window; each new screen adds its line here.
#include "app/screens.h"

#include "core/about_box.h"
#include "core/main_window.h"
#include "core/password_change_dialog.h"
#include "masterdata/customers_screen.h"
#include "masterdata/employees_screen.h"
#include "masterdata/products_screen.h"
#include "orders/order_windows.h"
#include "orders/package_contents_screen.h"
#include "orders/package_list_screen.h"
#include "orders/sales_order_form.h"
#include "report/order_printing.h"
#include "report/report_module.h"
#include "vouchers_reports/voucher_items_screen.h"
#include "vouchers_reports/query_windows.h"

void registerScreens(TForm1& main)
{
    // Template printing, the format registry and the table print.
    ReportModule::install(main);

    // Child screens: main.registerScreen(entry, factory) — one instance, created on the first request.
    // Anything else: main.registerAction(entry, action). Entries without either say "尚未提供".
    main.registerScreen(QStringLiteral("关于"), [](TDataModule2& dm, TForm1&) { return new AboutBox(dm); });
    main.registerScreen(OrderWindows::salesOrderEntry(), [](TDataModule2& dm, TForm1& m) {
        ChildScreen* form = OrderWindows::createSalesOrderForm(dm, m);
        if (auto* order = qobject_cast<TXSD*>(form)) OrderPrinting::attach(*order, m);
        return form;
    });
    main.registerScreen(QStringLiteral("员工资料"), [](TDataModule2& dm, TForm1&) { return new TBM_YG(dm); });
    main.registerScreen(QStringLiteral("商品（尺寸）设置"), [](TDataModule2& dm, TForm1&) { return new TBM_CC(dm); });
    main.registerScreen(QStringLiteral("套系类别"), [](TDataModule2& dm, TForm1&) { return new TBM_TXLB(dm); });
    main.registerScreen(QStringLiteral("套系明细"), [](TDataModule2& dm, TForm1&) { return new TBM_TX(dm); });
    main.registerScreen(QStringLiteral("收支项目资料"), [](TDataModule2& dm, TForm1&) { return new TBM_ZCDXM(dm); });
    main.registerScreen(QStringLiteral("客户资料"), [](TDataModule2& dm, TForm1&) { return new TBM_KH(dm); });

    QueryWindows::registerScreens(main);

    main.registerAction(QStringLiteral("密码设置"), [&main] {
        QWidget* w = main.keptWindow(QStringLiteral("密码设置"), [&main] { return new Tggmm(main.dm(), &main); });
        w->show();
        w->raise();
        w->activateWindow();
    });
}

void createLongLivedWindows(TForm1& main)
{
    // In this order, each hidden, through main.keptWindow(key, create): 商品选择, 打印格式设置,
    // 数据分析工具, 初始化, 账套升级, 客户选择, 生日提醒, 项目选择.
    OrderWindows::productPicker(main);
    ReportModule::registry(main);
    OrderWindows::customerPicker(main);
    QueryWindows::birthdayReminder(main);
    QueryWindows::itemChooser(main);
}
