/*
 * Drives the main window through menus, buttons, keys and close requests, and compares the result
 * with what the prompts, the desktop double and the probe screens recorded. All tests but the one
 * for the login dialog build a MainRun, whose login step replaces the dialog. Screens, actions and
 * exit steps are registered on the window, start() logs in, and menu entries or buttons then reach
 * what was registered under their name. Closing runs the other way: the window asks its child
 * screens, then the exit step, and goes only if all agree. Frames are deleted later, so tests
 * flush those deletions before they count what is left.
 */
#include "app/screens.h"
#include "login_test_support.h"
#include "services/app_info.h"
#include "shell/login_dialog.h"
#include "shell/main_window.h"
#include "shell/password_change_dialog.h"
#include "support/recording_desktop_services.h"
#include "support/temp_program_dir.h"
#include "widgets/child_screen.h"
#include "widgets/window_keys.h"

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A child screen that records its close questions.
class ProbeScreen : public ChildScreen {
    Q_OBJECT
public:
    ProbeScreen(TDataModule2& dm, QString name, QStringList& asked, bool& agrees)
        : ChildScreen(dm), name_(std::move(name)), asked_(asked), agrees_(agrees), edit(new QLineEdit(this))
    {
        setWindowTitle(name_);
    }
    bool queryClose() override
    {
        // Noted before the answer is given, so a refused close shows up in the list too, and a
        // question asked twice appears twice.
        asked_ << name_;
        return agrees_;
    }
    // The size that OneInstancePerScreenAndAFreshOneAfterClosing expects the opened screen to
    // have.
    QSize initialSize() const override { return QSize(321, 234); }
    void askForScreenSaver() { Q_EMIT screenSaverRequested(); }

private:
    QString name_;
    // Both references point into the test or its MainRun, so the screen sees a flag changed after
    // its creation, and both targets must outlive its last close question.
    QStringList& asked_;
    bool& agrees_;

public:
    QLineEdit* edit;
};

// One program directory with its database, one desktop double and one main window, all fresh for
// each instance. The window's constructor uses p and desktop, so these are declared before it:
// members are built in declaration order and destroyed in reverse.
struct MainRun {
    explicit MainRun(const QString& loginName = "sa") : window(p.dm(), desktop)
    {
        // Runs when the window starts, in place of the login dialog; its result decides whether
        // start() succeeds. The login name is copied because the step runs after the constructor
        // has returned.
        window.setLoginStep([this, loginName] { return logInDirectly(p.dm(), loginName, "123"); });
    }
    // Registers a probe screen under `entry`; counts creations.
    void probe(const QString& entry, bool& agrees)
    {
        // The factory runs only when the screen is opened, long after this call, so `entry` is
        // copied while `agrees` stays a reference to the caller's flag. The counter needs no
        // setup: the map creates a missing entry with 0.
        window.registerScreen(entry, [this, entry, &agrees](TDataModule2& dm, TForm1&) {
            ++created[entry];
            return new ProbeScreen(dm, entry, asked, agrees);
        });
    }
    void probe(const QString& entry) { probe(entry, agrees); }
    // Logs in and shows the window.
    void startShown()
    {
        // On failure this assertion leaves only startShown(); the calling test carries on.
        ASSERT_TRUE(window.start());
        window.show();
    }
    QList<QMdiSubWindow*> frames() const { return window.mdiArea()->subWindowList(); }
    QPushButton* button(const char* name) const { return window.findChild<QPushButton*>(name); }
    // Frames that delete themselves on close do so through a deferred delete event, which waits
    // for the event loop. The tests close and check within one function, so the event has to be
    // delivered by hand.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    TempProgramDir p;
    RecordingDesktopServices desktop;
    TForm1 window;
    QStringList asked;
    std::map<QString, int> created;
    bool agrees = true;  // of the probes registered without their own flag
};

// The menus as the user sees them: titles and entries, "-" for separators, hidden ones left out.
QStringList visibleMenus(TForm1& w)
{
    QStringList out;
    for (QAction* m : w.menuBar()->actions()) {
        // A hidden menu drops out with its entries, even if those count as visible themselves.
        if (!m->isVisible()) continue;
        QStringList entries;
        for (QAction* a : m->menu()->actions())
            if (a->isVisible()) entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
        out << m->text() + ": " + entries.join(" | ");
    }
    return out;
}

}  // namespace

TEST(MainWindow, CaptionStatusBarBannerAndSize)
{
    MainRun run;
    ASSERT_TRUE(run.window.start());
    TForm1& w = run.window;
    EXPECT_EQ(w.windowTitle(), "青禾照相馆管理系统(普及版)  v24.1118");
    EXPECT_EQ(w.statusText(1), "研发单位：" + AppInfo::vendorName() + "   联系QQ：" + AppInfo::vendorQq());
    EXPECT_FALSE(AppInfo::vendorName().isEmpty());
    EXPECT_FALSE(AppInfo::vendorQq().isEmpty());
    EXPECT_EQ(w.statusText(2), "操作员：管理员");
    EXPECT_EQ(w.findChild<QLabel*>("creditsPanel")->width(), 350);
    EXPECT_EQ(w.findChild<QLabel*>("operatorPanel")->width(), 100);
    // start() does not show the window, so this is the state it will take once shown.
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w.bannerText(), "青禾影楼");
    auto* name = w.findChild<QLabel*>("companyName");
    EXPECT_EQ(name->font().family(), "金桥简魏碑");
    EXPECT_EQ(name->font().pixelSize(), 29);
    EXPECT_TRUE(name->font().bold());
    EXPECT_EQ(w.findChild<QWidget*>("banner")->height(), 59);
    EXPECT_EQ(w.findChild<QWidget*>("buttonColumn")->width(), 129);
    QStringList buttons;
    // findChildren follows the order in which the buttons were added to the column, so the list
    // below checks their order as well as their texts.
    for (QPushButton* b : w.findChild<QWidget*>("buttonColumn")->findChildren<QPushButton*>()) {
        buttons << b->text();
        EXPECT_EQ(b->size(), QSize(105, 35));
    }
    EXPECT_EQ(buttons, (QStringList{"照相开单", "收支单", "单据查询", "收支单查询", "取件提醒", "账套备份", "屏幕保护", "关 于", "退 出"}));
    EXPECT_EQ(run.button("btnScreenSaver")->toolTip(), "热键：Ctrl+数字键0");
    // The seed row names image.jpg, which is not there: no picture, no message.
    EXPECT_FALSE(w.hasBackgroundPicture());
    EXPECT_TRUE(run.p.prompts.records.isEmpty());
}

TEST(MainWindow, BackgroundPictureFromTheCompanyRow)
{
    struct Case {
        const char* log;
        bool pictured;
    };
    // Covers a file beside the program, one in a subfolder written with a backslash, one that does
    // not exist, one that exists but is no image, and a database null. The last three give no
    // picture, and none of the five may raise a prompt.
    const Case cases[] = {{"bg.png", true}, {"pics\\bg.png", true}, {"missing.jpg", false}, {"junk.jpg", false}, {nullptr, false}};
    for (const Case& c : cases) {
        MainRun run;
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QDir(run.p.path()).mkpath("pics");
        img.save(run.p.file("bg.png"));
        img.save(run.p.file("pics/bg.png"));
        run.p.writeFile("junk.jpg", "no picture");
        run.p.db().exec("UPDATE bm_gsxx SET GSMC = ?, LOG = ?", {QStringLiteral("春天影楼"), c.log ? Value(c.log) : Value()});
        ASSERT_TRUE(run.window.start());
        EXPECT_EQ(run.window.hasBackgroundPicture(), c.pictured) << (c.log ? c.log : "null");
        EXPECT_EQ(run.window.bannerText(), "春天影楼");
        EXPECT_TRUE(run.p.prompts.records.isEmpty());
    }
    // Without a company row the window still starts; only the banner text is empty.
    MainRun empty;
    empty.p.db().exec("DELETE FROM bm_gsxx");
    ASSERT_TRUE(empty.window.start());
    EXPECT_EQ(empty.window.bannerText(), "");
}

TEST(MainWindow, MenusInOrderWithSeparators)
{
    MainRun run;
    ASSERT_TRUE(run.window.start());
    // The default login is "sa", which sees the full menus; the test for "001" below lists what
    // remains of them.
    EXPECT_EQ(visibleMenus(run.window),
              (QStringList{
                  "系统设置: 初始化 | 软件升级 | 账套升级 | 账套备份 | 账套恢复 | 数据库密码 | 小票打印机 | - | 屏幕保护 | 计算器",
                  "基础资料: 公司信息 | 员工资料 | 商品（尺寸）设置 | 套系类别 | 套系明细 | - | 收支项目资料 | 客户资料 | 生日提醒 | - | 密码设置",
                  "业务管理: 销售单 | 销售单查找 | 销售汇总表 | 销售明细表 | 利润查询 | 取件提醒 | - | 收支单 | 收支单查找 | - | 员工签到 | 签到报表",
                  "帮助: 关于",
              }));
}

TEST(MainWindow, RestrictedRoleHidesEntriesButNotButtons)
{
    MainRun run("001");
    int backups = 0;
    run.window.registerAction("账套备份", [&] { ++backups; });
    ASSERT_TRUE(run.window.start());
    // Compared with the full menus, 系统设置 is gone as a whole, as are 商品（尺寸）设置, 套系类别 and 销售汇总表. The
    // separators stay because each still has visible entries on both sides.
    EXPECT_EQ(visibleMenus(run.window),
              (QStringList{
                  "基础资料: 公司信息 | 员工资料 | 套系明细 | - | 收支项目资料 | 客户资料 | 生日提醒 | - | 密码设置",
                  "业务管理: 销售单 | 销售单查找 | 销售明细表 | 利润查询 | 取件提醒 | - | 收支单 | 收支单查找 | - | 员工签到 | 签到报表",
                  "帮助: 关于",
              }));
    EXPECT_EQ(run.window.statusText(2), "操作员：前台");
    // The menu holding 账套备份 is hidden for this login, yet the button still runs the action
    // registered under that name.
    QTest::mouseClick(run.button("btnBackup"), Qt::LeftButton);
    EXPECT_EQ(backups, 1);
}

TEST(MainWindow, BackupButtonMayHaveItsOwnAction)
{
    MainRun run;
    QStringList done;
    run.window.registerAction("账套备份", [&] { done << "menu"; });
    // This entry takes over the button alone. Without it the button runs the 账套备份 action, as the
    // restricted role test shows.
    run.window.registerAction(TForm1::backupButtonEntry(), [&] { done << "button"; });
    ASSERT_TRUE(run.window.start());
    run.window.menuEntry("账套备份")->trigger();
    run.button("btnBackup")->click();
    EXPECT_EQ(done, (QStringList{"menu", "button"}));
}

TEST(MainWindow, EntriesWithoutAScreenSayNotProvided)
{
    MainRun run;
    ASSERT_TRUE(run.window.start());
    run.window.menuEntry("销售单")->trigger();
    run.button("btnZcdQuery")->click();
    // One prompt from the menu entry and one from the button: neither name has a screen or an
    // action registered in this run.
    ASSERT_EQ(run.p.prompts.records.size(), 2);
    for (const PromptRecord& r : run.p.prompts.records) {
        EXPECT_EQ(r.text, "尚未提供");
        EXPECT_EQ(r.title, Prompts::applicationTitle());
        EXPECT_EQ(r.icon, Prompts::NoIcon);
    }
    EXPECT_TRUE(run.frames().isEmpty());
}

TEST(MainWindow, OneInstancePerScreenAndAFreshOneAfterClosing)
{
    MainRun run;
    // An alias of the flag the probe reads, so assigning to it further down changes the screen's
    // next answer.
    bool& agrees = run.agrees;
    run.probe("销售单");
    run.startShown();
    run.window.menuEntry("销售单")->trigger();
    run.window.menuEntry("销售单")->trigger();
    QTest::mouseClick(run.button("btnXsd"), Qt::LeftButton);
    ChildScreen* s = run.window.openScreen("销售单");
    // Two menu triggers, a button click and openScreen() make four requests; the first creates the
    // screen and the others find it open.
    EXPECT_EQ(run.created["销售单"], 1);
    ASSERT_EQ(run.frames().size(), 1);
    QMdiSubWindow* frame = run.frames().first();
    EXPECT_EQ(frame->widget(), s);
    EXPECT_EQ(frame->windowTitle(), "销售单");
    EXPECT_EQ(frame->pos(), QPoint(0, 0));
    EXPECT_EQ(s->size(), QSize(321, 234));
    EXPECT_TRUE(frame->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(run.window.openedScreen("销售单"), s);

    // The screen closes itself (its exit button): the child window goes with it.
    s->close();
    MainRun::flushDeletes();
    EXPECT_TRUE(run.frames().isEmpty());
    // The window must forget a deleted screen; otherwise the next request would be handed a
    // dangling pointer instead of a new screen.
    EXPECT_EQ(run.window.openedScreen("销售单"), nullptr);
    // Closing the screen also closes its frame, but the question may be asked only once for both.
    EXPECT_EQ(run.asked, QStringList{"销售单"});
    QTest::mouseClick(run.button("btnXsd"), Qt::LeftButton);
    EXPECT_EQ(run.created["销售单"], 2);
    ASSERT_EQ(run.frames().size(), 1);
    // Checked against null and not against `s`, which points to the deleted first screen.
    EXPECT_NE(run.frames().first()->widget(), nullptr);

    // The close box of the frame asks the screen once.
    run.asked.clear();
    agrees = false;
    run.frames().first()->close();
    EXPECT_EQ(run.frames().size(), 1);
    agrees = true;
    run.frames().first()->close();
    MainRun::flushDeletes();
    EXPECT_TRUE(run.frames().isEmpty());
    // One question for the refused close and one for the accepted close. A frame that asked a
    // second time on its own would make the list longer.
    EXPECT_EQ(run.asked, (QStringList{"销售单", "销售单"}));
}

TEST(MainWindow, ScreenThatFailsToOpenShowsTheErrorAndTheWindowGoesOn)
{
    MainRun run;
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void and would not fit the factory type.
    run.window.registerScreen("客户资料", [](TDataModule2&, TForm1&) -> ChildScreen* { throw DbError("没有这张表：bm_kh"); });
    ASSERT_TRUE(run.window.start());
    EXPECT_EQ(run.window.openScreen("客户资料"), nullptr);
    ASSERT_EQ(run.p.prompts.records.size(), 1);
    EXPECT_EQ(run.p.prompts.last()->text, "没有这张表：bm_kh");
    EXPECT_EQ(run.p.prompts.last()->icon, Prompts::Critical);
    EXPECT_TRUE(run.frames().isEmpty());
    // The exception ended inside openScreen(), so another menu entry still works and reaches the
    // desktop double.
    run.window.menuEntry("计算器")->trigger();
    EXPECT_EQ(run.desktop.programs.size(), 1);
}

TEST(MainWindow, CloseAsksEveryChildFirstThenTheExitStep)
{
    MainRun run;
    bool orderAgrees = true, voucherAgrees = true;
    run.probe("销售单", orderAgrees);
    run.probe("收支单", voucherAgrees);
    int exitSteps = 0;
    bool exitAgrees = false;
    // The exit step returns whether the window may close; the counter shows whether it was reached
    // at all.
    run.window.setExitStep([&] {
        ++exitSteps;
        return exitAgrees;
    });
    ASSERT_TRUE(run.window.start());
    run.window.show();
    run.window.openScreen("销售单");
    run.window.openScreen("收支单");  // on top

    struct Step {
        bool order, voucher, exit;
        QStringList asked;
        int exitSteps;
        bool closed;
    };
    // Row 1: 收支单, on top, refuses, so neither 销售单 nor the exit step is asked. Row 2: 收支单 agrees
    // but 销售单 refuses. Row 3: both agree and the exit step refuses. Row 4: all agree and the
    // window closes. Both screens must still be open after each of the first three rows.
    const Step steps[] = {
        {true, false, true, {"收支单"}, 0, false},
        {false, true, true, {"收支单", "销售单"}, 0, false},
        {true, true, false, {"收支单", "销售单"}, 1, false},
        {true, true, true, {"收支单", "销售单"}, 1, true},
    };
    // The rows share one window, so each relies on the refused close before it having left both
    // screens in place, and the closing row has to come last.
    for (const Step& s : steps) {
        orderAgrees = s.order;
        voucherAgrees = s.voucher;
        exitAgrees = s.exit;
        run.asked.clear();
        exitSteps = 0;
        run.button("btnExit")->click();
        MainRun::flushDeletes();
        EXPECT_EQ(run.asked, s.asked);
        EXPECT_EQ(exitSteps, s.exitSteps);
        EXPECT_EQ(!run.window.isVisible(), s.closed);
        EXPECT_EQ(run.frames().size(), s.closed ? 0 : 2);
    }
}

TEST(MainWindow, EscClosesOnlyWhileTheMainWindowItselfHasTheFocus)
{
    MainRun run;
    run.probe("销售单");
    int exitSteps = 0;
    // Counts the call and then returns false, so the window stays open whatever Esc does.
    run.window.setExitStep([&] { return ++exitSteps, false; });
    run.startShown();
    // A widget gets the keyboard focus only in an active window, so the setFocus() calls below
    // depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&run.window));
    auto* screen = static_cast<ProbeScreen*>(run.window.openScreen("销售单"));
    screen->edit->setFocus();
    QTest::keyClick(screen->edit, Qt::Key_Escape);
    // Esc typed in a child screen's field must not reach the exit step.
    EXPECT_EQ(exitSteps, 0);
    // The button column belongs to the main window itself, so Esc pressed there does ask to close.
    run.button("btnXsd")->setFocus();
    QTest::keyClick(run.button("btnXsd"), Qt::Key_Escape);
    EXPECT_EQ(exitSteps, 1);
}

TEST(MainWindow, ScreenSaverFromKeypadZeroButtonsMenuAndScreens)
{
    MainRun run;
    run.probe("销售单");
    run.startShown();
    int& count = run.desktop.screenSavers;
    // The 0 of the main key row, even with Ctrl, is not the hot key. It takes Ctrl and the keypad
    // flag together: this press and the one with the keypad flag alone leave the count as it was.
    QTest::keyClick(&run.window, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(count, 0);
    QTest::keyClick(&run.window, Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(count, 1);
    QTest::keyClick(&run.window, Qt::Key_0, Qt::KeypadModifier);
    EXPECT_EQ(count, 1);
    auto* screen = static_cast<ProbeScreen*>(run.window.openScreen("销售单"));
    // A child screen that does not pass the key on keeps it: nothing starts.
    QTest::keyClick(screen->edit, Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(count, 1);
    // From here on the screen passes the key on, so the same press that had no effect above now
    // counts.
    screen->keys().setScreenSaverKey(true);
    // Emptied first so that the check after the key press proves that no 0 was typed into the
    // field.
    screen->edit->clear();
    QTest::keyClick(screen->edit, Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(screen->edit->text(), "");
    // The third way in: the screen emits its own request signal and the window acts on it without
    // a key.
    screen->askForScreenSaver();
    EXPECT_EQ(count, 3);
    run.button("btnScreenSaver")->click();
    run.window.menuEntry("屏幕保护")->trigger();
    // The button and the menu entry add one each to the 3 reached so far.
    EXPECT_EQ(count, 5);
}

TEST(MainWindow, UpdaterAsksClosesAndOnlyThenStarts)
{
    const QString question = QStringLiteral("升级前需要先退出软件，是否现在退出？");
    struct Case {
        int answer;
        bool exitAgrees;
        bool started;
    };
    // Answering No ends it before the exit step, Yes with a refusing exit step keeps the window
    // open, and only Yes with an agreeing one closes it and starts the updater.
    for (const Case& c : {Case{Prompts::No, true, false}, Case{Prompts::Yes, false, false}, Case{Prompts::Yes, true, true}}) {
        MainRun run;
        int exitSteps = 0;
        run.window.setExitStep([&] { return ++exitSteps, c.exitAgrees; });
        ASSERT_TRUE(run.window.start());
        run.window.show();
        // Set before the trigger, because the question is asked and answered while trigger() is
        // still running.
        run.p.prompts.answer(c.answer);
        run.window.menuEntry("软件升级")->trigger();
        ASSERT_EQ(run.p.prompts.records.size(), 1);
        const PromptRecord& r = run.p.prompts.records.first();
        EXPECT_EQ(r.text, question);
        EXPECT_EQ(r.title, "提示");
        EXPECT_EQ(r.icon, Prompts::Information);
        EXPECT_EQ(r.buttons, Prompts::Yes | Prompts::No);
        EXPECT_EQ(exitSteps, c.answer == Prompts::Yes ? 1 : 0);
        EXPECT_EQ(run.window.isVisible(), !c.started);
        EXPECT_EQ(run.desktop.programs, c.started ? QStringList{run.p.file("UPDate.exe")} : QStringList{});
    }
}

TEST(MainWindow, CalculatorAndLogo)
{
    // A calculator that is missing or does not start is explained; one that starts says nothing.
    struct Case { bool there; bool starts; const char* told; };
    const Case cases[] = {
        {false, false, "找不到计算器程序“%1”，请把它放在程序目录中。"},
        {true, false, "计算器程序“%1”无法启动。"},
        {true, true, nullptr},
    };
    for (const Case& c : cases) {
        MainRun run;
        const QString program = run.p.file("jsq.exe");
        if (!c.there) run.desktop.missingPrograms << program;
        run.desktop.programsStart = c.starts;
        ASSERT_TRUE(run.window.start());
        run.window.menuEntry("计算器")->trigger();
        // The desktop double lists a program even when its start fails, so only the missing one
        // leaves the list empty.
        EXPECT_EQ(run.desktop.programs, c.there ? QStringList{program} : QStringList{});
        if (c.told) {
            ASSERT_EQ(run.p.prompts.records.size(), 1);
            // The message names the full path, filled in for %1, not just the file name.
            EXPECT_EQ(run.p.prompts.last()->text, QString::fromUtf8(c.told).arg(program));
            EXPECT_EQ(run.p.prompts.last()->title, "提示");
        } else {
            EXPECT_TRUE(run.p.prompts.records.isEmpty());
        }
    }
    MainRun run;
    ASSERT_TRUE(run.window.start());
    // A click on the logo opens the program directory without a prompt.
    QTest::mouseClick(run.window.findChild<QToolButton*>("logo"), Qt::LeftButton);
    EXPECT_EQ(run.desktop.folders, QStringList{run.p.path()});
    EXPECT_TRUE(run.p.prompts.records.isEmpty());
}

TEST(MainWindow, MissingUpdaterOrScreenSaverIsExplainedAndNothingCloses)
{
    MainRun run;
    run.desktop.missingPrograms << run.p.file("UPDate.exe");
    run.desktop.screenSaverThere = false;
    int exitSteps = 0;
    // This exit step would agree, so a window that is still open shows that the update stopped
    // before asking to close.
    run.window.setExitStep([&] { return ++exitSteps, true; });
    ASSERT_TRUE(run.window.start());
    run.window.show();
    run.window.menuEntry("软件升级")->trigger();
    ASSERT_EQ(run.p.prompts.records.size(), 1);  // no question about closing
    EXPECT_EQ(run.p.prompts.last()->text,
              QStringLiteral("找不到升级程序“%1”，无法升级，软件不会退出。").arg(run.p.file("UPDate.exe")));
    EXPECT_EQ(exitSteps, 0);
    EXPECT_TRUE(run.window.isVisible());
    EXPECT_TRUE(run.desktop.programs.isEmpty());

    run.window.menuEntry("屏幕保护")->trigger();
    QTest::keyClick(&run.window, Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier);
    // One message from the updater, then one each from the menu entry and the hot key: both ways
    // of starting the screen saver explain its absence.
    ASSERT_EQ(run.p.prompts.records.size(), 3);
    EXPECT_EQ(run.p.prompts.last()->text, QStringLiteral("无法启动屏幕保护：这台电脑的桌面没有可用的屏幕保护程序。"));
    EXPECT_EQ(run.desktop.screenSavers, 0);
}

// The about box names the program directory and opens it, by mouse and by keyboard.
TEST(MainWindow, AboutBoxShowsAndOpensTheProgramDirectory)
{
    MainRun run;
    // Registers the program's real screens, so the about box checked here is the real one and not
    // a probe.
    registerScreens(run.window);
    run.startShown();
    run.window.menuEntry("关于")->trigger();
    ASSERT_EQ(run.frames().size(), 1);
    QWidget* about = run.frames().first()->widget();
    const QString dir = run.p.dm().dir().root();
    auto* folder = about->findChild<QLabel*>("programDir");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->text(), "程序目录：" + dir);
    auto* open = about->findChild<QPushButton*>("openProgramDir");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), "打开程序目录");
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(run.desktop.folders, QStringList{dir});
    open->setFocus();
    QTest::keyClick(open, Qt::Key_Space);
    // The mouse click added the first entry and the space key the second.
    EXPECT_EQ(run.desktop.folders, QStringList({dir, dir}));
}

TEST(MainWindow, AboutBoxAndPasswordWindowAsRegistered)
{
    MainRun run;
    registerScreens(run.window);
    ASSERT_TRUE(run.window.start());
    run.window.show();
    run.button("btnAbout")->click();
    ASSERT_EQ(run.frames().size(), 1);
    QMdiSubWindow* frame = run.frames().first();
    EXPECT_EQ(frame->windowTitle(), "关于本软件");
    EXPECT_EQ(frame->widget()->size(), QSize(550, 340));
    EXPECT_EQ(frame->pos(), QPoint(0, 0));
    QStringList texts;
    for (QLabel* l : frame->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("青禾照相馆管理系统(普及版)"));
    EXPECT_TRUE(texts.contains("v24.1118"));
    EXPECT_TRUE(texts.join('\n').contains(AppInfo::vendorName()));
    // The OK button must close the whole frame, not just the box inside it.
    QTest::mouseClick(frame->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    MainRun::flushDeletes();
    EXPECT_TRUE(run.frames().isEmpty());

    run.window.menuEntry("密码设置")->trigger();
    run.window.menuEntry("密码设置")->trigger();
    // The password window opens as a window of its own, not as a frame in the MDI area, but it is
    // still a child of the main window and so can be found here. Asking for it twice yields one
    // instance.
    const auto windows = run.window.findChildren<Tggmm*>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_TRUE(windows[0]->isWindow());
    EXPECT_EQ(windows[0]->windowTitle(), "修改密码 :管理员");
    EXPECT_TRUE(run.frames().isEmpty());
    windows[0]->close();
    run.window.menuEntry("密码设置")->trigger();
    // Closing only hides the password window and the next request shows the same object again,
    // which is why the pointer in `windows` is still valid.
    EXPECT_EQ(run.window.findChildren<Tggmm*>().size(), 1);
    EXPECT_TRUE(windows[0]->isVisible());
}

TEST(MainWindow, BirthdayReminderOnTheFirstShowingWhenTicked)
{
    for (bool ticked : {true, false}) {
        MainRun run;
        int shown = 0;
        run.window.registerAction("生日提醒", [&] { ++shown; });
        ASSERT_TRUE(run.window.start());
        // Written after start() and before the first show(), so the flag has to be read when the
        // window is shown, not during the login.
        run.p.dm().settings().writeFlag("dl", "srtx", ticked);
        run.window.show();
        // Hiding and showing again must not repeat the reminder: with the flag set the count stays
        // at 1.
        run.window.hide();
        run.window.show();
        EXPECT_EQ(shown, ticked ? 1 : 0);
    }
}

TEST(MainWindow, ClockWithWeekdayNames)
{
    const char* names[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
    for (int i = 0; i < 7; ++i) {
        // Adding 0 to 6 days runs from Monday the 11th to Sunday the 17th, so each name is checked
        // once. The single-digit time values show that the clock pads them to 09:05:07.
        const QDateTime t(QDate(2024, 11, 11).addDays(i), QTime(9, 5, 7));  // a Monday first
        const QString text = TForm1::clockText(t);
        EXPECT_TRUE(text.endsWith(QString(" ") + QString::fromUtf8(names[i]))) << text.toStdString();
        EXPECT_TRUE(text.contains("09:05:07")) << text.toStdString();
        EXPECT_TRUE(text.startsWith(QLocale().toString(t.date(), QLocale::ShortFormat) + ' '));
    }
    MainRun run;
    ASSERT_TRUE(run.window.start());
    run.window.show();
    const QString now = run.window.statusText(3);
    // Only the part after the last space, the weekday, is compared, since the seconds may move on
    // between the two readings.
    EXPECT_TRUE(now.endsWith(TForm1::clockText(QDateTime::currentDateTime()).section(' ', -1))) << now.toStdString();
    // The clock ticks every second; a busy machine may be late with it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return run.window.statusText(3) != now; }, 5000));
}

TEST(MainWindow, LoginThroughTheRealDialog_CancelledMeansNoMainWindow)
{
    for (bool cancel : {true, false}) {
        TempProgramDir p;
        p.dm().settings().writeInteger("dl", "cs", 1);
        RecordingDesktopServices desktop;
        TForm1 w(p.dm(), desktop);
        // start() blocks in the dialog until it is closed, so the input is queued beforehand and
        // runs once the dialog's event loop is turning.
        QTimer::singleShot(0, [cancel] {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<Tdl*>(t); d && d->isVisible()) {
                    // Returning here ends the search and skips the password steps below, which are
                    // for the accepted login.
                    if (cancel) return d->exitButton()->click();
                    d->passwordEdit()->setText("123");
                    d->loginButton()->click();
                }
        });
        EXPECT_EQ(w.start(), !cancel);
        // Even after an accepted login, showing the window is left to the caller.
        EXPECT_FALSE(w.isVisible());
        // A cancelled dialog leaves no operator set; an accepted one must set it.
        EXPECT_EQ(p.dm().currentOperator().isEmpty(), cancel);
        if (!cancel) {
            EXPECT_EQ(w.statusText(2), "操作员：管理员");
        }
        EXPECT_TRUE(p.prompts.records.isEmpty());
    }
}

#include "main_window_test.moc"
