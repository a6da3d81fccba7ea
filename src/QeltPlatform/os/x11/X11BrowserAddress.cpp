#include "QeltPlatform/os/x11/X11BrowserAddress.h"

#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/x11/AtspiCalls.h"

#include <QElapsedTimer>

#include <functional>

namespace qelt::os::x11
{

namespace
{
constexpr int kSearchBudgetMs = 300;
constexpr int kMaxNodes = 3000;

using atspi::Accessible;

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
    // Notes a call's failure; true while the search may go on.
    bool check(const GError* error)
    {
        if (atspi::isTimeout(error)) {
            m_stopped = true;
        }
        return !expired();
    }
    int childCount(AtspiAccessible* accessible)
    {
        glib::Error error;
        const int count = atspi::childCount(accessible, &error);
        check(error.get());
        return count;
    }
    Accessible child(AtspiAccessible* accessible, int index)
    {
        ++m_nodes;
        glib::Error error;
        Accessible result = atspi::childAt(accessible, index, &error);
        check(error.get());
        return result;
    }
    // An application read while looking for one: counted like any element.
    bool visitedApplication(const GError* error)
    {
        ++m_nodes;
        return check(error);
    }
    AtspiRole role(AtspiAccessible* accessible)
    {
        glib::Error error;
        const AtspiRole result = atspi::roleOf(accessible, &error);
        check(error.get());
        return result;
    }
    QString name(AtspiAccessible* accessible)
    {
        glib::Error error;
        QString result = atspi::nameOf(accessible, &error);
        check(error.get());
        return result;
    }

    // Depth first below `root`, through showing elements only.
    Accessible find(AtspiAccessible* root, const std::function<bool(AtspiAccessible*)>& accept, int depth = 0)
    {
        if (depth > 40) {
            return {};
        }
        const int count = childCount(root);
        for (int i = 0; i < count && !expired(); ++i) {
            auto candidate = child(root, i);
            if (!candidate || !atspi::hasState(candidate.get(), ATSPI_STATE_SHOWING)) {
                continue;
            }
            if (accept(candidate.get())) {
                return candidate;
            }
            if (auto found = find(candidate.get(), accept, depth + 1)) {
                return found;
            }
        }
        return {};
    }

private:
    QElapsedTimer m_clock;
    int m_nodes = 0;
    bool m_stopped = false;
};

std::optional<QString> documentAddress(Search& search, AtspiAccessible* document)
{
    const glib::Object<AtspiDocument> iface(atspi_accessible_get_document_iface(document));
    if (!iface) {
        return std::nullopt;
    }
    for (const char* key : { "DocURL", "URI" }) {
        glib::Error error;
        const glib::String value(
            atspi_document_get_document_attribute_value(iface.get(), const_cast<gchar*>(key), error.out()));
        search.check(error.get());
        const QString address = atspi::fromUtf8(value).trimmed();
        if (!address.isEmpty()) {
            return address;
        }
    }
    return std::nullopt;
}

std::optional<QString> entryText(Search& search, AtspiAccessible* entry)
{
    const glib::Object<AtspiText> text(atspi_accessible_get_text_iface(entry));
    if (!text) {
        return std::nullopt;
    }
    glib::Error error;
    const QString value = atspi::textRange(text.get(), 0, -1, &error).value_or(QString()).trimmed();
    search.check(error.get());
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}
} // namespace

X11BrowserAddress::X11BrowserAddress(std::function<std::optional<RunningApp>()> describeFront)
    : m_describeFront(std::move(describeFront))
{
}

std::optional<QString> X11BrowserAddress::addressOfProcess(qint32 pid)
{
    auto& thread = atspi::Thread::instance();
    if (!thread.isCurrent()) {
        return thread.compute([pid] { return addressOfProcess(pid); });
    }
    if (!thread.connected()) {
        return std::nullopt;
    }

    Search search;
    const Accessible app
        = atspi::findApplication(pid, [&search](const GError* error) { return search.visitedApplication(error); });
    if (!app) {
        return std::nullopt;
    }
    // The active top-level window, else the first one showing.
    Accessible window;
    const int windows = search.childCount(app.get());
    for (int i = 0; i < windows && !search.expired(); ++i) {
        auto candidate = search.child(app.get(), i);
        if (!candidate) {
            continue;
        }
        if (atspi::hasState(candidate.get(), ATSPI_STATE_ACTIVE)) {
            window = std::move(candidate);
            break;
        }
        if (!window && atspi::hasState(candidate.get(), ATSPI_STATE_SHOWING)) {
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

QCoro::Task<BrowserAddressSource::Answer> X11BrowserAddress::readFrontPageAddress(const QString& bundleId)
{
    const auto front = m_describeFront ? m_describeFront() : std::nullopt;
    if (!front || front->bundleId != bundleId) {
        co_return Answer {};
    }
    const auto url = co_await os::current().accessibility().run([pid = front->pid] { return addressOfProcess(pid); });
    co_return Answer { url, std::nullopt };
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
