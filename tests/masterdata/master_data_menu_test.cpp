/*
 * Runs the main window on a temporary program directory and opens the master-data screens through
 * its menu, as a user would. One test goes through a table of entries and checks the class,
 * caption, size and place of the screen behind each, and that a second request reuses it. The
 * other leaves a new customer row unsaved and follows it through a cancelled close, a saving exit
 * and a reopening. Both build a MainRun first and must call start() before they use the menu or
 * open a screen.
 */
#include "app/screens.h"
#include "core/login_test_support.h"
#include "masterdata/customers_screen.h"
#include "masterdata/employees_screen.h"
#include "masterdata/products_screen.h"
#include "orders/package_contents_screen.h"
#include "orders/package_list_screen.h"
#include "screen_test_support.h"
#include "shell/main_window.h"
#include "support/recording_desktop_services.h"
#include "vouchers_reports/voucher_items_screen.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// Members are built in the order declared: the window takes the data module of p and a reference
// to desktop, so both must stand before it, and they also outlive it on destruction.
struct MainRun {
    MainRun() : window(p.dm(), desktop)
    {
        // The login step must be in place before a test calls start().
        window.setLoginStep([this] { return logInDirectly(p.dm(), "sa", "123"); });
        registerScreens(window);
    }
    TempProgramDir p;
    RecordingDesktopServices desktop;
    TForm1 window;
};

TEST(MasterDataMenu, EachEntryOpensItsOneScreenAtTheTopLeft)
{
    MainRun run;
    ASSERT_TRUE(run.window.start());
    run.window.show();
    struct Case { const char* entry; const char* className; const char* caption; };
    // The entry text is also the key for openedScreen(). It need not equal the caption: "商品（尺寸）设置"
    // opens a window titled "商品资料".
    const Case cases[] = {
        {"员工资料", "TBM_YG", "员工资料"},
        {"商品（尺寸）设置", "TBM_CC", "商品资料"},
        {"套系类别", "TBM_TXLB", "套系名称"},
        {"套系明细", "TBM_TX", "套系明细"},
        {"收支项目资料", "TBM_ZCDXM", "收支单项目资料"},
        {"客户资料", "TBM_KH", "客户信息"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const QString entry = QString::fromUtf8(c.entry);
        run.window.menuEntry(entry)->trigger();
        ChildScreen* screen = run.window.openedScreen(entry);
        // Stops the test here, since the lines below dereference the pointer.
        ASSERT_NE(screen, nullptr);
        EXPECT_STREQ(screen->metaObject()->className(), c.className);
        EXPECT_EQ(screen->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(screen->size(), screen->initialSize());
        // The position is that of the widget around the screen, its subwindow in the MDI area; the
        // screen's own pos() would be relative to that frame.
        EXPECT_EQ(screen->parentWidget()->pos(), QPoint(0, 0));
        const int open = run.window.mdiArea()->subWindowList().size();
        run.window.trigger(entry);  // brought forward, not made twice
        EXPECT_EQ(run.window.openedScreen(entry), screen);
        EXPECT_EQ(run.window.mdiArea()->subWindowList().size(), open);
    }
    EXPECT_EQ(run.window.mdiArea()->subWindowList().size(), 6);
    EXPECT_TRUE(run.p.prompts.texts().filter(QStringLiteral("尚未提供")).isEmpty());
}

TEST(MasterDataMenu, ClosingTheCustomersScreenAsksAndTheNextRequestReadsTheRowsAgain)
{
    MainRun run;
    ASSERT_TRUE(run.window.start());
    run.window.show();
    const QString entry = QStringLiteral("客户资料");
    auto* customers = run.window.openScreenAs<TBM_KH>(entry);
    ASSERT_NE(customers, nullptr);
    // An inserted row with a typed code is an unsaved change, which is what makes the close ask.
    press(customers, "navInsert");
    typeInto(customers->grid(), 0, "BM", "0001");

    // The main window closing asks the screen first; 取消 keeps everything open.
    run.p.prompts.answer(Prompts::Cancel);
    EXPECT_FALSE(run.window.close());
    EXPECT_EQ(run.p.prompts.texts(), QStringList{QStringLiteral("当前还没有保存，是否现在保存？")});
    EXPECT_EQ(run.window.openedScreen(entry), customers);

    run.p.prompts.clear();
    run.p.prompts.answer(Prompts::Yes);
    press(customers, "exitButton");
    // No event loop runs in the test, so the deferred delete of the closed screen is delivered by
    // hand before the window is asked for it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(run.window.openedScreen(entry), nullptr);
    EXPECT_EQ(tableRows(run.p.db(), "SELECT BM FROM bm_kh WHERE BM = '0001'"), QStringList({"0001"}));
    // Added behind the screens' back: a row set kept from the first opening would lack 0002.
    run.p.db().exec("INSERT INTO bm_kh (BM, MC) VALUES ('0002', 'x')");
    auto* again = run.window.openScreenAs<TBM_KH>(entry);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(values(again->rows(), "BM"), QStringList({"0001", "0002"}));
    // One more than the two codes listed above.
    EXPECT_EQ(again->countBox()->text(), "3");
}

}  // namespace
