/*
 * Supplies what a login needs: the remembered defaults, the check of name and password against
 * bm_yg, and the storing of the user's choices. prepare() reads section "dl" of the settings,
 * attempt() opens the database if necessary and sets the current operator, and recordSuccess()
 * writes the choices back after an accepted login. The counter "cs" links recordSuccess() to
 * firstRun(), so firstRun() has to be asked before the success is recorded.
 */
#include "core/login_service.h"

#include <QDir>

#include "core/data_module.h"
#include "core/password_hash.h"

#include <limits>

LoginService::LoginService(TDataModule2& dm) : dm_(dm) {}

LoginService::Defaults LoginService::prepare()
{
    IniFile& ini = dm_.settings();
    Defaults d;
    d.loginName = ini.readString("dl", "user", "sa").left(kLoginNameWidth);
    const bool remember = ini.readFlag("dl", "bcmm", true);
    // A password found in the settings moves to the credential store if it is to be remembered and
    // is dropped otherwise; the key goes in both cases.
    if (ini.hasKey("dl", "mm")) {
        const QString old = ini.readString("dl", "mm");
        if (remember) {
            dm_.credentials().write(rememberedPasswordKey(), old);
            takenOver_ = old;
        }
        ini.deleteKey("dl", "mm");
    }
    d.remember = remember;
    if (remember) {
        const auto stored = dm_.credentials().read(rememberedPasswordKey());
        // takenOver_ fills in when the store returns nothing, so a password taken over in this run
        // still appears.
        d.password = stored ? *stored : takenOver_;
    }
    d.birthdayReminder = ini.readFlag("dl", "srtx", true);
    return d;
}

QString LoginService::openDatabase()
{
    try {
        dm_.openDatabase();
        return {};
    } catch (const DbError& e) {
        return e.message();
    }
}

QString LoginService::settingsReadProblem() const
{
    const QString reason = dm_.settings().readError();
    if (reason.isEmpty()) return {};
    return QStringLiteral("无法读取设置文件：%1\n原因：%2\n设置文件中的数据库位置无法得知，程序不能启动。")
        .arg(QDir::toNativeSeparators(dm_.settings().path()), reason);
}

QString LoginService::settingsWriteProblem() const
{
    const QString reason = dm_.settings().writeError();
    if (reason.isEmpty()) return {};
    return QStringLiteral("无法写入设置文件：%1\n原因：%2\n登录的设置无法保存，程序不能启动。")
        .arg(QDir::toNativeSeparators(dm_.settings().path()), reason);
}

QString LoginService::writeWarning() const
{
    const QString problem = dm_.databaseWriteProblem();
    // A closed database gives no warning here, because attempt() reports why it cannot be opened.
    if (problem.isEmpty() || !dm_.db().isOpen()) return {};
    return QStringLiteral("数据库不能写入：%1\n原因：%2\n现在可以查看数据，但保存都会失败。").arg(dm_.db().path(), problem);
}

bool LoginService::firstRun() const
{
    if (dm_.settings().readInteger("dl", "cs", 0) != 0) return false;
    // A counter joining a server database another counter set up: its passwords are no longer ours to tell.
    return !dm_.isServer() || dm_.createdServerDatabase();
}

LoginService::Result LoginService::attempt(const QString& loginName, const QString& password)
{
    if (loginName.isEmpty()) return {Outcome::EmptyName, {}};
    if (!dm_.db().isOpen()) {
        const QString error = openDatabase();
        if (!error.isEmpty()) return {Outcome::DatabaseError, error};
    }
    QString code, name, stored;
    try {
        // If several rows share a login name, the one with the lowest rowid decides.
        Query q = dm_.db().query("SELECT BM, MC, MM FROM bm_yg WHERE DLMC = ? ORDER BY rowid LIMIT 1", {loginName});
        if (!q.next()) return {Outcome::NotFound, {}};
        code = q.text(0);
        name = q.text(1);
        stored = q.text(2);
    } catch (const DbError& e) {
        return {Outcome::DatabaseError, e.message()};
    }
    if (!PasswordHash::check(password, stored)) {
        ++failures_;
        // The failure is counted before the comparison, so the wrong password that reaches
        // kMaxFailures already returns TooManyFailures.
        return {failures_ >= kMaxFailures ? Outcome::TooManyFailures : Outcome::WrongPassword, {}};
    }
    dm_.currentOperator() = CurrentOperator{code, name, loginName};
    return {Outcome::Accepted, {}};
}

void LoginService::recordSuccess(const QString& loginName, const QString& password, bool remember, bool birthdayReminder)
{
    IniFile& ini = dm_.settings();
    ini.writeString("dl", "user", loginName);
    ini.writeFlag("dl", "bcmm", remember);
    const int count = ini.readInteger("dl", "cs", 0);
    // The counter stops at the largest int: one more step would overflow, and firstRun() needs it
    // to stay nonzero.
    ini.writeInteger("dl", "cs", count < std::numeric_limits<int>::max() ? count + 1 : count);
    ini.writeFlag("dl", "srtx", birthdayReminder);
    // Logging in without "remember" also deletes an entry stored by an earlier login.
    if (remember) dm_.credentials().write(rememberedPasswordKey(), password);
    else dm_.credentials().remove(rememberedPasswordKey());
}

QString LoginService::hintText()
{
    return QStringLiteral("初始登录名称：001　初始密码：%1").arg(TDataModule2::initialPassword());
}

QString LoginService::welcomeText()
{
    return QStringLiteral(
               "欢迎使用青禾照相馆管理系统！\n\n"
               "新建的账套有两个登录名称：“SA”和“001”，它们的初始密码相同，都是“%1”。\n"
               "“SA”用于设置基础资料和各用户的密码；“001”供员工日常营业使用。\n\n"
               "本提示只在第一次运行时显示。")
        .arg(TDataModule2::initialPassword());
}
