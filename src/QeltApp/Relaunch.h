#pragma once

// Starting a new Qelt in place of the running one (after a change of the
// interface language). The new process starts first; the running one quits
// only once it has started, and keeps running when it could not be. The new
// process is told which process it replaces ("<pid>:<start time>" in
// QELT_REPLACES) and waits until that one has ended before it claims the
// single-instance socket and the global keys, which the old one holds until
// its very end; it never hands its start over to the instance it replaces.

#include <QString>
#include <QStringList>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

namespace qelt::Relaunch
{

inline constexpr char replacesVariable[] = "QELT_REPLACES";

// Starts the program on its own (it outlives this one), with this process's
// environment; true once it runs.
using Starter = std::function<bool(const QString& program, const QStringList& arguments)>;

// Starts this program through `start`, without arguments (an ordinary launch),
// with QELT_REPLACES naming this process in the environment it inherits; once
// it runs, calls `quit`. When it cannot be started, nothing quits and the
// error is a sentence for the user.
[[nodiscard]] std::expected<void, QString> relaunch(const Starter& start, const std::function<void()>& quit);

// The mark of a process: its id and the time it started (in clock ticks since
// boot), so that an id the system gave to a later process does not count.
QString processMark(qint64 pid);
// Whether the marked process still runs (an ended one waiting to be reaped
// does not).
bool isRunning(const QString& mark);

enum class Wait {
    notAReplacement, // started as usual
    predecessorEnded,
    timedOut, // the other one still runs: start as usual, which hands over to it
};

// In a process started by relaunch(): waits until the process it replaces has
// ended, at most `timeout`. Removes the mark from the environment, so that
// the programs this one starts do not inherit it.
Wait waitForPredecessor(std::chrono::milliseconds timeout = std::chrono::seconds(15),
    std::chrono::milliseconds poll = std::chrono::milliseconds(50));

} // namespace qelt::Relaunch
