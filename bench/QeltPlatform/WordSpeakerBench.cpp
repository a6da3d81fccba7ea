// Rendering one headword into PCM with espeak-ng, per voice: what the speaker
// pays before a pre-rendered clip is ready.
#include "QeltPlatform/speech/engines/EspeakSynthesizer.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

using namespace qelt;

namespace
{

struct WaitingSink final : SpeechRenderSink {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    quint64 frames = 0;
    void deliver(const SpeechPcmBuffer& buffer) override
    {
        std::lock_guard lock(mutex);
        frames += buffer.frameLength;
    }
    void finish(bool) override
    {
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_all();
    }
};

void renderWords(benchmark::State& state, const char* language)
{
    static EspeakSynthesizer synth;
    if (!synth.isAvailable()) {
        state.SkipWithError("espeak-ng is not available");
        return;
    }
    const QStringList words { QStringLiteral("tomato"), QStringLiteral("apple"), QStringLiteral("schedule"),
        QStringLiteral("internationalization"), QStringLiteral("run") };
    quint64 frames = 0;
    for (auto _ : state) {
        for (const QString& word : words) {
            auto sink = std::make_shared<WaitingSink>();
            synth.write(SpeechUtterance { word, std::nullopt, QString::fromLatin1(language), 0.45f }, sink);
            std::unique_lock lock(sink->mutex);
            sink->done.wait(lock, [&] { return sink->finished; });
            frames += sink->frames;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * words.size());
    state.counters["audio_s_per_word"]
        = static_cast<double>(frames) / 22050.0 / static_cast<double>(state.iterations() * words.size());
}

void BM_RenderWordBritish(benchmark::State& state)
{
    renderWords(state, "en-GB");
}
BENCHMARK(BM_RenderWordBritish)->Unit(benchmark::kMillisecond);

void BM_RenderWordAmerican(benchmark::State& state)
{
    renderWords(state, "en-US");
}
BENCHMARK(BM_RenderWordAmerican)->Unit(benchmark::kMillisecond);

} // namespace
