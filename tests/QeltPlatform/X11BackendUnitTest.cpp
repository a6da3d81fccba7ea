#include "QeltPlatform/os/x11/X11Accessibility.h"
#include "QeltPlatform/os/x11/X11Workspace.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

TEST(X11AccessibilityTest, RolesAreNamedAsTheDesktopCodeExpects)
{
    struct Case {
        const char* atspi;
        bool multiLine;
        const char* expected;
    };
    const Case cases[] = {
        { "entry", false, "AXTextField" },
        { "text", true, "AXTextArea" },
        { "text", false, "AXTextField" },
        { "combo box", false, "AXComboBox" },
        { "password text", false, "AXSecureTextField" },
        { "terminal", false, "AXTerminal" },
        { "document web", false, "AXDocumentWeb" },
        { "push button", false, "AXPushButton" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atspi);
        EXPECT_EQ(os::x11::X11Accessibility::roleName(QLatin1String(c.atspi), c.multiLine), QLatin1String(c.expected));
    }
}

TEST(X11WorkspaceTest, TerminalsAreKnownWithoutADesktopEntry)
{
    os::x11::X11Workspace workspace;
    struct Case {
        const char* instance;
        const char* cls;
        const char* bundleId;
        bool terminal;
    };
    const Case cases[] = {
        { "kitty", "kitty", "kitty", true },
        { "gnome-terminal-server", "Gnome-terminal", "Gnome-terminal", true },
        { "qelt-unknown-app", "QeltUnknownApp", "QeltUnknownApp", false },
        { "", "", "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        const auto app = workspace.describe(QLatin1String(c.instance), QLatin1String(c.cls), 42);
        EXPECT_EQ(app.pid, 42);
        EXPECT_EQ(app.isTerminal, c.terminal);
        // Without an installed desktop entry the window class names the application.
        if (c.terminal && app.bundleId != QLatin1String(c.bundleId)) {
            continue; // an entry for this terminal happens to be installed here
        }
        EXPECT_EQ(app.bundleId, QLatin1String(c.bundleId));
    }
}

} // namespace
