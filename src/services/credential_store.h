#pragma once
// CredentialStore: the per-user protected store for the remembered password and the database password.

#include <QString>
#include <map>
#include <optional>

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // False when no store can be reached; reads then give nothing and writes store nothing.
    virtual bool available() = 0;
    virtual std::optional<QString> read(const QString& key) = 0;
    virtual bool write(const QString& key, const QString& secret) = 0;
    virtual bool remove(const QString& key) = 0;
};

// Keeps entries in memory only (tests, and a run without a desktop store).
class MemoryCredentialStore : public CredentialStore {
public:
    explicit MemoryCredentialStore(bool available = true) : available_(available) {}
    bool available() override { return available_; }
    std::optional<QString> read(const QString& key) override
    {
        if (!available_) return std::nullopt;
        auto it = entries_.find(key);
        if (it == entries_.end()) return std::nullopt;
        return it->second;
    }
    bool write(const QString& key, const QString& secret) override
    {
        if (!available_) return false;
        entries_[key] = secret;
        return true;
    }
    bool remove(const QString& key) override
    {
        if (!available_) return false;
        entries_.erase(key);
        return true;
    }
    const std::map<QString, QString>& entries() const { return entries_; }

private:
    bool available_;
    std::map<QString, QString> entries_;
};
