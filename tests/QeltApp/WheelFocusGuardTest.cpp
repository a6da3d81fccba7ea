// The settings window's wheel guard on real widgets: the drop-downs, number
// fields and sliders of the window and of a dialog opened over it take no
// focus from the wheel and no turn while they lack the focus (the turn is
// left for what lies beneath); a focused one takes it, and so does a control
// of another window. A focused one takes only the turns of a gesture that
// began over it: notches handed in as the windowing system hands them, at the
// times they carry.

#include "QeltApp/settings/WheelFocusGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace qelt;

namespace
{

// One notch of the wheel down over the middle of `control`; whether it took it.
bool turnDown(QWidget* control)
{
    const QPointF middle = QRectF(control->rect()).center();
    QWheelEvent wheel(middle, control->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(control, &wheel);
    return wheel.isAccepted();
}

// A value control and how its value reads.
struct Control {
    QWidget* widget;
    std::function<int()> value;
};

QList<Control> valueControls(QWidget* parent)
{
    auto* layout = new QVBoxLayout(parent);
    auto* combo = new QComboBox(parent);
    combo->addItems({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
    auto* spin = new QSpinBox(parent);
    spin->setValue(5);
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, 10);
    slider->setValue(5);
    for (QWidget* widget : std::initializer_list<QWidget*> { combo, spin, slider }) {
        layout->addWidget(widget);
    }
    return { { combo, [combo] { return combo->currentIndex(); } }, { spin, [spin] { return spin->value(); } },
        { slider, [slider] { return slider->value(); } } };
}

} // namespace

TEST(WheelFocusGuard, ControlsOfTheWindowAndItsDialogsTakeTheWheelOnlyWithTheFocus)
{
    QWidget window;
    const WheelFocusGuard guard(&window);
    const QList<Control> inWindow = valueControls(&window);
    QDialog dialog(&window);
    const QList<Control> inDialog = valueControls(&dialog);
    QWidget other;
    const QList<Control> elsewhere = valueControls(&other);
    window.show();
    dialog.show();
    other.show();

    for (const QList<Control>* controls : { &inWindow, &inDialog }) {
        for (const Control& control : *controls) {
            SCOPED_TRACE(control.widget->metaObject()->className());
            EXPECT_EQ(control.widget->focusPolicy(), Qt::StrongFocus);
            const int before = control.value();
            EXPECT_FALSE(turnDown(control.widget));
            EXPECT_EQ(control.value(), before);
            EXPECT_FALSE(control.widget->hasFocus());
        }
    }

    // Given the focus, a control takes the turn.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    for (const Control& control : inDialog) {
        SCOPED_TRACE(control.widget->metaObject()->className());
        control.widget->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control.widget->hasFocus());
        const int before = control.value();
        EXPECT_TRUE(turnDown(control.widget));
        EXPECT_NE(control.value(), before);
    }

    // Another window's controls are left as Qt makes them.
    for (const Control& control : elsewhere) {
        SCOPED_TRACE(control.widget->metaObject()->className());
        const int before = control.value();
        EXPECT_TRUE(turnDown(control.widget));
        EXPECT_NE(control.value(), before);
    }
}

namespace
{

// A pane taller than its view, the guarded window's, with a drop-down below
// the fold that has the keyboard focus (as after a click on it and Escape).
class WheelGesture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(320, 400);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setFocusPolicy(Qt::NoFocus);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->addSpacing(600);
        combo = new QComboBox(content);
        for (int i = 0; i < 12; ++i) {
            combo->addItem(QString::number(i));
        }
        column->addWidget(combo);
        column->addSpacing(1500);
        scroll->setWidget(content);
        layout->addWidget(scroll);
        bar = scroll->verticalScrollBar();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        combo->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(combo->hasFocus());
    }

    // A point of the pane at `y`, on the drop-down's way up.
    QPoint atHeight(int y) const
    {
        return QPoint(combo->mapTo(&window, combo->rect().center()).x(), y);
    }
    QPoint onCombo() const
    {
        return combo->mapTo(&window, combo->rect().center());
    }
    bool comboUnder(QPoint point) const
    {
        const QWidget* under = window.childAt(point);
        return under && (under == combo || combo->isAncestorOf(under));
    }

    enum class Taken { ByThePane, ByTheDropDown };
    friend void PrintTo(Taken taken, std::ostream* out)
    {
        *out << (taken == Taken::ByThePane ? "taken by the pane" : "taken by the drop-down");
    }
    // One notch down at `point` (the window's), `afterMs` after the last;
    // what it moved.
    std::optional<Taken> notch(QPoint point, ulong afterMs)
    {
        time += afterMs;
        const int value = bar->value();
        const int index = combo->currentIndex();
        QWindowSystemInterface::handleWheelEvent(
            window.windowHandle(), time, point, window.mapToGlobal(point), QPoint(), QPoint(0, -120));
        QWindowSystemInterface::flushWindowSystemEvents();
        if (bar->value() > value && combo->currentIndex() == index) {
            return Taken::ByThePane;
        }
        if (bar->value() == value && combo->currentIndex() != index) {
            return Taken::ByTheDropDown;
        }
        return std::nullopt;
    }
    // A click (press and release) at `point`, `afterMs` after the last event.
    void click(QPoint point, ulong afterMs)
    {
        time += afterMs;
        for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
            QWindowSystemInterface::handleMouseEvent(window.windowHandle(), time, point, window.mapToGlobal(point),
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::LeftButton, type);
        }
        QWindowSystemInterface::flushWindowSystemEvents();
    }

    QWidget window;
    const WheelFocusGuard guard { &window };
    QComboBox* combo = nullptr;
    QScrollBar* bar = nullptr;
    // The windowing system's clock, in milliseconds.
    ulong time = 1'000'000;
};

} // namespace

// A user who chose a value and scrolls on to read further: the turn of the
// wheel scrolls the pane on past the focused drop-down that the scrolling
// brings under the still pointer, and leaves its value as it was.
TEST_F(WheelGesture, NotchesInQuickSuccessionScrollThePanePastAFocusedDropDown)
{
    const QPoint pointer = atHeight(200);
    ASSERT_FALSE(comboUnder(pointer));
    ASSERT_EQ(notch(pointer, 0), Taken::ByThePane);
    int notches = 1;
    for (; !comboUnder(pointer) && notches < 20; ++notches) {
        ASSERT_EQ(notch(pointer, 40), Taken::ByThePane) << "notch " << notches + 1;
    }
    ASSERT_TRUE(comboUnder(pointer)) << "the drop-down never came under the pointer";
    for (int more = 0; more < 2; ++more) {
        EXPECT_EQ(notch(pointer, 40), Taken::ByThePane) << "the focused drop-down took a notch of the pane's gesture";
    }
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_TRUE(combo->hasFocus());
}

// How the turns after that go: a gesture begins after a pause or a click,
// and turns the focused drop-down only when it began over it.
TEST_F(WheelGesture, AFocusedDropDownTakesAGestureThatBeganOverIt)
{
    // A gesture scrolling the pane brings the drop-down into view, below
    // the pointer.
    const QPoint rest = atHeight(100);
    ASSERT_EQ(notch(rest, 0), Taken::ByThePane);
    while (onCombo().y() > 380) {
        ASSERT_EQ(notch(rest, 40), Taken::ByThePane);
    }

    enum class At { TheDropDown, TheRest };
    struct Step {
        const char* what;
        At at;
        ulong afterMs;
        bool clickFirst;
        Taken taken;
    };
    const Step steps[] = {
        { "over the drop-down within the pane's gesture", At::TheDropDown, 40, false, Taken::ByThePane },
        { "over the drop-down after a pause: a gesture of its own", At::TheDropDown,
            WheelFocusGuard::gesturePauseMs + 100, false, Taken::ByTheDropDown },
        { "that gesture going on", At::TheDropDown, 1400, false, Taken::ByTheDropDown },
        { "the pointer off the drop-down: the gesture scrolls", At::TheRest, 40, false, Taken::ByThePane },
        { "back over the drop-down: the gesture scrolls on", At::TheDropDown, 40, false, Taken::ByThePane },
        { "after a click on the pane: a gesture of its own", At::TheDropDown, 40, true, Taken::ByTheDropDown },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const QPoint point = step.at == At::TheDropDown ? onCombo() : rest;
        ASSERT_EQ(comboUnder(point), step.at == At::TheDropDown);
        if (step.clickFirst) {
            click(QPoint(8, 8), step.afterMs);
            ASSERT_TRUE(combo->hasFocus());
        }
        EXPECT_EQ(notch(point, step.clickFirst ? 40 : step.afterMs), step.taken);
    }
}

// A change a gesture made that the user refused when asked hands the wheel
// back to the pane: with the pointer where it was, the later notches scroll,
// after a pause too, however often the drop-down comes back under it; the
// pointer moved onto the drop-down, or a click, aims anew. A refusal of a
// change the wheel did not make changes nothing.
TEST_F(WheelGesture, ARefusedChangeHandsTheWheelBackToThePane)
{
    const QPoint rest = atHeight(100);
    ASSERT_EQ(notch(rest, 0), Taken::ByThePane);
    while (onCombo().y() > 300) {
        ASSERT_EQ(notch(rest, 40), Taken::ByThePane);
    }
    const int shown = bar->value();
    const QPoint still = onCombo();
    const ulong pause = WheelFocusGuard::gesturePauseMs + 100;

    // Refused while the pane's gesture scrolls: the drop-down keeps its turn.
    WheelFocusGuard::refused(combo);
    ASSERT_EQ(notch(still, pause), Taken::ByTheDropDown);
    // Refused after its own gesture changed it: the pane takes the turns.
    WheelFocusGuard::refused(combo);

    enum class First { nothing, refusal, click };
    struct Step {
        const char* what;
        First first;
        QPoint at;
        ulong afterMs;
        Taken taken;
    };
    const QPoint along = still + QPoint(40, 0);
    const Step steps[] = {
        { "the pointer still, within the gesture", First::nothing, still, 40, Taken::ByThePane },
        { "the pointer still, after a pause", First::nothing, still, pause, Taken::ByThePane },
        { "the pointer a pixel off, after a pause", First::nothing, still + QPoint(1, 0), pause, Taken::ByThePane },
        { "the pointer moved along the drop-down, after a pause", First::nothing, along, pause, Taken::ByTheDropDown },
        { "refused again, the pointer still, after a pause", First::refusal, along, pause, Taken::ByThePane },
        { "after a click", First::click, along, 40, Taken::ByTheDropDown },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.first == First::refusal) {
            WheelFocusGuard::refused(combo);
        }
        // The drop-down back under the pointer.
        bar->setValue(shown);
        ASSERT_TRUE(comboUnder(step.at));
        if (step.first == First::click) {
            click(QPoint(8, 8), step.afterMs);
        }
        EXPECT_EQ(notch(step.at, step.first == First::click ? 40 : step.afterMs), step.taken);
    }
}
