/*
 * Builds the main window and routes each menu entry and button by its text. trigger() is the
 * central switch: it applies the restricted role, then looks for a registered action, then for a
 * screen factory. start() runs the login step before anything that needs the database or the
 * operator. Child screens live in the MDI area, one frame per entry, while kept windows stay
 * outside it and are reused. closeEvent() asks the screens and the exit step before it destroys
 * anything, so a refusal leaves the work untouched.
 */
#include "shell/main_window.h"

#include "platform/desktop_services.h"
#include "services/app_info.h"
#include "services/background_picture.h"
#include "services/data_module.h"
#include "services/prompts.h"
#include "services/weekday_names.h"
#include "shell/builtin_pictures.h"
#include "shell/company_info_screen.h"
#include "shell/login_dialog.h"
#include "widgets/child_screen.h"
#include "widgets/window_keys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// The child-window area with the background picture stretched over it.
class TForm1::Background : public QMdiArea {
public:
    using QMdiArea::QMdiArea;
    // Null means no picture; the area then paints its usual background. Whoever changes it must
    // also update the viewport.
    QPixmap picture;

protected:
    // Painting goes to the viewport because QMdiArea is a scroll area whose visible surface is
    // that child widget. The picture fills the whole rectangle, so its proportions follow the
    // window.
    void paintEvent(QPaintEvent* event) override
    {
        if (picture.isNull()) {
            QMdiArea::paintEvent(event);
            return;
        }
        QPainter p(viewport());
        p.drawPixmap(viewport()->rect(), picture);
    }
};

namespace {

// The menus in order; "-" is a separator.
struct MenuEntry {
    const char* menu;
    // Both the visible text and the key into entries_, actions_ and factories_. Changing a text
    // here means changing it in each registration, button and role list that uses it.
    const char* entry;
};
const MenuEntry kMenus[] = {
    {"系统设置", "初始化"}, {"系统设置", "软件升级"}, {"系统设置", "账套升级"}, {"系统设置", "账套备份"},
    {"系统设置", "账套恢复"}, {"系统设置", "数据库密码"}, {"系统设置", "小票打印机"}, {"系统设置", "-"}, {"系统设置", "屏幕保护"}, {"系统设置", "计算器"},
    {"基础资料", "公司信息"}, {"基础资料", "员工资料"}, {"基础资料", "商品（尺寸）设置"}, {"基础资料", "套系类别"},
    {"基础资料", "套系明细"}, {"基础资料", "-"}, {"基础资料", "收支项目资料"}, {"基础资料", "客户资料"},
    {"基础资料", "生日提醒"}, {"基础资料", "-"}, {"基础资料", "密码设置"},
    {"业务管理", "销售单"}, {"业务管理", "销售单查找"}, {"业务管理", "销售汇总表"}, {"业务管理", "销售明细表"},
    {"业务管理", "利润查询"}, {"业务管理", "-"}, {"业务管理", "收支单"}, {"业务管理", "收支单查找"},
    {"业务管理", "-"}, {"业务管理", "员工签到"}, {"业务管理", "签到报表"},
    {"帮助", "关于"},
};

// The left buttons: caption, object name, the entry they trigger.
struct Button {
    const char* caption;
    const char* name;
    // Null for the backup and exit buttons, which buildButtons() connects by object name instead.
    const char* entry;
};
const Button kButtons[] = {
    {"照相开单", "btnXsd", "销售单"},       {"收支单", "btnZcd", "收支单"},
    {"单据查询", "btnXsdQuery", "销售单查找"}, {"收支单查询", "btnZcdQuery", "收支单查找"},
    {"账套备份", "btnBackup", nullptr},    {"屏幕保护", "btnScreenSaver", "屏幕保护"},
    {"关 于", "btnAbout", "关于"},           {"退 出", "btnExit", nullptr},
};

QString u8(const char* s) { return QString::fromUtf8(s); }

}  // namespace

TForm1::TForm1(TDataModule2& dm, DesktopServices& desktop, QWidget* parent)
    : QMainWindow(parent), dm_(dm), desktop_(desktop)
{
    setObjectName("TForm1");
    // The default login step; start() calls it through this member. The dialog lives only for the
    // call, and its answer decides whether the start-up goes on.
    loginStep_ = [this] {
        Tdl dialog(dm_, desktop_);
        return dialog.run();
    };
    // These three entries work without outside registration. registerAction() under the same text
    // replaces them.
    actions_[u8("软件升级")] = [this] { runUpdater(); };
    actions_[u8("屏幕保护")] = [this] { startScreenSaver(); };
    actions_[u8("计算器")] = [this] { startCalculator(); };

    buildMenus();
    // The area must exist before the key handler below is told to leave it alone.
    mdi_ = new Background;
    mdi_->setObjectName("mdiArea");
    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildBanner());
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(buildButtons());
    body->addWidget(mdi_, 1);
    column->addLayout(body, 1);
    setCentralWidget(central);

    credits_ = new QLabel;
    credits_->setObjectName("creditsPanel");
    credits_->setFixedWidth(350);
    operator_ = new QLabel;
    operator_->setObjectName("operatorPanel");
    operator_->setFixedWidth(100);
    clock_ = new QLabel;
    clock_->setObjectName("clockPanel");
    statusBar()->addWidget(credits_);
    statusBar()->addWidget(operator_);
    statusBar()->addWidget(clock_, 1);
    statusBar()->setSizeGripEnabled(true);

    clockTimer_ = new QTimer(this);
    // The timer is only set up here; the first showEvent() starts it and closeEvent() stops it.
    clockTimer_->setInterval(1000);
    connect(clockTimer_, &QTimer::timeout, this, &TForm1::updateClock);

    auto* keys = new WindowKeys(this);
    keys->setScreenSaverKey(true);
    keys->setScreenSaverAction([this] { startScreenSaver(); });
    // Inside a child screen the screen decides: some pass the key on, some (and grids) do not.
    keys->leaveAlone(mdi_);
}

TForm1::~TForm1() = default;

// Creates each menu at its first row in kMenus and appends later rows to it, so the table alone
// fixes the order of menus and entries.
void TForm1::buildMenus()
{
    for (const MenuEntry& m : kMenus) {
        const QString title = u8(m.menu);
        // A reference into the map: the first access inserts a null pointer, which the next lines
        // fill in place.
        QMenu*& menu = menus_[title];
        if (!menu) {
            menu = menuBar()->addMenu(title);
            menu->setObjectName(title);
        }
        const QString entry = u8(m.entry);
        if (entry == QLatin1String("-")) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(entry);
        a->setObjectName(entry);
        entries_[entry] = a;
        // The entry is captured by value because the connection outlives this loop pass.
        connect(a, &QAction::triggered, this, [this, entry] { trigger(entry); });
    }
}

QWidget* TForm1::buildBanner()
{
    auto* banner = new QFrame;
    banner->setObjectName("banner");
    banner->setFixedHeight(59);
    banner->setStyleSheet("#banner { background: #f3f8ee; border-bottom: 1px solid #c5d9b5; }");
    companyName_ = new QLabel;
    companyName_->setObjectName("companyName");
    QFont f(u8("金桥简魏碑"));
    f.setPixelSize(29);
    f.setBold(true);
    companyName_->setFont(f);
    companyName_->setStyleSheet("color: #2e5d1f;");
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::VLine);
    rule->setFrameShadow(QFrame::Sunken);
    auto* logo = new QToolButton;
    logo->setObjectName("logo");
    logo->setAutoRaise(true);
    logo->setIcon(QIcon(BuiltinPictures::logo()));
    logo->setIconSize(QSize(209, 57));
    logo->setFixedSize(213, 59);
    logo->setCursor(Qt::PointingHandCursor);
    logo->setFocusPolicy(Qt::NoFocus);
    // The logo is a button in disguise: a click opens the program folder.
    connect(logo, &QToolButton::clicked, this, [this] { desktop_.openFolder(dm_.dir().root()); });
    auto* layout = new QHBoxLayout(banner);
    layout->setContentsMargins(12, 0, 4, 0);
    layout->addWidget(companyName_, 1);
    layout->addWidget(rule);
    layout->addWidget(logo);
    return banner;
}

// Builds the left column from kButtons. Most buttons trigger a menu entry, so they obey the same
// role check; the exit button calls close() and thereby goes through the questions in
// closeEvent().
QWidget* TForm1::buildButtons()
{
    auto* panel = new QFrame;
    panel->setObjectName("buttonColumn");
    panel->setFixedWidth(129);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    for (const Button& b : kButtons) {
        auto* button = new QPushButton(u8(b.caption));
        button->setObjectName(b.name);
        button->setFixedSize(105, 35);
        layout->addWidget(button);
        const QString name = QString::fromLatin1(b.name);
        if (name == QLatin1String("btnScreenSaver")) button->setToolTip(u8("热键：Ctrl+数字键0"));
        if (name == QLatin1String("btnExit")) {
            connect(button, &QPushButton::clicked, this, &QWidget::close);
        } else if (name == QLatin1String("btnBackup")) {
            connect(button, &QPushButton::clicked, this, [this] {
                // Looked up at each click, so an action registered after construction is found.
                // Without one the button acts like the menu's backup entry.
                trigger(actions_.count(backupButtonEntry()) ? backupButtonEntry() : u8("账套备份"));
            });
        } else {
            const QString entry = u8(b.entry);
            connect(button, &QPushButton::clicked, this, [this, entry] { trigger(entry); });
        }
    }
    layout->addStretch();
    return panel;
}

// A second registration for the same entry replaces the first. It affects the next opening only; a
// window already open stays.
void TForm1::registerScreen(const QString& entry, ScreenFactory factory) { factories_[entry] = std::move(factory); }

// If an entry has both an action and a factory, trigger() uses the action.
void TForm1::registerAction(const QString& entry, Action action) { actions_[entry] = std::move(action); }

// Returns false, with nothing loaded, when the login step fails. The login must come first because
// the company row needs the open database and the status bar and role limits need the operator.
bool TForm1::start()
{
    if (!loginStep_()) return false;
    loadCompany();
    setWindowTitle(AppInfo::productTitle() + "  " + AppInfo::version());
    credits_->setText(u8("研发单位：") + AppInfo::vendorName() + "   " + u8("联系QQ：") + AppInfo::vendorQq());
    operator_->setText(u8("操作员：") + dm_.currentOperator().name);
    applyRestrictedRole();
    // Size and position are set before maximising, so that restoring the window gives a centred
    // 834 by 628.
    resize(834, 628);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    setWindowState(windowState() | Qt::WindowMaximized);
    return true;
}

// Takes the first row by rowid. An empty table or a database error leaves both texts empty, which
// ends in the default picture and a blank banner rather than a failed start.
void TForm1::loadCompany()
{
    QString name, picture;
    try {
        Query q = dm_.db().query("SELECT GSMC, LOG FROM bm_gsxx ORDER BY rowid LIMIT 1");
        if (q.next()) {
            name = q.text(0);
            picture = q.text(1);
        }
    } catch (const DbError&) {
        // start-up goes on without company details
    }
    // No picture chosen: the one shipped with the program. A name outside the program folder shows none.
    setBackgroundPicture(BackgroundPicture::path(dm_.dir(), picture.trimmed().isEmpty() ? BackgroundPicture::defaultName() : picture));
    // The name is shown also when the picture is missing.
    setBannerText(name);
}

void TForm1::applyRestrictedRole()
{
    if (!dm_.restrictedRole()) return;
    // The index operator would insert a null pointer for an unknown text, and the call through it
    // would crash. The names here and in the next line must therefore stay exactly those in
    // kMenus.
    menus_[u8("系统设置")]->menuAction()->setVisible(false);
    for (const char* e : {"商品（尺寸）设置", "套系类别", "销售汇总表"}) entries_[u8(e)]->setVisible(false);
    // Hidden is not enough: what the role may not use is refused however it is asked for.
    for (const QString& e : refusedInRestrictedRole())
        if (QAction* a = menuEntry(e)) a->setEnabled(false);
}

// Used twice: applyRestrictedRole() disables these entries, and trigger() refuses them even when a
// button or other code asks. The SQL tool has no row in kMenus, which is why the caller tests for
// a null action.
QStringList TForm1::refusedInRestrictedRole()
{
    // The system menu but the backup (the button stays), the screen saver and the calculator; the
    // SQL tool (Ctrl+F12 in 公司信息) and the upgrade script would undo every other limit.
    return {u8("初始化"), u8("软件升级"), u8("账套升级"), u8("账套恢复"), u8("数据库密码"), u8("商品（尺寸）设置"),
            u8("套系类别"), u8("销售汇总表"), TBM_GSXX::sqlToolEntry()};
}

QString TForm1::bannerText() const { return companyName_->text(); }

void TForm1::setBannerText(const QString& text) { companyName_->setText(text); }

// An unreadable file clears the picture shown before and returns false. The viewport is updated
// explicitly because assigning the pixmap repaints nothing.
bool TForm1::setBackgroundPicture(const QString& file)
{
    const QImage image = BackgroundPicture::read(file);
    mdi_->picture = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    mdi_->viewport()->update();
    return !image.isNull();
}

bool TForm1::hasBackgroundPicture() const { return !mdi_->picture.isNull(); }

// Uses find() so that asking for an unknown entry gives null and does not add one to the map.
QAction* TForm1::menuEntry(const QString& entry) const
{
    auto it = entries_.find(entry);
    return it == entries_.end() ? nullptr : it->second;
}

QMdiArea* TForm1::mdiArea() const { return mdi_; }

// Panels count from 1: credits, operator, clock. Other numbers give an empty text.
QString TForm1::statusText(int panel) const
{
    switch (panel) {
    case 1: return credits_->text();
    case 2: return operator_->text();
    case 3: return clock_->text();
    default: return {};
    }
}

// The role check stands before both lookups, so it covers actions and screens alike. An entry with
// neither gets a message that it is not yet available.
void TForm1::trigger(const QString& entry)
{
    if (dm_.restrictedRole() && refusedInRestrictedRole().contains(entry)) return;
    if (auto it = actions_.find(entry); it != actions_.end()) {
        it->second();
        return;
    }
    if (factories_.count(entry)) {
        openScreen(entry);
        return;
    }
    dm_.prompts().plain(this, u8("尚未提供"));
}

// The stored pointer is guarded: a frame deletes itself on closing, and its entry then yields
// null, just like one that was not opened at all.
QMdiSubWindow* TForm1::frameOf(const QString& entry) const
{
    auto it = open_.find(entry);
    return it == open_.end() ? nullptr : it->second.data();
}

// Only looks and opens nothing; null means that no such screen is open at the moment.
ChildScreen* TForm1::openedScreen(const QString& entry) const
{
    QMdiSubWindow* frame = frameOf(entry);
    return frame ? qobject_cast<ChildScreen*>(frame->widget()) : nullptr;
}

// Keeps to one window per entry: an open one is restored and brought to the front, otherwise the
// factory makes a new one. Null comes back for an unknown entry, a factory that returns null, or a
// database error, which is shown first.
ChildScreen* TForm1::openScreen(const QString& entry)
{
    if (QMdiSubWindow* frame = frameOf(entry)) {
        if (frame->isMinimized()) frame->showNormal();
        frame->show();
        mdi_->setActiveSubWindow(frame);
        frame->raise();
        return qobject_cast<ChildScreen*>(frame->widget());
    }
    auto it = factories_.find(entry);
    if (it == factories_.end()) return nullptr;
    ChildScreen* screen = nullptr;
    try {
        screen = it->second(dm_, *this);
    } catch (const DbError& e) {
        dm_.prompts().error(this, e.message());
        return nullptr;
    }
    if (!screen) return nullptr;
    connect(screen, &ChildScreen::screenSaverRequested, this, &TForm1::startScreenSaver);
    QMdiSubWindow* frame = mdi_->addSubWindow(screen);
    // Closing destroys the frame together with its screen, so the next opening starts with a fresh
    // one.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setObjectName(entry);
    open_[entry] = frame;
    frame->show();
    // The frame around the screen's own initial size, at the top left.
    const QSize extra = frame->size() - screen->size();
    // The surplus of the frame over its screen is measured after show() and added to the wanted
    // size. With a surplus of 8 by 30, a screen asking for 550 by 325 gets a frame of 558 by 355.
    frame->resize(screen->initialSize() + extra);
    frame->move(0, 0);
    mdi_->setActiveSubWindow(frame);
    return screen;
}

// Returns the window stored under the key, calling create only when there is none or it has been
// destroyed. If create returns null, nothing is kept and the next call tries again.
QWidget* TForm1::keptWindow(const QString& key, const std::function<QWidget*()>& create)
{
    QPointer<QWidget>& w = kept_[key];
    if (!w) {
        w = create();
        // A window without a parent becomes a child of the main window, which then owns it. The
        // Window flag keeps it a separate top-level window instead of a widget drawn inside this
        // one.
        if (w && !w->parentWidget()) w->setParent(this, w->windowFlags() | Qt::Window);
    }
    return w;
}

// Asks each screen without closing one, and stops at the first refusal. The stacking list runs
// from bottom to top, so walking it backwards asks the topmost screen first.
bool TForm1::screensAgreeToClose()
{
    const QList<QMdiSubWindow*> frames = mdi_->subWindowList(QMdiArea::StackingOrder);
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        auto* screen = qobject_cast<ChildScreen*>((*it)->widget());
        if (screen && !screen->queryClose()) return false;
    }
    return true;
}

// Closes all child frames. With ask set, one refusal returns false before the list or a frame is
// touched. The entries are written from bottom to top, so opening them again in that order
// rebuilds the stacking.
bool TForm1::closeScreens(QStringList* entries, bool ask)
{
    if (ask && !screensAgreeToClose()) return false;
    QList<QMdiSubWindow*> frames = mdi_->subWindowList(QMdiArea::StackingOrder);
    if (entries) {
        entries->clear();
        for (QMdiSubWindow* frame : frames) entries->append(frame->objectName());
    }
    // Deleting directly sends no close event, so the screens are not asked a second time.
    for (QMdiSubWindow* frame : frames) delete frame;
    return true;
}

// The guarded pointers are null for windows already gone, and deleting null does nothing. The next
// keptWindow() call creates its window anew.
void TForm1::dropKeptWindows()
{
    for (auto& [key, w] : kept_) delete w.data();
    kept_.clear();
}

void TForm1::startScreenSaver()
{
    if (!desktop_.hasScreenSaver()) {
        dm_.prompts().info(this, u8("无法启动屏幕保护：这台电脑的桌面没有可用的屏幕保护程序。"));
        return;
    }
    desktop_.startScreenSaver();
}

void TForm1::startCalculator()
{
    const QString program = dm_.dir().file("jsq.exe");
    if (!desktop_.programExists(program)) {
        dm_.prompts().info(this, u8("找不到计算器程序“%1”，请把它放在程序目录中。").arg(program));
        return;
    }
    if (!desktop_.startProgram(program)) dm_.prompts().info(this, u8("计算器程序“%1”无法启动。").arg(program));
}

// The updater starts only after close() has succeeded. A screen with unsaved work or the exit step
// can still refuse, and then the program stays open and no updater runs.
void TForm1::runUpdater()
{
    // Without the updater, closing the program would only leave the clerk without it.
    const QString updater = dm_.dir().file("UPDate.exe");
    if (!desktop_.programExists(updater)) {
        dm_.prompts().info(this, u8("找不到升级程序“%1”，无法升级，软件不会退出。").arg(updater));
        return;
    }
    const int answer = dm_.prompts().ask(this, u8("升级前需要先退出软件，是否现在退出？"), u8("提示"),
                                         Prompts::Yes | Prompts::No, Prompts::Information);
    if (answer != Prompts::Yes) return;
    if (!close()) return;
    desktop_.startProgram(updater);
}

// Works in stages: ask the screens, ask the exit step, then discard and destroy. The first refusal
// ignores the event and leaves each screen open with its changes.
void TForm1::closeEvent(QCloseEvent* event)
{
    // Topmost child first.
    QList<QMdiSubWindow*> frames = mdi_->subWindowList(QMdiArea::StackingOrder);
    std::reverse(frames.begin(), frames.end());
    for (QMdiSubWindow* frame : frames) {
        auto* screen = qobject_cast<ChildScreen*>(frame->widget());
        if (screen && !screen->queryClose()) {
            event->ignore();
            return;
        }
    }
    // Comes after the screens, so it runs only when all of them have agreed, and it can still stop
    // the closing. An unset step counts as consent.
    if (exitStep_ && !exitStep_()) {
        event->ignore();
        return;
    }
    event->accept();
    // Every screen agreed already: only now drop what was not to be saved, then destroy them
    // without asking again.
    for (QMdiSubWindow* frame : frames)
        if (auto* screen = qobject_cast<ChildScreen*>(frame->widget())) screen->discardChanges();
    for (QMdiSubWindow* frame : frames) delete frame;
    // Kept windows are only hidden here; dropKeptWindows() or the main window's own destruction
    // deletes them.
    for (auto& [key, w] : kept_)
        if (w) w->hide();
    clockTimer_->stop();
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // A plain Escape closes the window, through the same questions as the exit button. With a
    // modifier held, or with the focus inside a child frame, the key goes to the default handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Only while the focus is on the main window itself, not inside a child screen.
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (qobject_cast<QMdiSubWindow*>(w)) return QMainWindow::keyPressEvent(event);
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events also come when the window returns from being hidden; the clock start and the
    // reminder belong to the first one only.
    if (shown_) return;
    shown_ = true;
    // Fills the panel at once; the timer alone would leave it blank for the first second.
    updateClock();
    clockTimer_->start();
    const QString reminder = u8("生日提醒");
    // The flag counts as set when the setting is missing. The registration test keeps trigger()
    // from greeting the user with its "not available" message at start-up.
    if (dm_.settings().readFlag("dl", "srtx", true) && (actions_.count(reminder) || factories_.count(reminder)))
        trigger(reminder);
}

// Date, time and weekday come from the one moment passed in, so they agree even at midnight. The
// date follows the locale's short form, while the time is fixed to 24 hours with leading zeros, as
// in 09:05:07.
QString TForm1::clockText(const QDateTime& now)
{
    return QLocale().toString(now.date(), QLocale::ShortFormat) + ' ' + now.time().toString("HH:mm:ss") + ' '
        + WeekdayNames::of(now.date());
}

void TForm1::updateClock() { clock_->setText(clockText(QDateTime::currentDateTime())); }
