#pragma once
// KeychainCredentialStore: the desktop's secret store (Secret Service or KWallet) through QtKeychain.

#include "services/credential_store.h"

#include <optional>

namespace QKeychain { class Job; }

// Never falls back to QtKeychain's plain-text file. Whether a store is there is decided once per
// instance: a session bus must be set and reachable, a secret service or KWallet must be registered
// or activatable on it, and a first lookup must answer in time. Every job waits at most
// jobTimeoutMs; a job that does not answer makes the store unavailable for the rest of the run.
class KeychainCredentialStore : public CredentialStore {
public:
    static QString serviceName() { return QStringLiteral("青禾影楼收费管理系统"); }

    explicit KeychainCredentialStore(int jobTimeoutMs = 1500);

    bool available() override;
    std::optional<QString> read(const QString& key) override;
    bool write(const QString& key, const QString& secret) override;
    bool remove(const QString& key) override;

    // The bus part of the check alone; asks nothing of QtKeychain.
    static bool storeOnSessionBus();

private:
    enum class Outcome { Done, NotFound, Failed, TimedOut };
    // Starts the job, waits for it in a local event loop and gives its outcome; the job deletes itself.
    Outcome run(QKeychain::Job* job, QString* text = nullptr);

    int jobTimeoutMs_;
    std::optional<bool> available_;
};
