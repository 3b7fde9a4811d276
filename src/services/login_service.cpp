/*
 * Carries a login from the stored defaults to the recorded success. prepare() supplies the
 * dialog's values, attempt() checks a name and password against bm_yg and sets the current
 * operator, and recordSuccess() then saves the choices for the next start. Two counts of wrong
 * passwords run side by side: failures_ lives in this object and covers every name, while gg_dlsb
 * holds one per login name in the database. Errors of the database layer are caught here and come
 * back as text or are passed over, so callers of these methods handle results rather than DbError.
 */
#include "services/login_service.h"

#include <QDateTime>
#include <QDir>

#include "services/data_module.h"
#include "services/password_hash.h"

#include <algorithm>
#include <limits>

LoginService::LoginService(TDataModule2& dm, Clock clock) : dm_(dm) { setClock(std::move(clock)); }

void LoginService::setClock(Clock clock)
{
    // An empty clock falls back to the system time, so clock_ can be called without a check.
    clock_ = clock ? std::move(clock) : Clock([] { return QDateTime::currentSecsSinceEpoch(); });
}

LoginService::Defaults LoginService::prepare()
{
    IniFile& ini = dm_.settings();
    Defaults d;
    d.loginName = ini.readString("dl", "user", "sa").left(kLoginNameWidth);
    const bool remember = ini.readFlag("dl", "bcmm", true);
    // The old clear-text password leaves the settings file even when it is not to be remembered;
    // only its move into the credential store depends on the flag.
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
        // When the store returns nothing, the password taken over in this run still fills the
        // dialog; without one the field stays empty.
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
    // With no open connection there is nothing to warn about here: the failed opening has its own
    // message.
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
    QString code, name, login;
    Value stored;
    qint64 rowid = 0;
    try {
        // The login name is read back as stored, and the failure count is kept under that spelling
        // rather than the typed one.
        Query q = dm_.db().query("SELECT rowid, BM, MC, MM, DLMC FROM bm_yg WHERE DLMC = ? ORDER BY rowid LIMIT 1", {loginName});
        if (!q.next()) return {Outcome::NotFound, {}};
        rowid = q.integer(0);
        code = q.text(1);
        name = q.text(2);
        stored = q.value(3);
        login = q.text(4);
    } catch (const DbError& e) {
        return {Outcome::DatabaseError, e.message()};
    }
    // Comes before the password check, so during the wait even the right password is turned away
    // and no further failure is counted.
    if (const int wait = secondsToWait(login); wait > 0) return {Outcome::Waiting, {}, wait};
    if (!PasswordHash::check(password, stored.toText())) {
        ++failures_;
        recordFailure(login);
        // The count is not reset by a change of name: with a limit of 3, wrong passwords for three
        // different names also give TooManyFailures on the third.
        return {failures_ >= kMaxFailures ? Outcome::TooManyFailures : Outcome::WrongPassword, {}};
    }
    clearFailures(login);
    // The password has just matched, so this is the moment when its clear text is known and can be
    // replaced by a hash.
    if (!PasswordHash::isHashForm(stored.toText())) hashClearPassword(rowid, stored.isNull() ? QString() : stored.toText(), password);
    dm_.currentOperator() = CurrentOperator{code, name, loginName};
    return {Outcome::Accepted, {}};
}

QString LoginService::waitText(int seconds)
{
    return QStringLiteral("这个登录名称连续输错密码%1次，请%2秒后再试！").arg(kFailuresBeforeWait).arg(seconds);
}

// The failures live in the database, so that neither a restart nor another counter starts them
// afresh. A database that cannot keep them (read only, an old layout not yet upgraded) only loses
// the wait, never the login.
int LoginService::secondsToWait(const QString& login)
{
    try {
        Query q = dm_.db().query("SELECT CS, SJ FROM gg_dlsb WHERE DLMC = ? ORDER BY rowid LIMIT 1", {login});
        // No row, or fewer than 5 failures, means no wait.
        if (!q.next() || q.integer(0) < kFailuresBeforeWait) return 0;
        // A clock set back waits no longer than the wait itself.
        const qint64 left = q.integer(1) + kWaitSeconds - clock_();
        // With the last failure at 1000 and 30 seconds to wait, a try at 1010 gives 1000 + 30 -
        // 1010 = 20 and one at 1040 gives -10, raised to 0. A clock set back to 900 gives 130, cut
        // to 30.
        return int(std::clamp<qint64>(left, 0, kWaitSeconds));
    } catch (const DbError&) {
        return 0;
    }
}

// Adds one failure and sets its time. The count is not lowered when a wait runs out, so a sixth
// wrong password after the fifth one's wait starts a new wait at once; only clearFailures() ends
// the series.
void LoginService::recordFailure(const QString& login)
{
    Database& db = dm_.db();
    const qint64 now = clock_();
    for (int round = 0; round < 2; ++round) {
        try {
            Transaction tx(db);
            // The update comes first and reports how many rows it changed; 0 means this name has
            // no failure yet, and a row starting at 1 is inserted. coalesce lets a NULL count
            // start from 0.
            if (db.exec("UPDATE gg_dlsb SET CS = coalesce(CS, 0) + 1, SJ = ? WHERE DLMC = ?", {now, login}) == 0)
                db.exec("INSERT INTO gg_dlsb (DLMC, CS, SJ) VALUES (?, 1, ?)", {login, now});
            tx.commit();
            return;
        } catch (const DbError&) {
            // Another counter inserted the same name meanwhile: the update takes it the second time.
        }
    }
}

// Dropping the row starts the count afresh. An error is passed over, since the password was right
// and the login must not fail on it.
void LoginService::clearFailures(const QString& login)
{
    try {
        dm_.db().exec("DELETE FROM gg_dlsb WHERE DLMC = ?", {login});
    } catch (const DbError&) {
    }
}

// An empty stored password needs its own condition, because in SQL a comparison with NULL is never
// true and such a row would not be found by MM = ?.
void LoginService::hashClearPassword(qint64 rowid, const QString& stored, const QString& password)
{
    const QString hash = PasswordHash::make(password);
    // No hash could be made: the clear text stays, and the next successful login tries again.
    if (hash.isEmpty()) return;
    try {
        // Only while the row still holds the clear text just checked (another counter may have changed it).
        if (stored.isEmpty())
            dm_.db().exec("UPDATE bm_yg SET MM = ? WHERE rowid = ? AND (MM IS NULL OR MM = '')", {hash, rowid});
        else
            dm_.db().exec("UPDATE bm_yg SET MM = ? WHERE rowid = ? AND MM = ?", {hash, rowid, stored});
    } catch (const DbError&) {
        // A database that takes no writes keeps the clear text; the login goes on.
    }
}

void LoginService::recordSuccess(const QString& loginName, const QString& password, bool remember, bool birthdayReminder)
{
    IniFile& ini = dm_.settings();
    ini.writeString("dl", "user", loginName);
    ini.writeFlag("dl", "bcmm", remember);
    const int count = ini.readInteger("dl", "cs", 0);
    // The count stops at the largest int instead of overflowing; a value other than 0 is what
    // makes firstRun() false.
    ini.writeInteger("dl", "cs", count < std::numeric_limits<int>::max() ? count + 1 : count);
    ini.writeFlag("dl", "srtx", birthdayReminder);
    // Without the wish to remember, an entry left by an earlier login is removed as well.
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
