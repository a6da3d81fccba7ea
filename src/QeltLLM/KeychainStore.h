#pragma once

// API keys in the desktop keyring, through the Secret Service (libsecret): one
// generic item per account, with the attributes "service" (the store's service
// name) and "account", the secret's UTF-8 bytes as data. There is no plaintext
// fallback: without a reachable, unlocked keyring nothing is stored.
//
// Every call is synchronous on the caller's thread but bounded: the keyring is
// never asked to unlock (a locked keyring is reported as such instead of
// showing its password prompt), and a keyring that does not answer within the
// time limit is reported as not available.

#include "QeltLLM/SecretStoring.h"

#include <chrono>

namespace qelt
{

class KeychainStore final : public SecretStoring
{
public:
    using KeychainError = qelt::KeychainError;

    // The status codes the store reports (the keychain's own numbering).
    enum Status : qint32 {
        success = 0,
        userCanceled = -128,
        notAvailable = -25291, // no Secret Service on the session bus, or it did not answer in time
        noSuchKeychain = -25294, // the keyring has no default collection
        itemNotFound = -25300,
        interactionNotAllowed = -25308, // the keyring is locked
        internalError = -26276,
    };

    explicit KeychainStore(QString service, std::chrono::milliseconds timeLimit = std::chrono::milliseconds(3000));

    const QString& service() const
    {
        return m_service;
    }

    std::optional<QString> value(const QString& account) const override;
    std::optional<KeychainError> lastReadProblem() const override
    {
        return m_lastReadProblem;
    }
    std::chrono::milliseconds answerLimit() const override
    {
        return m_timeLimit;
    }
    [[nodiscard]] std::expected<void, KeychainError> set(const QString& value, const QString& account) override;
    [[nodiscard]] std::expected<void, KeychainError> remove(const QString& account) override;
    [[nodiscard]] std::expected<QStringList, KeychainError> accounts() const override;

    // A display form of a key: bullets for short keys, else the first five
    // characters, "…" and the last four.
    static QString masked(const QString& key);

private:
    QString m_service;
    std::chrono::milliseconds m_timeLimit;
    mutable std::optional<KeychainError> m_lastReadProblem;
};

} // namespace qelt
