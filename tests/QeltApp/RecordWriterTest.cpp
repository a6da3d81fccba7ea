// The writer of the roads' records: a step waits for the window's next frame
// (or goes on the next pass when nothing is shown, or after a while when no
// frame comes), the writes run on a thread of their own in the order given,
// and draining or ending the writer leaves nothing unwritten.

#include "QeltApp/RecordWriter.h"

#include "common/WaitUntil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using namespace qelt;

namespace
{

// A window that notes when it painted.
class PaintedWindow final : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
    }
};

// What the writes saw: their order and whether any ran on the main thread.
struct Journal {
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<bool> onMainThread { false };

    std::function<void()> write(int n)
    {
        return [this, n] {
            if (QThread::currentThread() == qApp->thread()) {
                onMainThread = true;
            }
            std::lock_guard lock(mutex);
            order.push_back(n);
        };
    }
    std::vector<int> written()
    {
        std::lock_guard lock(mutex);
        return order;
    }
};

} // namespace

TEST(RecordWriterTest, AStepWaitsForTheWindowsNextFrame)
{
    PaintedWindow window;
    window.resize(120, 40);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.paints > 0; }));
    test::serveEventsFor(50);

    RecordWriter writer;
    QObject context;
    int ran = 0;
    int paintsWhenRun = -1;
    const int paintsBefore = window.paints;
    writer.afterFrame(&window, &context, [&] {
        ++ran;
        paintsWhenRun = window.paints;
    });
    // Nothing is painted yet: the step waits, however many passes go by.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(ran, 0);

    window.update();
    ASSERT_TRUE(test::waitUntil([&] { return ran == 1; }, 2000, 1));
    EXPECT_GT(paintsWhenRun, paintsBefore) << "the step ran after the frame was painted";
}

TEST(RecordWriterTest, WithoutAFrameStepsRunSoonAnyway)
{
    struct Case {
        const char* name;
        bool shown;
        bool withWindow;
        int atMostMs; // by when the step has run
    };
    const Case cases[] = {
        { "no window", false, false, 50 },
        { "a hidden window", false, true, 50 },
        { "a shown window that does not paint again", true, true, 2000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintedWindow window;
        window.resize(120, 40);
        if (c.shown) {
            window.show();
            ASSERT_TRUE(test::waitUntil([&] { return window.paints > 0; }));
            test::serveEventsFor(50);
        }
        RecordWriter writer;
        QObject context;
        bool ran = false;
        QElapsedTimer timer;
        timer.start();
        writer.afterFrame(c.withWindow ? &window : nullptr, &context, [&] { ran = true; });
        EXPECT_FALSE(ran) << "a step never runs inside the call that hands it over";
        ASSERT_TRUE(test::waitUntil([&] { return ran; }, c.atMostMs, 1));
        if (c.shown) {
            // It waited for a frame a while (a timer may fire a little early).
            EXPECT_GE(timer.elapsed(), RecordWriter::frameWait.count() / 2);
        }
    }
}

TEST(RecordWriterTest, WritesRunInOrderOffTheMainThreadAndDrainWaitsForThem)
{
    Journal journal;
    RecordWriter writer;
    QObject context;
    // A held step hands over its write when it runs; drain runs it at once.
    writer.post(journal.write(1));
    writer.afterFrame(nullptr, &context, [&] { writer.post(journal.write(3)); });
    writer.post([&journal] {
        QThread::msleep(30); // a slow disk
        journal.write(2)();
    });
    writer.drain();
    EXPECT_EQ(journal.written(), (std::vector<int> { 1, 2, 3 }));
    EXPECT_FALSE(journal.onMainThread);
}

TEST(RecordWriterTest, AStepWhoseContextIsGoneIsDroppedAndTheEndWritesTheRest)
{
    Journal journal;
    {
        QObject kept; // outlives the writer
        RecordWriter writer;
        auto gone = std::make_unique<QObject>();
        writer.afterFrame(nullptr, gone.get(), [&] { writer.post(journal.write(1)); });
        writer.afterFrame(nullptr, &kept, [&] { writer.post(journal.write(2)); });
        writer.post([&journal] {
            QThread::msleep(30);
            journal.write(3)();
        });
        gone.reset();
        // Ended before the event loop ran the steps.
    }
    EXPECT_EQ(journal.written(), (std::vector<int> { 3, 2 }));
}
