#include "QeltPlatform/speech/WordSpeaker.h"

#include "QeltCore/Log.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/speech/engines/SpeechModule.h"
#include "QeltPlatform/support/LoadableModule.h"

#include <QMetaObject>
#include <QPointer>

#include <mutex>

namespace qelt
{

// Collects one render's buffers on the synthesizer's thread and hands the
// joined clip, exactly once, to its completion.
class SpeechRenderJob final : public SpeechRenderSink
{
public:
    // Called with the clip (or nothing) and the job it came from.
    using Completion = std::function<void(std::shared_ptr<const SpeechAudioClip>, const SpeechRenderJob*)>;

    explicit SpeechRenderJob(Completion completion)
        : m_completion(std::move(completion))
    {
    }

    void deliver(const SpeechPcmBuffer& buffer) override
    {
        if (buffer.frameLength == 0) {
            return;
        }
        // Copied at once: the synthesizer may reuse its buffer after this call.
        std::shared_ptr<const SpeechAudioClip> copy = SpeechAudioClip::concatenate({ buffer });
        std::lock_guard lock(m_mutex);
        if (copy) {
            m_chunks.append(copy->buffer());
        } else {
            m_copyFailed = true;
        }
    }

    void finish(bool succeeded) override
    {
        QList<SpeechPcmBuffer> chunks;
        bool copyFailed = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_completed) {
                return;
            }
            m_completed = true;
            chunks.swap(m_chunks);
            copyFailed = m_copyFailed;
        }
        std::shared_ptr<const SpeechAudioClip> clip;
        if (succeeded && !copyFailed) {
            clip = SpeechAudioClip::concatenate(chunks);
        }
        m_completion(std::move(clip), this);
    }

private:
    Completion m_completion;
    std::mutex m_mutex;
    QList<SpeechPcmBuffer> m_chunks;
    bool m_copyFailed = false;
    bool m_completed = false;
};

// How a finished render finds its way back to the main thread: the speaker is
// looked up under a lock that its destructor also takes, so a render that ends
// while the speaker goes away posts nothing.
namespace
{

// Stands in for the speech module when it cannot be loaded: every render
// fails at once and nothing sounds, so the word speaker goes on without a voice.
class SilentSynthesizer final : public SpeechSynthesizer
{
public:
    QList<SpeechVoice> voices() const override
    {
        return {};
    }
    std::optional<SpeechVoice> defaultVoice(const QString&) const override
    {
        return std::nullopt;
    }
    void write(const SpeechUtterance&, std::shared_ptr<SpeechRenderSink> sink) override
    {
        sink->finish(false);
    }
    void speak(const SpeechUtterance&) override
    {
    }
    void stopSpeaking() override
    {
    }
};

class SilentOutput final : public SpeechAudioOutput
{
public:
    void connect(const SpeechAudioFormat&) override
    {
    }
    bool start(const SpeechAudioClip&) override
    {
        return false;
    }
    void stop() override
    {
    }
};

} // namespace

struct WordSpeaker::Mailbox {
    std::mutex mutex;
    WordSpeaker* speaker = nullptr;

    void post(std::function<void(WordSpeaker&)> call)
    {
        std::lock_guard lock(mutex);
        if (!speaker) {
            return;
        }
        QPointer<WordSpeaker> target(speaker);
        QMetaObject::invokeMethod(
            speaker,
            [target, call = std::move(call)] {
                if (target) {
                    call(*target);
                }
            },
            Qt::QueuedConnection);
    }
};

size_t qHash(const WordSpeaker::CacheKey& key, size_t seed)
{
    return qHashMulti(seed, key.word, key.language, key.voiceIdentifier, key.rate, key.synthesisVersion);
}

namespace
{

// The scheduler of the platform in use when a delay starts. The shared speaker
// outlives any one platform (tests install a simulated desktop after another),
// so it must not keep the scheduler of the first.
class CurrentPlatformScheduler final : public Scheduler
{
public:
    QCoro::Task<bool> sleep(Duration duration, CancelToken token) override
    {
        return os::current().scheduler().sleep(duration, std::move(token));
    }
    Timer after(Duration duration, std::function<void()> function) override
    {
        return os::current().scheduler().after(duration, std::move(function));
    }
};

} // namespace

WordSpeaker& WordSpeaker::shared()
{
    // Lives for the whole process; never destroyed, so no render outlives it.
    static auto* scheduler = new CurrentPlatformScheduler;
    static WordSpeaker* speaker = [] {
        Engines engines = loadEngines(modulePaths());
        return new WordSpeaker(std::move(engines.synthesizer), std::move(engines.output), *scheduler);
    }();
    return *speaker;
}

QStringList WordSpeaker::modulePaths()
{
    return LoadableModule::candidates(QStringLiteral("libqelt_speech.so"), QStringLiteral(QELT_SPEECH_MODULE));
}

WordSpeaker::Engines WordSpeaker::loadEngines(const QStringList& paths)
{
    const auto functions = LoadableModule::load(paths, { QELT_SPEECH_MAKE_SYNTHESIZER, QELT_SPEECH_MAKE_OUTPUT });
    if (!functions) {
        log::write(QStringLiteral("发音模块无法载入，单词不发音：") + functions.error());
        return { std::make_shared<SilentSynthesizer>(), std::make_unique<SilentOutput>() };
    }
    const auto makeSynthesizer = reinterpret_cast<QeltSpeechMakeSynthesizer>((*functions)[0]);
    const auto makeOutput = reinterpret_cast<QeltSpeechMakeOutput>((*functions)[1]);
    return { std::shared_ptr<SpeechSynthesizer>(makeSynthesizer()), std::unique_ptr<SpeechAudioOutput>(makeOutput()) };
}

WordSpeaker::WordSpeaker(std::shared_ptr<SpeechSynthesizer> synthesizer, std::unique_ptr<SpeechAudioOutput> output,
    Scheduler& scheduler, std::chrono::milliseconds renderTimeout, QObject* parent)
    : QObject(parent)
    , m_synthesizer(std::move(synthesizer))
    , m_output(std::move(output))
    , m_scheduler(scheduler)
    , m_renderTimeout(renderTimeout)
    , m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->speaker = this;
}

WordSpeaker::~WordSpeaker()
{
    {
        std::lock_guard lock(m_mailbox->mutex);
        m_mailbox->speaker = nullptr;
    }
    m_stopTimer.cancel();
    for (RunningRender& render : m_renderJobs) {
        render.timeout.cancel();
    }
}

QString WordSpeaker::language(const std::optional<QString>& region)
{
    return region == QStringLiteral("uk") ? QStringLiteral("en-GB") : QStringLiteral("en-US");
}

std::optional<SpeechVoice> WordSpeaker::voice(const std::optional<QString>& region) const
{
    const QString lang = language(region);
    std::optional<SpeechVoice> best;
    for (const SpeechVoice& candidate : m_synthesizer->voices()) {
        if (candidate.language == lang && (!best || candidate.quality > best->quality)) {
            best = candidate;
        }
    }
    if (best) {
        return best;
    }
    return m_synthesizer->defaultVoice(lang);
}

WordSpeaker::CacheKey WordSpeaker::cacheKey(const QString& word, const std::optional<QString>& region) const
{
    const QString lang = language(region);
    const std::optional<SpeechVoice> chosen = voice(region);
    return CacheKey { word, lang, chosen ? chosen->identifier : lang, speakingRate, synthesisVersion };
}

void WordSpeaker::prepare(const QString& word, const QList<std::optional<QString>>& regions)
{
    if (word.isEmpty()) {
        return;
    }
    QList<CacheKey> handled;
    for (const std::optional<QString>& region : regions) {
        const CacheKey key = cacheKey(word, region);
        if (handled.contains(key)) {
            continue;
        }
        handled.append(key);
        if (m_cache.contains(key)) {
            touch(key);
        } else {
            startRenderIfNeeded(word, voice(region), key);
        }
    }
}

void WordSpeaker::speak(const QString& word, const std::optional<QString>& region)
{
    if (word.isEmpty()) {
        return;
    }
    stopCurrentOutput();
    const CacheKey key = cacheKey(word, region);
    if (std::shared_ptr<const SpeechAudioClip> clip = cachedClip(key)) {
        play(clip, word, region);
        return;
    }
    m_pending = PendingPlayback { key, word, region };
    startRenderIfNeeded(word, voice(region), key);
}

std::shared_ptr<const SpeechAudioClip> WordSpeaker::cachedClip(const CacheKey& key)
{
    const auto found = m_cache.constFind(key);
    if (found == m_cache.constEnd()) {
        return nullptr;
    }
    std::shared_ptr<const SpeechAudioClip> clip = found.value();
    touch(key);
    return clip;
}

void WordSpeaker::touch(const CacheKey& key)
{
    m_recency.removeAll(key);
    m_recency.append(key);
}

void WordSpeaker::startRenderIfNeeded(const QString& word, const std::optional<SpeechVoice>& voice, const CacheKey& key)
{
    if (m_cache.contains(key) || m_renderJobs.contains(key)) {
        return;
    }
    std::shared_ptr<Mailbox> mailbox = m_mailbox;
    auto job = std::make_shared<SpeechRenderJob>(
        [mailbox, key](std::shared_ptr<const SpeechAudioClip> clip, const SpeechRenderJob* from) {
            mailbox->post(
                [clip = std::move(clip), key, from](WordSpeaker& speaker) { speaker.renderFinished(clip, key, from); });
        });
    std::weak_ptr<SpeechRenderJob> weakJob = job;

    RunningRender render;
    render.job = job;
    // The time-out ends the job as a failed render; a late real end is then ignored.
    render.timeout = m_scheduler.after(m_renderTimeout, [weakJob] {
        if (std::shared_ptr<SpeechRenderJob> running = weakJob.lock()) {
            running->finish(false);
        }
    });
    m_renderJobs.insert(key, render);
    m_synthesizer->write(SpeechUtterance { word, voice, key.language, speakingRate }, job);
}

void WordSpeaker::renderFinished(
    std::shared_ptr<const SpeechAudioClip> clip, const CacheKey& key, const SpeechRenderJob* job)
{
    // The job still held for the key is the only one whose end counts.
    const auto running = m_renderJobs.find(key);
    if (running == m_renderJobs.end() || running->job.get() != job) {
        return;
    }
    running->timeout.cancel();
    m_renderJobs.erase(running);
    if (clip) {
        insert(clip, key);
    }
    if (m_pending && m_pending->key == key) {
        const PendingPlayback pending = *m_pending;
        m_pending.reset();
        if (clip) {
            play(clip, pending.word, pending.region);
        } else {
            stopCurrentOutput();
            speakLive(pending.word, pending.region);
        }
    }
}

void WordSpeaker::insert(std::shared_ptr<const SpeechAudioClip> clip, const CacheKey& key)
{
    m_cache.insert(key, std::move(clip));
    touch(key);
    while (m_recency.size() > cacheLimit) {
        m_cache.remove(m_recency.takeFirst());
    }
}

void WordSpeaker::play(const std::shared_ptr<const SpeechAudioClip>& clip, const QString& fallbackWord,
    const std::optional<QString>& fallbackRegion)
{
    stopCurrentOutput();
    const SpeechAudioFormat& format = clip->buffer().format;
    if (!m_connectedFormat || !SpeechAudioClip::sameFormat(*m_connectedFormat, format)) {
        m_output->connect(format);
        m_connectedFormat = format;
    }
    if (!m_output->start(*clip)) {
        m_output->stop();
        stopCurrentOutput();
        speakLive(fallbackWord, fallbackRegion);
        return;
    }
    const quint64 generation = m_playbackGeneration;
    const auto duration = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(clip->duration()))
        + std::chrono::duration_cast<Duration>(stopDelay);
    QPointer<WordSpeaker> self(this);
    m_stopTimer = m_scheduler.after(duration, [self, generation] {
        if (!self || self->m_playbackGeneration != generation) {
            return;
        }
        self->m_output->stop();
        self->m_stopTimer = Timer();
    });
}

void WordSpeaker::speakLive(const QString& word, const std::optional<QString>& region)
{
    m_synthesizer->speak(SpeechUtterance { word, voice(region), language(region), speakingRate });
}

void WordSpeaker::stopCurrentOutput()
{
    ++m_playbackGeneration;
    m_stopTimer.cancel();
    m_stopTimer = Timer();
    m_pending.reset();
    m_output->stop();
    m_synthesizer->stopSpeaking();
}

} // namespace qelt
