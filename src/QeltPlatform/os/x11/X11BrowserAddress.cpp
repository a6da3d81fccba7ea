#include "QeltPlatform/os/x11/X11BrowserAddress.h"

#include <QElapsedTimer>

#include <atspi/atspi.h>

#include <functional>

#include <unistd.h>

namespace qelt::os::x11
{

namespace
{
constexpr int kCallTimeoutMs = 300;
constexpr int kSearchBudgetMs = 300;
constexpr int kMaxNodes = 3000;

// An owned AT-SPI object reference.
template <typename T> class Ref
{
public:
    explicit Ref(T* object = nullptr)
        : m_object(object)
    {
    }
    ~Ref()
    {
        if (m_object) {
            g_object_unref(m_object);
        }
    }
    Ref(Ref&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    Ref& operator=(Ref&& other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* get() const
    {
        return m_object;
    }
    explicit operator bool() const
    {
        return m_object != nullptr;
    }

private:
    T* m_object;
};

// Every failure is an absent answer; a time-out also ends the whole search.
class Search
{
public:
    Search()
    {
        m_clock.start();
    }
    bool expired() const
    {
        return m_stopped || m_clock.elapsed() > kSearchBudgetMs || m_nodes > kMaxNodes;
    }
    void check(GError* error)
    {
        if (error) {
            // AT-SPI reports a bus time-out only in the message.
            const QString message = QString::fromUtf8(error->message ? error->message : "");
            if (message.contains(QLatin1String("NoReply")) || message.contains(QLatin1String("Timeout"))
                || message.contains(QLatin1String("timed out"), Qt::CaseInsensitive)) {
                m_stopped = true;
            }
            g_error_free(error);
        }
    }
    int childCount(AtspiAccessible* accessible)
    {
        GError* error = nullptr;
        const int count = atspi_accessible_get_child_count(accessible, &error);
        check(error);
        return count;
    }
    Ref<AtspiAccessible> child(AtspiAccessible* accessible, int index)
    {
        ++m_nodes;
        GError* error = nullptr;
        Ref<AtspiAccessible> result(atspi_accessible_get_child_at_index(accessible, index, &error));
        check(error);
        return result;
    }
    AtspiRole role(AtspiAccessible* accessible)
    {
        GError* error = nullptr;
        const AtspiRole result = atspi_accessible_get_role(accessible, &error);
        check(error);
        return result;
    }
    bool hasState(AtspiAccessible* accessible, AtspiStateType state)
    {
        Ref<AtspiStateSet> set(atspi_accessible_get_state_set(accessible));
        return set && atspi_state_set_contains(set.get(), state);
    }
    QString name(AtspiAccessible* accessible)
    {
        GError* error = nullptr;
        gchar* raw = atspi_accessible_get_name(accessible, &error);
        check(error);
        QString result = raw ? QString::fromUtf8(raw) : QString();
        g_free(raw);
        return result;
    }

    // Depth first below `root`, through showing elements only.
    Ref<AtspiAccessible> find(AtspiAccessible* root, const std::function<bool(AtspiAccessible*)>& accept, int depth = 0)
    {
        if (depth > 40) {
            return Ref<AtspiAccessible>();
        }
        const int count = childCount(root);
        for (int i = 0; i < count && !expired(); ++i) {
            auto candidate = child(root, i);
            if (!candidate || !hasState(candidate.get(), ATSPI_STATE_SHOWING)) {
                continue;
            }
            if (accept(candidate.get())) {
                return candidate;
            }
            if (auto found = find(candidate.get(), accept, depth + 1)) {
                return found;
            }
        }
        return Ref<AtspiAccessible>();
    }

private:
    QElapsedTimer m_clock;
    int m_nodes = 0;
    bool m_stopped = false;
};

Ref<AtspiAccessible> applicationOf(Search& search, qint32 pid)
{
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) {
        return Ref<AtspiAccessible>();
    }
    const int count = search.childCount(desktop.get());
    for (int i = 0; i < count && !search.expired(); ++i) {
        auto app = search.child(desktop.get(), i);
        if (!app) {
            continue;
        }
        GError* error = nullptr;
        const guint appPid = atspi_accessible_get_process_id(app.get(), &error);
        search.check(error);
        if (qint32(appPid) == pid) {
            return app;
        }
    }
    return Ref<AtspiAccessible>();
}

std::optional<QString> documentAddress(Search& search, AtspiAccessible* document)
{
    Ref<AtspiDocument> iface(atspi_accessible_get_document_iface(document));
    if (!iface) {
        return std::nullopt;
    }
    for (const char* key : { "DocURL", "URI" }) {
        GError* error = nullptr;
        gchar* value = atspi_document_get_document_attribute_value(iface.get(), const_cast<gchar*>(key), &error);
        search.check(error);
        const QString address = value ? QString::fromUtf8(value).trimmed() : QString();
        g_free(value);
        if (!address.isEmpty()) {
            return address;
        }
    }
    return std::nullopt;
}

std::optional<QString> entryText(Search& search, AtspiAccessible* entry)
{
    Ref<AtspiText> text(atspi_accessible_get_text_iface(entry));
    if (!text) {
        return std::nullopt;
    }
    GError* error = nullptr;
    gchar* raw = atspi_text_get_text(text.get(), 0, -1, &error);
    search.check(error);
    const QString value = raw ? QString::fromUtf8(raw).trimmed() : QString();
    g_free(raw);
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}
} // namespace

X11BrowserAddress::X11BrowserAddress(std::function<std::optional<RunningApp>()> describeFront)
    : m_describeFront(std::move(describeFront))
{
}

std::optional<QString> X11BrowserAddress::addressOfProcess(qint32 pid)
{
    // Asking ourselves would only wait for our own answer.
    if (pid <= 0 || pid == qint32(getpid())) {
        return std::nullopt;
    }
    const int status = atspi_init();
    if (status != 0 && status != 1) {
        return std::nullopt;
    }
    atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);

    Search search;
    auto app = applicationOf(search, pid);
    if (!app) {
        return std::nullopt;
    }
    // The active top-level window, else the first one showing.
    Ref<AtspiAccessible> window;
    const int windows = search.childCount(app.get());
    for (int i = 0; i < windows && !search.expired(); ++i) {
        auto candidate = search.child(app.get(), i);
        if (!candidate) {
            continue;
        }
        if (search.hasState(candidate.get(), ATSPI_STATE_ACTIVE)) {
            window = std::move(candidate);
            break;
        }
        if (!window && search.hasState(candidate.get(), ATSPI_STATE_SHOWING)) {
            window = std::move(candidate);
        }
    }
    if (!window || search.expired()) {
        return std::nullopt;
    }

    auto document
        = search.find(window.get(), [&](AtspiAccessible* a) { return search.role(a) == ATSPI_ROLE_DOCUMENT_WEB; });
    if (document) {
        if (auto address = documentAddress(search, document.get())) {
            return address;
        }
    }
    if (search.expired()) {
        return std::nullopt;
    }
    // The address bar: an entry whose name speaks of the address.
    auto bar = search.find(window.get(), [&](AtspiAccessible* a) {
        const AtspiRole role = search.role(a);
        return (role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_COMBO_BOX)
            && search.name(a).contains(QLatin1String("address"), Qt::CaseInsensitive);
    });
    if (!bar) {
        return std::nullopt;
    }
    return entryText(search, bar.get());
}

BrowserAddressSource::Answer X11BrowserAddress::frontPageAddress(const QString& bundleId)
{
    const auto front = m_describeFront ? m_describeFront() : std::nullopt;
    if (!front || front->bundleId != bundleId) {
        return {};
    }
    return Answer { addressOfProcess(front->pid), std::nullopt };
}

} // namespace qelt::os::x11
