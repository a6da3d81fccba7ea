#pragma once

// The recognition helper (qelt-recognizer) as a child process, spoken to over
// a socket pair that is its standard input and output. Not thread-safe but
// for interrupt: one owner, which may call it from any thread, one call at a
// time. Nothing here needs an event loop: every wait is a poll with a
// deadline.
//
// A fault (the helper cannot start, ends, answers what is not an answer, or
// takes longer than the limit) ends the helper and returns why; the next
// exchange starts a fresh one. So does one that finds the helper ended (or
// talking) while it had nothing to do.

#include "QeltPlatform/capture/tesseract/RecognizerProtocol.h"

#include <QString>

#include <chrono>
#include <expected>
#include <string>

#include <sys/types.h>

namespace qelt
{

class RecognizerProcess
{
public:
    RecognizerProcess();
    ~RecognizerProcess();
    RecognizerProcess(const RecognizerProcess&) = delete;
    RecognizerProcess& operator=(const RecognizerProcess&) = delete;

    // What can go wrong, for the error's wording.
    enum class Fault { cannotStart, ended, malformed, tooSlow };
    struct Failure {
        Fault fault;
        QString detail;
    };

    // Sends a request frame (starting the helper at program, its full path,
    // if none runs) and reads its answer, all within limit.
    [[nodiscard]] std::expected<RecognizerProtocol::Answer, Failure> exchange(
        const QString& program, const std::string& requestFrame, std::chrono::milliseconds limit);

    // Safe from any thread, at any time: an exchange under way ends at once,
    // the helper killed. One that starts later is not affected.
    void interrupt();

    // Closes the helper's input, so that it ends, and waits a moment for it;
    // one that does not end is killed.
    void end();

    // The running helper's process id; 0 when none runs.
    pid_t processId() const
    {
        return m_pid;
    }

private:
    std::expected<void, Failure> start(const QString& program);
    // Whether the running helper still waits quietly for a request.
    bool idle() const;
    // Ends the helper at once and says how it ended.
    QString kill();
    // How the helper ended, once it has; waits up to grace for it.
    QString reap(std::chrono::milliseconds grace);

    pid_t m_pid = 0;
    int m_socket = -1;
    int m_interrupt = -1; // an eventfd
};

} // namespace qelt
