#pragma once

// A desktop session ends its programs with SIGTERM when the user logs out,
// and a terminal with SIGINT on Ctrl+C. Left to their default action, both
// kill the process on the spot and the coordinator's shutdown never runs.
// Caught here, they are handed to the event loop, where the program can quit
// the way it does from the tray menu. The end of the X server, which comes
// with them at a logout, takes the same way in.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace qelt
{

class TerminationSignals final : public QObject
{
public:
    // `onSignal` runs on the thread that owns this object, from its event
    // loop, with the number of the signal that arrived. One instance at a
    // time catches the signals; the handlers that were there before come back
    // when it is destroyed.
    explicit TerminationSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Not a signal: the X server went away (the session ended), told by
    // notify() from the thread whose connection noticed.
    static constexpr int displayLost = 0;

    // Hands `number` to the instance that catches, as if that signal had
    // arrived: safe from any thread and from a signal handler. Nothing
    // happens while no instance catches.
    static void notify(int number);

    // Whether SIGTERM or SIGINT has arrived since the instance that catches
    // them was made, from the moment the handler ran (the event loop may not
    // have seen it yet). Safe from any thread.
    static bool arrived();

    // False when the signals could not be caught (no pipe, or another
    // instance already catches them): they then keep their default action.
    bool isCatching() const
    {
        return m_notifier != nullptr;
    }

private:
    void drain();

    std::function<void(int)> m_onSignal;
    int m_readEnd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace qelt
