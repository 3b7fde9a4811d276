/*
 * Binds menu entries for vouchers, order queries, sales reports, birthdays and attendance to
 * factories and actions that the main window runs later. The factories also wire the screens
 * together: a report passes an order or voucher number to a callback, and the main window opens
 * the matching form. The birthday reminder and the item chooser go through keptWindow instead,
 * under a fixed key each.
 */
#include "app/query_windows.h"

#include "masterdata/attendance_report.h"
#include "masterdata/attendance_screen.h"
#include "orders/order_windows.h"
#include "shell/main_window.h"
#include "vouchers_reports/birthday_reminder.h"
#include "vouchers_reports/item_chooser.h"
#include "vouchers_reports/order_query_screen.h"
#include "vouchers_reports/sales_report_screens.h"
#include "vouchers_reports/voucher_form.h"
#include "vouchers_reports/voucher_query_screen.h"

namespace QueryWindows {

namespace {
const QString kVoucher = QStringLiteral("收支单");
const QString kOrderQuery = QStringLiteral("销售单查找");
}  // namespace

void registerScreens(TForm1& main)
{
    main.registerScreen(kVoucher, [](TDataModule2& dm, TForm1& m) {
        auto* form = new TZCD(dm);
        // The form gets a callback rather than the window, so the chooser is looked up when the
        // form asks for it. The main window is captured by reference and must outlive the form.
        form->itemChooser = [&m] { return itemChooser(m); };
        return form;
    });
    main.registerScreen(kOrderQuery, [](TDataModule2& dm, TForm1& m) {
        auto* w = new Tbbxsd(dm);
        w->openOrder = [&m](const QString& number) { OpenSalesOrder(m, number); };
        return w;
    });
    main.registerAction(QStringLiteral("利润查询"), [&main] {
        // The profit query has no screen of its own: it opens the order query and switches that to
        // its profit view.
        if (auto* w = main.openScreenAs<Tbbxsd>(kOrderQuery)) w->showProfitView();
    });
    main.registerScreen(QStringLiteral("销售汇总表"), [](TDataModule2& dm, TForm1&) { return new Tbbxsdhz(dm); });
    main.registerScreen(QStringLiteral("销售明细表"), [](TDataModule2& dm, TForm1& m) {
        auto* w = new Tbbxsdmx(dm);
        w->openOrder = [&m](const QString& number) { OpenSalesOrder(m, number); };
        return w;
    });
    main.registerScreen(QStringLiteral("收支单查找"), [](TDataModule2& dm, TForm1& m) {
        auto* w = new Tbbzcd(dm);
        w->openVoucher = [&m](const QString& number) {
            if (auto* form = m.openScreenAs<TZCD>(kVoucher)) form->showVoucher(number);
        };
        return w;
    });
    main.registerAction(QStringLiteral("生日提醒"), [&main] {
        TSRTX* w = birthdayReminder(main);
        // show() changes nothing for a window that is already visible, hence raise() and
        // activateWindow().
        w->show();
        w->raise();
        w->activateWindow();
    });
    main.registerScreen(QStringLiteral("员工签到"), [](TDataModule2& dm, TForm1&) { return new TYGQD(dm); });
    main.registerScreen(QStringLiteral("签到报表"), [](TDataModule2& dm, TForm1&) { return new Tygqd_mx(dm); });
}

TSRTX* birthdayReminder(TForm1& main)
{
    return qobject_cast<TSRTX*>(main.keptWindow(QStringLiteral("生日提醒"), [&main] { return new TSRTX(main.dm(), &main); }));
}

Txz_xm* itemChooser(TForm1& main)
{
    return qobject_cast<Txz_xm*>(main.keptWindow(QStringLiteral("项目选择"), [&main] { return new Txz_xm(main.dm(), &main); }));
}

}  // namespace QueryWindows
