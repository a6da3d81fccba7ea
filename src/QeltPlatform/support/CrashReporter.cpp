#include "QeltPlatform/support/CrashReporter.h"

#include "QeltCore/Log.h"
#include "QeltCore/SafeFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <memory>

namespace qelt::CrashReporter
{

namespace
{

constexpr int maxFrames = 128;
constexpr qsizetype slotBytes = 192;
constexpr int slotCount = 32;
constexpr qsizetype frontmostBytes = 256;
constexpr size_t alternateStackBytes = 131072;
constexpr qsizetype pathCapacity = 4096;

// Everything the signal handler touches lives in static storage, built at
// install time; the handler allocates nothing.
struct Buffers {
    char path[pathCapacity] = {};
    qsizetype pathDigitsOffset = -1;
    char epoch[64] = {};
    qsizetype epochDigitsOffset = -1;
    char* header = nullptr;
    char signalLines[slotCount][slotBytes] = {};
    char frontmost[frontmostBytes] = {};
    char* stackHeader = nullptr;
    char* symbolsHeader = nullptr;
    void* frames[maxFrames] = {};
    char scratch[64] = {};
};

bool g_installed = false;
std::optional<QString> g_directory;
QString g_frontmostBundleId = QStringLiteral("（未知）");
Buffers g_buffers;
bool g_buffersReady = false;
// Set by whichever path writes a report first; lock-free, so the signal
// handler may use it.
std::atomic<int> g_reportWritten { 0 };
static_assert(std::atomic<int>::is_always_lock_free);
// A descriptor held from install on and given up just before a report is
// written, so that a process that ran out of descriptors (the usual cause of
// an abort inside a library) can still open its report.
int g_reservedFd = -1;

void releaseReservedDescriptor()
{
    if (g_reservedFd >= 0) {
        ::close(g_reservedFd);
        g_reservedFd = -1;
    }
}

const char* const signalDescriptions[] = {
    "SIGSEGV (11) 段错误 —— 野指针 / 已释放对象 / 栈溢出",
    "SIGABRT (6) abort —— 未捕获的 C++ 异常 / qFatal / assert 断言失败",
    "SIGILL (4) 非法指令 —— x86_64 上 __builtin_trap 和 UBSan 的陷阱落在这里",
    "SIGTRAP (5) 陷阱 —— 断点 / __builtin_debugtrap / 调试器留下的陷阱",
    "SIGBUS (7) 总线错误 —— 地址未对齐 / 映射的文件没了",
    "SIGFPE (8) 算术异常 —— 整数除零 / 溢出",
};

// A copy of the bytes with a terminating NUL that is never freed.
char* leakedCString(const QByteArray& bytes)
{
    char* copy = new (std::nothrow) char[static_cast<size_t>(bytes.size()) + 1];
    if (copy) {
        std::memcpy(copy, bytes.constData(), static_cast<size_t>(bytes.size()));
        copy[bytes.size()] = '\0';
    }
    return copy;
}

// Copies at most capacity - 1 bytes and a NUL; the bytes must already be cut
// on a character boundary.
void copyInto(char* target, qsizetype capacity, const QByteArray& bytes)
{
    const qsizetype length = std::min(bytes.size(), capacity - 1);
    std::memcpy(target, bytes.constData(), static_cast<size_t>(length));
    target[length] = '\0';
}

// "<label> <text>\n" cut so that it fits capacity - 1 bytes without splitting
// a character; the newline is always kept.
QByteArray labelledLine(const QString& label, const QString& text, qsizetype capacity)
{
    QByteArray line = detail::utf8Prefix(label + text, capacity - 2);
    line.append('\n');
    return line;
}

void renderFrontmost()
{
    copyInto(g_buffers.frontmost, frontmostBytes,
        labelledLine(QStringLiteral("前台 app  : "), g_frontmostBundleId, frontmostBytes));
}

QString executablePath()
{
    QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    if (path.isEmpty()) {
        path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    }
    return path;
}

// The main executable's load bias: the first object the dynamic loader lists.
quintptr loadAddress()
{
    quintptr address = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            *static_cast<quintptr*>(data) = static_cast<quintptr>(info->dlpi_addr);
            return 1;
        },
        &address);
    return address;
}

QString systemDescription()
{
    QString name = QStringLiteral("Linux");
    QFile release(QStringLiteral("/etc/os-release"));
    if (release.open(QIODevice::ReadOnly)) {
        for (const QByteArray& raw : release.readAll().split('\n')) {
            if (raw.startsWith("PRETTY_NAME=")) {
                QString value = QString::fromUtf8(raw.mid(12)).trimmed();
                if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
                    && value.back() == value.front()) {
                    value = value.mid(1, value.size() - 2);
                }
                if (!value.isEmpty()) {
                    name = value;
                }
            }
        }
    }
    QString kernel = QStringLiteral("—");
    utsname info {};
    if (uname(&info) == 0) {
        kernel = QString::fromUtf8(info.sysname) + u' ' + QString::fromUtf8(info.release);
    }
    return name + QStringLiteral(" (") + kernel + u')';
}

// A path as one word for a POSIX shell, whatever characters it holds.
QString shellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString hex(quintptr value)
{
    return QStringLiteral("0x") + QString::number(value, 16);
}

void writeAll(int fd, const char* bytes, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written <= 0) {
            return;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
}

void writeString(int fd, const char* text)
{
    if (text) {
        writeAll(fd, text, std::strlen(text));
    }
}

void patchDigits(char* target, qsizetype offset, long long value)
{
    for (int i = 9; i >= 0; --i) {
        target[offset + i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

void handleSignal(int signalNumber)
{
    const int count = backtrace(g_buffers.frames, maxFrames);
    std::signal(SIGALRM, SIG_DFL);
    alarm(5);

    if (g_reportWritten.exchange(1) == 0 && g_buffersReady) {
        releaseReservedDescriptor();
        long long now = static_cast<long long>(std::time(nullptr));
        if (now < 0) {
            now = 0;
        }
        patchDigits(g_buffers.path, g_buffers.pathDigitsOffset, now);
        patchDigits(g_buffers.epoch, g_buffers.epochDigitsOffset, now);
        const int fd = ::open(g_buffers.path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeString(fd, g_buffers.header);
            writeString(fd, g_buffers.epoch);
            if (signalNumber >= 0 && signalNumber < slotCount) {
                writeString(fd, g_buffers.signalLines[signalNumber]);
            }
            writeString(fd, g_buffers.frontmost);
            writeString(fd, g_buffers.stackHeader);
            static const char digits[] = "0123456789abcdef";
            for (int i = 0; i < count; ++i) {
                auto address = reinterpret_cast<quintptr>(g_buffers.frames[i]);
                char* line = g_buffers.scratch;
                line[0] = ' ';
                line[1] = ' ';
                line[2] = '0';
                line[3] = 'x';
                for (int d = 15; d >= 0; --d) {
                    line[4 + d] = digits[address & 0xF];
                    address >>= 4;
                }
                line[20] = '\n';
                writeAll(fd, line, 21);
            }
            writeString(fd, g_buffers.symbolsHeader);
            if (count > 0) {
                backtrace_symbols_fd(g_buffers.frames, count, fd);
            }
            ::close(fd);
        }
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

QString exceptionTypeName()
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) {
        return QStringLiteral("（没有进行中的异常，直接调用了 std::terminate）");
    }
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : type->name());
}

QString exceptionReason()
{
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            const QString what = QString::fromUtf8(error.what());
            if (!what.isEmpty()) {
                return what;
            }
        } catch (...) {
        }
    }
    return QStringLiteral("（无）");
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    return files::replace(path, bytes).has_value();
}

void writeExceptionReport()
{
    g_reportWritten.store(1);
    if (!g_directory) {
        return;
    }
    releaseReservedDescriptor();
    const QDateTime now = QDateTime::currentDateTime();
    QStringList lines = headerText().split(u'\n');
    lines << QString() << QStringLiteral("时间      : ") + detail::readableTime(now)
          << QStringLiteral("类型      : C++ 异常 ") + exceptionTypeName()
          << QStringLiteral("原因      : ") + exceptionReason() << QStringLiteral("前台 app  : ") + g_frontmostBundleId
          << QString() << QStringLiteral("调用栈（这条路径自带符号，不必再用 addr2line 还原）");
    void* frames[maxFrames];
    const int count = backtrace(frames, maxFrames);
    if (char** symbols = backtrace_symbols(frames, count)) {
        for (int i = 0; i < count; ++i) {
            lines << QString::fromLocal8Bit(symbols[i]);
        }
        std::free(symbols);
    }
    const QString name = QStringLiteral("crash-") + detail::fileNameTime(now) + QStringLiteral(".log");
    writeFileAtomically(detail::uniquePath(QDir(*g_directory).filePath(name)), lines.join(u'\n').toUtf8());
}

[[noreturn]] void terminateHandler()
{
    writeExceptionReport();
    std::abort();
}

void prepareBuffers(const QString& directory)
{
    const QByteArray path = QDir(directory).filePath(QStringLiteral("crash-0000000000.pending")).toUtf8();
    if (path.size() < pathCapacity) {
        copyInto(g_buffers.path, pathCapacity, path);
        g_buffers.pathDigitsOffset = path.size() - 18;
    }
    const QByteArray epoch = QStringLiteral("时间(epoch): 0000000000\n").toUtf8();
    copyInto(g_buffers.epoch, sizeof g_buffers.epoch, epoch);
    g_buffers.epochDigitsOffset = 15;
    g_buffers.header = leakedCString((headerText() + QStringLiteral("\n\n")).toUtf8());
    g_buffers.stackHeader
        = leakedCString(QStringLiteral("\n调用栈（裸地址，未符号化 —— 用上面那条 addr2line 还原）\n").toUtf8());
    g_buffers.symbolsHeader = leakedCString(
        QStringLiteral("\n── backtrace_symbols（尽力而为，写不出来就是它卡住了，上面的地址才是保底）──\n").toUtf8());
    renderFrontmost();
    for (size_t i = 0; i < std::size(trappedSignals); ++i) {
        const int number = trappedSignals[i];
        if (number >= 0 && number < slotCount) {
            copyInto(g_buffers.signalLines[number], slotBytes,
                labelledLine(QStringLiteral("类型      : "), QString::fromUtf8(signalDescriptions[i]), slotBytes));
        }
    }
    g_buffersReady = g_buffers.pathDigitsOffset >= 0;
}

QDateTime dateOfPendingFile(const QFileInfo& info)
{
    const QStringList pieces = info.completeBaseName().split(u'-', Qt::SkipEmptyParts);
    if (!pieces.isEmpty()) {
        bool ok = false;
        const qint64 seconds = pieces.last().toLongLong(&ok);
        if (ok && seconds > 0) {
            return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
        }
    }
    const QDateTime modified = info.fileTime(QFileDevice::FileModificationTime);
    return modified.isValid() ? modified : QDateTime::currentDateTime();
}

// The report with its epoch line replaced by the readable time; every other
// byte stays as the handler wrote it, whether or not it is valid UTF-8.
QByteArray withReadableTime(const QByteArray& report, const QDateTime& moment)
{
    static const QByteArray marker = QStringLiteral("时间(epoch): ").toUtf8();
    qsizetype from = 0;
    while ((from = report.indexOf(marker, from)) >= 0) {
        qsizetype end = from + marker.size();
        while (end < report.size() && report.at(end) >= '0' && report.at(end) <= '9') {
            ++end;
        }
        if (end > from + marker.size()) {
            QByteArray result = report.left(from);
            result += (QStringLiteral("时间      : ") + detail::readableTime(moment)).toUtf8();
            result += report.mid(end);
            return result;
        }
        from = end;
    }
    return report;
}

} // namespace

void install(const QString& directory)
{
    if (g_installed) {
        return;
    }
    g_installed = true;
    g_directory = directory;
    // Reports hold window titles and selected text: the folder is the user's alone.
    if (auto made = files::makePrivateFolder(directory); !made) {
        log::write(made.error());
    }
    // The first backtrace() loads the unwinder; do that now, not on a crashed process.
    void* warmUp[2];
    backtrace(warmUp, 2);
    prepareBuffers(directory);
    g_reservedFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    static char* alternateStack = new (std::nothrow) char[alternateStackBytes]();
    if (alternateStack) {
        stack_t stack {};
        stack.ss_sp = alternateStack;
        stack.ss_size = alternateStackBytes;
        stack.ss_flags = 0;
        sigaltstack(&stack, nullptr);
    }
    std::set_terminate(terminateHandler);
    for (const int number : trappedSignals) {
        struct sigaction action {
        };
        action.sa_handler = handleSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK;
        sigaction(number, &action, nullptr);
    }
}

void noteFrontmostApp(const QString& bundleId)
{
    g_frontmostBundleId = bundleId;
    if (g_installed) {
        renderFrontmost();
    }
}

int finalizePendingReports()
{
    return g_directory ? detail::finalizePendingReportsIn(*g_directory) : 0;
}

QStringList reports()
{
    return g_directory ? detail::reportsIn(*g_directory) : QStringList();
}

std::optional<QString> reportsDirectory()
{
    return g_directory;
}

QString headerText()
{
    QString version = QCoreApplication::instance() ? QCoreApplication::applicationVersion() : QString();
    if (version.isEmpty()) {
        version = QStringLiteral("开发版");
    }
#ifdef QELT_BUILD_NUMBER
    const QString build = QStringLiteral(QELT_BUILD_NUMBER);
#else
    const QString build = QStringLiteral("—");
#endif
    QString executable = executablePath();
    const QString load = hex(loadAddress());
    QStringList lines;
    lines << QStringLiteral("── Qelt 崩溃报告 ──")
          << QStringLiteral("版本      : ") + version + QStringLiteral(" (build ") + build + u')'
          << QStringLiteral("系统      : ") + systemDescription()
          << QStringLiteral("主二进制  : ") + (executable.isEmpty() ? QStringLiteral("—") : executable)
          << QStringLiteral("装载地址  : ") + load
          << QStringLiteral("还原符号  : addr2line -f -C -p -e ")
            + shellQuoted(executable.isEmpty() ? QStringLiteral("qelt") : executable)
            + QStringLiteral(" <下面的地址减去 ") + load + u'>';
    return lines.join(u'\n');
}

namespace detail
{

QByteArray utf8Prefix(const QString& text, qsizetype maxBytes)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes) {
        return bytes;
    }
    qsizetype cut = std::max<qsizetype>(maxBytes, 0);
    // Step back over continuation bytes so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(bytes.at(cut)) & 0xC0) == 0x80) {
        --cut;
    }
    bytes.truncate(cut);
    return bytes;
}

QString readableTime(const QDateTime& moment)
{
    const QDateTime local = moment.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + (offset < 0 ? u'-' : u'+')
        + QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

QString fileNameTime(const QDateTime& moment)
{
    return moment.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QString uniquePath(const QString& candidate)
{
    if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) {
        return candidate;
    }
    const QFileInfo info(candidate);
    const QString stem = info.dir().filePath(info.completeBaseName());
    for (int i = 2;; ++i) {
        const QString path = stem + u'.' + QString::number(i) + QStringLiteral(".log");
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            return path;
        }
    }
}

QStringList reportsIn(const QString& directory)
{
    QDir dir(directory);
    if (!dir.exists()) {
        return {};
    }
    QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    auto dateOf = [](const QFileInfo& info) {
        const QDateTime modified = info.fileTime(QFileDevice::FileModificationTime);
        return modified.isValid() ? modified.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    std::stable_sort(
        entries.begin(), entries.end(), [&](const QFileInfo& a, const QFileInfo& b) { return dateOf(a) > dateOf(b); });
    QStringList paths;
    for (const QFileInfo& info : entries) {
        paths << info.filePath();
    }
    return paths;
}

void pruneOldReportsIn(const QString& directory)
{
    const QStringList entries = reportsIn(directory);
    for (qsizetype i = 20; i < entries.size(); ++i) {
        const QFileInfo info(entries[i]);
        if (info.isDir() && !info.isSymLink()) {
            QDir(entries[i]).removeRecursively();
        } else {
            QFile::remove(entries[i]);
        }
    }
}

int finalizePendingReportsIn(const QString& directory)
{
    int finished = 0;
    const QFileInfoList entries = QDir(directory).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& info : entries) {
        if (info.suffix() != QStringLiteral("pending")) {
            continue;
        }
        const QDateTime date = dateOfPendingFile(info);
        // A report that cannot be read now stays pending for the next launch
        // rather than being replaced by an empty log.
        QFile pending(info.filePath());
        if (!pending.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray report = pending.readAll();
        pending.close();
        const QString target = uniquePath(
            QDir(directory).filePath(QStringLiteral("crash-") + fileNameTime(date) + QStringLiteral(".log")));
        if (!writeFileAtomically(target, withReadableTime(report, date))) {
            continue;
        }
        QFile::remove(info.filePath());
        ++finished;
    }
    pruneOldReportsIn(directory);
    return finished;
}

} // namespace detail

} // namespace qelt::CrashReporter
