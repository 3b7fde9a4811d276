// Registrations of the screens with the main window; each new screen adds its line here.
#include "app/screens.h"

#include "app/query_windows.h"
#include "maintenance/data_initialization_dialog.h"
#include "maintenance/database_upgrade_dialog.h"
#include "maintenance/sql_tool_window.h"
#include "masterdata/customers_screen.h"
#include "masterdata/employees_screen.h"
#include "masterdata/products_screen.h"
#include "orders/order_windows.h"
#include "orders/package_contents_screen.h"
#include "orders/package_list_screen.h"
#include "orders/receipt_printer_dialog.h"
#include "orders/sales_order_form.h"
#include "printing/order_printing.h"
#include "printing/report_module.h"
#include "services/data_module.h"
#include "shell/about_box.h"
#include "shell/backup_actions.h"
#include "shell/company_info_screen.h"
#include "shell/database_password_dialog.h"
#include "shell/main_window.h"
#include "shell/password_change_dialog.h"
#include "vouchers_reports/voucher_items_screen.h"

namespace {

// The maintenance windows kept for the whole run.
TSQL_YJ* sqlTool(TForm1& main)
{
    return qobject_cast<TSQL_YJ*>(main.keptWindow(TBM_GSXX::sqlToolEntry(), [&main] { return new TSQL_YJ(main.dm(), &main); }));
}
TCSH* dataInitialization(TForm1& main)
{
    return qobject_cast<TCSH*>(main.keptWindow(QStringLiteral("初始化"), [&main] { return new TCSH(main.dm(), &main); }));
}
Tup* databaseUpgrade(TForm1& main)
{
    return qobject_cast<Tup*>(main.keptWindow(QStringLiteral("账套升级"), [&main] { return new Tup(main.dm(), &main); }));
}

}  // namespace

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

    main.registerScreen(QStringLiteral("公司信息"), [](TDataModule2& dm, TForm1& m) { return new TBM_GSXX(dm, m); });

    BackupActions::install(main);
    main.registerAction(QStringLiteral("初始化"), [&main] { dataInitialization(main)->showModal(); });
    main.registerAction(QStringLiteral("账套升级"), [&main] { databaseUpgrade(main)->showModal(); });
    // No menu entry: Ctrl+F12 in the company information window. A free SQL window would undo the
    // restricted role, which hides the whole system menu.
    main.registerAction(TBM_GSXX::sqlToolEntry(), [&main] {
        if (!main.dm().restrictedRole()) sqlTool(main)->showTool();
    });
    main.registerAction(QStringLiteral("数据库密码"), [&main] {
        if (main.dm().restrictedRole()) return;
        TDatabasePassword dialog(main.dm(), &main);
        dialog.exec();
    });
    main.registerAction(QStringLiteral("小票打印机"), [&main] {
        if (main.dm().restrictedRole()) return;
        TReceiptPrinter dialog(main.dm(), &main);
        dialog.exec();
    });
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
    // The restricted role gets no maintenance window at all, not even a hidden one.
    if (!main.dm().restrictedRole()) {
        sqlTool(main)->hide();
        dataInitialization(main)->hide();
        databaseUpgrade(main)->hide();
    }
    OrderWindows::customerPicker(main);
    QueryWindows::birthdayReminder(main);
    QueryWindows::itemChooser(main);
}
