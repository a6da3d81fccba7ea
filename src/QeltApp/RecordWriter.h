#pragma once

// Where the records a road leaves behind (the diagnostics files, history and
// feedback rows) are written: never between a gesture and what it shows. A
// road hands over a step that runs on the main thread once the overlay has
// painted its next frame, and the step hands the disk work to the writer's own
// thread, which writes in the order it was given. A step handed over while the
// overlay is hidden, or when no frame comes within `frameWait`, runs on the
// next pass of the event loop.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qelt
{

class RecordWriter final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds frameWait { 100 };

    explicit RecordWriter(QObject* parent = nullptr);
    // Runs the held steps, then waits for every write handed over.
    ~RecordWriter() override;
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Runs `step` on this object's thread after the next frame of `window`;
    // dropped when `context` is gone by then.
    void afterFrame(QWidget* window, QObject* context, std::function<void()> step);
    // Runs `write` on the writer's thread after every write handed over
    // before it.
    void post(std::function<void()> write);
    // Runs the held steps now and waits until every write handed over is
    // done: for whoever reads the records back at once.
    void drain();
    // drain() of every writer there is (from the main thread).
    static void drainAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Step {
        QPointer<QObject> context;
        std::function<void()> run;
    };
    void watch(QWidget* window);
    void releaseSoon();
    void release();
    void run(std::stop_token stop);

    std::vector<Step> m_steps;
    QPointer<QWidget> m_window;
    QTimer m_deadline;
    bool m_releaseQueued = false;

    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::condition_variable_any m_idle;
    std::deque<std::function<void()>> m_writes;
    bool m_writing = false;
    std::jthread m_thread;
};

} // namespace qelt
