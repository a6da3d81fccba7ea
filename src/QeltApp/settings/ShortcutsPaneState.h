#pragma once

// What the shortcuts pane holds while it is on screen: the two global
// shortcuts with the one being recorded, the status line, and the modifier
// keys of the hold and double-tap gestures with their note. Every change is
// stored first and then handed to the running system through the context.
// A pair the desktop refuses is rolled back: the previous pair is stored and
// registered again, and the status says whether that worked.
//
// While a key cap records, Qelt's own global shortcuts are let go (and taken
// back when no cap records any more, or when the pane goes), so that their
// keys reach the window.

#include "QeltApp/settings/HotkeySetting.h"
#include "QeltApp/settings/SettingsContext.h"
#include "QeltCore/UserDefaults.h"
#include "QeltPlatform/input/ModifierKey.h"

#include <QList>
#include <QString>

#include <optional>

namespace qelt
{

class ShortcutsPaneState
{
public:
    enum class HotkeyTarget { rewrite, screenshot };

    // Reads the stores; calls nothing and writes nothing.
    ShortcutsPaneState(SettingsContext context, UserDefaults& defaults);
    // Takes the global shortcuts back when a recording was still running.
    ~ShortcutsPaneState();
    ShortcutsPaneState(const ShortcutsPaneState&) = delete;
    ShortcutsPaneState& operator=(const ShortcutsPaneState&) = delete;

    const HotkeyBindings& bindings() const
    {
        return m_bindings;
    }
    StoredShortcut shortcut(HotkeyTarget target) const;
    static HotkeyTarget other(HotkeyTarget target);
    std::optional<HotkeyTarget> recording() const
    {
        return m_recording;
    }
    const std::optional<QString>& status() const
    {
        return m_status;
    }
    bool statusIsError() const
    {
        return m_statusIsError;
    }
    std::optional<ModifierKey> holdKey() const
    {
        return m_holdKey;
    }
    std::optional<ModifierKey> tapKey() const
    {
        return m_tapKey;
    }
    const std::optional<QString>& gestureNote() const
    {
        return m_gestureNote;
    }

    // The key cap events of a row.
    void begin(HotkeyTarget target);
    void cancel();
    void capture(const StoredShortcut& shortcut, HotkeyTarget target);
    // Stores and registers the pair, rolling back when the desktop refuses it.
    void apply(const HotkeyBindings& bindings);
    // Enabled while the pair differs from the defaults, display texts included.
    bool canRestoreDefaults() const;
    void restoreDefaults();

    void chooseHoldKey(std::optional<ModifierKey> key);
    void chooseTapKey(std::optional<ModifierKey> key);

    // Whether some key cap has its key filter installed: the global shortcuts
    // are let go exactly while one has.
    void setKeyFilterActive(bool active);
    bool hotkeysReleased() const
    {
        return m_hotkeysReleased;
    }

    // The choices of the two pickers, in order; none is "关闭".
    static QList<std::optional<ModifierKey>> holdChoices();
    static QList<std::optional<ModifierKey>> tapChoices();
    // "关闭" or the key's name ("Ctrl", "Alt", "Super").
    static QString choiceLabel(std::optional<ModifierKey> key);

private:
    void refreshGestureNote();
    void setStatus(std::optional<QString> text, bool error);

    SettingsContext m_context;
    UserDefaults& m_defaults;
    HotkeyBindings m_bindings;
    std::optional<HotkeyTarget> m_recording;
    std::optional<QString> m_status;
    bool m_statusIsError = false;
    std::optional<ModifierKey> m_holdKey;
    std::optional<ModifierKey> m_tapKey;
    std::optional<QString> m_gestureNote;
    bool m_hotkeysReleased = false;
};

} // namespace qelt
