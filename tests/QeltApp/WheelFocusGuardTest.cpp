// The settings window's wheel guard on real widgets: the drop-downs, number
// fields and sliders of the window and of a dialog opened over it take no
// focus from the wheel and no turn while they lack the focus (the turn is
// left for what lies beneath); a focused one takes it, and so does a control
// of another window.

#include "QeltApp/settings/WheelFocusGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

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
