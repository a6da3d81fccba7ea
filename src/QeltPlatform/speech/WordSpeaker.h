#pragma once

// Pronounces a dictionary headword in a British or American voice. When a card
// is shown the coordinator asks for the headword to be pre-rendered for each
// accent; rendering runs off the main thread into PCM buffers that are joined
// into one clip and cached (64 clips, least recently used out), so that the
// speak button normally starts a cached clip at once. A clip plays through the
// audio output, which is stopped 0.15 s after the clip ends; when no clip can
// be made or played the word is spoken live instead.
//
// Every render has a time-out: a synthesizer that never reports the end of a
// render must not keep that word, or any later one, from being spoken. A render
// that runs out of time counts as failed: nothing is cached, a waiting word is
// spoken live, and the next request renders again. Main thread only.

#include "QeltPlatform/speech/SpeechAudioClip.h"
#include "QeltPlatform/speech/SpeechAudioOutput.h"
#include "QeltPlatform/speech/SpeechSynthesizer.h"

#include "QeltCore/time/Clock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace qelt
{

class SpeechRenderJob;

class WordSpeaker : public QObject
{
    Q_OBJECT

public:
    struct CacheKey {
        QString word; // as passed by the caller
        QString language; // "en-GB" or "en-US"
        QString voiceIdentifier; // or the language when no voice was found
        float rate = 0.45f;
        int synthesisVersion = 1;

        bool operator==(const CacheKey&) const = default;
    };

    static constexpr float speakingRate = 0.45f;
    static constexpr int synthesisVersion = 1;
    static constexpr int cacheLimit = 64;
    static constexpr std::chrono::milliseconds stopDelay { 150 };
    static constexpr std::chrono::milliseconds defaultRenderTimeout { 5000 };

    // The one speaker of the process: espeak-ng and Qt Multimedia from the speech
    // module, loaded on the first call (silent when it cannot be loaded), and the
    // platform's scheduler.
    static WordSpeaker& shared();

    // The speech module's synthesizer and audio output, from the first of the
    // paths that loads; when none does, one log line and silent stand-ins
    // whose renders fail and whose output never starts.
    struct Engines {
        std::shared_ptr<SpeechSynthesizer> synthesizer;
        std::unique_ptr<SpeechAudioOutput> output;
    };
    static Engines loadEngines(const QStringList& modulePaths);
    // Where the speech module is looked for: beside the program, then in the build.
    static QStringList modulePaths();

    WordSpeaker(std::shared_ptr<SpeechSynthesizer> synthesizer, std::unique_ptr<SpeechAudioOutput> output,
        Scheduler& scheduler, std::chrono::milliseconds renderTimeout = defaultRenderTimeout,
        QObject* parent = nullptr);
    ~WordSpeaker() override;

    // Renders a clip for every distinct accent among the regions that is not cached yet.
    void prepare(const QString& word, const QList<std::optional<QString>>& regions);
    // Stops whatever sounds and plays the word in the region's accent: from the
    // cache, or as soon as its render is ready.
    void speak(const QString& word, const std::optional<QString>& region);

    // "uk" gives "en-GB"; anything else, and no region, "en-US". Exact comparison.
    static QString language(const std::optional<QString>& region);

    std::optional<SpeechVoice> voice(const std::optional<QString>& region) const;
    CacheKey cacheKey(const QString& word, const std::optional<QString>& region) const;

    // State, for diagnostics and tests.
    QList<CacheKey> recency() const
    {
        return m_recency;
    }
    bool isRendering(const CacheKey& key) const
    {
        return m_renderJobs.contains(key);
    }
    bool hasPendingPlayback() const
    {
        return m_pending.has_value();
    }
    quint64 playbackGeneration() const
    {
        return m_playbackGeneration;
    }

private:
    struct PendingPlayback {
        CacheKey key;
        QString word;
        std::optional<QString> region;
    };
    struct RunningRender {
        std::shared_ptr<SpeechRenderJob> job;
        Timer timeout;
    };
    struct Mailbox;

    std::shared_ptr<const SpeechAudioClip> cachedClip(const CacheKey& key);
    void startRenderIfNeeded(const QString& word, const std::optional<SpeechVoice>& voice, const CacheKey& key);
    void renderFinished(std::shared_ptr<const SpeechAudioClip> clip, const CacheKey& key, const SpeechRenderJob* job);
    void insert(std::shared_ptr<const SpeechAudioClip> clip, const CacheKey& key);
    void touch(const CacheKey& key);
    void play(const std::shared_ptr<const SpeechAudioClip>& clip, const QString& fallbackWord,
        const std::optional<QString>& fallbackRegion);
    void speakLive(const QString& word, const std::optional<QString>& region);
    void stopCurrentOutput();

    std::shared_ptr<SpeechSynthesizer> m_synthesizer;
    std::unique_ptr<SpeechAudioOutput> m_output;
    Scheduler& m_scheduler;
    std::chrono::milliseconds m_renderTimeout;
    std::shared_ptr<Mailbox> m_mailbox;

    std::optional<SpeechAudioFormat> m_connectedFormat;
    Timer m_stopTimer;
    quint64 m_playbackGeneration = 0;
    QHash<CacheKey, std::shared_ptr<const SpeechAudioClip>> m_cache;
    QList<CacheKey> m_recency;
    QHash<CacheKey, RunningRender> m_renderJobs;
    std::optional<PendingPlayback> m_pending;
};

size_t qHash(const WordSpeaker::CacheKey& key, size_t seed = 0);

} // namespace qelt
