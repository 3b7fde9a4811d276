/*
 * Prepares the database and runs the login as a modal dialog. run() calls prepare() once, which
 * reads the settings, fills the fields, converts a Jet file if needed and opens the database; if
 * that sets stopped_ or abandoned_, the dialog is not shown and run() returns false. The login
 * button leads to logIn(), which turns the result of LoginService::attempt into a message and a
 * focus, or closes the dialog. On first showing, a queued call to welcome() greets a first run.
 */
#include "shell/login_dialog.h"

#include "platform/desktop_services.h"
#include "services/app_info.h"
#include "services/background_picture.h"
#include "services/data_module.h"
#include "services/prompts.h"
#include "shell/builtin_pictures.h"
#include "shell/jet_import_offer.h"
#include "widgets/window_keys.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

Tdl::Tdl(TDataModule2& dm, DesktopServices& desktop, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint),
      dm_(dm), desktop_(desktop), service_(dm)
{
    setObjectName("Tdl");
    // The size is fixed because the children are placed by absolute coordinates, without a layout.
    setFixedSize(470, 201);

    picture_ = new QLabel(this);
    picture_->setObjectName("picture");
    picture_->setGeometry(6, 6, 155, 190);
    picture_->setScaledContents(true);
    picture_->setPixmap(BuiltinPictures::loginPicture());

    auto* nameLabel = new QLabel(QStringLiteral("登录名称："), this);
    nameLabel->setGeometry(185, 28, 70, 22);
    name_ = new QLineEdit(this);
    name_->setObjectName("loginName");
    name_->setGeometry(258, 28, 190, 22);
    name_->setMaxLength(LoginService::kLoginNameWidth);
    nameLabel->setBuddy(name_);

    auto* passwordLabel = new QLabel(QStringLiteral("登录密码："), this);
    passwordLabel->setGeometry(185, 60, 70, 22);
    password_ = new QLineEdit(this);
    password_->setObjectName("password");
    password_->setGeometry(258, 60, 190, 22);
    password_->setEchoMode(QLineEdit::Password);
    password_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*", not the style's dot
    passwordLabel->setBuddy(password_);

    remember_ = new QCheckBox(QStringLiteral("记住密码"), this);
    remember_->setObjectName("rememberPassword");
    remember_->setGeometry(258, 92, 80, 20);
    birthday_ = new QCheckBox(QStringLiteral("自动打开生日提醒"), this);
    birthday_->setObjectName("birthdayReminder");
    birthday_->setGeometry(340, 92, 125, 20);
    // The box with the focus is plainly marked, whatever the style draws.
    setStyleSheet(QStringLiteral("QCheckBox:focus { background: #cfe3fa; border: 1px dotted #1565c0; }"));

    hint_ = new QLabel(LoginService::hintText(), this);
    hint_->setObjectName("hint");
    hint_->setGeometry(185, 120, 280, 20);
    hint_->setStyleSheet("color: #1565c0;");

    login_ = new QPushButton(QStringLiteral("登 录"), this);
    login_->setObjectName("loginButton");
    login_->setGeometry(268, 155, 80, 28);
    exit_ = new QPushButton(QStringLiteral("退 出"), this);
    exit_->setObjectName("exitButton");
    exit_->setGeometry(368, 155, 80, 28);
    // With autoDefault, Enter presses the button that has the focus. This works together with the
    // exceptions given to WindowKeys below, which keep Enter from moving on there.
    login_->setAutoDefault(true);
    exit_->setAutoDefault(true);

    // Enter also acts as Tab, so this order is the path of a quick login: name, password,
    // remember, login. The birthday box stands beside the remember box but comes last, out of that
    // path.
    setTabOrder(name_, password_);
    setTabOrder(password_, remember_);
    setTabOrder(remember_, login_);
    setTabOrder(login_, exit_);
    setTabOrder(exit_, birthday_);

    auto* keys = new WindowKeys(this);
    keys->setEnterAsTab(true);
    keys->exceptEnterIn(login_);
    keys->exceptEnterIn(exit_);

    // The login name is taken whole when it gets the focus: typing "001" over "sa" gives "001".
    name_->installEventFilter(this);

    connect(login_, &QPushButton::clicked, this, &Tdl::logIn);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);
}

// Leaves by one of three ways: ready to show, stopped_ or abandoned_. The settings are tested
// first because the later steps depend on them, and the Jet conversion must precede
// openDatabase().
void Tdl::prepare()
{
    prepared_ = true;
    // An unreadable Default.ini is not a missing one: its database is unknown, nothing is opened or made.
    if (const QString problem = service_.settingsReadProblem(); !problem.isEmpty()) {
        dm_.prompts().error(this, problem);
        stopped_ = true;
        return;
    }
    // Within the same size limits as the background.
    const QImage image = BackgroundPicture::read(dm_.dir().file("log.jpg"));
    // Without a readable log.jpg the built-in picture from the constructor stays.
    if (!image.isNull()) picture_->setPixmap(QPixmap::fromImage(image));

    const LoginService::Defaults d = service_.prepare();
    name_->setText(d.loginName);
    remember_->setChecked(d.remember);
    password_->setText(d.password);
    birthday_->setChecked(d.birthdayReminder);
    // This has to follow the assignment from the defaults above, which would tick the box again.
    if (!dm_.credentials().available()) {
        // Nothing could be remembered: the box says so instead of being ticked for nothing.
        remember_->setChecked(false);
        remember_->setEnabled(false);
        remember_->setToolTip(QStringLiteral("这台电脑没有可用的密码保存服务（钥匙环），无法记住密码"));
    }

    // An Access/Jet file is converted first, or the start-up ends.
    const JetImportOffer::Outcome jet = dm_.isServer() ? JetImportOffer::Outcome::NotJet : JetImportOffer::offer(this, dm_);
    if (jet == JetImportOffer::Outcome::Declined || jet == JetImportOffer::Outcome::Failed) {
        abandoned_ = true;
        return;
    }
    // A failure to open is shown but does not end the start-up by itself: the dialog still
    // appears. Only a declined server setup stops it.
    const QString error = service_.openDatabase();
    if (!error.isEmpty()) dm_.prompts().error(this, error);
    if (dm_.serverSetupDeclined()) {
        stopped_ = true;
        return;
    }
    else if (const QString warning = service_.writeWarning(); !warning.isEmpty()) dm_.prompts().warn(this, warning);

    setWindowTitle(AppInfo::productTitle() + ' ' + AppInfo::version());
}

// Centres on the area free of panels. On an available area of 1920 by 1080 at the origin the
// centres are (959, 539) and (234, 100), so the dialog goes to (725, 439).
bool Tdl::run()
{
    if (!prepared_) prepare();
    if (stopped_ || abandoned_) return false;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    return exec() == QDialog::Accepted;
}

bool Tdl::eventFilter(QObject* watched, QEvent* event)
{
    // The selection is deferred until the current event is done, because a mouse press that brings
    // the focus would otherwise clear it again. By then the focus may have moved on, hence the
    // second test.
    if (watched == name_ && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, name_, [e = name_] { if (e->hasFocus()) e->selectAll(); });
    return QDialog::eventFilter(watched, event);
}

void Tdl::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Later showings skip the greeting. The zero timer lets showEvent() finish, so the greeting
    // comes from the event loop and not from inside the show.
    if (welcomed_) return;
    welcomed_ = true;
    QTimer::singleShot(0, this, &Tdl::welcome);
}

void Tdl::welcome()
{
    if (!service_.firstRun()) return;
    dm_.prompts().info(nullptr, LoginService::welcomeText(), QStringLiteral("温馨提示"));
    desktop_.createShortcut(AppInfo::productTitle(), QCoreApplication::applicationFilePath(), dm_.dir().root());
}

// Each failed outcome puts the focus where the user must correct something and keeps the dialog
// open, except too many failures, which rejects it and makes run() return false. A database error
// leaves the entries as they are for another attempt.
void Tdl::logIn()
{
    Prompts& prompts = dm_.prompts();
    const LoginService::Result r = service_.attempt(name_->text(), password_->text());
    switch (r.outcome) {
    case LoginService::Outcome::EmptyName:
        prompts.info(this, QStringLiteral("请先填写“登录名称”!"));
        name_->setFocus();
        break;
    case LoginService::Outcome::NotFound:
        prompts.info(this, QStringLiteral("\"登录名称\"不存在,请重新填写!"));
        name_->setFocus();
        name_->selectAll();
        break;
    case LoginService::Outcome::WrongPassword:
        prompts.info(this, QStringLiteral("“登录密码”有误,请重新填写!"));
        password_->setFocus();
        password_->selectAll();
        break;
    case LoginService::Outcome::Waiting:
        prompts.info(this, LoginService::waitText(r.waitSeconds));
        password_->setFocus();
        password_->selectAll();
        break;
    case LoginService::Outcome::TooManyFailures:
        prompts.plain(this, QStringLiteral("错误次数过多，系统将自动退出！"));
        reject();
        break;
    case LoginService::Outcome::DatabaseError:
        prompts.error(this, r.error);
        break;
    case LoginService::Outcome::Accepted:
        // The settings must be writable before the login counts. Otherwise the operator is
        // cleared, so that nobody stays logged in, and stopped_ makes a later run() return false
        // at once.
        if (const QString problem = service_.settingsWriteProblem(); !problem.isEmpty()) {
            prompts.error(this, problem);
            dm_.currentOperator() = {};
            stopped_ = true;
            reject();
            break;
        }
        // accept() only ends the modal loop; exec() returns after this slot does, so the success
        // is recorded before run() hands back its result.
        accept();
        service_.recordSuccess(name_->text(), password_->text(), remember_->isChecked(), birthday_->isChecked());
        break;
    }
}
