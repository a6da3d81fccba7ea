// Lookups in the shipped dictionary, side by side with look(1) bisecting the
// same file in the same run, and the word normaliser's throughput.
//
// The look(1) figures include starting the process; BM_SpawnTrue measures
// starting /bin/true the same way, so that the search itself can be told apart.
#include "QeltDict/DictFile.h"
#include "QeltDict/DictionaryGate.h"
#include "QeltDict/Normalizer.h"

#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

extern char** environ;

using namespace qelt;

namespace
{

constexpr int kWords = 10000;

QString shippedPath()
{
    return QStringLiteral(QELT_BINARY_DIR "/Qelt_QeltDict.bundle/defs.bin");
}

const DictFile* shipped()
{
    static const std::shared_ptr<const DictFile> dict = [] {
        auto opened = DictFile::open(shippedPath(), DictFile::bundledMaxLineLength);
        return opened ? *opened : nullptr;
    }();
    return dict.get();
}

// 10,000 headwords drawn at random (fixed seed) from the file itself.
const std::vector<std::string>& hits()
{
    static const std::vector<std::string> words = [] {
        std::vector<std::string> keys;
        if (const DictFile* dict = shipped()) {
            const std::span<const char> data = dict->data();
            std::size_t from = 0;
            while (from < data.size()) {
                const char* end = static_cast<const char*>(std::memchr(data.data() + from, '\n', data.size() - from));
                const std::size_t lineEnd = end ? static_cast<std::size_t>(end - data.data()) : data.size();
                const std::string_view line(data.data() + from, lineEnd - from);
                keys.emplace_back(line.substr(0, line.find('\t')));
                from = lineEnd + 1;
            }
        }
        std::vector<std::string> chosen;
        std::mt19937 random(11);
        for (int i = 0; i < kWords && !keys.empty(); ++i) {
            chosen.push_back(keys[random() % keys.size()]);
        }
        return chosen;
    }();
    return words;
}

// 10,000 words that are not headwords: headwords with letters added or swapped.
const std::vector<std::string>& misses()
{
    static const std::vector<std::string> words = [] {
        std::vector<std::string> chosen;
        std::mt19937 random(13);
        const DictFile* dict = shipped();
        for (const std::string& hit : hits()) {
            std::string miss = hit;
            do {
                miss.insert(random() % (miss.size() + 1), 1, static_cast<char>('a' + random() % 26));
            } while (dict && dict->contains(QString::fromStdString(miss)));
            chosen.push_back(miss);
        }
        return chosen;
    }();
    return words;
}

void lookupAll(benchmark::State& state, const std::vector<std::string>& words, bool expectFound)
{
    const DictFile* dict = shipped();
    if (!dict || words.empty()) {
        state.SkipWithError("defs.bin is missing: build the QeltDict target first");
        return;
    }
    std::vector<QString> keys;
    for (const std::string& w : words) {
        keys.push_back(QString::fromStdString(w));
    }
    std::size_t found = 0;
    for (auto _ : state) {
        for (const QString& key : keys) {
            const auto entry = dict->lookup(key);
            found += entry.has_value();
            benchmark::DoNotOptimize(entry);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(keys.size()));
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    if (expectFound != (found > 0)) {
        state.SkipWithError("unexpected hit or miss");
    }
}

void BM_LookupHits(benchmark::State& state)
{
    lookupAll(state, hits(), true);
}
BENCHMARK(BM_LookupHits)->Unit(benchmark::kMillisecond);

void BM_LookupMisses(benchmark::State& state)
{
    lookupAll(state, misses(), false);
}
BENCHMARK(BM_LookupMisses)->Unit(benchmark::kMillisecond);

// The whole gate for a selection, as the engine calls it.
void BM_GateTryLookup(benchmark::State& state)
{
    auto opened = DictFile::open(shippedPath(), DictFile::bundledMaxLineLength);
    if (!opened) {
        state.SkipWithError("defs.bin is missing");
        return;
    }
    const DictionaryGate gate(*opened);
    const QStringList selections { QStringLiteral("Apple's"), QStringLiteral("running"), QStringLiteral("«Went»"),
        QStringLiteral("computer,"), QStringLiteral("xylophonics") };
    for (auto _ : state) {
        for (const QString& s : selections) {
            benchmark::DoNotOptimize(gate.tryLookup(s, TranslationLanguage::simplifiedChinese));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * selections.size());
}
BENCHMARK(BM_GateTryLookup);

int spawnAndWait(const char* program, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// look(1) binary-searches the same sorted file; exit status 0 = found, 1 = not found.
void lookAll(benchmark::State& state, const std::vector<std::string>& words)
{
    const std::string file = shippedPath().toStdString();
    if (!shipped() || access("/usr/bin/look", X_OK) != 0) {
        state.SkipWithError("defs.bin or /usr/bin/look missing");
        return;
    }
    std::size_t found = 0;
    for (auto _ : state) {
        for (const std::string& w : words) {
            // A TAB ends every key, so the key with its TAB finds exactly that headword.
            found += spawnAndWait("/usr/bin/look", { w + "\t", file }) == 0;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(words.size()));
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void BM_LookHits(benchmark::State& state)
{
    lookAll(state, hits());
}
BENCHMARK(BM_LookHits)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LookMisses(benchmark::State& state)
{
    lookAll(state, misses());
}
BENCHMARK(BM_LookMisses)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SpawnTrue(benchmark::State& state)
{
    for (auto _ : state) {
        for (int i = 0; i < kWords; ++i) {
            spawnAndWait("/bin/true", {});
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWords);
}
BENCHMARK(BM_SpawnTrue)->Unit(benchmark::kMillisecond)->Iterations(1);

// A mix of what users select: plain words, capitals, possessives, punctuation,
// and selections that are not one word.
const QStringList& selections()
{
    static const QStringList list { QStringLiteral("apple"), QStringLiteral("  Hello, "), QStringLiteral("John's"),
        QStringLiteral("«Running»"), QStringLiteral("well-known"), QStringLiteral("it\u2019s"),
        QStringLiteral("hello world"), QStringLiteral("b2b"), QStringLiteral("ÉCOLE"),
        QStringLiteral("internationalization."), QStringLiteral("U.S."), QStringLiteral("中文") };
    return list;
}

void BM_Normalize(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QString& s : selections()) {
            benchmark::DoNotOptimize(Normalizer::normalize(s));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * selections().size());
}
BENCHMARK(BM_Normalize);

void BM_Lemma(benchmark::State& state)
{
    const QStringList words { QStringLiteral("running"), QStringLiteral("boxes"), QStringLiteral("jumped"),
        QStringLiteral("children"), QStringLiteral("apple"), QStringLiteral("xylophonics") };
    for (auto _ : state) {
        for (const QString& w : words) {
            benchmark::DoNotOptimize(Normalizer::lemma(w));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * words.size());
}
BENCHMARK(BM_Lemma);

} // namespace
