#include "QeltPlatform/os/x11/X11Workspace.h"

#include "QeltPlatform/os/DesktopEntry.h"
#include "QeltPlatform/os/x11/X11ActiveWindowWatcher.h"
#include "QeltPlatform/os/x11/X11Connection.h"
#include "QeltPlatform/os/x11/X11ScreenSaver.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <vector>
#include <sys/syscall.h>
#include <unistd.h>

// Xlib's names (None, Status, Bool) stay below Qt's headers.
#include <X11/Xlib.h>

namespace qelt::os::x11
{

namespace
{
// Terminal emulators known by their window class, for those whose desktop
// entry cannot be found or does not say so.
const QSet<QString>& knownTerminalClasses()
{
    static const QSet<QString> classes {
        QStringLiteral("xterm"),
        QStringLiteral("uxterm"),
        QStringLiteral("lxterm"),
        QStringLiteral("urxvt"),
        QStringLiteral("rxvt"),
        QStringLiteral("gnome-terminal"),
        QStringLiteral("gnome-terminal-server"),
        QStringLiteral("org.gnome.terminal"),
        QStringLiteral("kgx"),
        QStringLiteral("org.gnome.console"),
        QStringLiteral("konsole"),
        QStringLiteral("xfce4-terminal"),
        QStringLiteral("mate-terminal"),
        QStringLiteral("lxterminal"),
        QStringLiteral("qterminal"),
        QStringLiteral("terminator"),
        QStringLiteral("tilix"),
        QStringLiteral("kitty"),
        QStringLiteral("alacritty"),
        QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("wezterm"),
        QStringLiteral("foot"),
        QStringLiteral("st"),
        QStringLiteral("st-256color"),
        QStringLiteral("sakura"),
        QStringLiteral("terminology"),
        QStringLiteral("guake"),
        QStringLiteral("tilda"),
        QStringLiteral("yakuake"),
        QStringLiteral("cool-retro-term"),
        QStringLiteral("eterm"),
        QStringLiteral("aterm"),
        QStringLiteral("ghostty"),
        QStringLiteral("com.mitchellh.ghostty"),
    };
    return classes;
}

// The program an Exec= line starts: its first word, past "env" and the
// variables it sets, without quotes.
QString programOf(const QString& exec)
{
    const QStringList words = exec.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool afterEnv = false;
    for (QString word : words) {
        word.remove(QLatin1Char('"'));
        if (!afterEnv && word == QLatin1String("env")) {
            afterEnv = true;
            continue;
        }
        if (afterEnv && (word.contains(QLatin1Char('=')) || word.startsWith(QLatin1Char('-')))) {
            continue;
        }
        return word;
    }
    return {};
}

// A program's file with every link followed ("emacs" is /usr/bin/emacs-gtk
// through the alternatives); empty when it cannot be found.
QString resolvedProgram(const QString& program)
{
    if (program.isEmpty()) {
        return {};
    }
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

// The executable of a running process and the name it was started by.
struct ProcessProgram {
    QString executable;
    QString startedAs;
};

ProcessProgram programOfProcess(qint32 pid)
{
    if (pid <= 0) {
        return {};
    }
    ProcessProgram program;
    program.executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmdline.open(QIODevice::ReadOnly)) {
        program.startedAs = QFileInfo(QString::fromLocal8Bit(cmdline.read(4096).split('\0').value(0))).fileName();
    }
    return program;
}
} // namespace

const X11Workspace::DesktopEntry* X11Workspace::entryForClass(
    const QList<DesktopEntry>& entries, const QString& wmClass, qint32 pid)
{
    if (entries.isEmpty()) {
        return nullptr;
    }
    if (entries.size() > 1) {
        const ProcessProgram running = programOfProcess(pid);
        if (!running.executable.isEmpty() || !running.startedAs.isEmpty()) {
            for (const DesktopEntry& entry : entries) {
                const QString resolved = resolvedProgram(entry.program);
                if ((!resolved.isEmpty() && resolved == running.executable)
                    || (!running.startedAs.isEmpty() && QFileInfo(entry.program).fileName() == running.startedAs)) {
                    return &entry;
                }
            }
        }
        for (const DesktopEntry& entry : entries) {
            const QString id = entry.id.toLower();
            if (id == wmClass || id.section(QLatin1Char('.'), -1) == wmClass) {
                return &entry;
            }
        }
    }
    return &entries.last();
}

void X11Workspace::loadDesktopEntries()
{
    m_loaded = true;
    const std::vector<os::DesktopEntry> entries = installedDesktopEntries();
    // The list comes in folder priority order: add it backwards so that the
    // earlier folders win where a window class or a last part is shared.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        DesktopEntry entry;
        entry.id = it->id;
        entry.name = it->name;
        entry.terminal = it->isTerminal();
        entry.program = programOf(it->exec);
        if (!it->startupWMClass.isEmpty()) {
            // Backwards: the most preferred folder's entry comes last.
            m_byWmClass[it->startupWMClass.toLower()].append(entry);
        }
        m_byId.insert(entry.id.toLower(), entry);
        // The file's own name, without the subfolder that is part of the id.
        const QString base = QFileInfo(it->filePath).completeBaseName().toLower();
        m_byLastPart.insert(base.section(QLatin1Char('.'), -1), entry);
    }
}

RunningApp X11Workspace::describe(
    const QString& instanceName, const QString& className, qint32 pid, const QString& appId)
{
    if (!m_loaded) {
        loadDesktopEntries();
    }
    const QString cls = className.toLower();
    const QString inst = instanceName.toLower();
    // The id an application gives itself names its desktop file; its window
    // class often does not ("gnome-text-editor" is org.gnome.TextEditor).
    QString id = appId.section(QLatin1Char('/'), -1);
    if (id.endsWith(QLatin1String(".desktop"))) {
        id.chop(8);
    }
    const DesktopEntry* entry = nullptr;
    if (!id.isEmpty()) {
        auto it = m_byId.constFind(id.toLower());
        if (it != m_byId.constEnd()) {
            entry = &*it;
        }
    }
    for (const QString& key : { cls, inst }) {
        if (entry) {
            break;
        }
        if (auto it = m_byWmClass.constFind(key); !key.isEmpty() && it != m_byWmClass.constEnd()) {
            entry = entryForClass(*it, key, pid);
        }
    }
    for (const auto* table : { &m_byId, &m_byLastPart }) {
        if (entry) {
            break;
        }
        for (const QString& key : { cls, inst }) {
            if (key.isEmpty()) {
                continue;
            }
            auto it = table->constFind(key);
            if (it != table->constEnd()) {
                entry = &*it;
                break;
            }
        }
        if (entry) {
            break;
        }
    }
    RunningApp app;
    app.pid = pid;
    const QString fallback = className.isEmpty() ? instanceName : className;
    app.bundleId = !id.isEmpty() ? id : entry ? entry->id : fallback;
    app.name = entry && !entry->name.isEmpty() ? entry->name : fallback;
    app.isTerminal
        = (entry && entry->terminal) || knownTerminalClasses().contains(cls) || knownTerminalClasses().contains(inst);
    return app;
}

std::optional<RunningApp> X11Workspace::frontmostApplication()
{
    const auto window = X11Connection::instance().activeWindow();
    return window ? applicationOf(*window) : std::nullopt;
}

std::optional<RunningApp> X11Workspace::keyboardFocusApplication()
{
    auto& x = X11Connection::instance();
    Display* dpy = x.display();
    if (!dpy) {
        return std::nullopt;
    }
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    // The focus may rest on a window inside the client's own: the nearest
    // one with a class names the application.
    for (Window window = focus; window != None && window != PointerRoot && window != x.root();) {
        if (x.windowClass(window)) {
            return applicationOf(window);
        }
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(dpy, window, &root, &parent, &children, &count)) {
            break;
        }
        if (children) {
            XFree(children);
        }
        window = parent;
    }
    return std::nullopt;
}

std::optional<RunningApp> X11Workspace::applicationOf(unsigned long window)
{
    auto& x = X11Connection::instance();
    const auto pid = x.windowPid(window);
    const auto wmClass = x.windowClass(window);
    if (!pid && !wmClass) {
        return std::nullopt;
    }
    auto appId = x.windowText(window, "_GTK_APPLICATION_ID");
    if (!appId) {
        appId = x.windowText(window, "_KDE_NET_WM_DESKTOP_FILE");
    }
    return describe(wmClass ? wmClass->first : QString(), wmClass ? wmClass->second : QString(), pid.value_or(0),
        appId.value_or(QString()));
}

// ---- activations, titles and the screen lock ------------------------------------

// One process watched: its descriptor becomes readable once it has ended.
struct X11Workspace::ProcessEnd {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> handler;
    ~ProcessEnd()
    {
        notifier.reset();
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

quint64 X11Workspace::addProcessEndObserver(qint32 pid, std::function<void()> handler)
{
    const quint64 key = m_nextProcessEndKey++;
    auto watched = std::make_unique<ProcessEnd>();
    watched->handler = std::move(handler);
    // Tells the observer once, whoever calls; the entry goes with it.
    const auto ended = [this, key] {
        const auto found = m_processEnds.find(key);
        if (found == m_processEnds.end()) {
            return;
        }
        const std::function<void()> told = std::move(found->second->handler);
        // The notifier may be the one whose signal is running.
        if (found->second->notifier) {
            found->second->notifier->setEnabled(false);
            found->second->notifier.release()->deleteLater();
        }
        m_processEnds.erase(found);
        if (told) {
            told();
        }
    };
    const long fd = pid > 0 ? ::syscall(SYS_pidfd_open, pid_t(pid), 0) : -1;
    if (fd >= 0) {
        watched->fd = int(fd);
        watched->notifier = std::make_unique<QSocketNotifier>(watched->fd, QSocketNotifier::Read);
        QObject::connect(watched->notifier.get(), &QSocketNotifier::activated, watched->notifier.get(), ended);
    } else if (errno == ESRCH) {
        QTimer::singleShot(0, QCoreApplication::instance(), ended);
    }
    m_processEnds.emplace(key, std::move(watched));
    return key;
}

void X11Workspace::removeProcessEndObserver(quint64 key)
{
    m_processEnds.erase(key);
}

// ---- input handled -------------------------------------------------------------

quint64 X11Workspace::addInputHandledObserver(qint32 pid, std::function<void()> handler)
{
    const quint64 key = m_nextPingKey++;
    auto& x = X11Connection::instance();
    Display* dpy = x.display();
    const QList<unsigned long> windows = x.windowsOf(pid);
    // Without a window the process cannot be asked: it is never told.
    if (!dpy || windows.isEmpty()) {
        return key;
    }
    const unsigned long window = windows.first();
    // The answer echoes the ping: its time tells this one from the window
    // manager's own.
    const unsigned long stamp = x.serverTime().value_or(CurrentTime) & 0xFFFFFFFFUL;
    m_pings.emplace(key, Ping { window, stamp, std::move(handler) });
    listenForPongs(true);
    XEvent ping {};
    ping.xclient.type = ClientMessage;
    ping.xclient.window = window;
    ping.xclient.message_type = x.atom("WM_PROTOCOLS");
    ping.xclient.format = 32;
    ping.xclient.data.l[0] = long(x.atom("_NET_WM_PING"));
    ping.xclient.data.l[1] = long(stamp);
    ping.xclient.data.l[2] = long(window);
    XSendEvent(dpy, window, False, NoEventMask, &ping);
    XFlush(dpy);
    return key;
}

void X11Workspace::removeInputHandledObserver(quint64 key)
{
    m_pings.erase(key);
    listenForPongs(!m_pings.empty());
}

void X11Workspace::listenForPongs(bool listen)
{
    auto& x = X11Connection::instance();
    Display* dpy = x.display();
    if (!dpy || listen == (m_pongHandler != 0)) {
        return;
    }
    // The answer goes to the root window, for the clients that watch its
    // children's changes.
    XSelectInput(dpy, x.root(), PropertyChangeMask | (listen ? SubstructureNotifyMask : 0));
    XFlush(dpy);
    if (!listen) {
        x.removeHandler(m_pongHandler);
        m_pongHandler = 0;
        return;
    }
    m_pongHandler = x.addHandler([this](XEvent& event) {
        auto& connection = X11Connection::instance();
        if (event.type != ClientMessage || event.xclient.window != connection.root() || event.xclient.format != 32
            || event.xclient.message_type != connection.atom("WM_PROTOCOLS")
            || (unsigned long)(event.xclient.data.l[0]) != connection.atom("_NET_WM_PING")) {
            return;
        }
        heardPong((unsigned long)(event.xclient.data.l[2]), (unsigned long)(event.xclient.data.l[1]) & 0xFFFFFFFFUL);
    });
}

void X11Workspace::heardPong(unsigned long window, unsigned long stamp)
{
    std::vector<quint64> answered;
    for (const auto& [key, ping] : m_pings) {
        if (ping.window == window && ping.stamp == stamp) {
            answered.push_back(key);
        }
    }
    // Told on the event loop's next turn, outside the reading of events.
    for (const quint64 key : answered) {
        QTimer::singleShot(0, QCoreApplication::instance(), [this, alive = std::weak_ptr<int>(m_alive), key] {
            if (alive.expired()) {
                return;
            }
            const auto found = m_pings.find(key);
            if (found == m_pings.end()) {
                return;
            }
            const std::function<void()> told = std::move(found->second.handler);
            removeInputHandledObserver(key);
            if (told) {
                told();
            }
        });
    }
}

X11Workspace::X11Workspace(Scheduler& scheduler)
    : m_watcher(std::make_unique<X11ActiveWindowWatcher>([this] { return frontmostApplication(); }, scheduler))
{
}

X11Workspace::~X11Workspace()
{
    // The watch's handler reaches the observers: it goes first.
    shutDown();
    if (m_pongHandler) {
        X11Connection::instance().removeHandler(m_pongHandler);
    }
}

void X11Workspace::shutDown()
{
    m_screenSaver.reset();
}

std::optional<QString> X11Workspace::focusedWindowTitle(qint32 pid)
{
    return m_watcher->focusedWindowTitle(pid);
}

quint64 X11Workspace::addActivationObserver(std::function<void(const RunningApp&)> handler)
{
    return m_watcher->addObserver(std::move(handler));
}

void X11Workspace::removeActivationObserver(quint64 key)
{
    m_watcher->removeObserver(key);
}

ScreenSaverWatch& X11Workspace::screenSaver()
{
    if (!m_screenSaver) {
        m_screenSaver = std::make_unique<ScreenSaverWatch>();
        m_screenSaver->setOnChange([this](bool locked) { m_lockObservers.notify(locked); });
    }
    return *m_screenSaver;
}

bool X11Workspace::isScreenLocked()
{
    return screenSaver().isActive();
}

quint64 X11Workspace::addScreenLockObserver(std::function<void(bool)> handler)
{
    screenSaver();
    return m_lockObservers.add(std::move(handler));
}

void X11Workspace::removeScreenLockObserver(quint64 key)
{
    m_lockObservers.remove(key);
}

} // namespace qelt::os::x11
