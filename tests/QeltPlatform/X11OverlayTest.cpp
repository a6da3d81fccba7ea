// The overlay window on the X11 desktop with a window manager, against
// mousepad: it never takes the keyboard from the user's editor, lets clicks
// through while hidden, stays above a full-screen window and shows on every
// desktop.

#include "X11DesktopTest.h"

#include "common/CompositingManager.h"
#include "common/WaitUntil.h"

#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/x11/X11Connection.h"
#include "QeltPlatform/overlay/BlurSurface.h"
#include "QeltPlatform/overlay/OverlayContentView.h"
#include "QeltPlatform/overlay/OverlayController.h"
#include "QeltPlatform/overlay/OverlayPanel.h"
#include "QeltPlatform/overlay/OverlayTextViews.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cmath>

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
    ASSERT_TRUE(waitUntil([&] { return observer.isViewable(panel); }));
    pause(300);
    EXPECT_EQ(activeWindow(), editorWindow);
    EXPECT_EQ(observer.focus(), focusBefore);

    runTool(QStringLiteral("xdotool"), { "type", "--delay", "20", " world" });
    EXPECT_TRUE(waitUntil([] {
        return AX::string(AX::focusedElement(), AXAttribute::value) == QStringLiteral("hello world");
    })) << AX::string(AX::focusedElement(), AXAttribute::value).value_or("(none)").toStdString();
    // The user's typing elsewhere is an outside key: the capsule has gone.
    EXPECT_TRUE(waitUntil([&] { return dismissed == 1; }));
    EXPECT_EQ(overlay.state(), OverlayState::hidden);
    EXPECT_TRUE(waitUntil([&] { return !observer.isViewable(panel); }));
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
    ASSERT_TRUE(waitUntil([&] { return observer.isViewable(overlay.panel().winId()); }));
    pause(200);

    // The write-back's paste, as the system posts it.
    os::current().keys().post(os::Chord::paste);
    pause(500);
    EXPECT_EQ(dismissed, 0);
    EXPECT_EQ(overlay.state(), OverlayState::working);

    runTool(QStringLiteral("xdotool"), { "key", "x" });
    EXPECT_TRUE(waitUntil([&] { return dismissed == 1; }));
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
    ASSERT_TRUE(waitUntil([&] { return observer.isViewable(overlay.panel().winId()); }));
    pause(200);
    // The first button: left of the centre of a two-button capsule.
    const QPoint center = screenCenter(overlay);
    const QPoint first = center - QPoint(int(overlay.surface().preferredSize(OverlayShape::capsule).width() / 4), 0);
    runTool(QStringLiteral("xdotool"),
        { "mousemove", QString::number(first.x()), QString::number(first.y()), "sleep", "0.2", "click", "1" });
    EXPECT_TRUE(waitUntil([&] { return !taps.isEmpty(); }));
    EXPECT_EQ(taps.value(0), OverlayAction::translateID);
    EXPECT_EQ(overlay.state(), OverlayState::visible);
    EXPECT_EQ(activeWindow(), editorWindow);

    runTool(QStringLiteral("xdotool"), { "type", "--delay", "20", "!" });
    EXPECT_TRUE(
        waitUntil([] { return AX::string(AX::focusedElement(), AXAttribute::value) == QStringLiteral("hello!"); }));
}

TEST_F(X11DesktopOverlay, NeverTakesTheKeyboardNotEvenForAClickIntoTheText)
{
    auto app = startMousepad(QStringLiteral("hello"));
    const Window focusBefore = observer.focus();
    OverlayController overlay;
    overlay.showMessage(
        OverlayMessage::result(QStringLiteral("A result the user may want to copy")), Point2 { 500, 400 }, true);
    const Window panel = overlay.panel().winId();
    ASSERT_TRUE(waitUntil([&] { return observer.isViewable(panel); }));
    pause(300);
    EXPECT_EQ(observer.focus(), focusBefore);

    const auto fields = overlay.surface().widget()->findChildren<OverlaySelectableTextField*>();
    ASSERT_FALSE(fields.isEmpty());
    const QPoint text = fields.front()->mapToGlobal(QPoint(10, fields.front()->height() / 2));
    runTool(QStringLiteral("xdotool"),
        { "mousemove", QString::number(text.x()), QString::number(text.y()), "sleep", "0.2", "click", "1" });
    // The click is handled (the panel stays, and would have taken the focus by
    // now), yet the keyboard stays with the document.
    pause(500);
    EXPECT_EQ(observer.focus(), focusBefore);
    EXPECT_NE(observer.focus(), panel);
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
    ASSERT_TRUE(waitUntil([&] { return observer.isViewable(panel); }));
    const QPoint where = screenCenter(overlay);
    overlay.dismiss();
    ASSERT_TRUE(waitUntil([&] { return !observer.isViewable(panel); }));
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
    ASSERT_TRUE(waitUntil([&] { return observer.windowSize(editorWindow).width() >= 1280; }));
    pause(300);

    OverlayController overlay;
    overlay.present(OverlayShape::capsule, Point2 { 640, 400 }, capsuleButtons());
    const Window panel = overlay.panel().winId();
    ASSERT_TRUE(waitUntil([&] { return observer.isViewable(panel); }));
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
    EXPECT_TRUE(waitUntil([&] { return !observer.isViewable(editorWindow); }));
    EXPECT_TRUE(observer.isViewable(panel));
    runTool(QStringLiteral("xdotool"), { "set_desktop", "0" });
    EXPECT_TRUE(waitUntil([&] { return observer.isViewable(editorWindow); }));

    // Shown a second time.
    overlay.dismiss();
    ASSERT_TRUE(waitUntil([&] { return !observer.isViewable(panel); }));
    overlay.present(OverlayShape::capsule, Point2 { 640, 400 }, capsuleButtons());
    ASSERT_TRUE(waitUntil([&] { return observer.isViewable(panel); }));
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
    ASSERT_TRUE(waitUntil([&] { return observer.isViewable(panel); }));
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
    ASSERT_TRUE(waitUntil([&] { return !observer.isViewable(panel); }));
    pause(300);
    EXPECT_EQ(shown, pixel());
}

namespace
{

// Whether the server gives the point of the screen (pixels, y down) to the
// window: a click there goes to it. Asked on Qt's own connection, so after
// everything Qt and the overlay sent before.
bool takesThePointerAt(Window window, QPoint point)
{
    Display* display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    const Window root = DefaultRootWindow(display);
    Window child = 0;
    int x = 0;
    int y = 0;
    return XTranslateCoordinates(display, root, root, point.x(), point.y(), &x, &y, &child) && child == window;
}

// Where the overlay's window takes the pointer at this moment, held against
// what it draws at this moment: every part of its body takes it, and neither
// the margin around the body nor the corners its rounding leaves out do. The
// points that go wrong, one "what x,y" each; empty when none does.
std::string inputAgainstDrawing(const OverlayController& overlay)
{
    const OverlayPanel& panel = overlay.panel();
    const auto& surface = static_cast<const BlurSurface&>(overlay.surface());
    const QRect frame = surface.contentFrame();
    const QRect body(surface.mapTo(&panel, frame.topLeft()), frame.size());
    const int round = int(std::ceil(surface.cornerRadius()));
    const QRect window = panel.rect();
    const QPoint origin = panel.geometry().topLeft();
    const QPoint c = body.center();
    struct Probe {
        const char* part;
        bool taken;
        QList<QPoint> points;
    };
    const Probe probes[] = {
        { "body", true,
            { c, { body.left() + 2, c.y() }, { body.right() - 2, c.y() }, { c.x(), body.top() + 2 },
                { c.x(), body.bottom() - 2 }, body.topLeft() + QPoint(round, round),
                body.bottomRight() - QPoint(round, round) } },
        { "margin", false,
            { { body.left() - 3, c.y() }, { body.right() + 3, c.y() }, { c.x(), body.top() - 3 },
                { c.x(), body.bottom() + 3 }, window.topLeft() + QPoint(8, 8), window.bottomRight() - QPoint(8, 8) } },
        { "rounded corner", false, { body.topLeft(), body.bottomRight(), { body.right(), body.top() } } },
    };
    QStringList wrong;
    for (const Probe& probe : probes) {
        for (const QPoint& point : probe.points) {
            if (window.contains(point) && takesThePointerAt(panel.winId(), origin + point) != probe.taken) {
                wrong << QStringLiteral("%1 %2,%3").arg(QLatin1String(probe.part)).arg(point.x()).arg(point.y());
            }
        }
    }
    return wrong.join(QStringLiteral("; ")).toStdString();
}

// The same, looked at again and again while the overlay animates for `ms`:
// the first moment it goes wrong.
std::string inputAgainstDrawingFor(const OverlayController& overlay, int ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
    do {
        test::serveEventsFor(8);
        if (std::string wrong = inputAgainstDrawing(overlay); !wrong.empty()) {
            return wrong;
        }
    } while (elapsed.elapsed() < ms);
    return {};
}

} // namespace

// With a compositing manager the window keeps its transparent margin, where
// the shadow is drawn: the pointer passes through it to the window below, at
// every size the overlay grows and shrinks into and all through its
// animations, and again after it was hidden and shown.
TEST_F(X11DesktopOverlay, TakesThePointerOnlyWhereItDraws)
{
    auto& connection = os::x11::X11Connection::instance();
    {
        test::CompositingManager compositor;
        ASSERT_TRUE(compositor.isRunning());
        ASSERT_TRUE(waitUntil([&] { return connection.compositorRunning(); }));
        OverlayController overlay;
        overlay.present(OverlayShape::capsule, Point2 { 400, 500 }, capsuleButtons());
        ASSERT_TRUE(waitUntil([&] { return observer.isViewable(overlay.panel().winId()); }));
        EXPECT_EQ(inputAgainstDrawing(overlay), "") << "the capsule";

        QString answer;
        for (int i = 1; i <= 8; ++i) {
            answer += QStringLiteral("Line %1 of an answer long enough to need a panel.\n").arg(i);
        }
        overlay.showMessage(OverlayMessage::result(answer), Point2 { 400, 500 }, true);
        EXPECT_EQ(inputAgainstDrawingFor(overlay, 700), "") << "growing into the panel";
        EXPECT_GT(overlay.panel().height(), 200);

        QList<OverlayAction> grid;
        for (int i = 0; i < 6; ++i) {
            grid.append(OverlayAction { QStringLiteral("cell.%1").arg(i), QStringLiteral("star"),
                QStringLiteral("Cell %1").arg(i), std::nullopt, false, true, false, std::nullopt });
        }
        overlay.expandActions(grid);
        EXPECT_EQ(inputAgainstDrawingFor(overlay, 700), "") << "the grid";
        ASSERT_TRUE(overlay.popNavigation());
        EXPECT_EQ(inputAgainstDrawingFor(overlay, 700), "") << "back to the capsule";

        overlay.dismiss();
        ASSERT_TRUE(waitUntil([&] { return !observer.isViewable(overlay.panel().winId()); }));
        overlay.present(OverlayShape::capsule, Point2 { 600, 300 }, capsuleButtons());
        ASSERT_TRUE(waitUntil([&] { return observer.isViewable(overlay.panel().winId()); }));
        EXPECT_EQ(inputAgainstDrawing(overlay), "") << "shown again";
    }
    // The desktop's other tests run without one.
    EXPECT_TRUE(waitUntil([&] { return !connection.compositorRunning(); }));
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
    EXPECT_TRUE(waitUntil([&] { return connection.compositorRunning(); }));
    XDestroyWindow(manager, holder);
    XSync(manager, False);
    EXPECT_TRUE(waitUntil([&] { return !connection.compositorRunning(); }));
    XCloseDisplay(manager);
}
