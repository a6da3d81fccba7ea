#include "QeltApp/RecordWriter.h"

#include <QEvent>
#include <QMetaObject>

#include <algorithm>

namespace qelt
{

namespace
{

// The writers alive, for drainAll(); touched on the main thread only.
std::vector<RecordWriter*>& writers()
{
    static std::vector<RecordWriter*> all;
    return all;
}

} // namespace

RecordWriter::RecordWriter(QObject* parent)
    : QObject(parent)
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(frameWait);
    connect(&m_deadline, &QTimer::timeout, this, &RecordWriter::release);
    m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
    writers().push_back(this);
}

RecordWriter::~RecordWriter()
{
    std::erase(writers(), this);
    watch(nullptr);
    release();
    m_thread.request_stop();
    m_wake.notify_all();
    m_thread.join();
}

void RecordWriter::afterFrame(QWidget* window, QObject* context, std::function<void()> step)
{
    m_steps.push_back({ QPointer<QObject>(context), std::move(step) });
    if (!window || !window->isVisible()) {
        releaseSoon();
        return;
    }
    watch(window);
    if (!m_deadline.isActive()) {
        m_deadline.start();
    }
}

void RecordWriter::post(std::function<void()> write)
{
    {
        std::lock_guard lock(m_mutex);
        m_writes.push_back(std::move(write));
    }
    m_wake.notify_one();
}

void RecordWriter::drain()
{
    release();
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_writes.empty() && !m_writing; });
}

void RecordWriter::drainAll()
{
    for (RecordWriter* writer : writers()) {
        writer->drain();
    }
}

bool RecordWriter::eventFilter(QObject* watched, QEvent* event)
{
    // The window's paint runs to its end, and its frame goes to the screen,
    // before the queued release.
    if (watched == m_window && event->type() == QEvent::Paint && !m_steps.empty()) {
        releaseSoon();
    }
    return false;
}

void RecordWriter::watch(QWidget* window)
{
    if (m_window == window) {
        return;
    }
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    m_window = window;
    if (window) {
        window->installEventFilter(this);
    }
}

void RecordWriter::releaseSoon()
{
    if (m_releaseQueued) {
        return;
    }
    m_releaseQueued = true;
    QMetaObject::invokeMethod(this, &RecordWriter::release, Qt::QueuedConnection);
}

void RecordWriter::release()
{
    m_releaseQueued = false;
    m_deadline.stop();
    // A step may hand over another one: it waits for the next frame.
    std::vector<Step> steps = std::exchange(m_steps, {});
    for (Step& step : steps) {
        if (step.context) {
            step.run();
        }
    }
}

void RecordWriter::run(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, stop, [this] { return !m_writes.empty(); });
        if (m_writes.empty()) {
            // Stopped with nothing left to write.
            return;
        }
        std::function<void()> write = std::move(m_writes.front());
        m_writes.pop_front();
        m_writing = true;
        lock.unlock();
        write();
        lock.lock();
        m_writing = false;
        if (m_writes.empty()) {
            m_idle.notify_all();
        }
    }
}

} // namespace qelt
