#include "QeltApp/StatusItemController.h"

#include "QeltCore/Log.h"
#include "QeltCore/Strings.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QSet>
#include <QSystemTrayIcon>
#include <QWidget>

#include <utility>

namespace qelt
{

namespace
{

QSet<QWidget*> visibleWindows()
{
    QSet<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) {
            windows.insert(widget);
        }
    }
    return windows;
}

// Calls its function once, from the event loop: after the first paint of a
// watched window has been handled, or when its time is up.
class FirstPaint final : public QObject
{
public:
    FirstPaint(std::function<void()> then, QObject* parent)
        : QObject(parent)
        , m_then(std::move(then))
    {
    }
    ~FirstPaint() override
    {
        m_deadline.cancel();
    }

    void watch(QWidget* window)
    {
        window->installEventFilter(this);
    }

    void fireBy(Scheduler& scheduler, Duration longest)
    {
        QPointer<FirstPaint> self(this);
        m_deadline = scheduler.after(longest, [self] {
            if (self) {
                self->fire();
            }
        });
    }

    void fireSoon()
    {
        QMetaObject::invokeMethod(
            this, [this] { fire(); }, Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_then) {
            // Once this paint has been handled.
            fireSoon();
        }
        return false;
    }

private:
    void fire()
    {
        if (!m_then) {
            return;
        }
        const std::function<void()> then = std::exchange(m_then, nullptr);
        m_deadline.cancel();
        deleteLater();
        then();
    }

    std::function<void()> m_then;
    Timer m_deadline;
};

} // namespace

StatusItemController::StatusItemController(Callbacks callbacks, bool showTray, QObject* parent)
    : QObject(parent)
    , m_callbacks(std::move(callbacks))
{
    hotkeyHint = hintText(QStringLiteral("Alt+R"), QStringLiteral("Alt+T"));
    if (showTray) {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            log::write(QStringLiteral("桌面没有系统托盘，托盘图标暂不显示；设置可用 qelt --open-settings 打开"));
        }
        m_tray = new QSystemTrayIcon(this);
        // A click opens the menu, whichever button: a tray host reports the
        // right button as a request for the menu, which Qt or the host shows
        // itself, and the left one as a plain activation, which shows nothing
        // unless asked for.
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) {
                popUpMenu();
            }
        });
    }
    m_menu = std::make_unique<QMenu>();
    // Rows that changed while the menu was open: put in before it opens again
    // (also when the tray opens it by itself), or once it has closed. It
    // closes before the row chosen is triggered, and that row must be done
    // first: from the event loop.
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        if (m_menuOutdated) {
            fillMenu();
        }
    });
    connect(m_menu.get(), &QMenu::aboutToHide, this, [this] {
        if (!m_menuOutdated) {
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_menuOutdated && !m_menu->isVisible()) {
                    fillMenu();
                }
            },
            Qt::QueuedConnection);
    });
    if (m_tray) {
        m_tray->setContextMenu(m_menu.get());
    }
    configureButton();
    rebuildMenu();
    if (m_tray) {
        const QSet<QWidget*> before = visibleWindows();
        m_tray->show();
        for (QWidget* window : visibleWindows()) {
            if (!before.contains(window)) {
                m_trayWindows.emplace_back(window);
            }
        }
    }
}

void StatusItemController::whenShown(std::function<void()> then, Scheduler& scheduler, Duration longest)
{
    if (!m_tray) {
        then();
        return;
    }
    auto* firstPaint = new FirstPaint(std::move(then), this);
    bool watching = false;
    for (const QPointer<QWidget>& window : m_trayWindows) {
        if (window && window->isVisible()) {
            firstPaint->watch(window);
            watching = true;
        }
    }
    if (watching) {
        firstPaint->fireBy(scheduler, longest);
    } else {
        firstPaint->fireSoon();
    }
}

StatusItemController::~StatusItemController()
{
    if (m_tray) {
        m_tray->setContextMenu(nullptr);
    }
}

QString StatusItemController::hintText(const QString& rewriteDisplay, const QString& screenshotDisplay)
{
    return TrApp::tr("%1 改写输入框　%2 截图翻译").arg(rewriteDisplay, screenshotDisplay);
}

void StatusItemController::configureButton()
{
    if (permissionMissing) {
        m_iconKind = MenuBarIcon::Kind::permissionMissing;
        m_toolTip = TrApp::tr("Qelt —— 缺少辅助功能权限");
    } else if (isPaused) {
        m_iconKind = MenuBarIcon::Kind::paused;
        m_toolTip = TrApp::tr("Qelt —— 已暂停");
    } else {
        m_iconKind = MenuBarIcon::Kind::normal;
        m_toolTip = QStringLiteral("Qelt");
    }
    if (m_tray) {
        // A tray cannot tint a template image: the ink is the desktop's text colour.
        const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
        m_tray->setIcon(MenuBarIcon::icon(m_iconKind, ink));
        m_tray->setToolTip(m_toolTip);
    }
}

QList<StatusItemController::MenuRow> StatusItemController::buildRows() const
{
    QList<MenuRow> rows;
    if (permissionMissing) {
        rows.append({ false, title(Command::requestPermission), true, Command::requestPermission, {} });
        rows.append(MenuRow::separator());
    }
    if (apiKeyMissing) {
        const QString title = keyringProblem ? TrApp::tr("⚠️ 读不到 API Key：%1").arg(*keyringProblem)
                                             : TrApp::tr("⚠️ 还没配 API Key，改写不可用");
        rows.append({ false, title, true, Command::openSettings, {} });
        rows.append(MenuRow::separator());
    }
    for (const QString& warning : warnings) {
        rows.append({ false, QStringLiteral("⚠️ ") + warning, true, std::nullopt, {} });
    }
    if (!warnings.isEmpty()) {
        rows.append(MenuRow::separator());
    }
    rows.append({ false, hotkeyHint, false, std::nullopt, {} });
    rows.append(MenuRow::separator());
    const auto row = [this](Command command, bool enabled) {
        return MenuRow { false, title(command, isPaused), enabled, command, shortcut(command) };
    };
    rows.append(row(Command::translateClipboardImage, !isPaused));
    rows.append(row(Command::togglePause, true));
    rows.append(row(Command::openRules, true));
    rows.append(row(Command::openSettings, true));
    rows.append(MenuRow::separator());
    rows.append(row(Command::quit, true));
    return rows;
}

QString StatusItemController::title(Command command, bool paused)
{
    switch (command) {
    case Command::requestPermission:
        return TrApp::tr("⚠️ 缺少辅助功能权限，核心功能不可用");
    case Command::openSettings:
        return TrApp::tr("设置…");
    case Command::translateClipboardImage:
        return TrApp::tr("翻译剪贴板图片");
    case Command::togglePause:
        return paused ? TrApp::tr("继续") : TrApp::tr("暂停");
    case Command::openRules:
        return TrApp::tr("打开规则文件夹…");
    case Command::quit:
        return TrApp::tr("退出 Qelt");
    }
    return {};
}

QKeySequence StatusItemController::shortcut(Command command)
{
    switch (command) {
    case Command::openSettings:
        return QKeySequence(QStringLiteral("Ctrl+,"));
    case Command::quit:
        return QKeySequence(QStringLiteral("Ctrl+Q"));
    default:
        return {};
    }
}

void StatusItemController::rebuildMenu()
{
    m_rows = buildRows();
    m_rowsPaused = isPaused;
    // The menu on the screen stays as it is: a click on it does what it shows.
    if (m_menu->isVisible()) {
        m_menuOutdated = true;
        return;
    }
    fillMenu();
}

void StatusItemController::fillMenu()
{
    m_menuOutdated = false;
    // The entry chosen may still be in the middle of its click (a command
    // that changes the rows): the old entries go from the event loop.
    for (QAction* action : m_menu->actions()) {
        m_menu->removeAction(action);
        action->deleteLater();
    }
    for (const MenuRow& row : std::as_const(m_rows)) {
        if (row.isSeparator) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(row.title);
        action->setEnabled(row.enabled);
        if (!row.shortcut.isEmpty()) {
            action->setShortcut(row.shortcut);
        }
        if (row.command) {
            connect(action, &QAction::triggered, this,
                [this, command = *row.command, paused = m_rowsPaused] { perform(command, paused); });
        }
    }
}

void StatusItemController::popUpMenu()
{
    if (m_menu && !m_menu->isVisible()) {
        m_menu->popup(QCursor::pos());
    }
}

void StatusItemController::perform(Command command)
{
    perform(command, isPaused);
}

void StatusItemController::perform(Command command, bool pausedAsShown)
{
    auto call = [](const std::function<void()>& callback) {
        if (callback) {
            callback();
        }
    };
    switch (command) {
    case Command::requestPermission:
        call(m_callbacks.onRequestPermission);
        break;
    case Command::openSettings:
        call(m_callbacks.onOpenSettings);
        break;
    case Command::translateClipboardImage:
        if (!isPaused) {
            call(m_callbacks.onTranslateClipboardImage);
        }
        break;
    case Command::togglePause:
        if (m_callbacks.onTogglePause) {
            m_callbacks.onTogglePause(!pausedAsShown);
        }
        break;
    case Command::openRules:
        call(m_callbacks.onOpenRulesFolder);
        break;
    case Command::quit:
        call(m_callbacks.onQuit);
        break;
    }
}

} // namespace qelt
