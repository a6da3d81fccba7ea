#include "QeltPlatform/os/KeyCodes.h"

#include <QSet>

#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace qelt::os;

namespace
{

TEST(KeyTableTest, EveryKeyHasOneCodeOneSymbolAndAName)
{
    QSet<quint16> codes;
    QSet<quint32> keysyms;
    for (const auto& key : KeyTable::all()) {
        SCOPED_TRACE(key.name);
        EXPECT_FALSE(codes.contains(key.code));
        EXPECT_FALSE(keysyms.contains(key.keysym));
        codes.insert(key.code);
        keysyms.insert(key.keysym);
        EXPECT_NE(QString::fromLatin1(key.name), QString());
        EXPECT_EQ(KeyTable::byCode(key.code)->keysym, key.keysym);
        EXPECT_EQ(KeyTable::byKeysym(key.keysym)->code, key.code);
    }
}

TEST(KeyTableTest, StoredCodesNameTheKeysOfAUsKeyboard)
{
    struct Case {
        quint32 code;
        quint32 keysym;
        const char* name;
    };
    const Case cases[] = {
        { KeyCodes::a, XK_a, "A" },
        { KeyCodes::c, XK_c, "C" },
        { KeyCodes::v, XK_v, "V" },
        { KeyCodes::d, XK_d, "D" },
        { KeyCodes::r, XK_r, "R" },
        { KeyCodes::t, XK_t, "T" },
        { 29, XK_0, "0" },
        { 25, XK_9, "9" },
        { 122, XK_F1, "F1" },
        { 111, XK_F12, "F12" },
        { 90, XK_F20, "F20" },
        { 123, XK_Left, "Left" },
        { 126, XK_Up, "Up" },
        { KeyCodes::space, XK_space, "Space" },
        { KeyCodes::returnKey, XK_Return, "Return" },
        { KeyCodes::tab, XK_Tab, "Tab" },
        { KeyCodes::escape, XK_Escape, "Esc" },
        { 51, XK_BackSpace, "Backspace" },
        { 117, XK_Delete, "Delete" },
        { 41, XK_semicolon, ";" },
        { 50, XK_grave, "`" },
        { 59, XK_Control_L, "Ctrl" },
        { 58, XK_Alt_L, "Alt" },
        { 55, XK_Super_L, "Super" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto key = KeyTable::byCode(c.code);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->keysym, c.keysym);
        EXPECT_STREQ(key->name, c.name);
    }
    EXPECT_FALSE(KeyTable::byCode(10)); // the ISO key beside the left Shift
    EXPECT_FALSE(KeyTable::byCode(KeyCodes::unknown));
    // A shifted letter is the same key.
    EXPECT_EQ(KeyTable::byKeysym(XK_R)->code, KeyCodes::r);
    EXPECT_FALSE(KeyTable::byKeysym(XK_ISO_Level3_Shift));
}

} // namespace
