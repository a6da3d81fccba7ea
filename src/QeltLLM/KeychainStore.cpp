#include "QeltLLM/KeychainStore.h"

#include "QeltCore/Strings.h"
#include "QeltCore/Unicode.h"

#include <QStringDecoder>

#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qelt
{

namespace
{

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
                g_cancellable_cancel(m_cancellable);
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
        g_object_unref(m_cancellable);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const
    {
        return m_cancellable;
    }

private:
    GCancellable* m_cancellable;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_done = false;
    std::thread m_watchdog;
};

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder()
    {
        g_clear_error(&error);
    }
    GError** out()
    {
        return &error;
    }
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

GHashTable* attributesFor(const QString& service, const QString& account)
{
    GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(attributes, g_strdup("service"), g_strdup(service.toUtf8().constData()));
    g_hash_table_insert(attributes, g_strdup("account"), g_strdup(account.toUtf8().constData()));
    return attributes;
}

// The Secret Service of the session bus, or the status of why there is none.
std::expected<SecretService*, qint32> connect(const Deadline& deadline)
{
    ErrorHolder error;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), error.out());
    if (!service) {
        return std::unexpected(error.error ? statusOf(error.error) : KeychainStore::notAvailable);
    }
    return service;
}

// Every item of the account, locked ones included, without ever asking the
// keyring to unlock (which would show its password prompt).
std::expected<GList*, qint32> findItems(SecretService* service, const QString& serviceName, const QString& account,
    bool loadSecrets, const Deadline& deadline)
{
    GHashTable* attributes = attributesFor(serviceName, account);
    ErrorHolder error;
    const auto flags
        = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
    GList* items
        = secret_service_search_sync(service, itemSchema(), attributes, flags, deadline.cancellable(), error.out());
    g_hash_table_unref(attributes);
    if (error.error) {
        g_list_free_full(items, g_object_unref);
        return std::unexpected(statusOf(error.error));
    }
    return items;
}

bool anyLocked(GList* items)
{
    for (GList* node = items; node; node = node->next) {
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
        return TrLLM::tr("系统密钥环里没有默认的钥匙串（%1）").arg(status);
    default:
        return TrLLM::tr("钥匙串操作失败（%1）").arg(status);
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
    auto service = connect(deadline);
    if (!service) {
        return std::nullopt;
    }
    auto items = findItems(*service, m_service, account, /*loadSecrets=*/true, deadline);
    g_object_unref(*service);
    if (!items) {
        return std::nullopt;
    }
    std::optional<QString> result;
    if (*items && !secret_item_get_locked(SECRET_ITEM((*items)->data))) {
        if (SecretValue* secret = secret_item_get_secret(SECRET_ITEM((*items)->data))) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(secret, &length);
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString text = decoder.decode(QByteArrayView(bytes, static_cast<qsizetype>(length)));
            if (!decoder.hasError()) {
                result = std::move(text);
            }
            secret_value_unref(secret);
        }
    }
    g_list_free_full(*items, g_object_unref);
    return result;
}

std::expected<void, KeychainError> KeychainStore::set(const QString& value, const QString& account)
{
    Deadline deadline(m_timeLimit);
    auto service = connect(deadline);
    if (!service) {
        return std::unexpected(KeychainError { service.error() });
    }
    const QByteArray data = value.toUtf8();
    SecretValue* secret = secret_value_new(data.constData(), data.size(), "text/plain");
    qint32 status = success;

    auto items = findItems(*service, m_service, account, /*loadSecrets=*/false, deadline);
    if (!items) {
        status = items.error();
    } else if (*items) {
        // Update first: every existing item of the account gets the new data.
        if (anyLocked(*items)) {
            status = interactionNotAllowed;
        } else {
            for (GList* node = *items; node && status == success; node = node->next) {
                ErrorHolder error;
                if (!secret_item_set_secret_sync(
                        SECRET_ITEM(node->data), secret, deadline.cancellable(), error.out())) {
                    status = error.error ? statusOf(error.error) : internalError;
                }
            }
        }
        g_list_free_full(*items, g_object_unref);
    } else {
        // Then add, into the default collection, only when it is there and open.
        ErrorHolder error;
        SecretCollection* collection = secret_collection_for_alias_sync(
            *service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.cancellable(), error.out());
        if (!collection) {
            status = error.error ? statusOf(error.error) : noSuchKeychain;
        } else if (secret_collection_get_locked(collection)) {
            status = interactionNotAllowed;
        } else {
            GHashTable* attributes = attributesFor(m_service, account);
            ErrorHolder storeError;
            if (!secret_service_store_sync(*service, itemSchema(), attributes, SECRET_COLLECTION_DEFAULT,
                    m_service.toUtf8().constData(), secret, deadline.cancellable(), storeError.out())) {
                status = storeError.error ? statusOf(storeError.error) : internalError;
            }
            g_hash_table_unref(attributes);
        }
        if (collection) {
            g_object_unref(collection);
        }
    }
    secret_value_unref(secret);
    g_object_unref(*service);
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
    auto items = findItems(*service, m_service, account, /*loadSecrets=*/false, deadline);
    if (!items) {
        status = items.error();
    } else {
        if (anyLocked(*items)) {
            status = interactionNotAllowed;
        } else {
            for (GList* node = *items; node && status == success; node = node->next) {
                ErrorHolder error;
                if (!secret_item_delete_sync(SECRET_ITEM(node->data), deadline.cancellable(), error.out())) {
                    const qint32 code = error.error ? statusOf(error.error) : internalError;
                    if (code != itemNotFound) {
                        status = code;
                    }
                }
            }
        }
        g_list_free_full(*items, g_object_unref);
    }
    g_object_unref(*service);
    if (status != success) {
        return std::unexpected(KeychainError { status });
    }
    return {};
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
