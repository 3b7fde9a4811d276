// KeychainCredentialStore: no store means unavailable at once; with a private keyring a secret round-trips.
#include "platform/keychain_credential_store.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <utility>

namespace {

// Sets an environment variable for the scope of a test.
class ScopedEnv {
public:
    // The initializers record the old state before the body changes it. A null value unsets the
    // variable, while an empty but non-null one sets it to empty. Only the pointer to the name is
    // kept, so the name must outlive the object, as a string literal does.
    ScopedEnv(const char* name, const QByteArray& value) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        if (value.isNull()) qunsetenv(name); else qputenv(name, value);
    }
    ~ScopedEnv() { if (had_) qputenv(name_, old_); else qunsetenv(name_); }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// A private session bus (nothing activatable on it), optionally with an unlocked gnome-keyring.
class PrivateSessionBus {
public:
    // Drops this process's own connection before the daemon behind it goes away. The bus is the
    // last in the list, so the two clients are ended while it still runs. Each process gets up to
    // 3 s to finish after the kill.
    ~PrivateSessionBus()
    {
        QDBusConnection::disconnectFromBus(peerName());
        for (QProcess* p : {&keyring_, &other_, &bus_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(3000);
        }
    }

    // False (with the reason) when dbus-daemon cannot be started here.
    bool start(QString* why)
    {
        if (!dir_.isValid()) { *why = "no temporary directory"; return false; }
        const QString config = dir_.filePath("bus.conf");
        QFile f(config);
        f.open(QIODevice::WriteOnly);
        // No service directory is configured, so a call to an unowned name cannot start a service.
        // With unix:dir the daemon picks the socket name inside the temporary folder itself, which
        // is why the address has to be read from its output.
        f.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                    .arg(dir_.path()).toUtf8());
        f.close();
        // With --nofork the daemon stays the direct child of bus_, so the destructor's kill
        // reaches it. The address goes to descriptor 1, the standard output read below.
        bus_.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
        if (!bus_.waitForStarted(3000)) { *why = "dbus-daemon cannot be started"; return false; }
        QDeadlineTimer deadline(5000);
        while (!bus_.canReadLine() && !deadline.hasExpired()) bus_.waitForReadyRead(100);
        // The line is still empty if the 5 s ran out or the daemon ended early. Trimming removes
        // the line end, which would otherwise become part of the address.
        address_ = bus_.readLine().trimmed();
        if (address_.isEmpty()) { *why = "dbus-daemon printed no address"; return false; }
        return true;
    }

    // Starts gnome-keyring-daemon on this bus with an unlocked login keyring in a private home.
    bool startKeyring(QString* why)
    {
        // Keeps the system environment and replaces only the bus and the folders, so the daemon
        // keeps its keyring files below the temporary folder and leaves those of the logged-in
        // user alone. Needs the address from start().
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
        env.insert("HOME", dir_.filePath("home"));
        env.insert("XDG_DATA_HOME", dir_.filePath("home/.local/share"));
        env.insert("XDG_CONFIG_HOME", dir_.filePath("home/.config"));
        env.insert("XDG_RUNTIME_DIR", dir_.path());
        keyring_.setProcessEnvironment(env);
        keyring_.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
        if (!keyring_.waitForStarted(3000)) { *why = "gnome-keyring-daemon cannot be started"; return false; }
        keyring_.write("keyring-test-password");
        keyring_.waitForBytesWritten(3000);
        // The daemon reads the unlock password from its standard input up to the end of the input,
        // so the channel must be closed for it to go on.
        keyring_.closeWriteChannel();
        // A started process is not yet a service: callers may rely on the keyring only once its
        // name is on the bus.
        if (!waitForName("org.freedesktop.secrets")) {
            *why = QStringLiteral("gnome-keyring-daemon did not register (state %1, exit %2): ").arg(keyring_.state()).arg(keyring_.exitCode()) + QString::fromLocal8Bit(keyring_.readAll());
            return false;
        }
        return true;
    }

    // Starts a process that owns `name` and never answers a call.
    bool startSilentOwner(const QString& name, QString* why)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
        other_.setProcessEnvironment(env);
        // The script takes the name and then sleeps without running a main loop, so calls reach it
        // and stay unanswered. Its 60 s outlast the case, and the destructor ends it sooner.
        other_.start("/usr/bin/python3", {"-c", QStringLiteral("import dbus, time\nb = dbus.SessionBus()\n"
                                                               "b.request_name('%1')\ntime.sleep(60)\n").arg(name)});
        if (!other_.waitForStarted(3000)) { *why = "python3 cannot be started"; return false; }
        // The interpreter starts even if the import fails. The script then ends without taking the
        // name, which shows up here as a timeout.
        if (!waitForName(name)) { *why = "python3-dbus is missing"; return false; }
        return true;
    }

    const QByteArray& address() const { return address_; }

    // Blocks for up to 3 s and hands back an error message instead of throwing, so callers check
    // the type of the reply. Later calls reuse the connection, because connectToBus() returns the
    // existing one for a known name.
    QDBusMessage call(const QString& service, const QString& path, const QString& iface, const QString& method,
                      const QVariantList& args = {})
    {
        QDBusConnection c = QDBusConnection::connectToBus(QString::fromUtf8(address_), peerName());
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, method);
        m.setArguments(args);
        return c.call(m, QDBus::Block, 3000);
    }

private:
    // Qt keeps connections by name for the whole process. With the address in the name, a second
    // bus gets its own connection and not the one to an earlier bus.
    QString peerName() const { return "test-peer-" + QString::fromUtf8(address_); }

    // Polls the list of names every 50 ms for about 5 s. An error reply counts as "not there yet"
    // and is tried again.
    bool waitForName(const QString& name)
    {
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            const QDBusMessage r = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames");
            if (r.type() == QDBusMessage::ReplyMessage && r.arguments().value(0).toStringList().contains(name)) return true;
            QThread::msleep(50);
        }
        return false;
    }

    QTemporaryDir dir_;
    QProcess bus_, keyring_, other_;
    // Empty until start() has succeeded; startKeyring(), startSilentOwner() and call() depend on
    // it.
    QByteArray address_;
};

// libsecret keeps the first session bus of a process and ends the process when that bus goes away,
// so only one test per process may reach a store through it (CTest runs each test on its own).
bool claimLibsecret()
{
    // exchange() returns the previous value, so the first call gives true and each later one
    // false. The claim is never given back, even if the case is skipped afterwards.
    static bool claimed = false;
    return !std::exchange(claimed, true);
}

}  // namespace

TEST(KeychainCredentialStore, WithoutASessionBusNothingIsStoredAndNothingWaits)
{
    struct Case { const char* name; QByteArray address; };
    // The null address removes the variable altogether; the second one is well formed but leads to
    // a socket that does not exist.
    for (const Case& c : {Case{"no session bus", QByteArray()},
                          Case{"a bus that cannot be reached", "unix:path=/nonexistent/qinghe-bus"}}) {
        SCOPED_TRACE(c.name);
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", c.address);
        KeychainCredentialStore store;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(store.available());
        EXPECT_FALSE(store.read("database-password").has_value());
        EXPECT_FALSE(store.write("database-password", "secret"));
        EXPECT_FALSE(store.remove("database-password"));
        // The limit covers all four calls together.
        EXPECT_LT(t.elapsed(), 5000);  // a wait for the bus would take its 25 s call timeout
    }
}

TEST(KeychainCredentialStore, BusWithoutSecretServiceIsUnavailable)
{
    PrivateSessionBus bus;
    QString why;
    if (!bus.start(&why)) GTEST_SKIP() << why.toStdString();
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
    KeychainCredentialStore store;
    // The bus itself works here, but nobody owns the name of the secret service.
    EXPECT_FALSE(KeychainCredentialStore::storeOnSessionBus());
    EXPECT_FALSE(store.available());
    EXPECT_FALSE(store.write("database-password", "secret"));
}

TEST(KeychainCredentialStore, SecretServiceThatNeverAnswersIsGivenUp)
{
    if (!claimLibsecret()) GTEST_SKIP() << "run on its own: libsecret was used in this process";
    PrivateSessionBus bus;
    QString why;
    if (!bus.start(&why) || !bus.startSilentOwner("org.freedesktop.secrets", &why)) GTEST_SKIP() << why.toStdString();
    // Declared after the bus, so the variable is restored before the daemon it points to is
    // killed.
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
    // Makes QtKeychain use libsecret whatever desktop the test runs on.
    ScopedEnv backend("QTKEYCHAIN_BACKEND", "libsecret");
    KeychainCredentialStore store(300);
    // The name has an owner, so the look at the bus succeeds; available() is still false because
    // no answer comes. Having an owner is not enough to count as available.
    EXPECT_TRUE(KeychainCredentialStore::storeOnSessionBus());
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(store.available());
    EXPECT_FALSE(store.read("database-password").has_value());
    EXPECT_FALSE(store.write("database-password", "secret"));
    EXPECT_LT(t.elapsed(), 3000);  // only the first job waited, once
}

TEST(KeychainCredentialStore, SecretRoundTripsThroughGnomeKeyring)
{
    // Checked before the claim, so that a computer without the daemon does not use it up.
    if (QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty()) GTEST_SKIP() << "no gnome-keyring-daemon";
    if (!claimLibsecret()) GTEST_SKIP() << "run on its own: libsecret was used in this process";
    PrivateSessionBus bus;
    QString why;
    if (!bus.start(&why) || !bus.startKeyring(&why)) GTEST_SKIP() << why.toStdString();
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
    ScopedEnv backend("QTKEYCHAIN_BACKEND", "libsecret");

    KeychainCredentialStore store;
    ASSERT_TRUE(store.available());
    // An available store without an entry gives no value, the same result as an unavailable one,
    // so available() was asserted first.
    EXPECT_FALSE(store.read("database-password").has_value());
    EXPECT_TRUE(store.write("database-password", "旧密码"));
    // Writes the same key again: the later reads must see only this value.
    EXPECT_TRUE(store.write("database-password", "影楼 secret 123"));
    EXPECT_TRUE(store.write("remembered-password", "abc"));
    // A new object does the reading, so the value must come from the keyring and not from
    // something the writing object remembers.
    EXPECT_EQ(KeychainCredentialStore().read("database-password"), QString("影楼 secret 123"));

    // stored under the program's name in the keyring
    qDBusRegisterMetaType<QMap<QString, QString>>();
    // QtDBus can send this map only after its type is registered. An item must match both
    // attributes to be found.
    QMap<QString, QString> attributes{{"server", KeychainCredentialStore::serviceName()}, {"user", "database-password"}};
    const QDBusMessage found = bus.call("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                        "org.freedesktop.Secret.Service", "SearchItems",
                                        {QVariant::fromValue(attributes)});
    ASSERT_EQ(found.type(), QDBusMessage::ReplyMessage) << found.errorMessage().toStdString();
    // SearchItems answers with two lists, the unlocked items first and the locked ones second. One
    // hit shows that the second write replaced the item and did not add another.
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().value(0));
    EXPECT_EQ(unlocked.size(), 1);

    EXPECT_TRUE(store.remove("database-password"));
    EXPECT_FALSE(store.read("database-password").has_value());
    EXPECT_TRUE(store.remove("database-password"));  // already gone counts as removed
    // Removing one key must leave the other in place.
    EXPECT_EQ(store.read("remembered-password"), QString("abc"));
}
