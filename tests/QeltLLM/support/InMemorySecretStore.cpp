#include "QeltLLM/support/InMemorySecretStore.h"

namespace qelt::test
{

std::optional<KeychainError> InMemorySecretStore::lastReadProblem() const
{
    return unreachable ? std::optional(KeychainError { *unreachable }) : std::nullopt;
}

std::optional<QString> InMemorySecretStore::value(const QString& account) const
{
    if (unreachable) {
        return std::nullopt;
    }
    std::optional<QString> stored;
    if (auto it = items.find(account); it != items.end()) {
        stored = it->second;
    }
    return readThrough ? readThrough(account, stored) : stored;
}

std::expected<void, KeychainError> InMemorySecretStore::set(const QString& value, const QString& account)
{
    operations.append(QStringLiteral("set ") + account);
    if (refuseSet) {
        return std::unexpected(KeychainError { *refuseSet });
    }
    items[account] = value;
    return {};
}

std::expected<void, KeychainError> InMemorySecretStore::remove(const QString& account)
{
    operations.append(QStringLiteral("remove ") + account);
    if (refuseRemove) {
        return std::unexpected(KeychainError { *refuseRemove });
    }
    items.erase(account);
    return {};
}

std::expected<QStringList, KeychainError> InMemorySecretStore::accounts() const
{
    if (refuseAccounts) {
        return std::unexpected(KeychainError { *refuseAccounts });
    }
    QStringList names;
    for (const auto& [account, value] : items) {
        names << account;
    }
    return names;
}

} // namespace qelt::test
