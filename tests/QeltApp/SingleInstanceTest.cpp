// One Qelt per session: the lock decides who runs, a later start hands its
// arguments over or ends without taking the socket, idle connections cannot
// use up the running one's descriptors, and a socket or folder of another
// user is never trusted. The later starts run on a thread of their own, as
// they block while the running one answers from the event loop.

#include "QeltApp/SingleInstance.h"

#include "common/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qelt;
using namespace std::chrono_literals;

namespace
{

struct LaterStart {
    SingleInstance::Role role = SingleInstance::Role::refused;
    QString problem;
    bool socketFilePresentAfter = false;
};

// A later start in `folder`, on its own thread while this one serves events.
LaterStart startLater(
    const QString& folder, const QStringList& arguments, std::chrono::milliseconds handOverTimeout = 3000ms)
{
    auto future = std::async(std::launch::async, [=] {
        SingleInstance later(folder);
        later.handOverTimeout = handOverTimeout;
        const SingleInstance::Role role = later.start(arguments);
        return LaterStart { role, later.problem(), false };
    });
    test::waitUntil([&] { return future.wait_for(0ms) == std::future_status::ready; }, 20000);
    return future.get();
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// Holds the lock of `folder` as a running Qelt would.
class HeldLock
{
public:
    explicit HeldLock(const QString& folder)
        : m_fd(::open(QFile::encodeName(QDir(folder).filePath(QStringLiteral("qelt.lock"))).constData(),
            O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        m_held = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldLock()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    bool held() const
    {
        return m_held;
    }

private:
    int m_fd = -1;
    bool m_held = false;
};

// Puts TMPDIR and XDG_RUNTIME_DIR back as they were.
class EnvironmentKept
{
public:
    ~EnvironmentKept()
    {
        restore("TMPDIR", m_tmp);
        restore("XDG_RUNTIME_DIR", m_runtime);
    }

private:
    static void restore(const char* name, const QByteArray& value)
    {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    QByteArray m_tmp = qgetenv("TMPDIR");
    QByteArray m_runtime = qgetenv("XDG_RUNTIME_DIR");
};

mode_t modeOf(const QString& path)
{
    struct stat info {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

TEST(SingleInstanceTest, LaterStartHandsItsArgumentsToTheRunningOne)
{
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    QList<QStringList> received;
    first.onArguments = [&](const QStringList& arguments) { received.append(arguments); };
    ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    EXPECT_TRUE(first.problem().isEmpty());

    // A start without an option is handed over too: the running one decides
    // what it asks for (without a tray, the settings window).
    const QList<QStringList> starts { { QStringLiteral("--open-settings") }, {} };
    for (const QStringList& arguments : starts) {
        const LaterStart later = startLater(folder.path(), arguments);
        EXPECT_EQ(later.role, SingleInstance::Role::handedOver) << later.problem.toStdString();
    }
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == starts.size(); }));
    EXPECT_EQ(received, starts);
}

TEST(SingleInstanceTest, StartThatCannotHandOverEndsAndLeavesTheSocketToTheRunningOne)
{
    // The running one holds the lock and: never listens; listens but never
    // answers; answers, but the arguments are too long to hand over.
    enum class Running { notListening, silent, answering };
    struct Case {
        const char* name;
        Running running;
        QStringList arguments;
    };
    const Case cases[] = {
        { "not listening yet", Running::notListening, { QStringLiteral("--open-settings") } },
        { "never answers", Running::silent, { QStringLiteral("--open-settings") } },
        { "arguments over 64 KiB", Running::answering, { QString(70 * 1024, u'x') } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString socketPath = QDir(folder.path()).filePath(QStringLiteral("qelt.sock"));
        std::optional<HeldLock> lock;
        QLocalServer silent;
        std::unique_ptr<SingleInstance> first;
        int handed = 0;
        switch (c.running) {
        case Running::notListening:
            lock.emplace(folder.path());
            ASSERT_TRUE(lock->held());
            break;
        case Running::silent:
            lock.emplace(folder.path());
            ASSERT_TRUE(lock->held());
            ASSERT_TRUE(silent.listen(socketPath));
            break;
        case Running::answering:
            first = std::make_unique<SingleInstance>(folder.path());
            first->onArguments = [&](const QStringList&) { ++handed; };
            ASSERT_EQ(first->start({}), SingleInstance::Role::primary);
            break;
        }

        const LaterStart later = startLater(folder.path(), c.arguments, 400ms);
        EXPECT_EQ(later.role, SingleInstance::Role::refused);
        EXPECT_FALSE(later.problem.isEmpty());

        // The later start took nothing: no socket where none was, and the
        // running one's socket still reaches it.
        switch (c.running) {
        case Running::notListening:
            EXPECT_FALSE(QFileInfo::exists(socketPath));
            break;
        case Running::silent: {
            QLocalSocket probe;
            probe.connectToServer(socketPath);
            EXPECT_TRUE(test::waitUntil([&] { return silent.hasPendingConnections(); }));
            break;
        }
        case Running::answering:
            EXPECT_EQ(handed, 0);
            EXPECT_EQ(startLater(folder.path(), { QStringLiteral("--open-settings") }).role,
                SingleInstance::Role::handedOver);
            EXPECT_TRUE(test::waitUntil([&] { return handed == 1; }));
            break;
        }
    }
}

TEST(SingleInstanceTest, IdleConnectionsAreCappedAndClosed)
{
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    first.maxConnections = 4;
    first.lineTimeout = 300ms;
    int handed = 0;
    first.onArguments = [&](const QStringList&) { ++handed; };
    ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    const int before = openDescriptors();

    // Connections that never send a line, far more than the cap.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(first.socketPath());
    }
    int most = 0;
    test::waitUntil(
        [&] {
            most = std::max(most, first.openConnections());
            return false;
        },
        150);
    EXPECT_LE(most, 4);
    EXPECT_GT(most, 0);

    // Every one of them is closed within the line's time limit.
    EXPECT_TRUE(test::waitUntil([&] {
        return std::ranges::all_of(idle, [](const auto& s) { return s->state() == QLocalSocket::UnconnectedState; });
    }));
    EXPECT_TRUE(test::waitUntil([&] { return first.openConnections() == 0; }));
    idle.clear();
    EXPECT_TRUE(test::waitUntil([&] { return openDescriptors() <= before; })) << openDescriptors() << " " << before;

    // And a later start still gets through.
    EXPECT_EQ(startLater(folder.path(), { QStringLiteral("--open-settings") }).role, SingleInstance::Role::handedOver);
    EXPECT_TRUE(test::waitUntil([&] { return handed == 1; }));
}

TEST(SingleInstanceTest, SocketOfAnotherUserIsNotHandedAnything)
{
    if (::getuid() != 0) {
        GTEST_SKIP() << "making a socket of another user takes root";
    }
    QTemporaryDir folder;
    ::chmod(QFile::encodeName(folder.path()).constData(), 0777);
    const QByteArray socketPath = QFile::encodeName(QDir(folder.path()).filePath(QStringLiteral("qelt.sock")));
    const QByteArray lockPath = QFile::encodeName(QDir(folder.path()).filePath(QStringLiteral("qelt.lock")));

    // Another user's program holds the lock and listens where Qelt would; it
    // answers "1" to whatever it is sent, and its exit code counts the bytes.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0666);
        ::flock(lockFd, LOCK_EX);
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
        ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::chmod(socketPath.constData(), 0777);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            _exit(255);
        }
        ::listen(server, 4);
        (void)::write(ready[1], "r", 1);
        alarm(10);
        const int client = ::accept(server, nullptr, nullptr);
        char buffer[256];
        const ssize_t got = ::read(client, buffer, sizeof buffer);
        (void)::write(client, "1", 1);
        _exit(got > 0 ? std::min<int>(int(got), 200) : 0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    const LaterStart later = startLater(folder.path(), { QStringLiteral("--open-settings") }, 400ms);
    EXPECT_EQ(later.role, SingleInstance::Role::refused);
    EXPECT_TRUE(later.problem.contains(QStringLiteral("另一个用户"))) << later.problem.toStdString();

    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) > 0)
        << "the other user's program was sent " << WEXITSTATUS(status) << " bytes";
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(SingleInstanceTest, FolderWithoutARuntimeFolderIsPrivateAndOwn)
{
    QTemporaryDir temp;
    const QString expected = QDir(temp.path()).filePath(QStringLiteral("qelt-%1").arg(::getuid()));
    const EnvironmentKept kept;
    QTemporaryDir openRuntime;
    ::chmod(QFile::encodeName(openRuntime.path()).constData(), 0777);
    QTemporaryDir ownRuntime;
    ::chmod(QFile::encodeName(ownRuntime.path()).constData(), 0700);

    struct Case {
        const char* name;
        QString runtime;
        std::function<void()> prepare;
        std::optional<QString> folder; // none: refused
    };
    const std::vector<Case> cases = {
        { "the session's own runtime folder", ownRuntime.path(), [] {}, ownRuntime.path() },
        { "no runtime folder: a new private one", QString(), [] {}, expected },
        { "a runtime folder others may write: not used", openRuntime.path(), [] {}, expected },
        { "an own folder left wide open is tightened", QString(),
            [&] {
                ::mkdir(QFile::encodeName(expected).constData(), 0700);
                ::chmod(QFile::encodeName(expected).constData(), 0777);
            },
            expected },
        { "a link is refused", QString(),
            [&] {
                ::symlink(QFile::encodeName(openRuntime.path()).constData(), QFile::encodeName(expected).constData());
            },
            std::nullopt },
        { "a file is refused", QString(), [&] { QFile(expected).open(QIODevice::WriteOnly); }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(expected);
        QDir(expected).removeRecursively();
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        if (c.runtime.isEmpty()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(c.runtime));
        }
        c.prepare();
        const auto folder = SingleInstance::defaultFolder();
        if (c.folder) {
            ASSERT_TRUE(folder.has_value()) << folder.error().toStdString();
            EXPECT_EQ(*folder, *c.folder);
            EXPECT_EQ(modeOf(*folder) & 0077, 0u);
        } else {
            EXPECT_FALSE(folder.has_value());
        }
    }

    if (::getuid() == 0) {
        // Another user's folder under the expected name is never used.
        QFile::remove(expected);
        QDir(expected).removeRecursively();
        ::mkdir(QFile::encodeName(expected).constData(), 0700);
        ASSERT_EQ(::chown(QFile::encodeName(expected).constData(), 65534, 65534), 0);
        qunsetenv("XDG_RUNTIME_DIR");
        const auto folder = SingleInstance::defaultFolder();
        ASSERT_FALSE(folder.has_value());
        EXPECT_TRUE(folder.error().contains(QStringLiteral("另一个用户")));
    }
}
