#pragma once
// LoginService: the rules of the login — defaults from Default.ini, the name and password check,
// the failed-attempt counter, and what a successful login records.

#include <QString>
#include <functional>

class TDataModule2;

class LoginService {
public:
    // Credential-store entry of the remembered login password.
    static QString rememberedPasswordKey() { return QStringLiteral("login-password"); }
    // Width of bm_yg.DLMC; the login name edit takes no more.
    static constexpr int kLoginNameWidth = 50;
    // Wrong passwords in one run that end the program.
    static constexpr int kMaxFailures = 3;
    // Wrong passwords in a row for one login name (over every run, kept in gg_dlsb) after which each
    // further try waits this long after the last wrong one.
    static constexpr int kFailuresBeforeWait = 5;
    static constexpr int kWaitSeconds = 30;
    // Seconds since 1970 (UTC); tests give their own clock.
    using Clock = std::function<qint64()>;

    struct Defaults {
        QString loginName;
        QString password;
        bool remember = true;
        bool birthdayReminder = true;
    };
    enum class Outcome { Accepted, EmptyName, NotFound, WrongPassword, TooManyFailures, Waiting, DatabaseError };
    struct Result {
        Outcome outcome;
        QString error;  // the database layer's text for DatabaseError
        int waitSeconds = 0;  // Waiting: seconds left before the next try
    };

    explicit LoginService(TDataModule2& dm, Clock clock = {});
    void setClock(Clock clock);

    // Reads the dl keys; a clear-text dl.mm of an earlier installation moves into the credential
    // store (when dl.bcmm is "T") and leaves Default.ini in any case.
    Defaults prepare();
    // Opens the connection as the settings say; the error text, or empty on success.
    QString openDatabase();
    // Default.ini exists but cannot be read: the text that stops the start-up (its path and the
    // system's reason); empty when it is readable or missing (missing means the defaults).
    QString settingsReadProblem() const;
    // Default.ini cannot take the writes of a login: the text that stops it; empty when it can.
    QString settingsWriteProblem() const;
    // After an open: what to tell when the database takes no writes; empty when it does.
    QString writeWarning() const;
    // dl.cs is 0: no successful login yet; on a server, only on the counter that set the database up.
    bool firstRun() const;

    // Checks a login; on Accepted the current operator is set. A closed connection is opened first.
    // A login name with kFailuresBeforeWait wrong passwords in a row waits kWaitSeconds after the
    // last one (Waiting, the password is not checked). A password stored in clear is replaced by
    // its hash at its first successful login.
    Result attempt(const QString& loginName, const QString& password);
    // The text of a Waiting result.
    static QString waitText(int seconds);
    int failures() const { return failures_; }
    // After an accepted login: dl.user, dl.bcmm, dl.cs + 1, dl.srtx, and the remembered password.
    void recordSuccess(const QString& loginName, const QString& password, bool remember, bool birthdayReminder);

    // The hint line of the dialog and the first-run notice.
    static QString hintText();
    static QString welcomeText();

private:
    // Seconds left to wait for `login` (0: none); the failures are read from gg_dlsb.
    int secondsToWait(const QString& login);
    void recordFailure(const QString& login);
    void clearFailures(const QString& login);
    void hashClearPassword(qint64 rowid, const QString& stored, const QString& password);

    TDataModule2& dm_;
    Clock clock_;
    int failures_ = 0;
    QString takenOver_;  // dl.mm read this run, for a store that cannot keep it
};
