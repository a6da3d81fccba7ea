// Speed of the local store on a real database file and a real image folder.

#include "QeltStore/FeedbackRecorder.h"
#include "QeltStore/HistoryImageStore.h"
#include "QeltStore/HistoryRepository.h"
#include "QeltStore/QeltDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace qelt
{
namespace
{

HistoryEntry sampleEntry(int i)
{
    HistoryEntry entry;
    entry.ts = QDateTime::currentDateTimeUtc();
    entry.channel = QStringLiteral("翻译");
    entry.input = QStringLiteral("The quick brown fox jumps over the lazy dog, sample %1.").arg(i);
    entry.output = QStringLiteral("敏捷的棕色狐狸跳过了懒狗，示例 %1。").arg(i);
    entry.service = QStringLiteral("DeepSeek · deepseek-chat");
    entry.appName = QStringLiteral("Mousepad");
    entry.llmMs = 800 + i % 400;
    entry.writePath = QStringLiteral("ax");
    return entry;
}

QeltDatabasePtr openIn(const QTemporaryDir& dir)
{
    auto opened = QeltDatabase::open(dir.filePath(QStringLiteral("qelt.db")));
    if (!opened) {
        qFatal("%s", qPrintable(opened.error().description()));
    }
    return *opened;
}

// 10,000 history rows, each recorded as the coordinator does: one transaction per row.
void BM_RecordHistoryRows(benchmark::State& state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        HistoryRepository history(openIn(dir));
        state.ResumeTiming();
        for (int i = 0; i < rows; ++i) {
            if (!history.record(sampleEntry(i))) {
                state.SkipWithError("record failed");
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_RecordHistoryRows)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Listing rows newest first, as the history pane does, on a table of 200 rows
// and on one of 10,000 rows.
void BM_ListHistory(benchmark::State& state)
{
    QTemporaryDir dir;
    auto database = openIn(dir);
    const int rows = int(state.range(0));
    (void)database->queue().write([&](Connection& db) -> StoreResult<void> {
        for (int i = 0; i < rows; ++i) {
            const HistoryEntry e = sampleEntry(i);
            auto done = db.execute(QStringLiteral("INSERT INTO history (ts, channel, input, output, service, app_name, "
                                                  "llm_ms, write_path) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                { sql::value(e.ts), sql::value(e.channel), sql::value(e.input), sql::value(e.output),
                    sql::value(e.service), sql::value(e.appName), sql::value(e.llmMs), sql::value(e.writePath) });
            if (!done) {
                return done;
            }
        }
        return {};
    });
    HistoryRepository history(database);
    for (auto _ : state) {
        auto all = history.all();
        if (!all || all->size() != size_t(rows)) {
            state.SkipWithError("listing failed");
            break;
        }
        benchmark::DoNotOptimize(all->front());
    }
}
BENCHMARK(BM_ListHistory)->Arg(200)->Arg(10000)->Unit(benchmark::kMillisecond);

// A folder of 5,000 screenshots (4 KB each, one a day older every 10 files):
// pruning by an age limit and then a size limit removes about half of them.
void BM_PruneImages(benchmark::State& state)
{
    const int files = int(state.range(0));
    const QByteArray bytes(4096, 'p');
    qint64 removed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("history-images"));
        QDir().mkpath(folder);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < files; ++i) {
            QFile file(QDir(folder).filePath(
                QStringLiteral("00000000-0000-0000-0000-%1.png").arg(i, 12, 10, QLatin1Char('0'))));
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
            file.flush();
            file.setFileTime(now.addSecs(-qint64(i / 10) * 86400), QFileDevice::FileModificationTime);
        }
        HistoryImageStore store(folder);
        ImageRetention::Limits limits;
        limits.maxAge = 400.0 * 86400; // 4,000 files are younger
        limits.maxBytes = qint64(files / 2) * bytes.size();
        state.ResumeTiming();
        removed = store.prune(limits).size();
    }
    state.counters["removed"] = double(removed);
}
BENCHMARK(BM_PruneImages)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(5);

// 10,000 feedback events with a rule and a snapshot, one transaction each.
void BM_RecordFeedback(benchmark::State& state)
{
    const int events = int(state.range(0));
    Rule rule;
    rule.id = QStringLiteral("mail-polish");
    ContextSnapshot snapshot;
    snapshot.app = AppInfo { QStringLiteral("org.xfce.mousepad"), QStringLiteral("Mousepad") };
    snapshot.url = QStringLiteral("https://mail.example.com/inbox");
    snapshot.selection = SelectionInfo(QStringLiteral("请帮我把这段话改得更正式一些"), std::nullopt);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        FeedbackRecorder recorder(openIn(dir), true);
        state.ResumeTiming();
        for (int i = 0; i < events; ++i) {
            if (!recorder.record(FeedbackEventKind::shown, &rule, &snapshot, i % 300, std::nullopt)) {
                state.SkipWithError("record failed");
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * events);
}
BENCHMARK(BM_RecordFeedback)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace qelt

BENCHMARK_MAIN();
