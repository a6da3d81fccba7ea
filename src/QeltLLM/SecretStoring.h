#pragma once

// Where API keys live: secrets stored as text under an account name. The
// application's store is the desktop keyring (KeychainStore); tests use an
// in-memory one.

#include <QString>
#include <QStringList>

#include <QtGlobal>

#include <chrono>
#include <expected>
#include <optional>

namespace qelt
{

// A refusal of the secret store, carrying only its status code (the codes of
// KeychainStore::Status).
struct KeychainError {
    qint32 status = 0;

    // A sentence for the user naming what went wrong, with the code.
    QString description() const;

    friend bool operator==(const KeychainError&, const KeychainError&) = default;
};

class SecretStoring
{
public:
    virtual ~SecretStoring() = default;

    // The stored secret, or none (missing or unreadable alike).
    virtual std::optional<QString> value(const QString& account) const = 0;
    // Why the last value() could not reach the store (not running, locked,
    // without its collection); none when it was reached, whether or not the
    // secret was there.
    virtual std::optional<KeychainError> lastReadProblem() const
    {
        return std::nullopt;
    }
    // Whether a read answers at once (a store in memory), so that its caller
    // need not take it off the main thread. A store that talks to another
    // process may be slow and says no.
    virtual bool answersAtOnce() const
    {
        return false;
    }
    // The longest one question to the store may take before it gives up.
    virtual std::chrono::milliseconds answerLimit() const
    {
        return std::chrono::milliseconds(3000);
    }
    // Stores the secret, replacing the one there.
    [[nodiscard]] virtual std::expected<void, KeychainError> set(const QString& value, const QString& account) = 0;
    // Removes the secret; removing what is not there succeeds.
    [[nodiscard]] virtual std::expected<void, KeychainError> remove(const QString& account) = 0;
    // The accounts of every stored secret, in no particular order.
    [[nodiscard]] virtual std::expected<QStringList, KeychainError> accounts() const = 0;
};

} // namespace qelt
