#include "QeltPlatform/os/x11/X11KeyMap.h"

#include "QeltPlatform/os/InputMonitor.h"
#include "QeltPlatform/os/KeyCodes.h"

// gtest before X11: X.h defines None.
#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

using namespace qelt::os;
namespace KeyMap = qelt::os::x11::X11KeyMap;

namespace
{

TEST(X11KeyMapTest, StoredModifiersBecomeXModifierMasks)
{
    struct Case {
        const char* name;
        quint32 stored;
        unsigned int x;
    };
    const Case cases[] = {
        { "none", 0, 0 },
        { "Alt", ShortcutModifiers::option, Mod1Mask },
        { "Super", ShortcutModifiers::command, Mod4Mask },
        { "Ctrl", ShortcutModifiers::control, ControlMask },
        { "Shift", ShortcutModifiers::shift, ShiftMask },
        { "Ctrl+Alt+Shift+Super", 256 | 512 | 2048 | 4096, ControlMask | Mod1Mask | ShiftMask | Mod4Mask },
        // Caps Lock is a lock: every grab is made with and without it.
        { "Caps Lock", ShortcutModifiers::capsLock, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyMap::modifierMask(c.stored), c.x);
    }
}

TEST(X11KeyMapTest, KeysOfEventsAndShortcuts)
{
    EXPECT_EQ(KeyMap::keysymForKeyCode(KeyCodes::r), XK_r);
    EXPECT_EQ(KeyMap::keysymForKeyCode(KeyCodes::t), XK_t);
    EXPECT_EQ(KeyMap::keysymForKeyCode(10), std::nullopt);
    EXPECT_EQ(KeyMap::keyCodeForKeysym(XK_Escape), KeyCodes::escape);
    EXPECT_EQ(KeyMap::keyCodeForKeysym(XK_C), KeyCodes::c);
    EXPECT_EQ(KeyMap::keyCodeForKeysym(XK_Cyrillic_es), KeyCodes::unknown);
}

TEST(X11KeyMapTest, ModifierKeysAndLocks)
{
    struct Case {
        const char* name;
        unsigned long keysym;
        quint64 flag;
        bool lock;
    };
    const Case cases[] = {
        { "Shift_L", XK_Shift_L, ModifierFlags::shift, false },
        { "Shift_R", XK_Shift_R, ModifierFlags::shift, false },
        { "Control_L", XK_Control_L, ModifierFlags::control, false },
        { "Control_R", XK_Control_R, ModifierFlags::control, false },
        { "Alt_L", XK_Alt_L, ModifierFlags::option, false },
        { "Alt_R", XK_Alt_R, ModifierFlags::option, false },
        { "Meta_L", XK_Meta_L, ModifierFlags::option, false },
        { "Super_L", XK_Super_L, ModifierFlags::command, false },
        { "Super_R", XK_Super_R, ModifierFlags::command, false },
        { "AltGr", XK_ISO_Level3_Shift, 0, false },
        { "Caps_Lock", XK_Caps_Lock, 0, true },
        { "Num_Lock", XK_Num_Lock, 0, true },
        { "a", XK_a, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyMap::modifierFlagForKeysym(c.keysym), c.flag);
        EXPECT_EQ(KeyMap::isLockKeysym(c.keysym), c.lock);
    }
}

} // namespace
