// Keys typed at the settings window's own windows on a real X server while a
// screen reader listens on the accessibility bus. Qt's accessibility bridge
// then holds each key back while it asks the listeners and hands on a copy
// that no longer comes from the windowing system; each time a listener comes
// or goes it puts itself before every other application filter. Whatever came
// first, the window's input watch hears the user's key and never one the
// program sends itself, and a question that deletes takes no repeat of a
// key held at it. The test's halves run in a child on xcb with Qt's
// bridge on, typed at through XTEST.

#include "DeletingQuestion.h"
#include "QeltApp/settings/QuestionKeys.h"
#include "QeltApp/settings/WindowInputWatch.h"
#include "QeltApp/support/DesktopWindows.h"
#include "QeltApp/support/ScreenReader.h"
#include "common/WaitUntil.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <private/qobject_p.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qelt;

namespace
{

// The key presses the application's filters hand on, as the last of them
// sees them: those that came from the windowing system, and the copies.
class PressesSeen final : public QObject
{
public:
    PressesSeen()
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    int count(int key, bool spontaneous) const
    {
        return spontaneous ? m_spontaneous.value(key) : m_copies.value(key);
    }
    int count(int key) const
    {
        return count(key, true) + count(key, false);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Counted once, where the windowing system's keys arrive (Qt hands
        // them on to the focused widget from there).
        if (event->type() == QEvent::KeyPress && qobject_cast<QWindow*>(watched)) {
            const int key = static_cast<const QKeyEvent*>(event)->key();
            ++(event->spontaneous() ? m_spontaneous : m_copies)[key];
        }
        return false;
    }

private:
    QHash<int, int> m_spontaneous;
    QHash<int, int> m_copies;
};

void typeKey(const char* key)
{
    test::xdotool({ "key", key });
}

// Whether the accessibility bridge's filter stands before the application's
// other filters: it sees each event first.
bool theBridgeComesFirst()
{
    const QObjectPrivate* application = QObjectPrivate::get(QCoreApplication::instance());
    if (!application->extraData) {
        return false;
    }
    for (const QPointer<QObject>& filter : application->extraData->eventFilters) {
        if (filter) {
            return qstrcmp(filter->metaObject()->className(), "QSpiApplicationAdaptor") == 0;
        }
    }
    return false;
}

// Shift typed after whatever was typed before: once it is seen, in either
// form, the keys before it have been handled. Unless `gone` (the window that
// has the keyboard closed, and the key went elsewhere).
bool untilTypedKeysAreHandled(
    const PressesSeen& seen, const std::function<bool()>& gone = [] { return false; })
{
    const int all = seen.count(Qt::Key_Shift);
    typeKey("shift");
    return test::waitUntil([&] { return seen.count(Qt::Key_Shift) > all || gone(); }, 30000, 10);
}

bool inFront(QWidget& window)
{
    window.show();
    window.raise();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window, 30000);
}

} // namespace

TEST(X11ScreenReaderKeys, KeysAtTheSettingsWindowsAreJudgedAsTheUserTypedThem)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "no X display: run the suite under scripts/with-desktop";
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Qt decides at its start whether to show its interface to accessibility.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("QELT_SCREEN_READER_KEYS_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=X11ScreenReaderKeysChild.*"),
            QStringLiteral("--gtest_also_run_disabled_tests") });
    ASSERT_TRUE(child.waitForFinished(600000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 2 tests")) << output.toStdString();
}

// The window's input watch, made before the screen reader starts to listen
// (as the settings window made as qelt starts is made before the bridge
// listens): a key typed in the window is the user's input there, however
// the bridge came to stand before the watch; a key the program sends itself
// is not.
TEST(X11ScreenReaderKeysChild, DISABLED_TheWindowsInputWatchHearsTheUsersKeys)
{
    if (qEnvironmentVariableIsEmpty("QELT_SCREEN_READER_KEYS_CHILD")) {
        GTEST_SKIP() << "runs as a child of X11ScreenReaderKeys";
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("settings"));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    window.resize(320, 120);
    int inputs = 0;
    WindowInputWatch watch(&window, [&] { ++inputs; });
    PressesSeen seen;
    ASSERT_TRUE(inFront(window));
    field->setFocus();

    test::ScreenReader reader;
    ASSERT_TRUE(reader.listening()) << reader.said().toStdString();
    ASSERT_TRUE(test::waitUntil(theBridgeComesFirst, 30000, 10)) << "the accessibility bridge never took the keys";

    struct Typed {
        const char* key;
        int qtKey;
    };
    for (const Typed typed :
        { Typed { "Escape", Qt::Key_Escape }, Typed { "a", Qt::Key_A }, Typed { "Tab", Qt::Key_Tab } }) {
        SCOPED_TRACE(typed.key);
        const int before = inputs;
        const int seenBefore = seen.count(typed.qtKey);
        typeKey(typed.key);
        ASSERT_TRUE(test::waitUntil([&] { return seen.count(typed.qtKey) > seenBefore; }, 30000, 10));
        EXPECT_EQ(inputs, before + 1) << "the watch did not hear the key, or heard it twice";
    }

    // Keys the program sends itself, to the window and to the field, sent
    // and posted, never count.
    const int before = inputs;
    for (QObject* receiver : { static_cast<QObject*>(window.windowHandle()), static_cast<QObject*>(field) }) {
        QKeyEvent sent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(receiver, &sent);
        QCoreApplication::postEvent(
            receiver, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b")));
    }
    QCoreApplication::processEvents();
    ASSERT_TRUE(untilTypedKeysAreHandled(seen));
    EXPECT_EQ(inputs, before) << "a key the program sent itself counted";
}

// A question that deletes, shown before the screen reader starts to listen:
// Tab held there moves its focus once at the most (its first press, when the
// keyboard had rested since the question showed), never with the repeats of
// the held key; Escape then keeps.
TEST(X11ScreenReaderKeysChild, DISABLED_AQuestionTakesNoRepeatOfAHeldKey)
{
    if (qEnvironmentVariableIsEmpty("QELT_SCREEN_READER_KEYS_CHILD")) {
        GTEST_SKIP() << "runs as a child of X11ScreenReaderKeys";
    }
    test::DeletingQuestion question(
        QStringLiteral("清空全部历史？"), QStringLiteral("删除后无法恢复。"), QStringLiteral("清空"));
    const std::unique_ptr<QMessageBox>& box = question.box;
    QPushButton* deleting = question.deleting;
    QPushButton* cancel = question.cancel;
    ASSERT_TRUE(deleting && cancel);
    PressesSeen seen;
    ASSERT_TRUE(inFront(*box));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QuestionKeys::shown(box.get()); }, 30000));
    ASSERT_TRUE(cancel->hasFocus());

    test::ScreenReader reader;
    ASSERT_TRUE(reader.listening()) << reader.said().toStdString();
    ASSERT_TRUE(test::waitUntil(theBridgeComesFirst, 30000, 10)) << "the accessibility bridge never took the keys";

    int moves = 0;
    QObject::connect(qApp, &QApplication::focusChanged, box.get(), [&](QWidget*, QWidget* now) {
        if (now && now->window() == box.get()) {
            ++moves;
        }
    });
    // Held as a hand holds it: the server repeats it meanwhile.
    test::xdotool({ "keydown", "Tab", "sleep", "1.5", "keyup", "Tab" });
    ASSERT_TRUE(untilTypedKeysAreHandled(seen, [&] { return !box->isVisible(); }));
    EXPECT_LE(moves, 1) << "the repeats of a held key moved the question's focus";
    ASSERT_TRUE(box->isVisible()) << "answered by a held key: "
                                  << (box->clickedButton() == deleting ? "deleted" : "kept");

    typeKey("Escape");
    EXPECT_TRUE(test::waitUntil([&] { return !box->isVisible(); }, 30000, 10)) << "Escape did not keep";
    EXPECT_NE(box->clickedButton(), deleting);
}
