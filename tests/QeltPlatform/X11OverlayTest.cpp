// The overlay window on the X11 desktop with a window manager, against
// mousepad: it never takes the keyboard from the user's editor, lets clicks
// through while hidden, stays above a full-screen window and shows on every
// desktop.

#include "X11DesktopTest.h"

#include "common/WaitUntil.h"

#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/x11/X11Connection.h"
#include "QeltPlatform/overlay/OverlayContentView.h"
#include "QeltPlatform/overlay/OverlayController.h"
#include "QeltPlatform/overlay/OverlayPanel.h"
#include "QeltPlatform/overlay/OverlayTextViews.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace qelt;

namespace
{

using test::runTool;
using test::x11::waitUntil;

// Our own connection, as any other client of the server.
class Observer
{
public:
    Observer()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    ~Observer()
    {
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    bool isViewable(Window window) const
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
    }
    // The child of the root that holds the window (the window manager's frame, or itself).
    Window topLevel(Window window) const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        while (XQueryTree(m_display, window, &root, &parent, &children, &count)) {
            if (children) {
                XFree(children);
            }
            if (parent == root || parent == 0) {
                return window;
            }
            window = parent;
        }
        return window;
    }
    // Index in the root's stacking order, bottom first; -1 when not there.
    int stackingIndex(Window window) const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        const Window top = topLevel(window);
        int index = -1;
        if (XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i) {
                if (children[i] == top) {
                    index = int(i);
                }
            }
            XFree(children);
        }
        return index;
    }
    Window focus() const
    {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(m_display, &window, &revert);
        return window;
    }
    // Asks the window manager to make the window full-screen.
    void makeFullScreen(Window window) const
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1; // add
        event.xclient.data.l[1] = long(XInternAtom(m_display, "_NET_WM_STATE_FULLSCREEN", False));
        event.xclient.data.l[3] = 1;
        XSendEvent(
            m_display, DefaultRootWindow(m_display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(m_display);
    }
    QSize windowSize(Window window) const
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes(m_display, window, &attributes);
        return QSize(attributes.width, attributes.height);
    }

private:
    Display* m_display;
};

class X11DesktopOverlay : public test::x11::DesktopFixture
{
protected:
    static void pause(int ms)
    {
        test::serveEventsFor(ms);
    }
    static QList<OverlayAction> capsuleButtons()
    {
        return { OverlayAction::translate(), OverlayAction::rewrite() };
    }
    // The point of the screen (y down, for xdotool) at the panel's centre.
    static QPoint screenCenter(const OverlayController& overlay)
    {
        return os::current().screens().toTopLeft(overlay.panelFrame()).center().toPoint();
    }
    static Window activeWindow()
    {
        return os::x11::X11Connection::instance().activeWindow().value_or(0);
    }

    Observer observer;
};

TEST_F(X11DesktopOverlay, TypingAfterTheCapsuleAppearsStillLandsInMousepad)
{
    auto app = startMousepad(QStringLiteral("hello"));
    keys({ "ctrl+End" });
    const Window editorWindow = activeWindow();
    ASSERT_NE(editorWindow, 0u);
    const Window focusBefore = observer.focus();

    OverlayController overlay;
    int dismissed = 0;
    overlay.onDismiss = [&] { ++dismissed; };
    overlay.present(OverlayShape::capsule, Point2 { 400, 500 }, capsuleButtons());
    const Window panel = overlay.panel().winId();
    ASSERT_TRUE(waitUntil([&] { return observer.isViewable(panel); }, 5000));
    pause(300);
    EXPECT_EQ(activeWindow(), editorWindow);
    EXPECT_EQ(observer.focus(), focusBefore);

    runTool(QStringLiteral("xdotool"), { "type", "--delay", "20", " world" });
    EXPECT_TRUE(waitUntil([] {
        return AX::string(AX::focusedElement(), AXAttribute::value) == QStringLiteral("hello world");
    })) << AX::string(AX::focusedElement(), AXAttribute::value).value_or("(none)").toStdString();
    // The user's typing elsewhere is an outside key: the capsule has gone.
    EXPECT_TRUE(waitUntil([&] { return dismissed == 1; }, 3000));
    EXPECT_EQ(overlay.state(), OverlayState::hidden);
    EXPECT_TRUE(waitUntil([&] { return !observer.isViewable(panel); }, 3000));
    EXPECT_EQ(activeWindow(), editorWindow);
}

TEST_F(X11DesktopOverlay, OurOwnPasteLeavesTheOverlayUpAndTheUsersKeyDismissesIt)
{
    auto app = startMousepad(QStringLiteral("hello"));
    keys({ "ctrl+End" });
    OverlayController overlay;
    int dismissed = 0;
    overlay.onDismiss = [&] { ++dismissed; };
    overlay.showMessage(OverlayMessage::working(QStringLiteral("改写中…")), Point2 { 400, 500 }, false);
    overlay.workStarted();
    ASSERT_TRUE(waitUntil([&] { return observer.isViewable(overlay.panel().winId()); }, 5000));
    pause(200);

    // The write-back's paste, as the system posts it.
    os::current().keys().post(os::Chord::paste);
    pause(500);
    EXPECT_EQ(dismissed, 0);
    EXPECT_EQ(overlay.state(), OverlayState::working);

    runTool(QStringLiteral("xdotool"), { "key", "x" });
    EXPECT_TRUE(waitUntil([&] { return dismissed == 1; }, 3000));
    EXPECT_EQ(overlay.state(), OverlayState::hidden);
}

TEST_F(X11DesktopOverlay, ClickingAButtonLeavesTheFocusWithTheEditor)
{
    auto app = startMousepad(QStringLiteral("hello"));
    keys({ "ctrl+End" });
    const Window editorWindow = activeWindow();
    OverlayController overlay;
    QStringList taps;
    overlay.onAction = [&](const QString& id) { taps.append(id); };
    overlay.present(OverlayShape::capsule, Point2 { 400, 500 }, capsuleButtons());
    ASSERT_TRUE(waitUntil([&] { return observer.isViewable(overlay.panel().winId()); }, 5000));
    pause(200);
    // The first button: left of the centre of a two-button capsule.
    const QPoint center = screenCenter(overlay);
    const QPoint first = center - QPoint(int(overlay.surface().preferredSize(OverlayShape::capsule).width() / 4), 0);
    runTool(QStringLiteral("xdotool"),
        { "mousemove", QString::number(first.x()), QString::number(first.y()), "sleep", "0.2", "click", "1" });
    EXPECT_TRUE(waitUntil([&] { return !taps.isEmpty(); }, 3000));
    EXPECT_EQ(taps.value(0), OverlayAction::translateID);
    EXPECT_EQ(overlay.state(), OverlayState::visible);
    EXPECT_EQ(activeWindow(), editorWindow);

    runTool(QStringLiteral("xdotool"), { "type", "--delay", "20", "!" });
    EXPECT_TRUE(
        waitUntil([] { return AX::string(AX::focusedElement(), AXAttribute::value) == QStringLiteral("hello!"); }));
}

TEST_F(X11DesktopOverlay, TakesTheKeyboardOnlyForAClickIntoTheText)
{
    auto app = startMousepad(QStringLiteral("hello"));
    const Window focusBefore = observer.focus();
    OverlayController overlay;
    overlay.showMessage(
        OverlayMessage::result(QStringLiteral("A result the user may want to copy")), Point2 { 500, 400 }, true);
    const Window panel = overlay.panel().winId();
    ASSERT_TRUE(waitUntil([&] { return observer.isViewable(panel); }, 5000));
    pause(300);
    EXPECT_EQ(observer.focus(), focusBefore);

    const auto fields = overlay.surface().widget()->findChildren<OverlaySelectableTextField*>();
    ASSERT_FALSE(fields.isEmpty());
    const QPoint text = fields.front()->mapToGlobal(QPoint(10, fields.front()->height() / 2));
    runTool(QStringLiteral("xdotool"),
        { "mousemove", QString::number(text.x()), QString::number(text.y()), "sleep", "0.2", "click", "1" });
    EXPECT_TRUE(waitUntil([&] { return observer.focus() == panel; }, 3000));
    EXPECT_EQ(overlay.state(), OverlayState::visible);
}

TEST_F(X11DesktopOverlay, TheHiddenPanelLetsClicksThrough)
{
    auto app = startMousepad(QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    keys({ "ctrl+End" });
    OverlayController overlay;
    // Over the editor's text.
    overlay.present(OverlayShape::capsule, Point2 { 300, 600 }, capsuleButtons());
    const Window panel = overlay.panel().winId();
    ASSERT_TRUE(waitUntil([&] { return observer.isViewable(panel); }, 5000));
    const QPoint where = screenCenter(overlay);
    overlay.dismiss();
    ASSERT_TRUE(waitUntil([&] { return !observer.isViewable(panel); }, 3000));
    EXPECT_TRUE(overlay.panel().ignoresMouseEvents());

    const QByteArray under = runTool(QStringLiteral("xdotool"),
        { "mousemove", QString::number(where.x()), QString::number(where.y()), "sleep", "0.1", "getmouse" });
    EXPECT_FALSE(under.contains(QByteArray("window:") + QByteArray::number(qulonglong(panel)))) << under.toStdString();
}

TEST_F(X11DesktopOverlay, StaysAboveAFullScreenWindowOnEveryDesktop)
{
    auto app = startMousepad(QStringLiteral("full screen"));
    const Window editorWindow = activeWindow();
    ASSERT_NE(editorWindow, 0u);
    observer.makeFullScreen(editorWindow);
    ASSERT_TRUE(waitUntil([&] { return observer.windowSize(editorWindow).width() >= 1280; }, 5000));
    pause(300);

    OverlayController overlay;
    overlay.present(OverlayShape::capsule, Point2 { 640, 400 }, capsuleButtons());
    const Window panel = overlay.panel().winId();
    ASSERT_TRUE(waitUntil([&] { return observer.isViewable(panel); }, 5000));
    pause(300);
    EXPECT_GT(observer.stackingIndex(panel), observer.stackingIndex(editorWindow));
    EXPECT_EQ(activeWindow(), editorWindow);

    // Pinned, it stays above while the user clicks into the editor, and on
    // another desktop.
    overlay.togglePinned();
    runTool(QStringLiteral("xdotool"), { "mousemove", "100", "100", "sleep", "0.1", "click", "1" });
    pause(300);
    EXPECT_EQ(overlay.state(), OverlayState::visible);
    EXPECT_GT(observer.stackingIndex(panel), observer.stackingIndex(editorWindow));
    runTool(QStringLiteral("xdotool"), { "set_desktop", "1" });
    EXPECT_TRUE(waitUntil([&] { return !observer.isViewable(editorWindow); }, 3000));
    EXPECT_TRUE(observer.isViewable(panel));
    runTool(QStringLiteral("xdotool"), { "set_desktop", "0" });
    EXPECT_TRUE(waitUntil([&] { return observer.isViewable(editorWindow); }, 3000));

    // Shown a second time.
    overlay.dismiss();
    ASSERT_TRUE(waitUntil([&] { return !observer.isViewable(panel); }, 3000));
    overlay.present(OverlayShape::capsule, Point2 { 640, 400 }, capsuleButtons());
    ASSERT_TRUE(waitUntil([&] { return observer.isViewable(panel); }, 5000));
    pause(200);
    EXPECT_GT(observer.stackingIndex(panel), observer.stackingIndex(editorWindow));
}

} // namespace

TEST_F(X11DesktopOverlay, TheMarginAroundTheCapsuleShowsWhatIsBelow)
{
    // The test desktop runs no compositor: a transparent margin would be black.
    auto app = startMousepad(QStringLiteral("hello"));
    OverlayController overlay;
    overlay.present(OverlayShape::capsule, Point2 { 400, 500 }, capsuleButtons());
    const Window panel = overlay.panel().winId();
    ASSERT_TRUE(waitUntil([&] { return observer.isViewable(panel); }, 5000));
    pause(300);
    const QRect frame = os::current().screens().toTopLeft(overlay.panelFrame()).toRect();
    auto pixel = [&] {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, frame.x() + 3, frame.y() + 3, 1, 1)
            .toImage()
            .pixel(0, 0);
    };
    const QRgb shown = pixel();
    overlay.dismiss();
    ASSERT_TRUE(waitUntil([&] { return !observer.isViewable(panel); }, 3000));
    pause(300);
    EXPECT_EQ(shown, pixel());
}

// Whether a compositing manager runs is kept from the server's notices of its
// selection changing hands: one coming or going is seen without asking.
TEST_F(X11DesktopOverlay, ACompositingManagerComingAndGoingIsNoticed)
{
    auto& connection = os::x11::X11Connection::instance();
    ASSERT_FALSE(connection.compositorRunning()); // the test desktop runs none
    Display* manager = XOpenDisplay(nullptr);
    ASSERT_NE(manager, nullptr);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(manager));
    const Atom selection = XInternAtom(manager, name.constData(), False);
    const Window holder = XCreateSimpleWindow(manager, DefaultRootWindow(manager), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(manager, selection, holder, CurrentTime);
    XSync(manager, False);
    EXPECT_TRUE(waitUntil([&] { return connection.compositorRunning(); }, 3000));
    XDestroyWindow(manager, holder);
    XSync(manager, False);
    EXPECT_TRUE(waitUntil([&] { return !connection.compositorRunning(); }, 3000));
    XCloseDisplay(manager);
}
