#pragma once

// A scripted desktop installed as the running platform for one test.

#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/sim/SimDesktop.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace qelt::test
{

class SimDesktopTest : public ::testing::Test
{
protected:
    SimDesktopTest()
        : desktop(std::make_shared<os::sim::SimDesktop>())
        , scoped(desktop)
    {
    }

    // Runs virtual time until the task is done and returns its value.
    template <typename T> T finish(QCoro::Task<T>& task)
    {
        EXPECT_TRUE(desktop->runUntilReady(task)) << "the task never finished";
        return QCoro::waitFor(task);
    }

    os::sim::SimClock& clock()
    {
        return desktop->simClock();
    }
    qint64 nowMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(desktop->clock().now().time_since_epoch()).count();
    }

    static os::PasteboardItem item(std::initializer_list<std::pair<QString, QByteArray>> data)
    {
        os::PasteboardItem result;
        for (const auto& entry : data) {
            result.data.append(entry);
        }
        return result;
    }

    std::shared_ptr<os::sim::SimDesktop> desktop;
    os::ScopedPlatform scoped;
};

// The scripted keyboard and mouse for the tests of the modifier-key gestures
// (hold and double tap), on virtual time.
class ModifierKeyTest : public SimDesktopTest
{
public:
    os::sim::SimInput& input()
    {
        return desktop->simInput();
    }
    void press(quint64 flag)
    {
        input().pressModifier(flag);
    }
    void release(quint64 flag)
    {
        input().releaseModifier(flag);
    }
    // A press held this long, then its release.
    void tap(quint64 flag, Duration held = std::chrono::milliseconds(50))
    {
        press(flag);
        wait(held);
        release(flag);
    }
    void wait(Duration d)
    {
        clock().advance(d);
    }

    // Virtual ms when the case began: what the reported times count from.
    qint64 startMs = 0;
};

} // namespace qelt::test
