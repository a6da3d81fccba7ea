#include "QeltLLM/KeychainStore.h"

#include "QeltCore/Strings.h"
#include "QeltCore/Unicode.h"
#include "QeltCore/glib/GLibHolders.h"

#include <QStringDecoder>

#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qelt
{

namespace
{

using SecretValueHolder = glib::Owned<SecretValue, secret_value_unref>;

// Generic items with the two attributes of a keychain generic password.
const SecretSchema* itemSchema()
{
    static const SecretSchema schema = { "org.freedesktop.Secret.Generic", SECRET_SCHEMA_NONE,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    return &schema;
}

// Cancels the keyring call in flight when the time limit passes, so that a
// keyring that does not answer never holds the caller for longer.
class Deadline
{
public:
    explicit Deadline(std::chrono::milliseconds limit)
        : m_cancellable(g_cancellable_new())
    {
        m_watchdog = std::thread([this, limit] {
            std::unique_lock lock(m_mutex);
            if (!m_condition.wait_for(lock, limit, [this] { return m_done; })) {
                g_cancellable_cancel(m_cancellable.get());
            }
        });
    }
    ~Deadline()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_condition.notify_all();
        m_watchdog.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const
    {
        return m_cancellable.get();
    }

private:
    glib::Object<GCancellable> m_cancellable;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_done = false;
    std::thread m_watchdog;
};

qint32 statusOf(const GError* error)
{
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        return KeychainStore::interactionNotAllowed;
    }
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)) {
        return KeychainStore::itemNotFound;
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) || error->domain == G_DBUS_ERROR
        || error->domain == G_IO_ERROR) {
        return KeychainStore::notAvailable;
    }
    return KeychainStore::internalError;
}

glib::HashTable attributesFor(const QString& service, const QString& account)
{
    glib::HashTable attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(attributes.get(), g_strdup("service"), g_strdup(service.toUtf8().constData()));
    g_hash_table_insert(attributes.get(), g_strdup("account"), g_strdup(account.toUtf8().constData()));
    return attributes;
}

// The Secret Service of the session bus, or the status of why there is none.
std::expected<glib::Object<SecretService>, qint32> connect(const Deadline& deadline)
{
    glib::Error error;
    glib::Object<SecretService> service(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), error.out()));
    if (!service) {
        return std::unexpected(error ? statusOf(error.get()) : KeychainStore::notAvailable);
    }
    return service;
}

// Every item of the account, locked ones included, without ever asking the
// keyring to unlock (which would show its password prompt).
std::expected<glib::ObjectList, qint32> findItems(SecretService* service, const QString& serviceName,
    const QString& account, bool loadSecrets, const Deadline& deadline)
{
    const glib::HashTable attributes = attributesFor(serviceName, account);
    glib::Error error;
    const auto flags
        = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
    glib::ObjectList items(secret_service_search_sync(
        service, itemSchema(), attributes.get(), flags, deadline.cancellable(), error.out()));
    if (error) {
        return std::unexpected(statusOf(error.get()));
    }
    return items;
}

bool anyLocked(const glib::ObjectList& items)
{
    for (GList* node = items.get(); node; node = node->next) {
        if (secret_item_get_locked(SECRET_ITEM(node->data))) {
            return true;
        }
    }
    return false;
}

} // namespace

QString KeychainError::description() const
{
    switch (status) {
    case KeychainStore::interactionNotAllowed:
        return TrLLM::tr("系统密钥环已锁定，先解锁再试（%1）").arg(status);
    case KeychainStore::notAvailable:
        return TrLLM::tr("连不上系统密钥环（Secret Service）（%1）").arg(status);
    case KeychainStore::noSuchKeychain:
        return TrLLM::tr("系统密钥环里没有默认的密钥集（%1）").arg(status);
    default:
        return TrLLM::tr("密钥环操作失败（%1）").arg(status);
    }
}

KeychainStore::KeychainStore(QString service, std::chrono::milliseconds timeLimit)
    : m_service(std::move(service))
    , m_timeLimit(timeLimit)
{
}

std::optional<QString> KeychainStore::value(const QString& account) const
{
    Deadline deadline(m_timeLimit);
    m_lastReadProblem.reset();
    auto service = connect(deadline);
    if (!service) {
        m_lastReadProblem = KeychainError { service.error() };
        return std::nullopt;
    }
    const auto items = findItems(service->get(), m_service, account, /*loadSecrets=*/true, deadline);
    if (!items) {
        m_lastReadProblem = KeychainError { items.error() };
        return std::nullopt;
    }
    if (!*items) {
        return std::nullopt;
    }
    SecretItem* item = SECRET_ITEM(items->get()->data);
    if (secret_item_get_locked(item)) {
        m_lastReadProblem = KeychainError { interactionNotAllowed };
        return std::nullopt;
    }
    const SecretValueHolder secret(secret_item_get_secret(item));
    if (!secret) {
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(secret.get(), &length);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes, static_cast<qsizetype>(length)));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

std::expected<void, KeychainError> KeychainStore::set(const QString& value, const QString& account)
{
    Deadline deadline(m_timeLimit);
    auto service = connect(deadline);
    if (!service) {
        return std::unexpected(KeychainError { service.error() });
    }
    const QByteArray data = value.toUtf8();
    const SecretValueHolder secret(secret_value_new(data.constData(), data.size(), "text/plain"));
    qint32 status = success;

    const auto items = findItems(service->get(), m_service, account, /*loadSecrets=*/false, deadline);
    if (!items) {
        status = items.error();
    } else if (*items) {
        // Update first: every existing item of the account gets the new data.
        if (anyLocked(*items)) {
            status = interactionNotAllowed;
        } else {
            for (GList* node = items->get(); node && status == success; node = node->next) {
                glib::Error error;
                if (!secret_item_set_secret_sync(
                        SECRET_ITEM(node->data), secret.get(), deadline.cancellable(), error.out())) {
                    status = error ? statusOf(error.get()) : internalError;
                }
            }
        }
    } else {
        // Then add, into the default collection, only when it is there and open.
        glib::Error error;
        const glib::Object<SecretCollection> collection(secret_collection_for_alias_sync(
            service->get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.cancellable(), error.out()));
        if (!collection) {
            status = error ? statusOf(error.get()) : noSuchKeychain;
        } else if (secret_collection_get_locked(collection.get())) {
            status = interactionNotAllowed;
        } else {
            const glib::HashTable attributes = attributesFor(m_service, account);
            glib::Error storeError;
            if (!secret_service_store_sync(service->get(), itemSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                    m_service.toUtf8().constData(), secret.get(), deadline.cancellable(), storeError.out())) {
                status = storeError ? statusOf(storeError.get()) : internalError;
            }
        }
    }
    if (status != success) {
        return std::unexpected(KeychainError { status });
    }
    return {};
}

std::expected<void, KeychainError> KeychainStore::remove(const QString& account)
{
    Deadline deadline(m_timeLimit);
    auto service = connect(deadline);
    if (!service) {
        return std::unexpected(KeychainError { service.error() });
    }
    qint32 status = success;
    const auto items = findItems(service->get(), m_service, account, /*loadSecrets=*/false, deadline);
    if (!items) {
        status = items.error();
    } else if (anyLocked(*items)) {
        status = interactionNotAllowed;
    } else {
        for (GList* node = items->get(); node && status == success; node = node->next) {
            glib::Error error;
            if (!secret_item_delete_sync(SECRET_ITEM(node->data), deadline.cancellable(), error.out())) {
                const qint32 code = error ? statusOf(error.get()) : internalError;
                if (code != itemNotFound) {
                    status = code;
                }
            }
        }
    }
    if (status != success) {
        return std::unexpected(KeychainError { status });
    }
    return {};
}

std::expected<QStringList, KeychainError> KeychainStore::accounts() const
{
    Deadline deadline(m_timeLimit);
    auto service = connect(deadline);
    if (!service) {
        return std::unexpected(KeychainError { service.error() });
    }
    glib::HashTable attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(attributes.get(), g_strdup("service"), g_strdup(m_service.toUtf8().constData()));
    glib::Error error;
    const glib::ObjectList items(secret_service_search_sync(
        service->get(), itemSchema(), attributes.get(), SECRET_SEARCH_ALL, deadline.cancellable(), error.out()));
    if (error) {
        return std::unexpected(KeychainError { statusOf(error.get()) });
    }
    QStringList names;
    for (GList* node = items.get(); node; node = node->next) {
        const glib::HashTable itemAttributes(secret_item_get_attributes(SECRET_ITEM(node->data)));
        if (const auto* account = static_cast<const char*>(g_hash_table_lookup(itemAttributes.get(), "account"))) {
            const QString name = QString::fromUtf8(account);
            if (!names.contains(name)) {
                names << name;
            }
        }
    }
    return names;
}

QString KeychainStore::masked(const QString& key)
{
    const qsizetype count = unicode::graphemeCount(key);
    if (count < 11) {
        return QString(std::max<qsizetype>(count, 4), QChar(0x2022));
    }
    return unicode::graphemePrefix(key, 5) + QChar(0x2026) + unicode::graphemeSuffix(key, 4);
}

} // namespace qelt
