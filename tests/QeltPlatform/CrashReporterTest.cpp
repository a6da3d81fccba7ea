#include "QeltPlatform/support/CrashReporter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <thread>

using namespace qelt;

namespace
{

// Runs the body in a forked child that has the crash reporter installed on the
// folder; returns the signal that ended the child (0 when it exited).
int crashInChild(const QString& folder, const std::function<void()>& body, const QString& frontmost = {})
{
    const pid_t pid = fork();
    if (pid == 0) {
        rlimit noCore { 0, 0 };
        setrlimit(RLIMIT_CORE, &noCore);
        CrashReporter::install(folder);
        if (!frontmost.isEmpty()) {
            CrashReporter::noteFrontmostApp(frontmost);
        }
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

QStringList filesIn(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({ pattern }, QDir::Files, QDir::Name);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes);
    return !decoder.hasError();
}

// A store into a page that may not be touched: a real invalid access, which
// the sanitizer build lets through to the handler (a store through a null
// pointer is undefined behaviour, which it stops at before any signal).
void segfault()
{
    auto* guarded = static_cast<volatile int*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    *guarded = 1;
}

void busError()
{
    FILE* file = tmpfile();
    const int fd = fileno(file);
    (void)ftruncate(fd, 4096);
    auto* mapped = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    (void)ftruncate(fd, 0);
    mapped[0] = 1;
}

} // namespace

TEST(CrashReporterTest, FatalSignalsLeaveAPendingReportOfTheirOwnKind)
{
    struct Case {
        const char* name;
        int signal;
        std::function<void()> crash;
        const char* typeLine;
    };
    const Case cases[] = {
        { "segmentation fault", SIGSEGV, segfault, "类型      : SIGSEGV (11) 段错误" },
        { "abort", SIGABRT, [] { std::abort(); }, "类型      : SIGABRT (6) abort" },
        { "bus error", SIGBUS, busError, "类型      : SIGBUS (7) 总线错误" },
        { "illegal instruction", SIGILL, [] { raise(SIGILL); }, "类型      : SIGILL (4) 非法指令" },
        { "arithmetic", SIGFPE, [] { raise(SIGFPE); }, "类型      : SIGFPE (8) 算术异常" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("crashes"));
        EXPECT_EQ(crashInChild(folder, c.crash, QStringLiteral("org.gnome.TextEditor")), c.signal);

        const QStringList pending = filesIn(folder, QStringLiteral("*.pending"));
        ASSERT_EQ(pending.size(), 1);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^crash-\\d{10}\\.pending$")).match(pending[0]).hasMatch());
        const QString report = QString::fromUtf8(readAll(QDir(folder).filePath(pending[0])));
        EXPECT_TRUE(report.startsWith(QStringLiteral("── Qelt 崩溃报告 ──\n版本      : ")));
        EXPECT_TRUE(report.contains(QStringLiteral("\n装载地址  : 0x")));
        EXPECT_TRUE(report.contains(QStringLiteral("\n还原符号  : addr2line -f -C -p -e '")));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\n\n时间\\(epoch\\): \\d{10}\n")).match(report).hasMatch());
        EXPECT_TRUE(report.contains(QStringLiteral("\n") + QString::fromUtf8(c.typeLine)));
        EXPECT_TRUE(report.contains(QStringLiteral("\n前台 app  : org.gnome.TextEditor\n")));
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("未符号化 —— 用上面那条 addr2line 还原）\n(  0x[0-9a-f]{16}\n)+\n── "
                                              "backtrace_symbols"))
                .match(report)
                .hasMatch());
        EXPECT_EQ(QFileInfo(QDir(folder).filePath(pending[0])).permissions()
                & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            QFileDevice::Permissions());
    }
}

TEST(CrashReporterTest, ProcessOutOfDescriptorsStillLeavesItsReport)
{
    // A library that aborts because no descriptor was left (GLib does) must
    // still get its report written, by a signal and by an exception alike.
    struct Case {
        const char* name;
        std::function<void()> crash;
        const char* pattern;
    };
    const Case cases[] = {
        { "abort", [] { std::abort(); }, "*.pending" },
        { "exception", [] { std::thread([] { throw std::runtime_error("Too many open files"); }).join(); }, "*.log" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("crashes"));
        crashInChild(folder, [&] {
            rlimit few { 64, 64 };
            setrlimit(RLIMIT_NOFILE, &few);
            while (::open("/dev/null", O_RDONLY) >= 0) { }
            c.crash();
        });
        EXPECT_EQ(filesIn(folder, QString::fromUtf8(c.pattern)).size(), 1);
    }
}

TEST(CrashReporterTest, UncaughtExceptionWritesOneFinishedReportAndTheAbortAddsNothing)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("crashes"));
    // Thrown on a thread of its own, so that nothing above it can catch it.
    const int signal = crashInChild(folder, [] { std::thread([] { throw std::runtime_error("磁盘满了"); }).join(); });
    EXPECT_EQ(signal, SIGABRT);
    EXPECT_TRUE(filesIn(folder, QStringLiteral("*.pending")).isEmpty());
    const QStringList logs = filesIn(folder, QStringLiteral("*.log"));
    ASSERT_EQ(logs.size(), 1);
    const QString report = QString::fromUtf8(readAll(QDir(folder).filePath(logs[0])));
    EXPECT_TRUE(report.contains(QStringLiteral("\n类型      : C++ 异常 std::runtime_error\n原因      : 磁盘满了\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("\n前台 app  : （未知）\n")));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("\n时间      : \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}\n"))
            .match(report)
            .hasMatch());
}

TEST(CrashReporterTest, SecondInstallAndLongFrontApplicationNames)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first"));
    const QString second = dir.filePath(QStringLiteral("second"));
    // 300 three-byte characters: the front line must be cut on a character
    // boundary and still end with its line break.
    const QString longName = QString(300, QChar(0x6587));
    EXPECT_EQ(crashInChild(
                  first,
                  [&] {
                      CrashReporter::install(second);
                      segfault();
                  },
                  longName),
        SIGSEGV);
    EXPECT_FALSE(QFileInfo::exists(second));
    const QStringList pending = filesIn(first, QStringLiteral("*.pending"));
    ASSERT_EQ(pending.size(), 1)
        << QDir(first).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString();
    const QByteArray bytes = readAll(QDir(first).filePath(pending[0]));
    EXPECT_TRUE(isValidUtf8(bytes.left(bytes.indexOf("── backtrace_symbols"))));
    const QRegularExpressionMatch line
        = QRegularExpression(QStringLiteral("\n(前台 app  : 文+)\n")).match(QString::fromUtf8(bytes));
    ASSERT_TRUE(line.hasMatch());
    EXPECT_LE(line.captured(1).toUtf8().size() + 1, 255);
}

TEST(CrashReporterTest, FinishingPendingReports)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const qint64 epoch = 1700000000;
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(epoch);
    // Bytes that are not UTF-8 (a cut character) stay exactly as written.
    const QByteArray body = QByteArray("── Qelt 崩溃报告 ──\n\n时间(epoch): 1700000000\n类型      : x\n  0x00")
        + "\xE6\x96" + "\n\xFF tail\n";
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(QStringLiteral("crash-1700000000.pending"), body);
    // The same second once more, from a name the finished log already took.
    write(QStringLiteral("crash-0-1700000000.pending"), body);
    // No usable number: the file's modification time dates it.
    write(QStringLiteral("crash-broken.pending"), "时间(epoch): 12\n");
    QFile broken(QDir(folder).filePath(QStringLiteral("crash-broken.pending")));
    ASSERT_TRUE(broken.open(QIODevice::ReadWrite));
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1600000000);
    ASSERT_TRUE(broken.setFileTime(modified, QFileDevice::FileModificationTime));
    broken.close();

    EXPECT_EQ(CrashReporter::detail::finalizePendingReportsIn(folder), 3);
    EXPECT_TRUE(filesIn(folder, QStringLiteral("*.pending")).isEmpty());

    const QString stem = QStringLiteral("crash-") + moment.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QByteArray expected = QByteArray(body).replace("时间(epoch): 1700000000",
        (QStringLiteral("时间      : ") + CrashReporter::detail::readableTime(moment)).toUtf8());
    EXPECT_EQ(readAll(QDir(folder).filePath(stem + QStringLiteral(".log"))), expected);
    EXPECT_EQ(readAll(QDir(folder).filePath(stem + QStringLiteral(".2.log"))), expected);
    const QString brokenLog
        = QStringLiteral("crash-") + modified.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".log");
    EXPECT_EQ(readAll(QDir(folder).filePath(brokenLog)),
        (QStringLiteral("时间      : ") + CrashReporter::detail::readableTime(modified) + u'\n').toUtf8());
}

TEST(CrashReporterTest, UnreadablePendingReportStaysForTheNextLaunch)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("crash-1700000000.pending"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("时间(epoch): 1700000000\n");
    file.close();
    file.setPermissions(QFileDevice::Permissions());
    EXPECT_EQ(CrashReporter::detail::finalizePendingReportsIn(dir.path()), 0);
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST(CrashReporterTest, PruningKeepsTheTwentyNewestEntries)
{
    QTemporaryDir dir;
    for (int i = 0; i < 25; ++i) {
        QFile file(dir.filePath(QStringLiteral("entry-%1.txt").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Names run against age, so only the dates can decide.
        ASSERT_TRUE(
            file.setFileTime(QDateTime::fromSecsSinceEpoch(1600000000 - i * 60), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(CrashReporter::detail::finalizePendingReportsIn(dir.path()), 0);
    const QStringList left = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_EQ(left.size(), 20);
    for (int i = 20; i < 25; ++i) {
        EXPECT_FALSE(left.contains(QStringLiteral("entry-%1.txt").arg(i))) << i;
    }
    const QStringList listed = CrashReporter::detail::reportsIn(dir.path());
    ASSERT_EQ(listed.size(), 20);
    EXPECT_TRUE(listed.first().endsWith(QStringLiteral("entry-0.txt")));
    EXPECT_TRUE(listed.last().endsWith(QStringLiteral("entry-19.txt")));
}

TEST(CrashReporterTest, Utf8PrefixNeverSplitsACharacter)
{
    struct Case {
        const char* text;
        qsizetype max;
        const char* expected;
    };
    const Case cases[] = {
        { "abc", 10, "abc" },
        { "abc", 2, "ab" },
        { "文字", 5, "文" },
        { "文字", 6, "文字" },
        { "a😀b", 4, "a" },
        { "a😀b", 5, "a😀" },
        { "文", 0, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CrashReporter::detail::utf8Prefix(QString::fromUtf8(c.text), c.max), QByteArray(c.expected));
    }
}
