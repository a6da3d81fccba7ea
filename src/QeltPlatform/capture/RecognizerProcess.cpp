#include "QeltPlatform/capture/RecognizerProcess.h"

#include "QeltCore/Log.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qelt
{

namespace
{

namespace protocol = RecognizerProtocol;
using Clock = std::chrono::steady_clock;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The helper's environment: qelt's own, with Tesseract's OpenMP teams held to
// one thread unless a limit was chosen. Tesseract's fixed thread counts only
// contend with our passes and with the rest of the desktop, and on a busy
// machine turned a tenth of a second into minutes.
std::vector<std::string> helperEnvironment()
{
    std::vector<std::string> variables;
    bool limited = false;
    for (char** entry = environ; entry && *entry; ++entry) {
        variables.emplace_back(*entry);
        limited = limited || variables.back().starts_with("OMP_THREAD_LIMIT=");
    }
    if (!limited) {
        variables.emplace_back("OMP_THREAD_LIMIT=1");
    }
    return variables;
}

} // namespace

RecognizerProcess::RecognizerProcess()
    : m_interrupt(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

RecognizerProcess::~RecognizerProcess()
{
    end();
    if (m_interrupt >= 0) {
        ::close(m_interrupt);
    }
}

void RecognizerProcess::interrupt()
{
    const std::uint64_t one = 1;
    (void)!::write(m_interrupt, &one, sizeof one);
}

std::expected<void, RecognizerProcess::Failure> RecognizerProcess::start(const QString& program)
{
    const QFileInfo info(program);
    if (!info.exists()) {
        return std::unexpected(Failure { Fault::cannotStart, QStringLiteral("not found: %1").arg(program) });
    }
    if (!info.isFile() || !info.isExecutable()) {
        return std::unexpected(Failure { Fault::cannotStart, QStringLiteral("not executable: %1").arg(program) });
    }
    int ends[2] = { -1, -1 };
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return std::unexpected(Failure { Fault::cannotStart, errnoText(errno) });
    }
    // The helper's standard input and output are its end of the pair; its
    // standard error is ours, so that what it says reaches the log. It
    // inherits no other descriptor and starts with the default signal
    // handling.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : { SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGTERM }) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const QByteArray path = QFile::encodeName(program);
    std::vector<std::string> variables = helperEnvironment();
    std::vector<char*> environment;
    for (std::string& variable : variables) {
        environment.push_back(variable.data());
    }
    environment.push_back(nullptr);
    std::string name = path.toStdString();
    char* arguments[] = { name.data(), nullptr };
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, path.constData(), &actions, &attributes, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    if (failed != 0) {
        ::close(ends[0]);
        return std::unexpected(
            Failure { Fault::cannotStart, QStringLiteral("%1: %2").arg(program, errnoText(failed)) });
    }
    m_pid = pid;
    m_socket = ends[0];
    return {};
}

std::expected<protocol::Answer, RecognizerProcess::Failure> RecognizerProcess::exchange(
    const QString& program, const std::string& requestFrame, std::chrono::milliseconds limit)
{
    // An interruption before this exchange is not for it.
    std::uint64_t pending = 0;
    (void)!::read(m_interrupt, &pending, sizeof pending);
    if (m_pid != 0 && !idle()) {
        // Ended since the last answer (the out-of-memory killer takes the
        // idle helper with its models first): the work goes to a fresh one.
        log::write(QStringLiteral("文字识别程序在空闲时结束（%1），重新启动").arg(kill()));
    }
    if (m_pid == 0) {
        if (auto started = start(program); !started) {
            return std::unexpected(started.error());
        }
    }
    const Clock::time_point deadline = Clock::now() + limit;
    const auto malformed = [this](const QString& why) {
        kill();
        return std::unexpected(Failure { Fault::malformed, why });
    };
    const auto ended = [this](const QString& when) {
        const QString how = reap(std::chrono::milliseconds(500));
        return std::unexpected(Failure { Fault::ended, when.isEmpty() ? how : how + QStringLiteral(", ") + when });
    };
    std::size_t sent = 0;
    std::string received;
    std::optional<std::size_t> frameBytes;
    char buffer[64 * 1024];
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd watches[] = { { m_socket, short(POLLIN | (sent < requestFrame.size() ? POLLOUT : 0)), 0 },
            { m_interrupt, POLLIN, 0 } };
        pollfd& watched = watches[0];
        const int ready = left.count() > 0 ? ::poll(watches, 2, int(std::min<long long>(left.count(), 1 << 30))) : 0;
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            const int error = errno;
            kill();
            return std::unexpected(Failure { Fault::ended, errnoText(error) });
        }
        if (ready == 0) {
            kill();
            return std::unexpected(Failure { Fault::tooSlow, QString::number(limit.count() / 1000.0) });
        }
        if (watches[1].revents & POLLIN) {
            const QString how = kill();
            return std::unexpected(Failure { Fault::ended, how + QStringLiteral(", interrupted") });
        }
        if (watched.revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            if (n <= 0) {
                if (received.empty()) {
                    return ended(sent < requestFrame.size()
                            ? QStringLiteral("after reading %1 of %2 bytes").arg(sent).arg(requestFrame.size())
                            : QString());
                }
                return ended(QStringLiteral("after %1 of %2 bytes of its answer")
                                 .arg(received.size())
                                 .arg(frameBytes ? QString::number(*frameBytes) : QStringLiteral("?")));
            }
            received.append(buffer, static_cast<std::size_t>(n));
            if (!frameBytes && received.size() >= protocol::headerBytes) {
                const auto length = protocol::payloadLength(std::string_view(received).substr(0, protocol::headerBytes),
                    protocol::answerKind, protocol::maxAnswerBytes);
                if (!length) {
                    return malformed(QString::fromStdString(length.error()));
                }
                frameBytes = protocol::headerBytes + *length;
            }
            if (sent < requestFrame.size()) {
                return malformed(QStringLiteral("it answered before reading the whole request"));
            }
            if (frameBytes && received.size() > *frameBytes) {
                return malformed(QStringLiteral("bytes after its answer"));
            }
            if (frameBytes && received.size() == *frameBytes) {
                auto answer = protocol::decodeAnswer(std::string_view(received).substr(protocol::headerBytes));
                if (!answer) {
                    return malformed(QString::fromStdString(answer.error()));
                }
                return std::move(*answer);
            }
            continue;
        }
        if (watched.revents & POLLOUT) {
            const ssize_t n
                = ::send(m_socket, requestFrame.data() + sent, requestFrame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            if (n < 0) {
                return ended(QStringLiteral("after reading %1 of %2 bytes").arg(sent).arg(requestFrame.size()));
            }
            sent += static_cast<std::size_t>(n);
        }
    }
}

bool RecognizerProcess::idle() const
{
    // Between exchanges the helper only waits for the next request: a
    // socket with anything to read (its end of the pair closed as it ended,
    // or words it was not asked for) means it is not fit for the next one.
    pollfd watch { m_socket, POLLIN, 0 };
    int ready = 0;
    do {
        ready = ::poll(&watch, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready == 0;
}

void RecognizerProcess::end()
{
    if (m_pid == 0) {
        return;
    }
    ::shutdown(m_socket, SHUT_RDWR);
    reap(std::chrono::seconds(2));
}

QString RecognizerProcess::kill()
{
    if (m_pid == 0) {
        return {};
    }
    ::kill(m_pid, SIGKILL);
    return reap(std::chrono::seconds(5));
}

QString RecognizerProcess::reap(std::chrono::milliseconds grace)
{
    if (m_pid == 0) {
        return {};
    }
    const Clock::time_point deadline = Clock::now() + grace;
    int status = 0;
    pid_t done = 0;
    for (;;) {
        done = ::waitpid(m_pid, &status, WNOHANG);
        if (done != 0 && !(done < 0 && errno == EINTR)) {
            break;
        }
        if (Clock::now() >= deadline) {
            // Still running with its end of the conversation closed, or
            // closing: it goes now.
            ::kill(m_pid, SIGKILL);
            do {
                done = ::waitpid(m_pid, &status, 0);
            } while (done < 0 && errno == EINTR);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_pid = 0;
    ::close(m_socket);
    m_socket = -1;
    if (done < 0) {
        return errnoText(errno);
    }
    if (WIFSIGNALED(status)) {
        return QStringLiteral("signal %1").arg(WTERMSIG(status));
    }
    return QStringLiteral("exit status %1").arg(WEXITSTATUS(status));
}

} // namespace qelt
