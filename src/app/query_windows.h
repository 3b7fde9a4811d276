#pragma once
// QueryWindows: the vouchers, query, report, birthday and attendance windows as the main window opens them.

class TForm1;
class TSRTX;
class Txz_xm;

namespace QueryWindows {

// Binds "收支单", "销售单查找", "利润查询", "销售汇总表", "销售明细表", "收支单查找", "生日提醒",
// "员工签到" and "签到报表".
void registerScreens(TForm1& main);
// The long-lived windows, created hidden on the first request.
TSRTX* birthdayReminder(TForm1& main);
Txz_xm* itemChooser(TForm1& main);

}  // namespace QueryWindows
