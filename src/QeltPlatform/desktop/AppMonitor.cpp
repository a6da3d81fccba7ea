#include "QeltPlatform/desktop/AppMonitor.h"

#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/os/AXNames.h"
#include "QeltPlatform/os/Platform.h"

namespace qelt
{

// ---- AppMonitor -----------------------------------------------------------------

AppMonitor::AppMonitor()
    : m_self(std::make_shared<AppMonitor*>(this))
{
}

AppMonitor::~AppMonitor()
{
    stop();
}

void AppMonitor::start()
{
    refreshFrontmost();
    if (m_observer) {
        return;
    }
    std::weak_ptr<AppMonitor*> weak = m_self;
    m_observer = os::current().workspace().addActivationObserver([weak](const os::RunningApp& app) {
        if (auto self = weak.lock()) {
            (*self)->apply(app);
        }
    });
}

void AppMonitor::stop()
{
    if (m_observer) {
        os::current().workspace().removeActivationObserver(*m_observer);
        m_observer.reset();
    }
}

void AppMonitor::refreshFrontmost()
{
    if (const auto front = os::current().workspace().frontmostApplication()) {
        apply(*front);
    }
}

void AppMonitor::apply(const os::RunningApp& app)
{
    if (app.bundleId.isEmpty()) {
        return;
    }
    const AppInfo info { app.bundleId, app.name };
    current = info;
    currentPID = app.pid;
    recentApps.removeAll(app.bundleId);
    recentApps.prepend(app.bundleId);
    while (recentApps.size() > recentLimit) {
        recentApps.removeLast();
    }
    if (onActivate) {
        onActivate(info, app.pid);
    }
}

std::optional<QString> AppMonitor::focusedWindowTitle() const
{
    if (!currentPID) {
        return std::nullopt;
    }
    // The window manager knows every window's title; accessibility only the
    // titles of applications that expose themselves.
    if (auto title = os::current().workspace().focusedWindowTitle(*currentPID)) {
        return title;
    }
    const auto app = os::current().accessibility().applicationElement(*currentPID);
    return AX::string(AX::element(app, AXAttribute::focusedWindow), AXAttribute::title);
}

QCoro::Task<std::optional<QString>> AppMonitor::readFocusedWindowTitle() const
{
    const auto pid = currentPID;
    if (!pid) {
        co_return std::nullopt;
    }
    if (auto title = os::current().workspace().focusedWindowTitle(*pid)) {
        co_return title;
    }
    co_return co_await os::current().accessibility().run([pid = *pid] {
        const auto app = os::current().accessibility().applicationElement(pid);
        return AX::string(AX::element(app, AXAttribute::focusedWindow), AXAttribute::title);
    });
}

// ---- SecureInputWatcher -----------------------------------------------------------

SecureInputWatcher::SecureInputWatcher(Duration interval)
    : m_interval(interval)
    , m_self(std::make_shared<SecureInputWatcher*>(this))
{
}

SecureInputWatcher::~SecureInputWatcher()
{
    stop();
}

bool SecureInputWatcher::isSecureInputEnabled()
{
    return AX::focusIsSecure() || os::current().workspace().isScreenLocked();
}

void SecureInputWatcher::start()
{
    stop();
    const quint64 generation = m_generation;
    std::weak_ptr<SecureInputWatcher*> weak = m_self;
    const auto soon = [weak, generation] {
        auto self = weak.lock();
        if (self && (*self)->m_generation == generation) {
            (*self)->lookSoon();
        }
    };
    os::Platform& platform = os::current();
    m_focusObserver = platform.accessibility().addFocusObserver(soon);
    m_lockObserver = platform.workspace().addScreenLockObserver([soon](bool) { soon(); });
    m_activationObserver = platform.workspace().addActivationObserver([soon](const os::RunningApp&) { soon(); });
    check();
    // The change handler may have stopped or restarted the watcher.
    if (generation == m_generation) {
        schedule();
    }
}

void SecureInputWatcher::stop()
{
    ++m_generation;
    m_lookAgain = false;
    for (auto* timer : { &m_timer, &m_soon }) {
        if (*timer) {
            (*timer)->cancel();
            timer->reset();
        }
    }
    os::Platform& platform = os::current();
    if (m_focusObserver) {
        platform.accessibility().removeFocusObserver(*m_focusObserver);
        m_focusObserver.reset();
    }
    if (m_lockObserver) {
        platform.workspace().removeScreenLockObserver(*m_lockObserver);
        m_lockObserver.reset();
    }
    if (m_activationObserver) {
        platform.workspace().removeActivationObserver(*m_activationObserver);
        m_activationObserver.reset();
    }
}

void SecureInputWatcher::lookSoon()
{
    if (m_soon && m_soon->isActive()) {
        return;
    }
    std::weak_ptr<SecureInputWatcher*> weak = m_self;
    const quint64 generation = m_generation;
    m_soon = os::current().scheduler().after(settleTime, [weak, generation] {
        auto self = weak.lock();
        if (!self || (*self)->m_generation != generation) {
            return;
        }
        SecureInputWatcher* watcher = *self;
        watcher->m_soon.reset();
        watcher->check();
        // Looked just now: the safety net starts its interval again.
        if (watcher->m_generation == generation) {
            watcher->schedule();
        }
    });
}

void SecureInputWatcher::schedule()
{
    if (m_timer) {
        m_timer->cancel();
    }
    std::weak_ptr<SecureInputWatcher*> weak = m_self;
    const quint64 generation = m_generation;
    m_timer = os::current().scheduler().after(m_interval, [weak, generation] {
        auto self = weak.lock();
        if (!self || (*self)->m_generation != generation) {
            return;
        }
        SecureInputWatcher* watcher = *self;
        watcher->check();
        if (watcher->m_generation == generation) {
            watcher->schedule();
        }
    });
}

void SecureInputWatcher::check()
{
    if (m_looking) {
        m_lookAgain = true;
        return;
    }
    m_looking = true;
    const auto look = [](std::weak_ptr<SecureInputWatcher*> weak, quint64 generation) -> QCoro::Task<> {
        const bool inPassword = co_await os::current().accessibility().run([] { return AX::focusIsSecure(); });
        const auto self = weak.lock();
        if (!self) {
            co_return;
        }
        SecureInputWatcher* watcher = *self;
        watcher->m_looking = false;
        if (watcher->m_generation == generation) {
            watcher->apply(inPassword || os::current().workspace().isScreenLocked());
        }
        // Asked for again while this look was on its way (stopping forgets it).
        if (std::exchange(watcher->m_lookAgain, false)) {
            watcher->check();
        }
    };
    m_look.emplace(look(m_self, m_generation));
}

void SecureInputWatcher::apply(bool active)
{
    if (active == isActive) {
        return;
    }
    isActive = active;
    if (onChange) {
        onChange(active);
    }
}

} // namespace qelt
