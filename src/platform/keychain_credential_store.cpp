/*
 * Turns QtKeychain's asynchronous jobs into blocking reads, writes and deletes of secrets in the
 * desktop's store. The three operations first pass through available(), which looks for a store on
 * the session bus, tries one lookup and keeps the answer in available_. They then build a job, set
 * its key and hand it to run(), which waits in a local event loop until the job finishes or a
 * timer ends the wait. A timeout there also clears available_, so later calls return at once
 * without starting a job.
 */
#include "platform/keychain_credential_store.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

// Bus names of the stores QtKeychain can use on a Linux desktop.
const QStringList& storeNames()
{
    static const QStringList names{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                   QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
    return names;
}

// Limit for one list call; the two calls in a row can hold the caller for about one second.
constexpr int kBusCallTimeoutMs = 500;

// The question goes to the bus daemon itself, so asking it starts no store. An error, a timeout or
// an empty reply counts as no store.
bool listHasStore(const QDBusConnection& bus, const QString& method)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), method);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kBusCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    const QStringList names = reply.arguments().constFirst().toStringList();
    for (const QString& n : storeNames())
        if (names.contains(n)) return true;
    return false;
}

// Never used as a key; only looked up to see whether the store answers.
const QString kProbeKey = QStringLiteral("availability-probe");

}  // namespace

KeychainCredentialStore::KeychainCredentialStore(int jobTimeoutMs) : jobTimeoutMs_(jobTimeoutMs) {}

bool KeychainCredentialStore::storeOnSessionBus()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) return false;
    // A private connection to the address as it is now, so that a failed attempt leaves the shared
    // session connection untouched.
    const QString name = QStringLiteral("qinghe-credential-store-probe");
    // Declared outside the block because the connection object must be gone before
    // disconnectFromBus(); while one still refers to it, the connection stays open.
    bool found = false;
    {
        const QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        // Activatable names count as well: the bus can start such a store on the first call to it.
        // The second list is asked for only when the first has no match.
        found = bus.isConnected() && (listHasStore(bus, QStringLiteral("ListNames"))
                                      || listHasStore(bus, QStringLiteral("ListActivatableNames")));
    }
    QDBusConnection::disconnectFromBus(name);
    return found;
}

bool KeychainCredentialStore::available()
{
    if (!available_) {
        // Set before the probe runs, so a call that re-enters here from the probe's event loop
        // gets false instead of starting a second probe.
        available_ = false;
        if (storeOnSessionBus()) {
            auto* probe = new QKeychain::ReadPasswordJob(serviceName());
            probe->setKey(kProbeKey);
            const Outcome o = run(probe);
            // A missing entry still proves that the store answered; a failure or a timeout does
            // not.
            available_ = o == Outcome::Done || o == Outcome::NotFound;
        }
    }
    return *available_;
}

KeychainCredentialStore::Outcome KeychainCredentialStore::run(QKeychain::Job* job, QString* text)
{
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    // Stays TimedOut unless the handler below runs, so the timer needs no flag of its own.
    Outcome outcome = Outcome::TimedOut;
    QEventLoop loop;
    // The loop is the context: once it is gone a late answer reaches nobody.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* j) {
        switch (j->error()) {
        case QKeychain::NoError:
            outcome = Outcome::Done;
            // Pass text with read jobs only: the cast is not valid for the other job types.
            if (text) *text = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
            break;
        case QKeychain::EntryNotFound: outcome = Outcome::NotFound; break;
        default: outcome = Outcome::Failed; break;
        }
        loop.quit();
    });
    QTimer::singleShot(jobTimeoutMs_, &loop, &QEventLoop::quit);
    job->start();
    // Clicks and keys wait until the loop ends, so the user cannot start another action in the
    // middle of a job; timers and bus replies still get through.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A store that keeps us waiting is not asked again in this run.
    if (outcome == Outcome::TimedOut) available_ = false;
    return outcome;
}

std::optional<QString> KeychainCredentialStore::read(const QString& key)
{
    if (!available()) return std::nullopt;
    auto* job = new QKeychain::ReadPasswordJob(serviceName());
    job->setKey(key);
    QString text;
    if (run(job, &text) != Outcome::Done) return std::nullopt;
    return text;
}

bool KeychainCredentialStore::write(const QString& key, const QString& secret)
{
    if (!available()) return false;
    auto* job = new QKeychain::WritePasswordJob(serviceName());
    job->setKey(key);
    job->setTextData(secret);
    return run(job) == Outcome::Done;
}

bool KeychainCredentialStore::remove(const QString& key)
{
    if (!available()) return false;
    auto* job = new QKeychain::DeletePasswordJob(serviceName());
    job->setKey(key);
    const Outcome o = run(job);
    // An entry that was not there counts as removed.
    return o == Outcome::Done || o == Outcome::NotFound;
}
