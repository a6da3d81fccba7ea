#pragma once

// The tray icon and its menu. Knows nothing of the rest of the system: the
// coordinator creates it with six callbacks, sets its four flags and the hint,
// and asks it to redraw; setting a flag redraws nothing by itself. The menu is
// first built as data (rows), then turned into a QMenu, so the rows can be
// checked without a tray. There is one QMenu for the controller's life (the
// tray holds on to it); a menu on the screen keeps the rows it opened with,
// each doing what it says, and takes the new ones once it has closed.

#include "QeltApp/MenuBarIcon.h"
#include "QeltCore/time/Clock.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QWidget;

namespace qelt
{

class StatusItemController final : public QObject
{
public:
    struct Callbacks {
        std::function<void(bool paused)> onTogglePause;
        std::function<void()> onTranslateClipboardImage;
        std::function<void()> onOpenRulesFolder;
        std::function<void()> onRequestPermission;
        std::function<void()> onOpenSettings;
        std::function<void()> onQuit;
    };

    enum class Command { requestPermission, openSettings, translateClipboardImage, togglePause, openRules, quit };

    struct MenuRow {
        bool isSeparator = false;
        QString title;
        bool enabled = false;
        std::optional<Command> command;
        QKeySequence shortcut;

        static MenuRow separator()
        {
            return MenuRow { true, {}, false, std::nullopt, {} };
        }
        bool operator==(const MenuRow&) const = default;
    };

    // With `showTray` false nothing is put on the desktop: the rows, the icon
    // kind and the tooltip are still kept up to date (tests, headless runs).
    explicit StatusItemController(Callbacks callbacks, bool showTray = true, QObject* parent = nullptr);
    ~StatusItemController() override;

    bool isPaused = false;
    bool permissionMissing = false;
    bool apiKeyMissing = false;
    // What the user must know about this run, one warning row each, with its
    // reason: a database that could not be opened, a settings file that could
    // not be read or saved.
    QStringList warnings;
    // Why the keys could not be read, when the keyring could not be reached:
    // the warning then says so instead of "no key yet".
    std::optional<QString> keyringProblem;
    QString hotkeyHint;

    // "<rewrite> 改写输入框　<screenshot> 截图翻译" with the two shortcuts' texts.
    static QString hintText(const QString& rewriteDisplay, const QString& screenshotDisplay);
    // A command's title in the menu ("暂停" or "继续" as `paused` says), and
    // the key the menu shows beside it (none for most): where the settings
    // window offers a command too, it reads and answers the same.
    static QString title(Command command, bool paused = false);
    static QKeySequence shortcut(Command command);

    void configureButton();
    // The rows anew; the QMenu shows them at once, or, while it is open, once
    // it has closed (and before it opens again).
    void rebuildMenu();

    // What the last configureButton() and rebuildMenu() produced (the menu
    // itself is always the same one).
    MenuBarIcon::Kind iconKind() const
    {
        return m_iconKind;
    }
    const QString& toolTip() const
    {
        return m_toolTip;
    }
    const QList<MenuRow>& rows() const
    {
        return m_rows;
    }
    QMenu* menu() const
    {
        return m_menu.get();
    }
    QSystemTrayIcon* trayIcon() const
    {
        return m_tray;
    }

    // Calls `then` once the tray icon has been drawn for the first time, so
    // that what follows does not hold it up: at once without a tray, on the
    // event loop's next turn when the tray draws no window of its own (no
    // tray host, or an icon the desktop draws itself), and after `longest`
    // on the scheduler's time at the latest. Never after this controller is gone.
    void whenShown(std::function<void()> then, Scheduler& scheduler, Duration longest);

    // The rows the flags and the hint call for, top to bottom.
    QList<MenuRow> buildRows() const;
    // The menu handlers; a paused system ignores the clipboard-image command.
    void perform(Command command);

private:
    // The menu at the pointer, as a click on the icon opens it; once.
    void popUpMenu();
    // The QMenu's entries made anew from m_rows; only while it is closed.
    void fillMenu();
    // A command as a row of the menu offered it: the pause row pauses or
    // continues as its title said when it was shown (`pausedAsShown`).
    void perform(Command command, bool pausedAsShown);

    Callbacks m_callbacks;
    MenuBarIcon::Kind m_iconKind = MenuBarIcon::Kind::normal;
    QString m_toolTip;
    QList<MenuRow> m_rows;
    // Whether the system was paused when m_rows were built.
    bool m_rowsPaused = false;
    std::unique_ptr<QMenu> m_menu;
    // m_rows are newer than the entries of the menu, which was open then.
    bool m_menuOutdated = false;
    QPointer<QSystemTrayIcon> m_tray;
    // The windows the tray icon put on the screen when it was shown.
    std::vector<QPointer<QWidget>> m_trayWindows;
};

} // namespace qelt
