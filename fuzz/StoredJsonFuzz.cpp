// Fuzz entry point for everything Qelt reads back from its own stored JSON:
// the services document, a provider configuration, the actions and rewrite
// profiles archives, the disabled applications, application profiles, glossary
// terms, the translation preference, history rows, and the settings document
// itself. These are written by Qelt, but a damaged disk, an older or newer
// version or a hand edit can leave anything there, and a reader that crashes
// on it crashes Qelt on every start.
//
// LLVMFuzzerTestOneInput is the libFuzzer entry point. Without libFuzzer the
// file builds into a plain mutation driver (QELT_FUZZ_MAIN) that starts from
// seed files and mutates them for a given time:
//
//   build/fuzz/qelt_fuzz_stored_json 600 tests/QeltCore/data tests/QeltLLM/data
//
// scripts/fuzz builds it as a libFuzzer program and runs it over its corpus.
//
// Besides "does not crash", every value that was read writes back to JSON that
// reads as an equal value.

#include "QeltCore/Json.h"
#include "QeltCore/UserDefaults.h"
#include "QeltCore/actions/ActionStore.h"
#include "QeltCore/actions/RewriteProfileStore.h"
#include "QeltCore/glossary/GlossaryTerm.h"
#include "QeltCore/language/TranslationPreference.h"
#include "QeltCore/rules/AppProfile.h"
#include "QeltCore/rules/DisabledAppsSetting.h"
#include "QeltLLM/ProviderConfig.h"
#include "QeltLLM/ServiceSettings.h"
#include "QeltStore/HistoryEntry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

[[noreturn]] void fail(const char* what, const QByteArray& input)
{
    std::fprintf(stderr, "%s:\n%s\n", what, input.left(2000).constData());
    std::abort();
}

// Reads a value, writes it back and reads it again: the two must agree.
template <typename Read, typename Write>
void roundTrip(const char* what, const QByteArray& input, Read read, Write write)
{
    auto first = read(input);
    if (!first) {
        return;
    }
    const QByteArray written = write(*first);
    auto second = read(written);
    if (!second || !(*second == *first)) {
        fail(what, input);
    }
}

template <typename T, typename FromJson> auto viaDocument(FromJson fromJson)
{
    return [fromJson](const QByteArray& bytes) -> std::optional<T> {
        const auto document = qelt::json::parse(bytes);
        if (!document) {
            return std::nullopt;
        }
        auto value = fromJson(*document);
        return value ? std::optional<T>(std::move(*value)) : std::nullopt;
    };
}

void fuzzOne(const QByteArray& bytes)
{
    using namespace qelt;

    roundTrip(
        "services document", bytes,
        [](const QByteArray& b) {
            auto value = ServiceSettings::fromJson(b);
            return value ? std::optional(*value) : std::nullopt;
        },
        [](const ServiceSettings& s) { return s.toJson(); });
    (void)ProviderConfig::fromJson(bytes);
    roundTrip("actions archive", bytes,
        viaDocument<ActionStore::Archive>([](const json::OrderedJson& j) { return ActionStore::Archive::fromJson(j); }),
        [](const ActionStore::Archive& a) { return json::dump(a.toJson()); });
    (void)ActionStore::Archive::decode(bytes);
    roundTrip("rewrite profiles archive", bytes,
        viaDocument<RewriteProfileStore::Archive>(
            [](const json::OrderedJson& j) { return RewriteProfileStore::Archive::fromJson(j); }),
        [](const RewriteProfileStore::Archive& a) { return json::dump(a.toJson()); });
    roundTrip("application profiles", bytes,
        viaDocument<std::vector<AppProfile>>([](const json::OrderedJson& j) { return AppProfile::listFromJson(j); }),
        [](const std::vector<AppProfile>& p) { return json::dump(AppProfile::listToJson(p)); });
    roundTrip("glossary term", bytes,
        viaDocument<GlossaryTerm>([](const json::OrderedJson& j) { return GlossaryTerm::fromJson(j); }),
        [](const GlossaryTerm& t) { return json::dump(t.toJson()); });
    roundTrip("translation preference", bytes, viaDocument<TranslationPreference>([](const json::OrderedJson& j) {
        return TranslationPreference::fromJson(j);
    }),
        [](const TranslationPreference& p) { return json::dump(p.toJson()); });
    roundTrip("history row", bytes,
        viaDocument<HistoryEntry>([](const json::OrderedJson& j) { return HistoryEntry::fromJson(j); }),
        [](const HistoryEntry& e) { return json::dump(e.toJson()); });

    // Values stored under their keys, read the way the application reads them.
    UserDefaults memory;
    memory.setData(DisabledAppsSetting::key, bytes);
    (void)DisabledAppsSetting::load(memory);

    // The settings document: read, changed, written and read again, in
    // memory (the same reading and writing as on disk, without its syncs).
    QByteArray written;
    {
        UserDefaults defaults(UserDefaults::InMemoryDocument { bytes });
        for (const QString& key : defaults.keys()) {
            (void)defaults.data(key);
            (void)defaults.stringList(key);
            (void)defaults.integer(key);
            (void)defaults.doubleValue(key);
            (void)defaults.boolValue(key);
        }
        defaults.setBool(QStringLiteral("qelt.fuzz"), true);
        written = defaults.document();
    }
    if (UserDefaults(UserDefaults::InMemoryDocument { written }).boolValue(QStringLiteral("qelt.fuzz"))
        != std::optional(true)) {
        fail("a change to the settings document did not read back", bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzOne(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}

#ifdef QELT_FUZZ_MAIN

#include <QDirIterator>
#include <QElapsedTimer>
#include <QRandomGenerator>

namespace
{

const char* const kTokens[] = {
    "{",
    "}",
    "[",
    "]",
    ",",
    ":",
    "\"",
    "null",
    "true",
    "false",
    "0",
    "-1",
    "1.5",
    "1e400",
    "9223372036854775808",
    "\"\\u0000\"",
    "\"\\ud800\"",
    "\"\xff\"",
    "\"version\":",
    "\"items\":",
    "\"instances\":",
    "\"routing\":",
    "\"id\":",
    "\"bundleId\":",
    "\"term\":",
    "\"ts\":\"2025-03-04T05:06:07Z\"",
    "\"ts\":\"+10000-01-01T00:00:00Z\"",
    "\"llm_ms\":",
    "\"kind\":",
    "\"baseURL\":\"https://example.com/v1\"",
    "\"00000000-0000-0000-0000-000000000000\"",
    "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
};

QByteArray mutate(QByteArray input, QRandomGenerator& random)
{
    const int steps = 1 + int(random.bounded(8));
    for (int i = 0; i < steps; ++i) {
        const qsizetype at = input.isEmpty() ? 0 : qsizetype(random.bounded(quint32(input.size() + 1)));
        switch (random.bounded(5)) {
        case 0:
            input.insert(at, kTokens[random.bounded(quint32(std::size(kTokens)))]);
            break;
        case 1:
            if (!input.isEmpty()) {
                input.remove(at, qsizetype(random.bounded(quint32(16))));
            }
            break;
        case 2:
            input.insert(at, char(random.bounded(256)));
            break;
        case 3:
            if (!input.isEmpty()) {
                input[std::min(at, input.size() - 1)] = char(random.bounded(256));
            }
            break;
        default:
            input.insert(at, input.mid(at, qsizetype(random.bounded(quint32(64)))));
            break;
        }
    }
    return input;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    QList<QByteArray> seeds = { "{}", "[]", R"({"version":1,"items":[]})" };
    for (int i = 2; i < argc; ++i) {
        QDirIterator it(
            QString::fromLocal8Bit(argv[i]), { QStringLiteral("*.json") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly)) {
                seeds.append(file.readAll());
            }
        }
    }
    QRandomGenerator random(20261212);
    QElapsedTimer timer;
    timer.start();
    qint64 runs = 0;
    while (timer.elapsed() < seconds * 1000LL) {
        const QByteArray& seed = seeds[qsizetype(random.bounded(quint32(seeds.size())))];
        fuzzOne(runs % 8 == 0 ? seed : mutate(seed, random));
        ++runs;
    }
    std::printf("%lld inputs, no failure\n", static_cast<long long>(runs));
    return 0;
}

#endif
