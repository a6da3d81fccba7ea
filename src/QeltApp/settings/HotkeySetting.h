#pragma once

// The two global shortcuts (rewrite the focused field, translate a screenshot)
// and their store under "qelt.hotkeys". Key codes and modifier masks keep the
// stored numbering (15 = R, 17 = T; command 0x100, shift 0x200, option 0x800,
// control 0x1000) whatever keyboard runs the system; the platform layer maps
// them to the desktop's keys. The display text is stored as it was recorded.

#include "QeltCore/UserDefaults.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace qelt
{

struct StoredShortcut {
    quint32 keyCode = 0;
    quint32 modifiers = 0;
    QString display;

    friend bool operator==(const StoredShortcut&, const StoredShortcut&) = default;
};

struct HotkeyBindings {
    StoredShortcut rewrite;
    StoredShortcut screenshot;

    // Alt+R rewrites, Alt+T translates a screenshot.
    static HotkeyBindings defaults();

    // {"rewrite":{…},"screenshot":{…}}, each with "keyCode", "modifiers", "display".
    QByteArray toJson() const;
    // Both members with all three fields, of the right types, or nothing.
    static std::optional<HotkeyBindings> fromJson(const QByteArray& json);

    friend bool operator==(const HotkeyBindings&, const HotkeyBindings&) = default;
};

namespace HotkeySetting
{

// The stored bindings; anything missing or unreadable gives both defaults.
HotkeyBindings load(const UserDefaults& defaults = UserDefaults::standard());
void save(const HotkeyBindings& bindings, UserDefaults& defaults = UserDefaults::standard());

} // namespace HotkeySetting

} // namespace qelt
