// The input triggers on the X11 desktop, driven by xdotool (another XTest
// client) against mousepad: gestures, shortcuts, held and double-tapped
// modifiers, and our own keys told apart from everyone else's.

#include "X11DesktopTest.h"

#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/desktop/KeySynthesizer.h"
#include "QeltPlatform/input/HotkeyMonitor.h"
#include "QeltPlatform/input/InterruptMonitor.h"
#include "QeltPlatform/input/ModifierHoldMonitor.h"
#include "QeltPlatform/input/ModifierTapMonitor.h"
#include "QeltPlatform/input/SelectionGestureMonitor.h"
#include "QeltPlatform/os/KeyCodes.h"
#include "QeltPlatform/os/Platform.h"

#include "common/TestEnvironment.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <thread>

using namespace qelt;
using namespace std::chrono_literals;

namespace
{

using test::runTool;
using test::x11::waitUntil;

// Removes a monitor whose handler refers to the test's locals, also when an
// assertion leaves the test early.
class ScopedMonitor
{
public:
    explicit ScopedMonitor(std::optional<os::MonitorToken> token)
        : m_token(token)
    {
    }
    ~ScopedMonitor()
    {
        if (m_token) {
            os::current().input().removeMonitor(*m_token);
        }
    }
    ScopedMonitor(const ScopedMonitor&) = delete;
    ScopedMonitor& operator=(const ScopedMonitor&) = delete;
    explicit operator bool() const
    {
        return m_token.has_value();
    }

private:
    std::optional<os::MonitorToken> m_token;
};

class X11DesktopTriggers : public test::x11::DesktopFixture
{
protected:
    static void xdotool(const QStringList& arguments)
    {
        runTool(QStringLiteral("xdotool"), arguments);
        QCoreApplication::processEvents();
    }
    // Keeps the event loop running for a while.
    static void pause(int ms)
    {
        test::serveEventsFor(ms);
    }
    static double screenHeight()
    {
        return QGuiApplication::primaryScreen()->geometry().height();
    }
};

TEST_F(X11DesktopTriggers, GesturesInMousepadArriveInGlobalPointsGrowingUpwards)
{
    auto mousepad = startMousepad(QStringLiteral("The quick brown fox jumps over the lazy dog\nand runs away.\n"));
    // From the left edge of "quick" down to the second line, past its end.
    const auto focused = AX::focusedElement();
    auto boundsOf = [&](qint64 location) {
        const auto value = os::current().accessibility().copyParameterized(
            focused, QStringLiteral("AXBoundsForRange"), os::AXValue(os::TextRange { location, 1 }));
        return value && std::holds_alternative<QRectF>(*value) ? std::get<QRectF>(*value) : QRectF();
    };
    const QRectF quick = boundsOf(4);
    const QRectF fox = boundsOf(17);
    ASSERT_FALSE(quick.isEmpty());
    const QPoint from(qRound(quick.left() + 1), qRound(quick.center().y()));
    const QPoint to = fox.center().toPoint() + QPoint(0, 20);
    SelectionGestureMonitor monitor;
    QList<SelectionGestureMonitor::Gesture> gestures;
    monitor.onSelectionGesture = [&](const SelectionGestureMonitor::Gesture& g) { gestures << g; };
    monitor.start();

    xdotool(
        { "mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.1", "mousedown", "1", "sleep",
            "0.1", "mousemove", QString::number(to.x()), QString::number(to.y()), "sleep", "0.1", "mouseup", "1" });
    ASSERT_TRUE(waitUntil([&] { return !gestures.isEmpty(); })) << "no drag arrived";
    const double h = screenHeight();
    const QRectF expected(from.x() - 6, h - to.y() - 6, to.x() - from.x() + 12, to.y() - from.y() + 12);
    ASSERT_TRUE(gestures[0].dragRect);
    EXPECT_EQ(*gestures[0].dragRect, expected);
    EXPECT_EQ(gestures[0].point, QPointF(to.x(), h - to.y()));
    // Mousepad saw the same drag and selected across the line break.
    EXPECT_TRUE(waitUntil([] {
        return AX::string(AX::focusedElement(), QStringLiteral("AXSelectedText"))
            .value_or(QString())
            .startsWith(QStringLiteral("quick brown fox jumps over the lazy dog\n"));
    })) << AX::string(AX::focusedElement(), QStringLiteral("AXSelectedText")).value_or(QString()).toStdString();
    // A double click: one report, without a rectangle, at the pointer.
    gestures.clear();
    // Well after the drag, or the toolkit counts the drag's press as a first click.
    xdotool({ "mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.6", "click", "--repeat",
        "2", "--delay", "80", "1" });
    pause(400);
    ASSERT_EQ(gestures.size(), 1);
    EXPECT_FALSE(gestures[0].dragRect);
    EXPECT_EQ(gestures[0].point, QPointF(from.x(), h - from.y()));
    // It was mousepad's own double click: a word is selected there.
    EXPECT_TRUE(waitUntil([] {
        return AX::string(AX::focusedElement(), QStringLiteral("AXSelectedText")) == QStringLiteral("quick");
    })) << AX::string(AX::focusedElement(), QStringLiteral("AXSelectedText")).value_or(QString()).toStdString();

    // A single click reports nothing.
    gestures.clear();
    xdotool({ "sleep", "0.5", "click", "1" });
    pause(300);
    EXPECT_TRUE(gestures.isEmpty());
}

TEST_F(X11DesktopTriggers, ClicksOnOurOwnWindowsReachOnlyTheLocalMonitors)
{
    // A panel like the capsule: it never takes the focus.
    QWidget panel;
    panel.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    panel.setGeometry(300, 200, 240, 120);
    panel.show();
    ASSERT_TRUE(waitUntil([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }));
    pause(200);
    const QPoint inside = panel.windowHandle()->frameGeometry().center();
    const QPoint outside = inside + QPoint(400, 300);

    int local = 0;
    int global = 0;
    auto& input = os::current().input();
    const ScopedMonitor localMonitor(
        input.addLocalMonitor(os::EventMasks::leftMouseDown, [&](const os::InputEvent&) { ++local; }));
    const ScopedMonitor globalMonitor(
        input.addGlobalMonitor(os::EventMasks::leftMouseDown, [&](const os::InputEvent&) { ++global; }));
    SelectionGestureMonitor gestures;
    int reported = 0;
    gestures.onSelectionGesture = [&](const SelectionGestureMonitor::Gesture&) { ++reported; };
    gestures.start();

    // A drag across the panel: ours, so no gesture.
    xdotool({ "mousemove", QString::number(inside.x() - 50), QString::number(inside.y()), "sleep", "0.1", "mousedown",
        "1", "sleep", "0.1", "mousemove", QString::number(inside.x() + 50), QString::number(inside.y()), "sleep", "0.1",
        "mouseup", "1" });
    pause(200);
    EXPECT_EQ(local, 1);
    EXPECT_EQ(global, 0);
    EXPECT_EQ(reported, 0);

    xdotool({ "mousemove", QString::number(outside.x()), QString::number(outside.y()), "sleep", "0.1", "click", "1" });
    EXPECT_TRUE(waitUntil([&] { return global == 1; }));
    EXPECT_EQ(local, 1);

    // Hidden, the panel is no longer ours to click.
    panel.hide();
    pause(200);
    xdotool({ "mousemove", QString::number(inside.x()), QString::number(inside.y()), "sleep", "0.6", "click", "1" });
    EXPECT_TRUE(waitUntil([&] { return global == 2; }));
    EXPECT_EQ(local, 1);
}

// Another application's window over one of ours: a click there is that
// application's (a gesture), wherever our window lies below it; with ours in
// front, the same place is ours again.
TEST_F(X11DesktopTriggers, ClicksOnAWindowAboveOneOfOursReachTheGlobalMonitors)
{
    // A window like the settings window: framed, and below what comes later.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Below"));
    window.setGeometry(100, 100, 1000, 600);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    auto mousepad = startMousepad(QStringLiteral("Over our window\n"));
    const QString editorWindow = QString::fromUtf8(runTool(QStringLiteral("xdotool"), { "getactivewindow" })).trimmed();
    ASSERT_FALSE(editorWindow.isEmpty());
    const QString geometry
        = QString::fromUtf8(runTool(QStringLiteral("xdotool"), { "getwindowgeometry", "--shell", editorWindow }));
    auto field = [&geometry](const QString& name) {
        const qsizetype at = geometry.indexOf(name + QLatin1Char('='));
        return geometry.mid(at + name.size() + 1).section(QLatin1Char('\n'), 0, 0).toInt();
    };
    const QPoint inEditor(field(QStringLiteral("X")) + field(QStringLiteral("WIDTH")) / 2,
        field(QStringLiteral("Y")) + field(QStringLiteral("HEIGHT")) / 2);
    ASSERT_TRUE(window.frameGeometry().contains(inEditor)) << "the editor does not lie over our window";

    int local = 0;
    int global = 0;
    auto& input = os::current().input();
    const ScopedMonitor localMonitor(
        input.addLocalMonitor(os::EventMasks::leftMouseDown, [&](const os::InputEvent&) { ++local; }));
    const ScopedMonitor globalMonitor(
        input.addGlobalMonitor(os::EventMasks::leftMouseDown, [&](const os::InputEvent&) { ++global; }));

    xdotool(
        { "mousemove", QString::number(inEditor.x()), QString::number(inEditor.y()), "sleep", "0.1", "click", "1" });
    EXPECT_TRUE(waitUntil([&] { return global == 1; }));
    EXPECT_EQ(local, 0);

    // Ours raised above the editor: the same place is ours.
    xdotool({ "windowactivate", "--sync", QString::number(window.winId()) });
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    xdotool({ "mousemove", QString::number(inEditor.x() + 3), QString::number(inEditor.y()), "sleep", "0.6", "click",
        "1" });
    EXPECT_TRUE(waitUntil([&] { return local == 1; }));
    EXPECT_EQ(global, 1);
}

TEST_F(X11DesktopTriggers, ShortcutFiresOncePerPressAndReleaseAlsoWithLocksOn)
{
    auto mousepad = startMousepad(QStringLiteral("text"));
    HotkeyMonitor hotkeys;
    QStringList calls;
    ASSERT_TRUE(hotkeys.registerShortcut(
        HotkeyMonitor::Shortcut::screenshotTranslate(), [&] { calls << "press"; }, [&] { calls << "release"; }));

    xdotool({ "key", "alt+t" });
    EXPECT_TRUE(waitUntil([&] { return calls.size() >= 2; }));
    EXPECT_EQ(calls, (QStringList { "press", "release" }));

    // Held past the keyboard's auto-repeat: still one press, then one release.
    calls.clear();
    xdotool({ "keydown", "alt+t", "sleep", "1.2", "keyup", "t", "sleep", "0.1", "keyup", "alt" });
    EXPECT_TRUE(waitUntil([&] { return calls.size() >= 2; }));
    pause(100);
    EXPECT_EQ(calls, (QStringList { "press", "release" }));

    // With Num Lock and Caps Lock on, the same shortcut.
    calls.clear();
    xdotool({ "key", "Num_Lock", "Caps_Lock", "alt+t", "Num_Lock", "Caps_Lock" });
    EXPECT_TRUE(waitUntil([&] { return calls.size() >= 2; }));
    EXPECT_EQ(calls, (QStringList { "press", "release" }));

    // T alone, or with another modifier, is not the shortcut; and once
    // unregistered nothing fires.
    calls.clear();
    xdotool({ "key", "t", "ctrl+t" });
    hotkeys.unregisterAll();
    xdotool({ "key", "alt+t" });
    pause(200);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(X11DesktopTriggers, ShortcutHeldByAnotherClientIsRefusedWithTheLogLine)
{
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const int keycode = XKeysymToKeycode(other, XK_r);
    XGrabKey(other, keycode, Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    test::LogCapture log;
    HotkeyMonitor hotkeys;
    EXPECT_FALSE(hotkeys.registerShortcut(HotkeyMonitor::Shortcut::rewrite(), [] {}));
    EXPECT_EQ(log.lines(),
        QStringList { QStringLiteral("[qelt] 热键注册失败（keyCode 15，可能已被其他 app 占用），status=-9878") });
    EXPECT_TRUE(hotkeys.ownedIDs().isEmpty());

    // Once the other client lets go, the shortcut is ours.
    XCloseDisplay(other);
    pause(100);
    int presses = 0;
    EXPECT_TRUE(hotkeys.registerShortcut(HotkeyMonitor::Shortcut::rewrite(), [&] { ++presses; }));
    xdotool({ "key", "alt+r" });
    EXPECT_TRUE(waitUntil([&] { return presses == 1; }));
    hotkeys.unregisterAll();
}

// Errors on another connection (the accessibility thread's own gets
// BadWindow when a window vanishes) are not the grab's: a free shortcut is
// granted each time, however many of them arrive while it is grabbed.
TEST_F(X11DesktopTriggers, AnotherConnectionsErrorsDoNotRefuseAFreeShortcut)
{
    HotkeyMonitor hotkeys;
    ASSERT_TRUE(hotkeys.registerShortcut(HotkeyMonitor::Shortcut::rewrite(), [] {}));
    hotkeys.unregisterAll();

    // A window that no longer exists: every question about it fails.
    Display* noisy = XOpenDisplay(nullptr);
    ASSERT_NE(noisy, nullptr);
    const Window gone = XCreateSimpleWindow(noisy, DefaultRootWindow(noisy), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(noisy, gone);
    XSync(noisy, False);
    std::atomic<bool> stop = false;
    std::atomic<int> failed = 0;
    std::thread noise([&] {
        while (!stop) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(noisy, gone, &attributes) == 0) {
                ++failed;
            }
        }
    });
    ASSERT_TRUE(waitUntil([&] { return failed > 0; }));
    test::LogCapture log;
    const int failedBefore = failed;
    int refused = 0;
    for (int attempt = 0; attempt < 300; ++attempt) {
        if (!hotkeys.registerShortcut(HotkeyMonitor::Shortcut::rewrite(), [] {})) {
            ++refused;
        }
        hotkeys.unregisterAll();
    }
    stop = true;
    noise.join();
    XCloseDisplay(noisy);
    EXPECT_EQ(refused, 0) << log.lines().join(u'\n').toStdString();
    // The other connection did fail meanwhile.
    EXPECT_GT(failed, failedBefore);
}

TEST_F(X11DesktopTriggers, OurOwnChordIsMarkedAndXdotoolsIsNot)
{
    auto mousepad = startMousepad(QStringLiteral("copy me"));
    QList<os::InputEvent> events;
    const ScopedMonitor monitor(os::current().input().addGlobalMonitor(
        os::EventMasks::keyDown | os::EventMasks::keyUp | os::EventMasks::flagsChanged,
        [&](const os::InputEvent& e) { events << e; }));
    ASSERT_TRUE(monitor);
    auto keyDownsOfC = [&] {
        QList<os::InputEvent> found;
        for (const auto& e : events) {
            if (e.type == os::EventType::keyDown && e.keyCode == os::KeyCodes::c) {
                found << e;
            }
        }
        return found;
    };
    // A chord is over once both C and Ctrl have gone up again (xdotool lets
    // go of Ctrl first).
    auto chordEnded = [&] {
        bool down = false, up = false, ctrlUp = false;
        for (const auto& e : events) {
            down = down || (e.type == os::EventType::keyDown && e.keyCode == os::KeyCodes::c);
            up = up || (down && e.type == os::EventType::keyUp && e.keyCode == os::KeyCodes::c);
            ctrlUp = ctrlUp || (down && e.type == os::EventType::flagsChanged && e.modifierFlags == 0);
        }
        return keyDownsOfC().size() == 1 && up && ctrlUp;
    };

    KeySynthesizer::commandC();
    ASSERT_TRUE(waitUntil(chordEnded)) << keyDownsOfC().size();
    EXPECT_TRUE(KeySynthesizer::isSynthetic(keyDownsOfC()[0]));
    EXPECT_EQ(keyDownsOfC()[0].modifierFlags, os::ModifierFlags::control);
    for (const auto& e : events) {
        SCOPED_TRACE(int(e.type));
        EXPECT_TRUE(KeySynthesizer::isSynthetic(e));
    }

    events.clear();
    xdotool({ "key", "ctrl+c" });
    ASSERT_TRUE(waitUntil(chordEnded)) << keyDownsOfC().size();
    EXPECT_FALSE(KeySynthesizer::isSynthetic(keyDownsOfC()[0]));
    EXPECT_EQ(keyDownsOfC()[0].modifierFlags, os::ModifierFlags::control);
    for (const auto& e : events) {
        SCOPED_TRACE(int(e.type));
        EXPECT_FALSE(KeySynthesizer::isSynthetic(e));
    }

    // Both at once: xdotool types while we post, each keeps its own mark.
    events.clear();
    QProcess typist;
    typist.start(QStringLiteral("xdotool"), { "type", "--delay", "5", "cccccccccccccccccccc" });
    ASSERT_TRUE(typist.waitForStarted());
    for (int i = 0; i < 10; ++i) {
        KeySynthesizer::commandC();
        pause(15);
    }
    EXPECT_TRUE(waitUntil([&] { return typist.state() == QProcess::NotRunning && keyDownsOfC().size() == 30; }))
        << keyDownsOfC().size();
    int marked = 0;
    for (const auto& e : keyDownsOfC()) {
        marked += KeySynthesizer::isSynthetic(e) ? 1 : 0;
    }
    EXPECT_EQ(marked, 10);
}

TEST_F(X11DesktopTriggers, InterruptIgnoresOurPasteAndFiresOnTheUsersClick)
{
    auto mousepad = startMousepad(QStringLiteral("text"));
    InterruptMonitor interrupts;
    int fired = 0;
    interrupts.start([&] { ++fired; });
    KeySynthesizer::commandV();
    pause(300);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(interrupts.isActive());
    xdotool({ "click", "3", "key", "Escape", "click", "1" });
    EXPECT_TRUE(waitUntil([&] { return fired == 1; }));
    pause(100);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(interrupts.isActive());
}

// A main thread held up (a busy machine) reads the keys we posted back long
// after it posted them, while the interruption of a rewrite is armed: they
// are still ours and interrupt nothing; a key the user types after them does.
TEST_F(X11DesktopTriggers, OurKeysReadBackLateAreStillOursAndTheUsersInterrupt)
{
    auto mousepad = startMousepad(QStringLiteral("text"));
    QList<os::InputEvent> events;
    const ScopedMonitor monitor(os::current().input().addGlobalMonitor(
        os::EventMasks::keyDown | os::EventMasks::keyUp | os::EventMasks::flagsChanged,
        [&](const os::InputEvent& e) { events << e; }));
    ASSERT_TRUE(monitor);
    InterruptMonitor interrupts;
    int fired = 0;
    interrupts.start([&] { ++fired; });
    const auto chordEnded = [&] {
        bool down = false, up = false, controlUp = false;
        for (const auto& e : events) {
            down = down || (e.type == os::EventType::keyDown && e.keyCode == os::KeyCodes::end);
            up = up || (down && e.type == os::EventType::keyUp && e.keyCode == os::KeyCodes::end);
            controlUp = controlUp || (up && e.type == os::EventType::flagsChanged && e.modifierFlags == 0);
        }
        return controlUp;
    };

    // Control-End changes no text. The main thread is then held up, not
    // waiting for anything: nothing is read until well after the keys came
    // back.
    KeySynthesizer::caretToEnd();
    QThread::msleep(1500);
    ASSERT_TRUE(waitUntil(chordEnded)) << events.size();
    for (const auto& e : events) {
        SCOPED_TRACE(testing::Message() << "event type " << int(e.type) << ", key " << e.keyCode);
        EXPECT_TRUE(KeySynthesizer::isSynthetic(e));
    }
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(interrupts.isActive());

    xdotool({ "key", "End" });
    EXPECT_TRUE(waitUntil([&] { return fired == 1; }));
}

// The user's key has reached the X server, and the main thread has not read
// it yet, when a run is about to type its next chord: the key is read and
// handed to the monitors first, the run stops on it, and the chord is never
// typed.
TEST_F(X11DesktopTriggers, AUsersKeyThatReachedTheServerFirstStopsTheNextChord)
{
    auto mousepad = startMousepad(QStringLiteral("text"));
    QList<os::InputEvent> events;
    const ScopedMonitor monitor(os::current().input().addGlobalMonitor(
        os::EventMasks::keyDown | os::EventMasks::keyUp, [&](const os::InputEvent& e) { events << e; }));
    ASSERT_TRUE(monitor);
    CancelSource run;
    InterruptMonitor interrupts;
    interrupts.start([&] { run.cancel(); });

    // The user's End (it changes no text), typed on a connection of its own
    // and taken by the server before this thread reads anything.
    Display* user = XOpenDisplay(nullptr);
    ASSERT_NE(user, nullptr);
    const KeyCode end = XKeysymToKeycode(user, XK_End);
    XTestFakeKeyEvent(user, end, True, CurrentTime);
    XTestFakeKeyEvent(user, end, False, CurrentTime);
    XSync(user, False);
    XCloseDisplay(user);

    EXPECT_FALSE(KeySynthesizer::caretToEnd(run.token()));
    EXPECT_TRUE(run.isCancelled());
    pause(500);
    ASSERT_FALSE(events.isEmpty());
    for (const auto& e : events) {
        SCOPED_TRACE(testing::Message() << "event type " << int(e.type) << ", key " << e.keyCode);
        EXPECT_FALSE(KeySynthesizer::isSynthetic(e));
    }
}

TEST_F(X11DesktopTriggers, HeldAndDoubleTappedCtrl)
{
    auto mousepad = startMousepad(QStringLiteral("text"));
    ModifierHoldMonitor hold;
    ModifierTapMonitor tap;
    QStringList calls;
    hold.onTrigger = [&] { calls << "hold"; };
    hold.onRelease = [&] { calls << "hold released"; };
    tap.onTrigger = [&] { calls << "tap"; };
    hold.start(ModifierHoldMonitor::Key::control, 500ms);
    tap.start(ModifierTapMonitor::Key::control, 300ms);

    struct Case {
        const char* name;
        QStringList xdotool;
        QStringList expected;
    };
    const Case cases[] = {
        { "held 0.7 s", { "keydown", "ctrl", "sleep", "0.7", "keyup", "ctrl" }, { "hold", "hold released" } },
        { "held 0.3 s", { "keydown", "ctrl", "sleep", "0.3", "keyup", "ctrl" }, {} },
        { "Ctrl+C held", { "keydown", "ctrl", "key", "c", "sleep", "0.7", "keyup", "ctrl" }, {} },
        { "double tap, 0.15 s apart", { "key", "ctrl", "sleep", "0.15", "key", "ctrl" }, { "tap" } },
        { "two taps 0.45 s apart", { "key", "ctrl", "sleep", "0.45", "key", "ctrl" }, {} },
        { "Alt held", { "keydown", "alt", "sleep", "0.7", "keyup", "alt" }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        xdotool(c.xdotool);
        pause(400);
        EXPECT_EQ(calls, c.expected);
        // Keep taps of one case from pairing with the next.
        pause(400);
    }
}

} // namespace
