#pragma once
// TForm1: the main window — menus, banner, button column, child screens, status bar and clock.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>

class ChildScreen;
class DesktopServices;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class TDataModule2;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    using ScreenFactory = std::function<ChildScreen*(TDataModule2&, TForm1&)>;
    using Action = std::function<void()>;

    // Key of the "账套备份" button when it differs from the menu entry (it starts in .\backup).
    static QString backupButtonEntry() { return QStringLiteral("按钮:账套备份"); }

    TForm1(TDataModule2& dm, DesktopServices& desktop, QWidget* parent = nullptr);
    ~TForm1() override;

    TDataModule2& dm() const { return dm_; }
    DesktopServices& desktop() const { return desktop_; }

    // Registration, done once before start() (src/app/screens.cpp).
    // A child screen opened by a menu entry or button: one instance, created on the first request.
    void registerScreen(const QString& entry, ScreenFactory factory);
    // Anything else an entry does (modal windows, backups, a screen in a special view).
    void registerAction(const QString& entry, Action action);
    // Runs after every open screen agreed to close (the backup question); false keeps the window open.
    void setExitStep(std::function<bool()> step) { exitStep_ = std::move(step); }
    // How the login runs; by default the login dialog, modally.
    void setLoginStep(std::function<bool()> step) { loginStep_ = std::move(step); }

    // Creation: login, company name and picture, caption and status bar, restricted role, maximized.
    // False when the login was cancelled; the window is then not to be used.
    bool start();

    // Opens the screen registered under `entry`, or brings the open one forward. Null when no screen
    // is registered there or creating it failed (the error has been shown).
    ChildScreen* openScreen(const QString& entry);
    template <class T> T* openScreenAs(const QString& entry) { return qobject_cast<T*>(openScreen(entry)); }
    // The open instance, or null.
    ChildScreen* openedScreen(const QString& entry) const;
    // Does what choosing the menu entry (or button key) does; "尚未提供" for entries without a screen.
    // In the restricted role the entries below do nothing.
    void trigger(const QString& entry);
    // Entries (and action keys) the restricted role may not use.
    static QStringList refusedInRestrictedRole();
    // A window kept for the whole run, created on the first request, owned by the main window.
    QWidget* keptWindow(const QString& key, const std::function<QWidget*()>& create);

    // Asks every open child screen to agree (its own close question) and closes them all; the entries
    // that were open, bottom first. Nothing closes and false is returned when one refuses.
    // With `ask` false the screens close without their questions (they agreed already).
    bool closeScreens(QStringList* entries = nullptr, bool ask = true);
    // Asks every open child screen's close question, topmost first; false when one refuses.
    bool screensAgreeToClose();
    // Destroys the windows kept for the run; the next request creates them afresh (after a restore).
    void dropKeptWindows();

    void startScreenSaver();
    void startCalculator();
    // "软件升级": asks, closes the main window and then starts the updater.
    void runUpdater();

    // Banner text and background picture (also refreshed by the company information window).
    QString bannerText() const;
    void setBannerText(const QString& text);
    // Loads and stretches the picture (within BackgroundPicture's limits); false (and no picture)
    // when it cannot be loaded.
    bool setBackgroundPicture(const QString& file);
    bool hasBackgroundPicture() const;

    QAction* menuEntry(const QString& entry) const;
    QMdiArea* mdiArea() const;
    QString statusText(int panel) const;

    // The clock panel's text: short date, time, weekday name.
    static QString clockText(const QDateTime& now);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildMenus();
    QWidget* buildBanner();
    QWidget* buildButtons();
    void loadCompany();
    void applyRestrictedRole();
    void updateClock();
    QMdiSubWindow* frameOf(const QString& entry) const;

    TDataModule2& dm_;
    DesktopServices& desktop_;
    std::function<bool()> loginStep_;
    std::function<bool()> exitStep_;
    std::map<QString, ScreenFactory> factories_;
    std::map<QString, Action> actions_;
    std::map<QString, QPointer<QMdiSubWindow>> open_;
    std::map<QString, QPointer<QWidget>> kept_;
    std::map<QString, QAction*> entries_;
    std::map<QString, QMenu*> menus_;
    class Background;
    Background* mdi_;
    QLabel* companyName_;
    QLabel* credits_;
    QLabel* operator_;
    QLabel* clock_;
    QTimer* clockTimer_;
    bool shown_ = false;
};
