// Text recognition of one paragraph through our recogniser (both language
// passes, engines warm in the recognition helper) against the tesseract
// command line with the same language data (one run per language order, with
// OpenMP held to one thread as in the helper), and the warm latency of a
// one-line capture.
//
// BM_CaptureCpuAgainstOneWarmPass prints the processor time of one capture's
// recognition (this process and the helper together) over that of one pass of
// one warm engine with the same languages (its helper alone) as cpu_ratio.
// BM_MemoryAfterRest prints this process's resident memory after the
// recognizer rested (its helper ended) over the memory before the first
// recognition as rss_ratio: run it alone
// (--benchmark_filter=BM_MemoryAfterRest), before anything else in the
// process recognised.

#include "QeltPlatform/capture/ScreenOCR.h"
#include "QeltPlatform/capture/TesseractRecognizer.h"
#include "QeltPlatform/support/TextImage.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>

#include <unistd.h>

#include <qcoro/qcorotask.h>

namespace
{

// The paragraph fills most of a picture 36 text heights wide.
constexpr int kColumns = 36;

QImage paragraph()
{
    return qelt::test::renderTextLines({ QStringLiteral("这个版本修复了登录页面在弱网下卡住的问题，"),
                                           QStringLiteral("并且把同步速度提升了大约三成。请在周五之前"),
                                           QStringLiteral("确认发布说明，有问题随时在群里说。") },
        16, kColumns);
}

void recognise(const QImage& image)
{
    auto task = qelt::ScreenOCR::recognizeImage(image, qelt::ScreenOCR::defaultLanguages(), std::nullopt);
    auto outcome = QCoro::waitFor(task);
    benchmark::DoNotOptimize(outcome);
}

void BM_OurRecogniserParagraph(benchmark::State& state)
{
    const QImage image = paragraph();
    recognise(image); // engines warm, as in a running application
    for (auto _ : state) {
        recognise(image);
    }
}
// The work is done in the helper: timed by the clock, not this process's CPU.
BENCHMARK(BM_OurRecogniserParagraph)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_TesseractCommandParagraph(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty()) {
        state.SkipWithError("the tesseract command is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("paragraph.png"));
    // The command reads the picture as it is; ours doubles small captures, so
    // the command gets the doubled picture.
    const QImage image = paragraph();
    image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(path);
    for (auto _ : state) {
        for (const char* languages : { "chi_sim+eng", "eng+chi_sim" }) {
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
            process.setProcessEnvironment(environment);
            process.start(QStringLiteral("tesseract"),
                { path, QStringLiteral("-"), QStringLiteral("-l"), QString::fromLatin1(languages) });
            process.waitForFinished(60000);
            benchmark::DoNotOptimize(process.readAllStandardOutput());
        }
    }
}
BENCHMARK(BM_TesseractCommandParagraph)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_OurRecogniserOneLine(benchmark::State& state)
{
    const QImage image
        = qelt::test::renderTextLines({ QStringLiteral("Please review the attached report by Friday.") }, 14, kColumns);
    recognise(image);
    for (auto _ : state) {
        recognise(image);
    }
}
BENCHMARK(BM_OurRecogniserOneLine)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// This process's processor time, in seconds.
double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// VmRSS of a process, in kB.
double residentKb(const QString& process = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble();
        }
    }
    return 0;
}

// The processor time a process has used, user and system, in seconds.
double processCpuSeconds(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // "pid (name) state ppid …": utime and stime are the 14th and 15th fields.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return 0;
    }
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

qelt::TesseractRecognizer& shared()
{
    return qelt::TesseractRecognizer::shared();
}

// A capture's recognition (the candidate languages, as the application reads
// them, through this process and its helper) against one warm engine reading
// the same picture with chi_sim+eng in a helper of its own, counted in that
// helper alone.
void BM_CaptureCpuAgainstOneWarmPass(benchmark::State& state)
{
    const QImage image = qelt::test::renderTextLines(
        { QStringLiteral("请把 Q3 report 发给 Alice，谢谢。"), QStringLiteral("这个版本修复了登录页面的问题。") }, 18,
        kColumns);
    qelt::TesseractRecognizer engine;
    const QStringList languages { QStringLiteral("zh-Hans"), QStringLiteral("en-US") };
    if (!engine.recognize(image, languages)) { // warm
        state.SkipWithError("the recognition helper did not answer");
        return;
    }
    recognise(image);
    const pid_t ourHelper = shared().helperProcessId();
    const pid_t anchorHelper = engine.helperProcessId();
    double ours = 0;
    double oursHere = 0;
    double anchor = 0;
    for (auto _ : state) {
        double start = processCpuSeconds() + processCpuSeconds(ourHelper);
        const double startHere = processCpuSeconds();
        recognise(image);
        oursHere += processCpuSeconds() - startHere;
        ours += processCpuSeconds() + processCpuSeconds(ourHelper) - start;
        start = processCpuSeconds(anchorHelper);
        benchmark::DoNotOptimize(engine.recognize(image, languages));
        anchor += processCpuSeconds(anchorHelper) - start;
    }
    if (shared().helperProcessId() != ourHelper || engine.helperProcessId() != anchorHelper) {
        state.SkipWithError("a recognition helper was started again during the run");
        return;
    }
    state.counters["cpu_ratio"] = anchor > 0 ? ours / anchor : 0;
    state.counters["capture_cpu_ms"] = 1000 * ours / double(state.iterations());
    // The share of the capture outside the helper: preparing the page and
    // the conversation with the helper.
    state.counters["capture_cpu_here_ms"] = 1000 * oursHere / double(state.iterations());
    state.counters["one_pass_cpu_ms"] = 1000 * anchor / double(state.iterations());
}
BENCHMARK(BM_CaptureCpuAgainstOneWarmPass)->Unit(benchmark::kMillisecond)->Iterations(10);

// This process before its first recognition, with its helper warm, and after
// the rest that ends the helper.
void BM_MemoryAfterRest(benchmark::State& state)
{
    // The picture is there before the recognition, as a capture is.
    const QImage page = paragraph();
    const double before = residentKb();
    double warm = 0;
    double helper = 0;
    double rested = 0;
    bool helperGone = false;
    for (auto _ : state) {
        recognise(page);
        warm = residentKb();
        const pid_t running = shared().helperProcessId();
        helper = running > 0 ? residentKb(QString::number(running)) : 0;
        shared().rest();
        rested = residentKb();
        helperGone = running > 0 && !QFile::exists(QStringLiteral("/proc/%1").arg(running));
    }
    if (!helperGone) {
        state.SkipWithError("no recognition helper ran, or it outlived the rest");
        return;
    }
    state.counters["rss_before_kb"] = before;
    state.counters["rss_warm_kb"] = warm;
    state.counters["helper_rss_warm_kb"] = helper;
    state.counters["rss_rested_kb"] = rested;
    state.counters["rss_ratio"] = before > 0 ? rested / before : 0;
}
BENCHMARK(BM_MemoryAfterRest)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
