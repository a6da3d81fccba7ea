#include "QeltApp/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace qelt
{

namespace
{

constexpr std::array kCaughtSignals { SIGTERM, SIGINT };

// The handler may only write to a descriptor: the write end of a pipe whose
// read end the event loop watches.
std::atomic<int> g_writeEnd { -1 };
std::array<struct sigaction, kCaughtSignals.size()> g_previous {};
std::atomic<bool> g_arrived { false };
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void handleSignal(int number)
{
    g_arrived.store(true);
    TerminationSignals::notify(number);
}

} // namespace

void TerminationSignals::notify(int number)
{
    const int savedErrno = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        // A full pipe already holds a signal that will end the program.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

bool TerminationSignals::arrived()
{
    return g_arrived.load();
}

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent)
    , m_onSignal(std::move(onSignal))
{
    if (g_writeEnd.load() >= 0) {
        return;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_readEnd = ends[0];
    g_writeEnd.store(ends[1]);
    g_arrived.store(false);
    m_notifier = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { drain(); });
    for (std::size_t i = 0; i < kCaughtSignals.size(); ++i) {
        struct sigaction action {
        };
        action.sa_handler = handleSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(kCaughtSignals[i], &action, &g_previous[i]);
    }
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier) {
        return;
    }
    for (std::size_t i = 0; i < kCaughtSignals.size(); ++i) {
        ::sigaction(kCaughtSignals[i], &g_previous[i], nullptr);
    }
    m_notifier.reset();
    const int writeEnd = g_writeEnd.exchange(-1);
    ::close(writeEnd);
    ::close(m_readEnd);
}

void TerminationSignals::drain()
{
    // Read out first: the callback may quit the event loop or destroy this.
    std::array<unsigned char, 16> numbers {};
    const ssize_t count = ::read(m_readEnd, numbers.data(), numbers.size());
    const std::function<void(int)> onSignal = m_onSignal;
    for (ssize_t i = 0; i < count && onSignal; ++i) {
        onSignal(numbers[std::size_t(i)]);
    }
}

} // namespace qelt
