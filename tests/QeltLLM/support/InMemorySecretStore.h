#pragma once

// A secret store in memory, with refusals and unfaithful reads on demand, for
// the tests of everything that keeps keys.

#include "QeltLLM/SecretStoring.h"

#include <QStringList>

#include <functional>
#include <map>

namespace qelt::test
{

class InMemorySecretStore final : public SecretStoring
{
public:
    std::optional<QString> value(const QString& account) const override;
    std::optional<KeychainError> lastReadProblem() const override;
    // At once unless reads go through readThrough, which may take its time
    // (and is then called on the reader's thread).
    bool answersAtOnce() const override
    {
        return !readThrough;
    }
    std::chrono::milliseconds answerLimit() const override
    {
        return limit;
    }
    std::expected<void, KeychainError> set(const QString& value, const QString& account) override;
    std::expected<void, KeychainError> remove(const QString& account) override;
    std::expected<QStringList, KeychainError> accounts() const override;

    std::map<QString, QString> items;
    // When set, set()/remove() refuse with this status.
    std::optional<qint32> refuseSet;
    std::optional<qint32> refuseRemove;
    std::optional<qint32> refuseAccounts;
    // When set, value() answers through it (given the account and what is stored).
    std::function<std::optional<QString>(const QString&, const std::optional<QString>&)> readThrough;
    // When set, value() finds nothing, as an unreachable keyring with this status.
    std::optional<qint32> unreachable;
    // What the store says one question may take at most.
    std::chrono::milliseconds limit { 3000 };
    // "set <account>", "remove <account>" in order.
    QStringList operations;
};

// A store that hands every read and write to an in-memory store another
// object keeps (one per keyring service, as the keyring keeps its items), for
// code that owns the store it is given.
class ForwardingSecretStore final : public SecretStoring
{
public:
    explicit ForwardingSecretStore(InMemorySecretStore& store)
        : m_store(store)
    {
    }
    std::optional<QString> value(const QString& account) const override
    {
        return m_store.value(account);
    }
    std::expected<void, KeychainError> set(const QString& value, const QString& account) override
    {
        return m_store.set(value, account);
    }
    std::expected<void, KeychainError> remove(const QString& account) override
    {
        return m_store.remove(account);
    }
    std::expected<QStringList, KeychainError> accounts() const override
    {
        return m_store.accounts();
    }

private:
    InMemorySecretStore& m_store;
};

} // namespace qelt::test
