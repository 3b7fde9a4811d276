/*
 * Drives the login dialog through its controls and checks what each try leaves in the prompts, the
 * settings file, the credential store and the database. A TempProgramDir holds the folder, the
 * data module and the recorders of a test, and a LoginRun on top of it is one program start. A
 * second LoginRun is the next start; a fresh TDataModule2 over the same path makes it a restart
 * that shares just the files, the prompts and the credentials. The key dl/cs counts successful
 * logins, so tests that want no first-run notice write it before the dialog starts.
 */
#include "login_test_support.h"
#include "services/app_info.h"
#include "services/password_change.h"
#include "services/password_hash.h"
#include "services/text_codec.h"
#include "shell/login_dialog.h"
#include "support/key_input.h"
#include "support/read_only_path.h"
#include "support/recording_desktop_services.h"
#include "support/sqlcipher_shell.h"
#include "support/temp_program_dir.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Prompts are compared with these texts character by character, so the mix of half-width and
// full-width punctuation matters.
const QString kEmptyName = QStringLiteral("请先填写“登录名称”!");
const QString kNotFound = QStringLiteral("\"登录名称\"不存在,请重新填写!");
const QString kWrongPassword = QStringLiteral("“登录密码”有误,请重新填写!");
const QString kTooMany = QStringLiteral("错误次数过多，系统将自动退出！");

// A prepared and shown login dialog over a temporary program directory.
struct LoginRun {
    explicit LoginRun(TDataModule2& dm) : dialog(dm, desktop)
    {
        dialog.prepare();
        dialog.show();
        QCoreApplication::processEvents();  // the first-run notice comes right after showing
    }
    // The short way in: it sends no keys and so does not depend on the focus. The check boxes keep
    // the state the start-up gave them.
    void logIn(const QString& name, const QString& password)
    {
        dialog.loginNameEdit()->setText(name);
        dialog.passwordEdit()->setText(password);
        QTest::mouseClick(dialog.loginButton(), Qt::LeftButton);
    }
    // As a clerk types: the name over the old one, Enter, the password, Enter to 记住密码, Enter to
    // 登 录, Enter.
    void logInByKeyboard(const QString& name, const QString& password)
    {
        // The key filter goes by the application's focus widget, and setFocus takes effect there
        // only in an active window.
        dialog.activateWindow();
        QLineEdit* n = dialog.loginNameEdit();
        n->setFocus();
        n->selectAll();
        typeText(n, name);
        QTest::keyClick(n, Qt::Key_Return);
        // A remembered password may already be in the edit. It is deleted rather than typed over,
        // because an empty password types nothing and would leave the old text standing.
        dialog.passwordEdit()->selectAll();
        QTest::keyClick(dialog.passwordEdit(), Qt::Key_Delete);
        typeText(dialog.passwordEdit(), password);
        QTest::keyClick(dialog.passwordEdit(), Qt::Key_Return);
        QTest::keyClick(dialog.rememberBox(), Qt::Key_Return);
        QTest::keyClick(dialog.loginButton(), Qt::Key_Return);
    }
    bool accepted() const { return dialog.result() == QDialog::Accepted && !dialog.isVisible(); }
    // The visibility is needed here: a QDialog's result starts as 0, which is Rejected, so an open
    // dialog would already count as cancelled.
    bool cancelled() const { return dialog.result() == QDialog::Rejected && !dialog.isVisible(); }

    // Must stay declared before dialog: members are built in declaration order, and the dialog's
    // constructor is handed this object.
    RecordingDesktopServices desktop;
    Tdl dialog;
};

}  // namespace

TEST(LoginDialog, LayoutCaptionAndDefaultsOfAFreshInstallation)
{
    // With false the folder has no database yet, so the start-up has to make one; the last checks
    // rely on that.
    TempProgramDir p(false);
    LoginRun run(p.dm());
    Tdl& d = run.dialog;
    EXPECT_EQ(d.windowTitle(), "青禾照相馆管理系统(普及版) v24.1118");
    EXPECT_EQ(d.size(), QSize(470, 201));
    // Equal minimum and maximum sizes make a window that cannot be resized.
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(d.picture()->size(), QSize(155, 190));
    EXPECT_FALSE(d.picture()->pixmap().isNull());  // the built-in picture

    EXPECT_EQ(inputByLabel(&d, "登录名称："), d.loginNameEdit());
    EXPECT_EQ(inputByLabel(&d, "登录密码："), d.passwordEdit());
    EXPECT_EQ(d.loginNameEdit()->text(), "sa");
    EXPECT_EQ(d.passwordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.passwordEdit()->text(), "");
    // Two Chinese and two Latin characters must show four asterisks, one per character; counted in
    // UTF-8 bytes it would be eight.
    d.passwordEdit()->setText(QStringLiteral("密码a1"));
    EXPECT_EQ(d.passwordEdit()->displayText(), "****");
    d.passwordEdit()->clear();
    EXPECT_EQ(d.rememberBox()->text(), "记住密码");
    EXPECT_EQ(d.birthdayBox()->text(), "自动打开生日提醒");
    EXPECT_TRUE(d.rememberBox()->isChecked());
    EXPECT_TRUE(d.birthdayBox()->isChecked());
    EXPECT_EQ(d.loginButton()->text(), "登 录");
    EXPECT_EQ(d.exitButton()->text(), "退 出");
    // The label is reached by its object name, so renaming it in the dialog breaks this lookup.
    auto* hint = d.findChild<QLabel*>("hint");
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->text().contains("001"));
    EXPECT_TRUE(hint->text().contains(TDataModule2::initialPassword()));
    // The database was made at the default location.
    EXPECT_TRUE(QFile::exists(p.file("data/ZAzudo.mdb")));
    EXPECT_TRUE(p.db().isOpen());
}

TEST(LoginDialog, PictureFromLogJpgOrTheBuiltInOne)
{
    TempProgramDir p(false);
    QImage red(40, 50, QImage::Format_RGB32);
    red.fill(Qt::red);
    red.save(p.file("log.jpg"), "PNG");  // content decides, not the name
    LoginRun withFile(p.dm());
    EXPECT_EQ(withFile.dialog.picture()->pixmap().size(), QSize(40, 50));

    p.writeFile("log.jpg", "not a picture at all");
    LoginRun broken(p.dm());
    EXPECT_EQ(broken.dialog.picture()->pixmap().size(), QSize(155, 190));
    // A broken picture is passed over without a message. The first-run notice may be among the
    // records, but its title is 温馨提示, not 提示.
    for (const auto& r : p.prompts.records) EXPECT_NE(r.title, "提示") << r.text.toStdString();

    // A picture past the size limits is not read: the built-in one stays.
    QImage huge(10001, 2, QImage::Format_RGB32);
    // At 10001 x 2 pixels the file stays small, so it is the width that gets it refused.
    huge.fill(Qt::red);
    huge.save(p.file("log.jpg"), "PNG");
    LoginRun tooWide(p.dm());
    EXPECT_EQ(tooWide.dialog.picture()->pixmap().size(), QSize(155, 190));
    // The opposite case: a good 40 x 50 picture, padded to 21 MiB by the resize below. Its pixel
    // size is within the limits, so it is the file size that gets it refused.
    red.save(p.file("log.jpg"), "PNG");
    QFile big(p.file("log.jpg"));
    ASSERT_TRUE(big.open(QIODevice::ReadWrite));
    ASSERT_TRUE(big.resize(21 * 1024 * 1024));
    big.close();
    LoginRun tooLarge(p.dm());
    EXPECT_EQ(tooLarge.dialog.picture()->pixmap().size(), QSize(155, 190));
}

TEST(LoginDialog, FocusOrderAndEnterAsNextControl)
{
    TempProgramDir p;
    // One earlier login on record keeps the first-run notice away; the check for no prompts at the
    // end needs that.
    p.dm().settings().writeInteger("dl", "cs", 1);
    LoginRun run(p.dm());
    Tdl& d = run.dialog;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // The name edit stands at both ends to close the ring: seven entries give six Tab steps, the
    // last one from the birthday box back to the name.
    const QList<QWidget*> order{d.loginNameEdit(), d.passwordEdit(), d.rememberBox(), d.loginButton(), d.exitButton(),
                                d.birthdayBox(), d.loginNameEdit()};
    for (int i = 0; i + 1 < order.size(); ++i) {
        order[i]->setFocus();
        QTest::keyClick(order[i], Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i + 1]) << i;
    }

    d.loginNameEdit()->setFocus();
    QTest::keyClick(d.loginNameEdit(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), d.passwordEdit());
    // The keypad's Enter arrives with KeypadModifier set and must move the focus just as the main
    // key does.
    QTest::keyClick(d.passwordEdit(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(QApplication::focusWidget(), d.rememberBox());
    QTest::keyClick(d.rememberBox(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), d.loginButton());
    d.birthdayBox()->setFocus();
    QTest::keyClick(d.birthdayBox(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), d.loginNameEdit());
    // Enter moved the focus and logged nobody in.
    EXPECT_TRUE(p.prompts.records.isEmpty());
    EXPECT_TRUE(d.isVisible());
}

TEST(LoginDialog, EscCloseBoxAndExitCancel)
{
    TempProgramDir p;
    // Each pass is a new start closed in its own way: Esc, the window's close box, the exit
    // button. All three must end as Rejected and leave neither an operator nor a saved login name.
    for (int how = 0; how < 3; ++how) {
        LoginRun run(p.dm());
        if (how == 0) QTest::keyClick(run.dialog.loginNameEdit(), Qt::Key_Escape);
        if (how == 1) run.dialog.close();
        if (how == 2) QTest::mouseClick(run.dialog.exitButton(), Qt::LeftButton);
        EXPECT_TRUE(run.cancelled()) << how;
    }
    EXPECT_TRUE(p.dm().currentOperator().isEmpty());
    EXPECT_FALSE(p.dm().settings().hasKey("dl", "user"));
}

TEST(LoginDialog, MessagesOfRefusedLogins)
{
    TempProgramDir p;
    struct Case {
        const char* name;
        const char* password;
        QString text;
    };
    const Case cases[] = {
        {"", "123", kEmptyName},
        {"nobody", "123", kNotFound},
        {"sa", "wrong", kWrongPassword},
    };
    for (const Case& c : cases) {
        // A new dialog for each case keeps the refusals from adding up to the limit of one run.
        LoginRun run(p.dm());
        // Nobody has logged in yet, so each start brings the first-run notice; it is dropped here
        // so that exactly one prompt is left to check.
        p.prompts.clear();
        run.logIn(QString::fromUtf8(c.name), QString::fromUtf8(c.password));
        ASSERT_EQ(p.prompts.records.size(), 1) << c.name;
        EXPECT_EQ(p.prompts.last()->title, "提示");
        EXPECT_EQ(p.prompts.last()->text, c.text);
        EXPECT_EQ(p.prompts.last()->buttons, Prompts::Ok);
        EXPECT_TRUE(run.dialog.isVisible()) << c.name;
    }
    EXPECT_TRUE(p.dm().currentOperator().isEmpty());
}

TEST(LoginDialog, ThreeWrongPasswordsOverAllNamesEndIt_NotFoundNamesDoNotCount)
{
    TempProgramDir p;
    LoginRun run(p.dm());
    // The count runs over all names of one dialog: x1 makes 1, x2 under another name makes 2, and
    // the three unknown names add nothing. The dialog is therefore still open with 2 failures, and
    // x3 is the one that ends it.
    run.logIn("sa", "x1");
    run.logIn("nobody", "x");
    run.logIn("001", "x2");
    run.logIn("还是没有", "x");
    run.logIn("ghost", "x");
    EXPECT_TRUE(run.dialog.isVisible());
    EXPECT_EQ(run.dialog.failures(), 2);
    p.prompts.clear();
    run.logIn("SA", "x3");
    // The third wrong password shows the closing message alone, not the usual wrong-password text
    // before it.
    ASSERT_EQ(p.prompts.records.size(), 1);
    EXPECT_EQ(p.prompts.last()->text, kTooMany);
    EXPECT_EQ(p.prompts.last()->title, Prompts::applicationTitle());
    EXPECT_EQ(p.prompts.last()->icon, Prompts::NoIcon);
    EXPECT_TRUE(run.cancelled());
    EXPECT_TRUE(p.dm().currentOperator().isEmpty());
    // The login counter is written on success only, so a run ended by wrong passwords leaves no
    // key behind.
    EXPECT_FALSE(p.dm().settings().hasKey("dl", "cs"));
}

TEST(LoginDialog, LoginNameIgnoresCase_PasswordDoesNot)
{
    TempProgramDir p;
    // The stored password mixes upper and lower case, so a comparison that folds case either way
    // would let one of the refused tries in.
    setStoredPassword(p.db(), "sa", PasswordHash::make("Abc"));
    struct Case {
        const char* name;
        const char* password;
        bool accepted;
    };
    const Case cases[] = {{"sa", "Abc", true}, {"SA", "Abc", true}, {"Sa", "Abc", true},
                          {"sa", "abc", false}, {"sa", "ABC", false}, {"sa", "Abc ", false}};
    for (const Case& c : cases) {
        // A fresh module for each case starts without an operator, so the checks below cannot pass
        // on what an earlier case left. The three refusals stay below the five that make a name
        // wait.
        TDataModule2 dm(ProgramDir(p.path()), p.prompts, p.credentials);
        LoginRun run(dm);
        run.logIn(c.name, c.password);
        EXPECT_EQ(run.accepted(), c.accepted) << c.name << " " << c.password;
        if (c.accepted) {
            EXPECT_EQ(dm.currentOperator().code, "01");
            EXPECT_EQ(dm.currentOperator().name, "管理员");
            // The name is kept as it was typed, not as the employee's row spells it: after SA both
            // the operator and dl/user hold SA.
            EXPECT_EQ(dm.currentOperator().loginName, QString::fromUtf8(c.name));
            EXPECT_EQ(p.dm().settings().readString("dl", "user"), QString::fromUtf8(c.name));
        }
    }
}

TEST(LoginDialog, StoredFormsEmptyNullAndClearText)
{
    TempProgramDir p;
    // Three stored forms that are not hashes: an empty string, NULL and clear text. The first two
    // both mean that the empty password logs in.
    addEmployee(p.db(), "10", "空密码", "empty", QString(""));
    addEmployee(p.db(), "11", "无密码", "null", Value());
    addEmployee(p.db(), "12", "旧版本", "old", QString("Old-Pw"));
    struct Case {
        const char* name;
        const char* password;
        bool accepted;
    };
    // The accepted try of each name comes first and replaces the stored form by a hash, so the
    // refused try after it is checked against that hash. The single blank for null shows that a
    // password is not trimmed to nothing.
    const Case cases[] = {{"empty", "", true}, {"empty", "x", false}, {"null", "", true}, {"null", " ", false},
                          {"old", "Old-Pw", true}, {"old", "old-pw", false}};
    for (const Case& c : cases) {
        TDataModule2 dm(ProgramDir(p.path()), p.prompts, p.credentials);
        LoginRun run(dm);
        run.logIn(c.name, c.password);
        EXPECT_EQ(run.accepted(), c.accepted) << c.name << " '" << c.password << "'";
    }
}

TEST(LoginDialog, EachLoginOfANewDatabaseHasItsOwnSalt)
{
    QINGHE_FILE_DATABASE_ONLY();  // the server's seed rows: ServerStartUp
    TempProgramDir p(false);
    {
        LoginRun run(p.dm());  // the start-up makes the new database
        run.logIn("001", "123");
        EXPECT_TRUE(run.accepted());
    }
    // The shell separates columns with a bar, so section 0 is the login name and the rest of the
    // row is the stored password. Sorting by BM puts sa first.
    const QStringList rows = SqlcipherShell::run(p.file("data/ZAzudo.mdb"), "SELECT DLMC, MM FROM bm_yg ORDER BY BM;")
                                 .split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 2) << rows.join('\n').toStdString();
    const QString sa = rows[0].section('|', 1), restricted = rows[1].section('|', 1);
    EXPECT_EQ(rows[0].section('|', 0, 0), "sa");
    EXPECT_TRUE(PasswordHash::isHashForm(sa)) << sa.toStdString();
    EXPECT_TRUE(PasswordHash::isHashForm(restricted)) << restricted.toStdString();
    // "$argon2id$v=19$m=…,t=…,p=…$salt$hash": neither the salt nor the hash is shared.
    EXPECT_NE(sa.section('$', 4, 4).toStdString(), restricted.section('$', 4, 4).toStdString());
    // The leading $ makes section 0 empty, so 1 is the algorithm, 2 the version, 3 the costs, 4
    // the salt and 5 the hash. Both logins start with the same password, 123, so their hashes can
    // differ only because their salts do.
    EXPECT_NE(sa.section('$', 5, 5).toStdString(), restricted.section('$', 5, 5).toStdString());
    for (const char* name : {"sa", "001"}) {
        TDataModule2 dm(ProgramDir(p.path()), p.prompts, p.credentials);
        LoginRun run(dm);
        run.logIn(name, "123");
        EXPECT_TRUE(run.accepted()) << name;
    }
}

TEST(LoginDialog, APasswordStoredInClearIsReplacedByItsHashAtTheFirstSuccessfulLogin)
{
    TempProgramDir p;
    p.dm().settings().writeInteger("dl", "cs", 1);
    addEmployee(p.db(), "12", "旧版本", "old", QString("Old-Pw"));
    addEmployee(p.db(), "10", "空密码", "empty", QString(""));
    addEmployee(p.db(), "11", "无密码", "null", Value());
    struct Case { const char* name; const char* password; };
    for (const Case& c : {Case{"old", "Old-Pw"}, Case{"empty", ""}, Case{"null", ""}}) {
        SCOPED_TRACE(c.name);
        // coalesce turns NULL into a visible mark; without it NULL and an empty string would both
        // print as an empty line, and a change from one to the other would go unseen.
        const QString mm = QStringLiteral("SELECT coalesce(MM, '<null>') FROM bm_yg WHERE DLMC = '%1';").arg(c.name);
        // Read through the shell and not through the program's own connection, so it is the state
        // other readers of the database get.
        const QString before = SqlcipherShell::run(p.databaseLocation(), mm).trimmed();
        {
            // A wrong password leaves the clear text as it is.
            TDataModule2 dm(ProgramDir(p.path()), p.prompts, p.credentials);
            LoginRun run(dm);
            run.logInByKeyboard(QString::fromUtf8(c.name), "wrong");
            EXPECT_FALSE(run.accepted());
            EXPECT_EQ(SqlcipherShell::run(p.databaseLocation(), mm).trimmed().toStdString(), before.toStdString());
            // The same dialog goes on after the refusal: one wrong password is below the limit of
            // three, and the keyboard helper empties the edit before it types.
            run.logInByKeyboard(QString::fromUtf8(c.name), QString::fromUtf8(c.password));
            EXPECT_TRUE(run.accepted());
        }
        const QString after = SqlcipherShell::run(p.databaseLocation(), mm).trimmed();
        EXPECT_TRUE(after.startsWith("$argon2id$")) << after.toStdString();
        EXPECT_TRUE(PasswordHash::isHashForm(after));
        EXPECT_TRUE(PasswordHash::check(QString::fromUtf8(c.password), after));
        // And the same password opens it again, now through the hash.
        TDataModule2 dm(ProgramDir(p.path()), p.prompts, p.credentials);
        LoginRun again(dm);
        again.logInByKeyboard(QString::fromUtf8(c.name), QString::fromUtf8(c.password));
        EXPECT_TRUE(again.accepted());
        // An unchanged string means that the login only checked the hash. Making it anew would
        // draw a new salt and change the text.
        EXPECT_EQ(SqlcipherShell::run(p.databaseLocation(), mm).trimmed().toStdString(), after.toStdString());
    }
}

TEST(LoginDialog, FiveWrongPasswordsForOneNameWaitThirtySecondsAlsoAfterARestart)
{
    TempProgramDir p;
    p.dm().settings().writeInteger("dl", "cs", 1);
    qint64 now = 1'800'000'000;  // the injected clock: no test waits
    // The lambda holds a reference to now, so raising now moves the time of every dialog that was
    // given this clock.
    const auto clock = [&now] { return now; };
    // Each row prints as name and count, for example sa|5; a name without wrong passwords has no
    // row.
    const QString failures = QStringLiteral("SELECT DLMC || '|' || CS FROM gg_dlsb ORDER BY DLMC;");
    // Each start is a new run: the run's own limit of three ends none of them.
    struct Try { const char* name; const char* password; qint64 later; QString message; };
    // The third field is the number of seconds that pass before the try. The five wrong ones fall
    // at 0, 5, 10, 15 and 16 s. The right password then comes 0, 10 and 29 s after the fifth,
    // which leaves 30, 20 and 1 s to wait.
    const QList<QList<Try>> starts = {
        {{"sa", "w1", 0, kWrongPassword}, {"SA", "w2", 5, kWrongPassword}},
        {{"sa", "w3", 5, kWrongPassword}, {"sa", "w4", 5, kWrongPassword}},
        {{"Sa", "w5", 1, kWrongPassword},
         // Now the name waits 30 s after its last wrong password, the right one too.
         {"sa", "123", 0, "这个登录名称连续输错密码5次，请30秒后再试！"},
         {"sa", "123", 10, "这个登录名称连续输错密码5次，请20秒后再试！"},
         {"sa", "123", 19, "这个登录名称连续输错密码5次，请1秒后再试！"}},
    };
    for (int start = 0; start < starts.size(); ++start) {
        SCOPED_TRACE(start);
        TDataModule2 dm(ProgramDir(p.path()), p.prompts, p.credentials);
        LoginRun run(dm);
        // The clock must be in place before the first try, or that try would be stamped with the
        // real time.
        run.dialog.setClock(clock);
        for (const Try& t : starts[start]) {
            now += t.later;
            p.prompts.clear();
            run.logInByKeyboard(QString::fromUtf8(t.name), QString::fromUtf8(t.password));
            EXPECT_EQ(p.prompts.texts(), QStringList{t.message}) << t.password;
            // In the third start four tries are refused, yet the dialog stays open: those made
            // during the wait do not count towards the limit of three.
            EXPECT_TRUE(run.dialog.isVisible());
        }
        QTest::mouseClick(run.dialog.exitButton(), Qt::LeftButton);
    }
    // One row for sa, SA and Sa together, and still 5: the three tries during the wait neither
    // raised the count nor started the wait again.
    EXPECT_EQ(SqlcipherShell::run(p.databaseLocation(), failures).trimmed(), "sa|5");
    {
        // Another login name does not wait.
        TDataModule2 dm(ProgramDir(p.path()), p.prompts, p.credentials);
        LoginRun run(dm);
        run.dialog.setClock(clock);
        p.prompts.clear();
        // The clock has not moved since the last refusal, so sa would still have to wait here. The
        // wait belongs to the name, not to the program.
        run.logInByKeyboard("001", "123");
        EXPECT_TRUE(run.accepted()) << p.prompts.texts().join('|').toStdString();
    }
    {
        // 30 s after the last wrong one: the right password logs in and the count starts afresh.
        now += 1;
        TDataModule2 dm(ProgramDir(p.path()), p.prompts, p.credentials);
        LoginRun run(dm);
        run.dialog.setClock(clock);
        p.prompts.clear();
        run.logInByKeyboard("sa", "123");
        EXPECT_TRUE(run.accepted()) << p.prompts.texts().join('|').toStdString();
    }
    // A successful login removes the row instead of setting its count to 0.
    EXPECT_EQ(SqlcipherShell::run(p.databaseLocation(), failures).trimmed(), "");
    {
        // One wrong password after that is just wrong; a clock set back never makes the wait longer.
        TDataModule2 dm(ProgramDir(p.path()), p.prompts, p.credentials);
        LoginRun run(dm);
        run.dialog.setClock(clock);
        for (int i = 0; i < 2; ++i) run.logInByKeyboard("sa", "wrong");
        // 2 and not 7: the five from before the successful login are gone. Two tries also stay
        // below the limit that would close this dialog.
        EXPECT_EQ(SqlcipherShell::run(p.databaseLocation(), failures).trimmed(), "sa|2");
    }
    // A last wrong password dated an hour ahead of the clock stands for a clock that was set back
    // since. Taken as it is, the difference would ask for 3630 s; the wait is held to the full 30.
    p.db().exec("UPDATE gg_dlsb SET CS = 5, SJ = ?", {now + 3600});
    TDataModule2 dm(ProgramDir(p.path()), p.prompts, p.credentials);
    LoginRun run(dm);
    run.dialog.setClock(clock);
    p.prompts.clear();
    run.logInByKeyboard("sa", "123");
    EXPECT_EQ(p.prompts.texts(), QStringList{"这个登录名称连续输错密码5次，请30秒后再试！"});
}

TEST(LoginDialog, AnOlderDatabaseGetsTheTableOfWrongPasswordsWhenItOpens)
{
    TempProgramDir p;
    p.dm().settings().writeInteger("dl", "cs", 1);
    // Without this table the file looks like one from before the wait existed. It is closed so
    // that the new module below really opens it and runs the upgrade.
    p.db().exec("DROP TABLE gg_dlsb");
    p.db().close();
    TDataModule2 dm(ProgramDir(p.path()), p.prompts, p.credentials);
    LoginRun run(dm);  // the start-up opens and upgrades it
    EXPECT_EQ(SqlcipherShell::run(p.databaseLocation(), "SELECT count(*) FROM gg_dlsb;").trimmed(), "0");
    run.logInByKeyboard("sa", "wrong");
    // The new table works at once: the wrong password just typed is its first row.
    EXPECT_EQ(SqlcipherShell::run(p.databaseLocation(), "SELECT DLMC || '|' || CS FROM gg_dlsb;").trimmed(), "sa|1");
    run.logInByKeyboard("sa", "123");
    EXPECT_TRUE(run.accepted());
}

TEST(LoginDialog, FirstOfTwoEmployeesWithTheSameLoginName)
{
    TempProgramDir p;
    // The two names are equal once case is ignored, and the passwords differ, which shows whose
    // row is used.
    addEmployee(p.db(), "20", "甲", "twin", QString("a"));
    addEmployee(p.db(), "21", "乙", "TWIN", QString("b"));
    LoginRun run(p.dm());
    // b is the right password of the second twin. It is refused because only the first row found
    // is checked; the search does not go on to the next.
    run.logIn("twin", "b");
    EXPECT_FALSE(run.accepted());
    run.logIn("twin", "a");
    EXPECT_TRUE(run.accepted());
    EXPECT_EQ(p.dm().currentOperator().name, "甲");
}

TEST(LoginDialog, NamesHoldingQuotesOrSqlAreJustNotFound)
{
    TempProgramDir p;
    // Besides quotes and comment marks there are the two LIKE wildcards: matched as a pattern, %
    // would fit any name and _a would fit sa.
    const char* names[] = {"sa' OR '1'='1", "\"sa\"", "sa'--", "'; DROP TABLE bm_yg; --", "sa\" OR \"\"=\"", "%", "_a"};
    LoginRun run(p.dm());
    for (const char* n : names) {
        p.prompts.clear();
        run.logIn(QString::fromUtf8(n), "123");
        ASSERT_EQ(p.prompts.records.size(), 1) << n;
        EXPECT_EQ(p.prompts.last()->text, kNotFound) << n;
    }
    // Seven refusals and still no failure counted. Had they counted as wrong passwords, the third
    // would have closed the dialog.
    EXPECT_EQ(run.dialog.failures(), 0);
    // Still the two employees the database started with, so none of the names ran as a statement.
    EXPECT_EQ(p.db().scalar("SELECT count(*) FROM bm_yg").toInteger(), 2);
    run.logIn("sa", TDataModule2::initialPassword());
    EXPECT_TRUE(run.accepted());
}

TEST(LoginDialog, OverLongLoginNameIsCutToTheColumnWidth)
{
    TempProgramDir p;
    LoginRun run(p.dm());
    // The edit starts with a name in it, whose letters would take up part of the 50.
    run.dialog.loginNameEdit()->clear();
    QTest::keyClicks(run.dialog.loginNameEdit(), QString(60, 'x'));
    EXPECT_EQ(run.dialog.loginNameEdit()->text(), QString(50, 'x'));
    QTest::mouseClick(run.dialog.loginButton(), Qt::LeftButton);
    EXPECT_EQ(p.prompts.last()->text, kNotFound);

    // The limit must also hold for a name that comes from the settings file and was never typed:
    // 300 characters are cut to 50.
    p.dm().settings().writeString("dl", "user", QString(300, 'y'));
    LoginRun next(p.dm());
    EXPECT_EQ(next.dialog.loginNameEdit()->text(), QString(50, 'y'));
}

TEST(LoginDialog, SuccessWritesTheSettingsAndRemembersThePassword)
{
    TempProgramDir p;
    // Starting at 4 shows that the counter is read and raised, to 5 here and 6 at the second
    // login, and not just set to 1.
    p.dm().settings().writeInteger("dl", "cs", 4);
    {
        LoginRun run(p.dm());
        // Only the birthday box is changed; the remember box stays ticked as it starts. The
        // settings below must therefore hold F for srtx and T for bcmm.
        run.dialog.birthdayBox()->setChecked(false);
        run.logIn("001", "123");
        ASSERT_TRUE(run.accepted());
    }
    IniFile& ini = p.dm().settings();
    EXPECT_EQ(ini.readString("dl", "user"), "001");
    EXPECT_EQ(ini.readString("dl", "bcmm"), "T");
    EXPECT_EQ(ini.readString("dl", "cs"), "5");
    EXPECT_EQ(ini.readString("dl", "srtx"), "F");
    // The password goes to the credential store. The key mm, where earlier installations kept it,
    // must not come back.
    EXPECT_FALSE(ini.hasKey("dl", "mm"));
    EXPECT_EQ(p.credentials.read(LoginService::rememberedPasswordKey()), QString("123"));
    // Never in a plain file.
    QFile f(ini.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("123"));
    EXPECT_TRUE(p.dm().restrictedRole());

    // A new module over the same folder is the restart: name, password and both boxes now come
    // from the file and the credential store.
    TDataModule2 again(ProgramDir(p.path()), p.prompts, p.credentials);
    LoginRun next(again);
    EXPECT_EQ(next.dialog.loginNameEdit()->text(), "001");
    EXPECT_EQ(next.dialog.passwordEdit()->text(), "123");
    EXPECT_TRUE(next.dialog.rememberBox()->isChecked());
    EXPECT_FALSE(next.dialog.birthdayBox()->isChecked());
    next.logIn("sa", "123");
    ASSERT_TRUE(next.accepted());
    EXPECT_FALSE(again.restrictedRole());
    // The second login went through the other module, so this object must see what was written to
    // the file behind its back.
    EXPECT_EQ(ini.readString("dl", "cs"), "6");
}

TEST(LoginDialog, UntickedRememberStoresNothingAndTheNextStartIsEmpty)
{
    TempProgramDir p;
    // A password left by an earlier start, without any login on record; it still fills the edit.
    p.credentials.write(LoginService::rememberedPasswordKey(), "123");
    {
        LoginRun run(p.dm());
        EXPECT_EQ(run.dialog.passwordEdit()->text(), "123");
        run.dialog.rememberBox()->setChecked(false);
        run.logIn("sa", "123");
        ASSERT_TRUE(run.accepted());
    }
    EXPECT_EQ(p.dm().settings().readString("dl", "bcmm"), "F");
    // Unticking the box also erases the password stored before. Merely not writing a new one would
    // leave 123 in the store.
    EXPECT_TRUE(p.credentials.entries().empty());
    LoginRun next(p.dm());
    EXPECT_EQ(next.dialog.passwordEdit()->text(), "");
    EXPECT_FALSE(next.dialog.rememberBox()->isChecked());
}

TEST(LoginDialog, ClearTextPasswordOfAnEarlierInstallationIsTakenOverAndRemoved)
{
    struct Case {
        const char* bcmm;
        bool kept;
    };
    // Only a capital T means that the password was to be remembered. With F or t it is dropped,
    // but it leaves the file in all three cases.
    for (const Case& c : {Case{"T", true}, Case{"F", false}, Case{"t", false}}) {
        TempProgramDir p;
        p.writeFile("Default.ini", QByteArray("[dl]\r\nuser=sa\r\nbcmm=") + c.bcmm + "\r\nmm=123\r\nsrtx=T\r\n");
        // The take-over happens during the start-up, so the checks need no login.
        LoginRun run(p.dm());
        EXPECT_FALSE(p.dm().settings().hasKey("dl", "mm")) << c.bcmm;
        EXPECT_EQ(run.dialog.passwordEdit()->text(), c.kept ? "123" : "") << c.bcmm;
        EXPECT_EQ(p.credentials.read(LoginService::rememberedPasswordKey()).has_value(), c.kept) << c.bcmm;
        QFile f(p.file("Default.ini"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The raw bytes are searched, so the password may not stay behind under another key or in
        // a comment either.
        EXPECT_FALSE(f.readAll().contains("123"));
    }
}

TEST(LoginDialog, WithoutACredentialStoreThePasswordIsNotRemembered)
{
    TempProgramDir p;
    // With false this store stands for a computer that has no credential service.
    MemoryCredentialStore none(false);
    p.writeFile("Default.ini", "[dl]\r\nbcmm=T\r\nmm=123\r\n");
    TDataModule2 dm(ProgramDir(p.path()), p.prompts, none);
    LoginRun run(dm);
    // The old password still fills the edit for this run, and leaves the file.
    EXPECT_EQ(run.dialog.passwordEdit()->text(), "123");
    EXPECT_FALSE(dm.settings().hasKey("dl", "mm"));
    run.logIn("sa", "123");
    EXPECT_TRUE(run.accepted());
    // The next start has nowhere to get the password from: the first one removed it from the file,
    // and no store could take it.
    LoginRun next(dm);
    EXPECT_EQ(next.dialog.passwordEdit()->text(), "");
}

TEST(LoginDialog, WelcomeAndShortcutUntilTheFirstSuccessfulLogin)
{
    TempProgramDir p;
    // A refused login does not end the first-run state, so the second start shows the notice and
    // makes the shortcut again. That start logs in, and the third one after the loop is quiet.
    for (int start = 0; start < 2; ++start) {
        p.prompts.clear();
        LoginRun run(p.dm());
        ASSERT_EQ(p.prompts.records.size(), 1) << start;
        const PromptRecord& r = p.prompts.records.first();
        EXPECT_EQ(r.title, "温馨提示");
        EXPECT_EQ(r.buttons, Prompts::Ok);
        for (const char* part : {"“SA”", "“001”", "初始密码", "第一次运行"}) EXPECT_TRUE(r.text.contains(QString::fromUtf8(part))) << part;
        ASSERT_EQ(run.desktop.shortcuts.size(), 1);
        EXPECT_EQ(run.desktop.shortcuts[0].name, "青禾照相馆管理系统(普及版)");
        EXPECT_EQ(run.desktop.shortcuts[0].executable, QCoreApplication::applicationFilePath());
        EXPECT_EQ(run.desktop.shortcuts[0].workingDir, p.path());
        if (start == 0) run.logIn("sa", "wrong");
        else run.logIn("sa", "123");
    }
    p.prompts.clear();
    LoginRun after(p.dm());
    EXPECT_TRUE(p.prompts.records.isEmpty());
    EXPECT_TRUE(after.desktop.shortcuts.isEmpty());
}

TEST(LoginDialog, AFailingShortcutIsSilent)
{
    TempProgramDir p;
    // Built by hand because the failure has to be switched on before the dialog starts; a LoginRun
    // is already shown when its constructor returns.
    RecordingDesktopServices desktop;
    desktop.shortcutsWork = false;
    Tdl d(p.dm(), desktop);
    d.prepare();
    d.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(p.prompts.records.size(), 1);  // the notice only
    d.loginNameEdit()->setText("sa");
    d.passwordEdit()->setText("123");
    d.loginButton()->click();
    // The failed shortcut adds no message and does not stand in the way of the login.
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST(LoginDialog, AfterAPasswordChangeTheOldOneIsRefused)
{
    TempProgramDir p;
    // 01 is the employee code of sa, not a login name; the new password is given twice, as when it
    // is typed and repeated.
    ASSERT_EQ(PasswordChange::change(p.db(), "01", "123", "new-pw", "new-pw"), PasswordChange::Outcome::Changed);
    LoginRun run(p.dm());
    p.prompts.clear();
    run.logIn("sa", "123");
    EXPECT_EQ(p.prompts.last()->text, kWrongPassword);
    run.logIn("sa", "new-pw");
    EXPECT_TRUE(run.accepted());
}

TEST(LoginDialog, DefaultIniFullOfGarbageOrInGbk)
{
    QINGHE_FILE_DATABASE_ONLY();
    {
        TempProgramDir p;
        static const char kStart[] = "\x00\xff\xfe[dl\r\n=\r\n[]]\r\nuser\r\n\x81\x30\x89\x38==\r\n";
        QByteArray junk(kStart, sizeof kStart - 1);  // the leading NUL counts, the final one not
        // The same fixed junk on every run: 2000 steps go through all 256 byte values seven times
        // and then cover 208 of them once more.
        for (int i = 0; i < 2000; ++i) junk.append(char((i * 7919) % 256));
        p.writeFile("Default.ini", junk);
        LoginRun run(p.dm());
        EXPECT_TRUE(run.dialog.isVisible());
        run.dialog.loginNameEdit()->setText("sa");
        run.dialog.passwordEdit()->setText("123");
        run.dialog.loginButton()->click();
        EXPECT_TRUE(run.accepted());
        // The settings must also be writable among the junk: the name saved at the login is found
        // again when read back.
        EXPECT_EQ(p.dm().settings().readString("dl", "user"), "sa");
        // The junk holds no usable counter, so it reads as 0 and the first login makes it 1.
        EXPECT_EQ(p.dm().settings().readInteger("dl", "cs", 0), 1);
    }
    {
        TempProgramDir p;
        addEmployee(p.db(), "30", "张三", "张三", QString("pw"));
        // The whole file is in GBK, so the name comes out right only if the encoding is
        // recognised; it then has to match the database row as well.
        p.writeFile("Default.ini", TextCodec::toGbk(QStringLiteral("[dl]\r\nuser=张三\r\nbcmm=F\r\nsrtx=F\r\ncs=3\r\n")));
        LoginRun run(p.dm());
        EXPECT_EQ(run.dialog.loginNameEdit()->text(), "张三");
        EXPECT_FALSE(run.dialog.rememberBox()->isChecked());
        EXPECT_FALSE(run.dialog.birthdayBox()->isChecked());
        EXPECT_TRUE(p.prompts.records.isEmpty());  // cs 3: no notice
        run.logIn("张三", "pw");
        EXPECT_TRUE(run.accepted());
        EXPECT_EQ(p.dm().currentOperator().name, "张三");
        EXPECT_EQ(p.dm().settings().readString("dl", "cs"), "4");
    }
}

// A database file or folder that takes no writes is told before the login, which still works.
TEST(LoginDialog, DatabaseThatCannotBeWrittenIsToldAtStartUp)
{
    // Two ways to the same state: the file itself is locked, or just the folder around it, where
    // SQLite has to create its journal before it can change anything.
    for (const char* what : {"data/ZAzudo.mdb", "data"}) {
        SCOPED_TRACE(what);
        TempProgramDir p;
        // Closed before the lock is set, so that the start-up opens the file under the new
        // permissions instead of keeping a writable connection.
        p.db().close();
        ReadOnlyPath lock(p.file(what));
        // Permissions do not stop every user; root, for one, can write regardless, and then there
        // is nothing to test.
        if (!lock.ok()) GTEST_SKIP() << "no read-only files on this system";
        LoginRun run(p.dm());
        ASSERT_GE(p.prompts.records.size(), 1);
        // Only the first record is the warning; the first-run notice may follow it, which is why
        // the count is checked as at least one.
        const PromptRecord first = p.prompts.records.first();
        EXPECT_EQ(first.title, QStringLiteral("提示"));
        EXPECT_EQ(first.icon, Prompts::Warning);
        // The folder case has a longer reason than the file case. The name is compared as a
        // std::string, because == between two char pointers compares addresses.
        EXPECT_EQ(first.text.toStdString(),
                  QStringLiteral("数据库不能写入：%1\n原因：%2\n现在可以查看数据，但保存都会失败。")
                      .arg(p.file("data/ZAzudo.mdb"), what == std::string("data") ? QStringLiteral("数据库只读（数据库所在的文件夹不能写入）")
                                                                                   : QStringLiteral("数据库只读"))
                      .toStdString());
        EXPECT_TRUE(p.db().isOpen());
        run.logIn("sa", "123");
        // The settings file lies outside the locked path, so the login can still save its name and
        // counter.
        EXPECT_TRUE(run.accepted());
    }
}

TEST(LoginDialog, DatabaseThatCannotBeOpenedKeepsTheDialogAndRetriesEachLogin)
{
    // Held outside the cases because a lock must outlive the function that sets it. It is released
    // at the end of each pass, while the temporary folder still exists, so that the folder can be
    // removed.
    std::vector<std::unique_ptr<ReadOnlyPath>> locks;
    struct Case {
        const char* what;
        std::function<void(TempProgramDir&)> spoil;
        const char* phrase;
    };
    const Case cases[] = {
        {"damaged", [](TempProgramDir& p) { p.writeFile("data/ZAzudo.mdb", QByteArray(4096, '\x5a')); },
         "数据库密码错误或文件已损坏"},
        {"foreign", [](TempProgramDir& p) {
             // A real database file, but with a table of another program instead of this system's
             // own.
             Database other;
             other.open(p.file("data/ZAzudo.mdb"), QString(), true);
             other.exec("CREATE TABLE notes (t TEXT)");
         }, "不是本系统的数据库文件"},
        {"configured path missing", [](TempProgramDir& p) {
             p.writeFile("Default.ini", "[dbdz]\r\nsfdz=T\r\n");  // no Tdbdz: the path "T"
         }, "数据库文件不存在"},
        {"folder given as the database file", [](TempProgramDir& p) {
             p.writeFile("Default.ini", ("[dbdz]\r\nsfdz=T\r\nTdbdz=" + p.file("backup") + "\r\n").toUtf8());
         }, "数据库文件的位置是一个文件夹，不是数据库文件"},
        {"zero-byte file", [](TempProgramDir& p) { p.writeFile("data/ZAzudo.mdb", QByteArray()); },
         "数据库文件是空的（0 字节）"},
        {"missing database in a read-only folder", [&locks](TempProgramDir& p) {
             locks.push_back(std::make_unique<ReadOnlyPath>(p.file("data")));
         }, "数据库文件不存在，也不能在文件夹"},
        {"newer layout", [](TempProgramDir& p) {
             // First a proper database is made and then its version is raised, so the version is
             // all that is wrong with it. The message must quote the same 7.
             p.dm().openDatabase();
             p.db().exec("PRAGMA user_version = 7");
             p.db().close();
         }, "数据库文件由更新版本的程序建立（格式版本 7"},
    };
    for (const Case& c : cases) {
        TempProgramDir p(false);
        c.spoil(p);
        if (!locks.empty() && !locks.back()->ok()) GTEST_SKIP() << "no read-only folder on this system";
        LoginRun run(p.dm());
        // A file that does not open with the stored password first asks for it; cancelled here.
        ASSERT_GE(p.prompts.texts().size(), 1) << c.what;
        // The question for the database password is recorded as well, so the error is looked up by
        // its kind and not by its position.
        const PromptRecord first = *std::find_if(p.prompts.records.begin(), p.prompts.records.end(),
                                                 [](const PromptRecord& r) { return r.kind == "message"; });
        EXPECT_EQ(first.title, Prompts::applicationTitle()) << c.what;
        EXPECT_EQ(first.icon, Prompts::Critical) << c.what;
        EXPECT_TRUE(first.text.contains(QString::fromUtf8(c.phrase))) << c.what << ": " << first.text.toStdString();
        EXPECT_TRUE(run.dialog.isVisible());
        // An empty name is refused before the connection is tried again.
        p.prompts.clear();
        run.logIn("", "123");
        ASSERT_EQ(p.prompts.records.size(), 1) << c.what;
        EXPECT_EQ(p.prompts.last()->text, kEmptyName) << c.what;
        // Four tries are one more than the wrong passwords a run allows. The dialog stays open
        // because a database that does not open is no wrong password, and each try repeats the
        // message of the start.
        for (int attempt = 0; attempt < 4; ++attempt) {
            p.prompts.clear();
            run.logIn("sa", "123");
            ASSERT_EQ(p.prompts.texts(), QStringList{first.text});
            EXPECT_TRUE(run.dialog.isVisible());
        }
        EXPECT_EQ(run.dialog.failures(), 0);
        QTest::mouseClick(run.dialog.exitButton(), Qt::LeftButton);
        EXPECT_TRUE(run.cancelled());
        EXPECT_FALSE(p.dm().settings().hasKey("dl", "cs")) << c.what;
        EXPECT_FALSE(QFile::exists(p.file("data/ZAzudo.mdb.new"))) << c.what;
        locks.clear();
    }
}

TEST(LoginDialog, WrongDatabasePasswordThenTheRightOneAtTheNextAttempt)
{
    TempProgramDir p(false);
    // The database's own password, kept in the credential store under its own key; it has nothing
    // to do with the password of a login.
    p.credentials.write(TDataModule2::databasePasswordKey(), "right");
    p.dm().openDatabase();  // a new encrypted database
    // An open connection would go on working whatever the store says; only a new opening uses the
    // wrong password.
    p.db().close();
    p.credentials.write(TDataModule2::databasePasswordKey(), "wrong");
    LoginRun run(p.dm());
    ASSERT_FALSE(p.prompts.texts().isEmpty());
    EXPECT_TRUE(p.prompts.texts().first().contains("数据库密码错误"));
    EXPECT_FALSE(p.db().isOpen());
    // No restart in between: the next login opens the database again and must read the password
    // from the store anew, not reuse the one that failed.
    p.credentials.write(TDataModule2::databasePasswordKey(), "right");
    run.logIn("sa", "123");
    EXPECT_TRUE(run.accepted());
}

TEST(LoginDialog, KeyboardTypingOverTheLoginNameAndVisibleCheckBoxFocus)
{
    TempProgramDir p;
    p.dm().settings().writeString("dl", "cs", "1");  // no first-run notice
    p.dm().settings().writeString("dl", "user", "sa");
    LoginRun run(p.dm());
    Tdl& d = run.dialog;
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    EXPECT_EQ(d.loginNameEdit()->text(), "sa");
    // However the name field gets the focus, what is typed replaces the name.
    for (const char* how : {"click", "back-tab"}) {
        SCOPED_TRACE(how);
        d.passwordEdit()->setFocus();
        // A plain click would only place the cursor, and typing would add to the name, giving
        // sa001 or the like. The field has to select its text on a click just as it does on Tab.
        if (QString(how) == "click") QTest::mouseClick(d.loginNameEdit(), Qt::LeftButton);
        else QTest::keyClick(d.passwordEdit(), Qt::Key_Backtab, Qt::ShiftModifier);
        // Lets work that the focus change has queued finish before the first key arrives.
        QApplication::processEvents();
        ASSERT_TRUE(d.loginNameEdit()->hasFocus());
        typeText(d.loginNameEdit(), "001");
        EXPECT_EQ(d.loginNameEdit()->text(), "001");
        // Puts the old name back, so the second way in also has something to replace.
        d.loginNameEdit()->setText("sa");
    }
    // The check box with the focus looks different from the one without.
    d.birthdayBox()->setFocus();
    QApplication::processEvents();
    // Taken while the birthday box has the focus. The tick and the text are the same in both
    // pictures, so a difference can only come from how the focus is drawn.
    const QImage away = d.rememberBox()->grab().toImage();
    d.rememberBox()->setFocus();
    QApplication::processEvents();
    EXPECT_NE(d.rememberBox()->grab().toImage(), away);
}

TEST(LoginDialog, WithoutACredentialStoreRememberPasswordIsOffAndSaysWhy)
{
    TempProgramDir p;
    MemoryCredentialStore none(false);
    TDataModule2 dm(ProgramDir(p.path()), p.prompts, none);
    LoginRun run(dm);
    QCheckBox* remember = run.dialog.rememberBox();
    EXPECT_FALSE(remember->isEnabled());
    EXPECT_FALSE(remember->isChecked());
    EXPECT_EQ(remember->toolTip(), QStringLiteral("这台电脑没有可用的密码保存服务（钥匙环），无法记住密码"));
    run.logIn("sa", "123");
    EXPECT_TRUE(run.accepted());
    // The disabled box counts as unticked at the login, so the settings do not claim that a
    // password is remembered.
    EXPECT_EQ(p.dm().settings().readString("dl", "bcmm"), "F");
}
