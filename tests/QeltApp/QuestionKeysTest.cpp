// The question put before something the user kept is deleted, as the desktop
// seams build it, on real widgets, with keys handed to its window as the
// windowing system hands them, at the times they carry (on X11 the server's):
// keys that reach it before it is drawn, the rest of a burst typed on from
// before, a key held, answer nothing and move nothing; Return and Space after
// a rest answer with Cancel, Escape at once keeps; a key pressed after a rest
// moves the focus, and Return or Space then answer with the focused button,
// the one that deletes among them. That one is never the default.

#include "DeletingQuestion.h"
#include "QeltApp/settings/QuestionKeys.h"
#include "QeltPlatform/os/x11/X11Connection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace qelt;

namespace
{

// The windowing system's clock now: the X server's, else one of the test's.
quint64 windowingTime()
{
    static QElapsedTimer local;
    if (os::x11::qtOnX11()) {
        if (const auto time = os::x11::X11Connection::instance().serverTime()) {
            return *time;
        }
    }
    if (!local.isValid()) {
        local.start();
    }
    return quint64(local.elapsed()) + 1'000'000;
}

// One key event for the question's window.
struct Stroke {
    enum Kind {
        tap, // a press and its release 8 ms later
        press,
        release,
        repeat, // a press marked as a repeat
        unmarkedRepeat, // a release and a press of the same time, as X repeats a held key
    };
    Kind kind;
    Qt::Key key;
    // After the stroke before (or, for the first, after the window was
    // made); with `afterDrawn`, after the question was drawn.
    int afterMs;
    bool afterDrawn = false;
};

Stroke tap(Qt::Key key, int afterMs, bool afterDrawn = false)
{
    return { Stroke::tap, key, afterMs, afterDrawn };
}
// After the question was drawn and the keyboard rested.
Stroke rested(Qt::Key key)
{
    return tap(key, int(QuestionKeys::restMs) + 100, true);
}
std::vector<Stroke> held(Qt::Key key, int repeats)
{
    std::vector<Stroke> strokes;
    for (int i = 0; i < repeats; ++i) {
        strokes.push_back({ Stroke::repeat, key, 40 });
    }
    strokes.push_back({ Stroke::release, key, 30 });
    return strokes;
}
std::vector<Stroke> heldUnmarked(Qt::Key key, int repeats)
{
    std::vector<Stroke> strokes;
    for (int i = 0; i < repeats; ++i) {
        strokes.push_back({ Stroke::unmarkedRepeat, key, 40 });
    }
    strokes.push_back({ Stroke::release, key, 30 });
    return strokes;
}
std::vector<Stroke> operator+(std::vector<Stroke> first, const std::vector<Stroke>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

QString textOf(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Return:
        return QStringLiteral("\r");
    case Qt::Key_Space:
        return QStringLiteral(" ");
    case Qt::Key_Escape:
        return QStringLiteral("\x1b");
    case Qt::Key_Tab:
        return QStringLiteral("\t");
    default:
        return {};
    }
}

class Typist
{
public:
    explicit Typist(QWindow* window)
        : m_window(window)
        , m_time(windowingTime())
    {
    }

    // Queued, as keys wait for the program to read them.
    void queue(const std::vector<Stroke>& strokes)
    {
        for (const Stroke& stroke : strokes) {
            send<QWindowSystemInterface::AsynchronousDelivery>(stroke);
        }
    }
    // Each delivered at once, the question's state looked at after each.
    template <typename Look> void type(const std::vector<Stroke>& strokes, const Look& look)
    {
        for (const Stroke& stroke : strokes) {
            send<QWindowSystemInterface::SynchronousDelivery>(stroke);
            look();
        }
    }

private:
    template <typename Delivery> void send(const Stroke& stroke)
    {
        m_time = (stroke.afterDrawn ? std::max(m_time, windowingTime()) : m_time) + quint64(stroke.afterMs);
        const QString text = textOf(stroke.key);
        auto key = [&](QEvent::Type type, quint64 time, bool repeat) {
            QWindowSystemInterface::handleKeyEvent<Delivery>(
                m_window, ulong(time), type, stroke.key, Qt::NoModifier, text, repeat);
        };
        switch (stroke.kind) {
        case Stroke::tap:
            key(QEvent::KeyPress, m_time, false);
            m_time += 8;
            key(QEvent::KeyRelease, m_time, false);
            break;
        case Stroke::press:
            key(QEvent::KeyPress, m_time, false);
            break;
        case Stroke::release:
            key(QEvent::KeyRelease, m_time, false);
            break;
        case Stroke::repeat:
            key(QEvent::KeyRelease, m_time, true);
            key(QEvent::KeyPress, m_time, true);
            break;
        case Stroke::unmarkedRepeat:
            key(QEvent::KeyRelease, m_time, false);
            key(QEvent::KeyPress, m_time, false);
            break;
        }
    }

    QWindow* m_window;
    quint64 m_time;
};

enum class Outcome { stillAsking, kept, deleted };

void PrintTo(Outcome outcome, std::ostream* out)
{
    *out << (outcome == Outcome::stillAsking ? "still asking" : outcome == Outcome::kept ? "kept" : "deleted");
}

struct Case {
    const char* name;
    // Keys that reach the question's window before it is drawn.
    std::vector<Stroke> before;
    // Keys once it is drawn.
    std::vector<Stroke> after;
    Outcome outcome;
};

} // namespace

TEST(QuestionKeys, TheQuestionTakesOnlyKeysPressedAtItOnceItShowed)
{
    const Case cases[] = {
        { "Down and Return that reach it before it is drawn", { tap(Qt::Key_Down, 0), tap(Qt::Key_Return, 20) }, {},
            Outcome::stillAsking },
        { "the rest of a burst, typed on as it is drawn", { tap(Qt::Key_Down, 0) },
            { tap(Qt::Key_Down, 60), tap(Qt::Key_Down, 60), tap(Qt::Key_Return, 10) }, Outcome::stillAsking },
        { "Down Down Space in a burst", { tap(Qt::Key_Down, 0) }, { tap(Qt::Key_Down, 20), tap(Qt::Key_Space, 20) },
            Outcome::stillAsking },
        { "a key held from before, then Return", {},
            std::vector<Stroke> { { Stroke::repeat, Qt::Key_Down, 0, true } } + held(Qt::Key_Down, 12)
                + std::vector<Stroke> { tap(Qt::Key_Return, 20) },
            Outcome::stillAsking },
        { "a key held whose repeats are not marked, then Return", {},
            std::vector<Stroke> { { Stroke::unmarkedRepeat, Qt::Key_Up, 0, true } } + heldUnmarked(Qt::Key_Up, 12)
                + std::vector<Stroke> { tap(Qt::Key_Return, 20) },
            Outcome::stillAsking },
        { "Return after a rest", { tap(Qt::Key_Down, 0) }, { rested(Qt::Key_Return) }, Outcome::kept },
        { "Space after a rest", { tap(Qt::Key_Down, 0) }, { rested(Qt::Key_Space) }, Outcome::kept },
        { "Escape at once", { tap(Qt::Key_Down, 0) }, { tap(Qt::Key_Escape, 10, true) }, Outcome::kept },
        { "Tab after a rest, then Return", { tap(Qt::Key_Down, 0) }, { rested(Qt::Key_Tab), tap(Qt::Key_Return, 150) },
            Outcome::deleted },
        { "Down after a rest, then Space", { tap(Qt::Key_Down, 0) }, { rested(Qt::Key_Down), tap(Qt::Key_Space, 150) },
            Outcome::deleted },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::DeletingQuestion question(QStringLiteral("保留时长改为「7 天」？"),
            QStringLiteral("已存的截图里有 5 张超出新的限制，会马上删除；历史的文字记录不受影响。删除后无法恢复。"),
            QStringLiteral("删除 5 张截图"));
        const std::unique_ptr<QMessageBox>& box = question.box;
        QPushButton* deleting = question.deleting;
        QPushButton* cancel = question.cancel;
        ASSERT_TRUE(deleting && cancel);

        box->winId();
        Typist typist(box->windowHandle());
        typist.queue(c.before);
        box->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QuestionKeys::shown(box.get()) || !box->isVisible(); }));
        // The keys that waited have all been read.
        QWindowSystemInterface::flushWindowSystemEvents();
        if (!box->isVisible()) {
            ADD_FAILURE() << "answered by keys that reached it before it was drawn: "
                          << (box->clickedButton() == deleting ? "deleted" : "kept");
            continue;
        }
        EXPECT_TRUE(cancel->hasFocus());

        typist.type(
            c.after, [&] { EXPECT_FALSE(deleting->isDefault()) << "the button that deletes became the default"; });

        const Outcome outcome = box->isVisible() ? Outcome::stillAsking
            : box->clickedButton() == deleting   ? Outcome::deleted
                                                 : Outcome::kept;
        EXPECT_EQ(outcome, c.outcome);
        if (outcome == Outcome::stillAsking) {
            // Nothing moved the answer.
            EXPECT_TRUE(cancel->hasFocus());
            EXPECT_TRUE(cancel->isDefault());
        }
        box->hide();
    }
}
