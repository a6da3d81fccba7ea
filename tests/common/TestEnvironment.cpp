#include "common/TestEnvironment.h"

#include "QeltCore/Log.h"
#include "QeltCore/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qelt::test
{

namespace
{

// The folder a test program keeps everything in: its home, its settings
// document, and the TMPDIR of the program and of every program it starts.
// It goes when the program leaves through exit or main's return, removed by
// this process alone (a child forked without a new program, which may leave
// through exit too, leaves it to its parent). When the program ends any other
// way (killed, as a test ends the copies of this program it starts; _exit; a
// crash) its guard removes it: a process outside this one's tree and session,
// so that what ends this one spares it, which waits until this process and
// the children forked from it have closed the writing end of a pipe.
class ProgramFolder
{
public:
    ProgramFolder()
    {
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/qelt-test-XXXXXX"));
        if (::mkdtemp(pattern.data()) == nullptr) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_path = QFile::decodeName(pattern);
        if (!startGuard(pattern)) {
            m_error = QStringLiteral("its guard did not start: ") + QString::fromLocal8Bit(std::strerror(errno));
            QDir(m_path).removeRecursively();
            m_path.clear();
        }
    }
    ~ProgramFolder()
    {
        if (m_path.isEmpty() || ::getpid() != m_owner) {
            return;
        }
        // The guard of a copy of this program that a test ended may be
        // removing that copy's folder in here at the same time: what it took
        // first fails here, and the next pass finds it gone.
        for (int pass = 0; pass < 3 && !QDir(m_path).removeRecursively(); ++pass) { }
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    bool isValid() const
    {
        return !m_path.isEmpty();
    }
    QString errorString() const
    {
        return m_error;
    }
    QString path() const
    {
        return m_path;
    }

private:
    // The guard is a shell's background job, so that the shell started here
    // ends at once: the guard is no child of this process. Its standard
    // streams are not ours (whoever reads this program's output sees its end
    // when it ends), and it has no file of ours open but the pipe.
    bool startGuard(const QByteArray& path)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, ends[0], 3);
        posix_spawn_file_actions_addclosefrom_np(&actions, 4);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
        char shell[] = "/bin/sh";
        char option[] = "-c";
        char script[] = "(cat >/dev/null; rm -rf -- \"$1\") <&3 3<&- &";
        char name[] = "qelt-test-guard";
        QByteArray folder = path;
        char* arguments[] = { shell, option, script, name, folder.data(), nullptr };
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, shell, &actions, &attributes, arguments, environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[0]);
        if (spawned != 0) {
            ::close(ends[1]);
            errno = spawned;
            return false;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ::close(ends[1]);
            errno = ECHILD;
            return false;
        }
        // Open until this process ends; the programs it starts do not get it.
        m_guardPipe = ends[1];
        return true;
    }

    QString m_path;
    QString m_error;
    pid_t m_owner = ::getpid();
    int m_guardPipe = -1;
};

} // namespace

void prepareEnvironment()
{
    // Every test program lives in a folder of its own, removed however it
    // ends, set up before anything resolves a path. Its home: Qt's standard
    // paths (their test mode included, which only moves them into the home's
    // .qttest), the autostart entry, and every program a test starts (the
    // clipboard tools, editors, browsers, qelt itself) keep their files there,
    // never in the user's home. The XDG folders follow the home: a test that
    // gives a program a home of its own gives it all of them. Its TMPDIR:
    // the temporary folders of the tests and what the programs they start
    // leave in theirs (a browser's profile locks, a copy of this program that
    // a test ended) go with it.
    static ProgramFolder folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no folder for the tests: %s\n", qPrintable(folder.errorString()));
        std::exit(1);
    }
    const QString home = folder.path() + QStringLiteral("/home");
    const QString settings = folder.path() + QStringLiteral("/settings");
    if (!QDir().mkdir(home) || !QDir().mkdir(settings)) {
        std::fprintf(stderr, "no home folder for the tests in %s\n", qPrintable(folder.path()));
        std::exit(1);
    }
    qputenv("HOME", QFile::encodeName(home));
    qputenv("TMPDIR", QFile::encodeName(folder.path()));
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" }) {
        qunsetenv(name);
    }
    QStandardPaths::setTestModeEnabled(true);
    log::setSystemLogEnabled(false);
    // The test-mode config folder is one for every test process and every run:
    // a setting stored through the standard instance would be where the next
    // process starts from. Each process gets a document of its own instead.
    UserDefaults::setStandardFilePath(settings + QStringLiteral("/defaults.json"));
}

int runStatus(int testResult)
{
    if (testResult == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0) {
        return skippedExitCode;
    }
    return testResult;
}

LogCapture::LogCapture()
{
    log::setSink([this](const QString& line) {
        std::lock_guard lock(m_mutex);
        m_lines.append(line);
    });
}

LogCapture::~LogCapture()
{
    log::setSink({});
}

QStringList LogCapture::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool LogCapture::contains(const QString& fragment) const
{
    std::lock_guard lock(m_mutex);
    for (const QString& line : m_lines) {
        if (line.contains(fragment)) {
            return true;
        }
    }
    return false;
}

} // namespace qelt::test
