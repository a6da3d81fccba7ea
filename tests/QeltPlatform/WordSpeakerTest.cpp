// The word speaker: pre-rendering, the clip cache, playback and its stop, live
// speech when no clip can be made or played, and the render time-out. Driven
// through a scripted synthesizer, a recording audio output and a scheduler on
// virtual time; one test renders real speech with espeak-ng.
#include "QeltPlatform/speech/engines/EspeakSynthesizer.h"
#include "QeltPlatform/os/sim/SimClock.h"
#include "QeltPlatform/speech/WordSpeaker.h"

#include "common/TestEnvironment.h"
#include "common/WaitUntil.h"

#include <QCoreApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

using namespace qelt;
using namespace std::chrono_literals;

namespace
{

// Records every render request; the test decides when and how each ends.
class ScriptedSynthesizer final : public SpeechSynthesizer
{
public:
    struct Write {
        SpeechUtterance utterance;
        std::shared_ptr<SpeechRenderSink> sink;
    };

    QList<SpeechVoice> installed { { QStringLiteral("gb-low"), QStringLiteral("en-GB"), 1 },
        { QStringLiteral("gb-high"), QStringLiteral("en-GB"), 5 },
        { QStringLiteral("gb-high-2"), QStringLiteral("en-GB"), 5 },
        { QStringLiteral("us"), QStringLiteral("en-US"), 3 },
        { QStringLiteral("lower-us"), QStringLiteral("en-us"), 9 } };
    QList<Write> writes;
    QStringList spoken;
    int stops = 0;

    QList<SpeechVoice> voices() const override
    {
        return installed;
    }
    std::optional<SpeechVoice> defaultVoice(const QString&) const override
    {
        return std::nullopt;
    }
    void write(const SpeechUtterance& utterance, std::shared_ptr<SpeechRenderSink> sink) override
    {
        writes.append({ utterance, std::move(sink) });
    }
    void speak(const SpeechUtterance& utterance) override
    {
        spoken.append(utterance.text + QLatin1Char('@') + utterance.language);
    }
    void stopSpeaking() override
    {
        ++stops;
    }
};

class RecordingOutput final : public SpeechAudioOutput
{
public:
    struct Log {
        QList<SpeechAudioFormat> connects;
        QList<quint64> started; // frame lengths of the clips started
        std::shared_ptr<const SpeechAudioClip> lastClip;
        int stops = 0;
        bool sounding = false;
        bool failStart = false;
    };
    explicit RecordingOutput(std::shared_ptr<Log> log)
        : m_log(std::move(log))
    {
    }
    void connect(const SpeechAudioFormat& format) override
    {
        m_log->connects.append(format);
    }
    bool start(const SpeechAudioClip& clip) override
    {
        if (m_log->failStart) {
            return false;
        }
        m_log->started.append(clip.buffer().frameLength);
        m_log->lastClip = std::make_shared<const SpeechAudioClip>(clip.buffer());
        m_log->sounding = true;
        return true;
    }
    void stop() override
    {
        ++m_log->stops;
        m_log->sounding = false;
    }

private:
    std::shared_ptr<Log> m_log;
};

SpeechPcmBuffer pcm(quint64 frames, double rate = 1000)
{
    SpeechPcmBuffer buffer;
    buffer.format = SpeechAudioFormat { SpeechSampleFormat::int16, rate, 1, true };
    buffer.frameLength = frames;
    buffer.buffers.append(QByteArray(qsizetype(frames) * 2, '\x01'));
    return buffer;
}

void drainEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

class WordSpeakerTest : public ::testing::Test
{
protected:
    std::shared_ptr<ScriptedSynthesizer> synth = std::make_shared<ScriptedSynthesizer>();
    std::shared_ptr<RecordingOutput::Log> output = std::make_shared<RecordingOutput::Log>();
    os::sim::SimClock scheduler;
    WordSpeaker speaker { synth, std::make_unique<RecordingOutput>(output), scheduler, 2000ms };

    // Ends the render at the index with a clip of the given frames (or as cancelled).
    void finish(int index, quint64 frames, bool succeeded = true)
    {
        if (frames > 0) {
            synth->writes[index].sink->deliver(pcm(frames));
        }
        synth->writes[index].sink->finish(succeeded);
        drainEvents();
    }
};

} // namespace

TEST_F(WordSpeakerTest, RegionsMapToLanguagesExactly)
{
    EXPECT_EQ(WordSpeaker::language(QStringLiteral("uk")), QStringLiteral("en-GB"));
    for (const std::optional<QString>& region : { std::optional<QString>(QStringLiteral("us")),
             std::optional<QString>(QStringLiteral("UK")), std::optional<QString>(QStringLiteral("GB")),
             std::optional<QString>(), std::optional<QString>(QString()) }) {
        EXPECT_EQ(WordSpeaker::language(region), QStringLiteral("en-US"));
    }
    // The best voice of exactly that language; the first among equals.
    EXPECT_EQ(
        speaker.cacheKey(QStringLiteral("tomato"), QStringLiteral("uk")).voiceIdentifier, QStringLiteral("gb-high"));
    EXPECT_EQ(speaker.cacheKey(QStringLiteral("tomato"), QStringLiteral("us")).voiceIdentifier, QStringLiteral("us"));
    // No voice for the language: the language itself identifies the voice.
    synth->installed.clear();
    const WordSpeaker::CacheKey key = speaker.cacheKey(QStringLiteral("tomato"), QStringLiteral("uk"));
    EXPECT_EQ(key,
        (WordSpeaker::CacheKey {
            QStringLiteral("tomato"), QStringLiteral("en-GB"), QStringLiteral("en-GB"), 0.45f, 1 }));
}

TEST_F(WordSpeakerTest, PrepareRendersEachAccentOnce)
{
    speaker.prepare(QStringLiteral("tomato"), { QStringLiteral("uk"), QStringLiteral("us"), std::nullopt });
    ASSERT_EQ(synth->writes.size(), 2);
    EXPECT_EQ(synth->writes[0].utterance.language, QStringLiteral("en-GB"));
    EXPECT_EQ(synth->writes[1].utterance.language, QStringLiteral("en-US"));
    EXPECT_EQ(synth->writes[0].utterance.rate, 0.45f);
    EXPECT_EQ(synth->writes[0].utterance.voice->identifier, QStringLiteral("gb-high"));

    // Preparing again while rendering, or once cached, starts nothing new.
    speaker.prepare(QStringLiteral("tomato"), { QStringLiteral("uk") });
    finish(0, 100);
    speaker.prepare(QStringLiteral("tomato"), { QStringLiteral("uk") });
    EXPECT_EQ(synth->writes.size(), 2);
    EXPECT_TRUE(output->started.isEmpty()); // preparing never sounds

    // Empty words do nothing, and leave a sounding clip alone.
    speaker.speak(QStringLiteral("tomato"), QStringLiteral("uk"));
    ASSERT_TRUE(output->sounding);
    speaker.prepare(QString(), { QStringLiteral("uk") });
    speaker.speak(QString(), QStringLiteral("uk"));
    EXPECT_TRUE(output->sounding);
    EXPECT_EQ(synth->writes.size(), 2);
}

TEST_F(WordSpeakerTest, SpeakWaitsForARunningRender)
{
    speaker.prepare(QStringLiteral("apple"), { QStringLiteral("us") });
    speaker.speak(QStringLiteral("apple"), QStringLiteral("us"));
    EXPECT_EQ(synth->writes.size(), 1); // no second render
    EXPECT_TRUE(output->started.isEmpty());
    EXPECT_TRUE(speaker.hasPendingPlayback());

    // A final empty buffer is ignored; the clip holds every other frame.
    synth->writes[0].sink->deliver(pcm(300));
    synth->writes[0].sink->deliver(pcm(200));
    synth->writes[0].sink->deliver(pcm(0));
    finish(0, 0);
    EXPECT_EQ(output->started, QList<quint64> { 500 });
    EXPECT_FALSE(speaker.hasPendingPlayback());
}

TEST_F(WordSpeakerTest, OnlyTheLastRequestedWordPlays)
{
    speaker.speak(QStringLiteral("first"), QStringLiteral("us"));
    speaker.speak(QStringLiteral("second"), QStringLiteral("us"));
    ASSERT_EQ(synth->writes.size(), 2);
    finish(0, 100); // the first word is cached silently
    EXPECT_TRUE(output->started.isEmpty());
    finish(1, 250);
    EXPECT_EQ(output->started, QList<quint64> { 250 });
    // The first word now plays straight from the cache.
    speaker.speak(QStringLiteral("first"), QStringLiteral("us"));
    EXPECT_EQ(output->started, (QList<quint64> { 250, 100 }));
    EXPECT_EQ(synth->writes.size(), 2);
}

TEST_F(WordSpeakerTest, PlaybackStopsAfterTheClipAndRestartsCleanly)
{
    speaker.prepare(QStringLiteral("word"), { QStringLiteral("us") });
    finish(0, 1000); // one second at 1000 Hz
    speaker.speak(QStringLiteral("word"), QStringLiteral("us"));
    ASSERT_TRUE(output->sounding);
    ASSERT_EQ(output->connects.size(), 1);

    // Speaking again restarts: the first playback's stop must not cut the second.
    scheduler.advance(900ms);
    const quint64 generation = speaker.playbackGeneration();
    speaker.speak(QStringLiteral("word"), QStringLiteral("us"));
    EXPECT_GT(speaker.playbackGeneration(), generation);
    EXPECT_EQ(output->started.size(), 2);
    EXPECT_EQ(output->connects.size(), 1); // same format: no reconnect
    scheduler.advance(300ms); // past the first clip's end + 0.15 s
    EXPECT_TRUE(output->sounding);
    scheduler.advance(849ms);
    EXPECT_TRUE(output->sounding);
    scheduler.advance(2ms); // 1.15 s after the second start
    EXPECT_FALSE(output->sounding);
}

TEST_F(WordSpeakerTest, ClipWithoutSampleRateStopsAfterTheDelayAlone)
{
    speaker.speak(QStringLiteral("zero"), QStringLiteral("us"));
    synth->writes[0].sink->deliver(pcm(500, 0));
    synth->writes[0].sink->finish(true);
    drainEvents();
    ASSERT_TRUE(output->sounding);
    scheduler.advance(149ms);
    EXPECT_TRUE(output->sounding);
    scheduler.advance(1ms);
    EXPECT_FALSE(output->sounding);
    EXPECT_EQ(SpeechAudioClip(pcm(500, 0)).duration(), 0.0);
}

TEST_F(WordSpeakerTest, CacheKeepsTheSixtyFourMostRecentClips)
{
    const auto word = [](int i) { return QStringLiteral("w%1").arg(i); };
    for (int i = 0; i < 64; ++i) {
        speaker.prepare(word(i), { QStringLiteral("us") });
        finish(i, 10);
    }
    ASSERT_EQ(speaker.recency().size(), 64);
    // Touch the oldest two: one by preparing, one by speaking.
    speaker.prepare(word(0), { QStringLiteral("us") });
    speaker.speak(word(1), QStringLiteral("us"));
    speaker.prepare(word(64), { QStringLiteral("us") });
    finish(64, 10);
    const QList<WordSpeaker::CacheKey> keys = speaker.recency();
    ASSERT_EQ(keys.size(), 64);
    const auto holds = [&](int i) {
        return std::any_of(keys.begin(), keys.end(), [&](const WordSpeaker::CacheKey& k) { return k.word == word(i); });
    };
    EXPECT_TRUE(holds(0));
    EXPECT_TRUE(holds(1));
    EXPECT_FALSE(holds(2)); // the least recently used went
    EXPECT_TRUE(holds(64));
    EXPECT_EQ(keys.back().word, word(64));
    // The evicted word renders again when asked for.
    speaker.prepare(word(2), { QStringLiteral("us") });
    EXPECT_EQ(synth->writes.size(), 66);
}

TEST_F(WordSpeakerTest, FailedRendersFallBackToLiveSpeech)
{
    // Cancelled by the synthesizer while the user waits: spoken live, nothing cached.
    speaker.speak(QStringLiteral("cancelled"), QStringLiteral("uk"));
    finish(0, 100, false);
    EXPECT_EQ(synth->spoken, QStringList { QStringLiteral("cancelled@en-GB") });
    EXPECT_TRUE(speaker.recency().isEmpty());
    speaker.prepare(QStringLiteral("cancelled"), { QStringLiteral("uk") });
    EXPECT_EQ(synth->writes.size(), 2); // renders again

    // Buffers that cannot be joined (formats differ): no clip.
    speaker.speak(QStringLiteral("mixed"), QStringLiteral("us"));
    synth->writes[2].sink->deliver(pcm(10, 1000));
    synth->writes[2].sink->deliver(pcm(10, 2000));
    synth->writes[2].sink->finish(true);
    drainEvents();
    EXPECT_EQ(synth->spoken.last(), QStringLiteral("mixed@en-US"));

    // A failed render that nobody waits for only leaves the cache empty.
    speaker.prepare(QStringLiteral("quiet"), { QStringLiteral("us") });
    finish(3, 0, false);
    EXPECT_EQ(synth->spoken.size(), 2);

    // The output cannot start: the word is spoken live.
    output->failStart = true;
    speaker.prepare(QStringLiteral("nodevice"), { QStringLiteral("us") });
    finish(4, 100);
    speaker.speak(QStringLiteral("nodevice"), QStringLiteral("us"));
    EXPECT_EQ(synth->spoken.last(), QStringLiteral("nodevice@en-US"));
    EXPECT_FALSE(output->sounding);
}

TEST_F(WordSpeakerTest, RenderThatNeverEndsTimesOut)
{
    speaker.speak(QStringLiteral("stuck"), QStringLiteral("us"));
    const WordSpeaker::CacheKey key = speaker.cacheKey(QStringLiteral("stuck"), QStringLiteral("us"));
    EXPECT_TRUE(speaker.isRendering(key));

    scheduler.advance(1999ms);
    drainEvents();
    EXPECT_TRUE(speaker.isRendering(key));
    EXPECT_TRUE(synth->spoken.isEmpty());

    scheduler.advance(1ms);
    drainEvents();
    EXPECT_FALSE(speaker.isRendering(key));
    EXPECT_EQ(synth->spoken, QStringList { QStringLiteral("stuck@en-US") });

    // The word is not blocked: asking again renders again, and that render plays.
    speaker.speak(QStringLiteral("stuck"), QStringLiteral("us"));
    ASSERT_EQ(synth->writes.size(), 2);
    // The first render ending late changes nothing.
    finish(0, 999);
    EXPECT_TRUE(output->started.isEmpty());
    EXPECT_TRUE(speaker.isRendering(key));
    finish(1, 120);
    EXPECT_EQ(output->started, QList<quint64> { 120 });

    // Later words are not blocked either.
    speaker.speak(QStringLiteral("next"), QStringLiteral("us"));
    finish(2, 80);
    EXPECT_EQ(output->started, (QList<quint64> { 120, 80 }));
}

TEST(SpeechAudioClip, ConcatenateJoinsOnlyCompatibleBuffers)
{
    const auto joined = SpeechAudioClip::concatenate({ pcm(3), pcm(2) });
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->buffer().frameLength, 5u);
    EXPECT_EQ(joined->buffer().buffers.front().size(), 10);
    EXPECT_DOUBLE_EQ(joined->duration(), 0.005);

    EXPECT_FALSE(SpeechAudioClip::concatenate({}));
    EXPECT_FALSE(SpeechAudioClip::concatenate({ pcm(0) }));
    EXPECT_FALSE(SpeechAudioClip::concatenate({ pcm(3, 1000), pcm(3, 2000) }));

    // More bytes than the frames say: rejected rather than written past the end.
    SpeechPcmBuffer lying = pcm(2);
    lying.buffers.front().append(QByteArray(64, '\x02'));
    EXPECT_FALSE(SpeechAudioClip::concatenate({ lying }));
    // A part without bytes, or the wrong number of parts.
    SpeechPcmBuffer empty = pcm(2);
    empty.buffers.front().clear();
    EXPECT_FALSE(SpeechAudioClip::concatenate({ empty }));
    SpeechPcmBuffer twoParts = pcm(2);
    twoParts.buffers.append(twoParts.buffers.front());
    EXPECT_FALSE(SpeechAudioClip::concatenate({ twoParts }));

    // Planar stereo: each channel joined in its own part.
    SpeechPcmBuffer left;
    left.format = SpeechAudioFormat { SpeechSampleFormat::float32, 8000, 2, false };
    left.frameLength = 1;
    left.buffers = { QByteArray(4, 'L'), QByteArray(4, 'R') };
    const auto planar = SpeechAudioClip::concatenate({ left, left });
    ASSERT_TRUE(planar);
    EXPECT_EQ(planar->buffer().buffers, (QList<QByteArray> { QByteArray(8, 'L'), QByteArray(8, 'R') }));
}

TEST(EspeakSynthesizer, RendersRealSpeechForBothAccents)
{
    EspeakSynthesizer synth;
    ASSERT_TRUE(synth.isAvailable()) << "espeak-ng could not start: is espeak-ng-data installed?";
    const QList<SpeechVoice> voices = synth.voices();
    for (const char* language : { "en-GB", "en-US" }) {
        EXPECT_TRUE(std::any_of(voices.begin(), voices.end(), [&](const SpeechVoice& v) {
            return v.language == QLatin1String(language);
        })) << language;
    }

    struct Collector final : SpeechRenderSink {
        std::mutex mutex;
        std::condition_variable done;
        QList<SpeechPcmBuffer> buffers;
        std::optional<bool> result;
        void deliver(const SpeechPcmBuffer& buffer) override
        {
            std::lock_guard lock(mutex);
            buffers.append(buffer);
        }
        void finish(bool succeeded) override
        {
            std::lock_guard lock(mutex);
            result = succeeded;
            done.notify_all();
        }
    };

    QList<QByteArray> rendered;
    for (const char* language : { "en-GB", "en-US" }) {
        SCOPED_TRACE(language);
        auto collector = std::make_shared<Collector>();
        synth.write(SpeechUtterance { QStringLiteral("tomato"), std::nullopt, QString::fromLatin1(language), 0.45f },
            collector);
        std::unique_lock lock(collector->mutex);
        ASSERT_TRUE(collector->done.wait_for(lock, 20s, [&] { return collector->result.has_value(); }));
        EXPECT_TRUE(*collector->result);
        const auto clip = SpeechAudioClip::concatenate(collector->buffers);
        ASSERT_TRUE(clip);
        // A spoken word: between a fifth of a second and two seconds, and not silence.
        EXPECT_GT(clip->duration(), 0.2);
        EXPECT_LT(clip->duration(), 2.0);
        const QByteArray& bytes = clip->buffer().buffers.front();
        const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
        double energy = 0;
        const qsizetype count = bytes.size() / 2;
        for (qsizetype i = 0; i < count; ++i) {
            energy += double(samples[i]) * samples[i];
        }
        EXPECT_GT(std::sqrt(energy / double(count)), 500.0);
        rendered.append(bytes);
    }
    EXPECT_NE(rendered[0], rendered[1]); // the accents sound different
}

TEST(WordSpeakerWithEspeak, PreparedWordPlaysRealSpeech)
{
    auto synth = std::make_shared<EspeakSynthesizer>();
    ASSERT_TRUE(synth->isAvailable());
    auto output = std::make_shared<RecordingOutput::Log>();
    os::sim::SimClock scheduler;
    WordSpeaker speaker(synth, std::make_unique<RecordingOutput>(output), scheduler);

    speaker.prepare(QStringLiteral("schedule"), { QStringLiteral("uk"), QStringLiteral("us") });
    speaker.speak(QStringLiteral("schedule"), QStringLiteral("uk"));
    ASSERT_TRUE(test::waitUntil([&] { return !output->started.isEmpty(); }, 20000));
    ASSERT_EQ(output->started.size(), 1);
    const SpeechAudioClip& clip = *output->lastClip;
    EXPECT_EQ(clip.buffer().format.commonFormat, SpeechSampleFormat::int16);
    EXPECT_GT(clip.buffer().format.sampleRate, 8000.0);
    EXPECT_GT(clip.duration(), 0.2);
    EXPECT_LT(clip.duration(), 2.5);
    const QByteArray& bytes = clip.buffer().buffers.front();
    const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
    const qint16 peak = *std::max_element(
        samples, samples + bytes.size() / 2, [](qint16 a, qint16 b) { return std::abs(a) < std::abs(b); });
    EXPECT_GT(std::abs(peak), 2000);

    // Both accents end up cached; speaking the American one needs no new render.
    test::waitUntil(
        [&] { return !speaker.isRendering(speaker.cacheKey(QStringLiteral("schedule"), QStringLiteral("us"))); },
        20000);
    EXPECT_EQ(speaker.recency().size(), 2);
    speaker.speak(QStringLiteral("schedule"), QStringLiteral("us"));
    EXPECT_EQ(output->started.size(), 2);
    EXPECT_NE(output->started[0], output->started[1]);
}

TEST(QtSpeechAudioOutput, WeavesPlanarChannelsIntoFramesAsFarAsTheShortestReaches)
{
    struct Case {
        const char* name;
        SpeechAudioFormat format;
        QList<QByteArray> buffers;
        QByteArray expected;
    };
    const SpeechAudioFormat planar16 { SpeechSampleFormat::int16, 22050, 2, false };
    const SpeechAudioFormat planarFloat { SpeechSampleFormat::float32, 22050, 2, false };
    const Case cases[] = {
        { "two 16-bit channels", planar16, { "aabbcc", "AABBCC" }, "aaAAbbBBccCC" },
        { "the longer channel is cut", planar16, { "aabbccdd", "AABB" }, "aaAAbbBB" },
        { "a part-sample tail is left out", planar16, { "aabbc", "AABBC" }, "aaAAbbBB" },
        { "32-bit samples", planarFloat, { "aaaabbbb", "AAAABBBB" }, "aaaaAAAAbbbbBBBB" },
        { "an empty channel gives nothing", planar16, { "aabb", "" }, "" },
        { "every channel empty", planar16, { "", "" }, "" },
        { "one planar channel is played as it is", planar16, { "abc" }, "abc" },
        { "interleaved frames are played as they are", { SpeechSampleFormat::int16, 22050, 2, true },
            { "aaAAbb", "ignored" }, "aaAAbb" },
        { "no buffer", planar16, {}, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpeechPcmBuffer buffer;
        buffer.format = c.format;
        buffer.buffers = c.buffers;
        EXPECT_EQ(QtSpeechAudioOutput::interleaved(buffer), c.expected);
    }
}

TEST(QtSpeechAudioOutput, PlaysWhereADeviceExistsAndRefusesCleanlyElsewhere)
{
    SpeechPcmBuffer tone;
    tone.format = SpeechAudioFormat { SpeechSampleFormat::int16, 22050, 1, true };
    tone.frameLength = 2205;
    QByteArray bytes(2205 * 2, Qt::Uninitialized);
    auto* samples = reinterpret_cast<qint16*>(bytes.data());
    for (int i = 0; i < 2205; ++i) {
        samples[i] = static_cast<qint16>(8000 * std::sin(i * 2 * M_PI * 440 / 22050.0));
    }
    tone.buffers.append(bytes);
    const SpeechAudioClip clip(tone);

    QtSpeechAudioOutput output;
    output.connect(clip.buffer().format);
    const bool started = output.start(clip);
    // With no audio device (no sound server) the output must say so, so that
    // the speaker falls back to live speech instead of waiting on silence.
    EXPECT_EQ(started, !QMediaDevices::audioOutputs().isEmpty());
    output.stop();
    output.stop();
    EXPECT_EQ(output.start(clip), started); // restartable after a stop
    output.stop();
}

TEST(WordSpeakerEngines, TheSpeechModuleSpeaksAndItsAbsenceLeavesASilentSpeaker)
{
    // Found where the build wrote it, as the program finds it beside itself.
    {
        test::LogCapture log;
        WordSpeaker::Engines engines = WordSpeaker::loadEngines(WordSpeaker::modulePaths());
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
        EXPECT_FALSE(engines.synthesizer->voices().isEmpty());
        auto output = std::make_shared<RecordingOutput::Log>();
        os::sim::SimClock scheduler;
        WordSpeaker speaker(std::move(engines.synthesizer), std::make_unique<RecordingOutput>(output), scheduler);
        speaker.speak(QStringLiteral("window"), QStringLiteral("us"));
        ASSERT_TRUE(test::waitUntil([&] { return !output->started.isEmpty(); }, 20000));
        EXPECT_GT(output->lastClip->duration(), 0.2);
    }
    // Missing: one log line, and speaking a word neither waits nor crashes.
    {
        test::LogCapture log;
        QTemporaryDir folder;
        const QString absent = folder.filePath(QStringLiteral("libqelt_speech.so"));
        WordSpeaker::Engines engines = WordSpeaker::loadEngines({ absent });
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().front().startsWith(QStringLiteral("[qelt] 发音模块无法载入，单词不发音：not found: ")));
        EXPECT_TRUE(log.lines().front().contains(absent));
        os::sim::SimClock scheduler;
        WordSpeaker speaker(std::move(engines.synthesizer), std::move(engines.output), scheduler);
        speaker.speak(QStringLiteral("window"), QStringLiteral("us"));
        drainEvents();
        EXPECT_FALSE(speaker.isRendering(speaker.cacheKey(QStringLiteral("window"), QStringLiteral("us"))));
        EXPECT_TRUE(speaker.recency().isEmpty());
    }
}
