#include "QeltPlatform/speech/engines/EspeakSynthesizer.h"

#include <QProcess>

#include <espeak-ng/speak_lib.h>

#include <cmath>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace qelt
{

namespace
{

// "en-gb" → "en-GB"; "en-gb-x-rp" stays as it is apart from its region.
QString bcp47(const char* espeakLanguage)
{
    QStringList parts = QString::fromUtf8(espeakLanguage).split(QLatin1Char('-'));
    if (parts.size() >= 2 && parts[1].size() == 2) {
        parts[1] = parts[1].toUpper();
    }
    return parts.join(QLatin1Char('-'));
}

struct RenderContext {
    SpeechRenderSink* sink = nullptr;
    SpeechAudioFormat format;
};

int synthCallback(short* wav, int numsamples, espeak_EVENT* events)
{
    auto* context = events ? static_cast<RenderContext*>(events->user_data) : nullptr;
    if (!context || !context->sink || !wav || numsamples <= 0) {
        return 0;
    }
    SpeechPcmBuffer buffer;
    buffer.format = context->format;
    buffer.frameLength = static_cast<quint64>(numsamples);
    buffer.buffers.append(QByteArray(reinterpret_cast<const char*>(wav), qsizetype(numsamples) * 2));
    context->sink->deliver(buffer);
    return 0;
}

// espeak-ng's state is global to the process: every synthesizer shares one
// initialisation and takes the lock for every call into the library.
struct EspeakLibrary {
    std::mutex mutex;
    bool initialized = false;
    int sampleRate = 0;
    QList<SpeechVoice> voices;
};

EspeakLibrary& library()
{
    // Never destroyed: a detached worker may still be finishing its last render at exit.
    static EspeakLibrary* lib = new EspeakLibrary;
    return *lib;
}

QList<SpeechVoice> listVoices()
{
    QList<SpeechVoice> voices;
    for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v) {
        const espeak_VOICE* voice = *v;
        // languages: a priority byte, then a language name and its NUL, repeated; a zero byte ends it.
        for (const char* p = voice->languages; p && *p;) {
            const int priority = static_cast<unsigned char>(*p);
            const char* name = p + 1;
            voices.append(SpeechVoice { QString::fromUtf8(voice->identifier), bcp47(name), 100 - priority });
            p = name + std::strlen(name) + 1;
        }
    }
    return voices;
}

} // namespace

struct EspeakSynthesizer::Worker {
    struct Job {
        SpeechUtterance utterance;
        std::shared_ptr<SpeechRenderSink> sink;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::thread thread;

    // Written once by the worker before the constructor returns.
    bool available = false;
    int sampleRate = 0;
    QList<SpeechVoice> voices;

    void start(std::promise<void>& ready)
    {
        EspeakLibrary& lib = library();
        {
            std::lock_guard lock(lib.mutex);
            // Initialised once for the life of the process: espeak-ng does not
            // come back reliably from a terminate and a second initialise.
            if (!lib.initialized) {
                lib.initialized = true;
                lib.sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
                lib.voices.clear();
                if (lib.sampleRate > 0) {
                    espeak_SetSynthCallback(synthCallback);
                    lib.voices = listVoices();
                }
            }
            available = lib.sampleRate > 0;
            sampleRate = lib.sampleRate;
            voices = lib.voices;
        }
        ready.set_value();
    }

    void run(std::promise<void>* ready)
    {
        start(*ready);
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (stopping) {
                    break;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job.sink->finish(render(job));
        }
    }

    bool render(const Job& job)
    {
        if (!available) {
            return false;
        }
        std::lock_guard libraryLock(library().mutex);
        const SpeechUtterance& u = job.utterance;
        bool voiceSet = false;
        if (u.voice && !u.voice->identifier.isEmpty()) {
            voiceSet = espeak_SetVoiceByName(u.voice->identifier.toUtf8().constData()) == EE_OK;
        }
        if (!voiceSet) {
            const QByteArray language = u.language.toLower().toUtf8();
            espeak_VOICE properties {};
            properties.languages = language.constData();
            if (espeak_SetVoiceByProperties(&properties) != EE_OK) {
                return false;
            }
        }
        espeak_SetParameter(espeakRATE, wordsPerMinute(u.rate), 0);
        RenderContext context { job.sink.get(),
            SpeechAudioFormat { SpeechSampleFormat::int16, double(sampleRate), 1, true } };
        // Plain text: the word is never read as markup or phoneme input.
        const QByteArray text = u.text.toUtf8();
        const espeak_ERROR result = espeak_Synth(text.constData(), static_cast<size_t>(text.size()) + 1, 0,
            POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &context);
        if (result != EE_OK) {
            return false;
        }
        return espeak_Synchronize() == EE_OK;
    }
};

struct EspeakSynthesizer::Live {
    std::unique_ptr<QProcess> process;
};

EspeakSynthesizer::EspeakSynthesizer()
    : m_worker(std::make_shared<Worker>())
    , m_live(std::make_unique<Live>())
{
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    m_worker->thread = std::thread([worker = m_worker, &ready] { worker->run(&ready); });
    started.wait();
}

EspeakSynthesizer::~EspeakSynthesizer()
{
    stopSpeaking();
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->stopping = true;
        m_worker->jobs.clear();
    }
    m_worker->wake.notify_all();
    // A render that never returns must not hold up the end of the process: the
    // worker keeps its own reference to its state and is left to finish alone.
    m_worker->thread.detach();
}

bool EspeakSynthesizer::isAvailable() const
{
    return m_worker->available;
}

QList<SpeechVoice> EspeakSynthesizer::voices() const
{
    return m_worker->voices;
}

std::optional<SpeechVoice> EspeakSynthesizer::defaultVoice(const QString&) const
{
    // espeak-ng picks its default by language when the voice is set (see render).
    return std::nullopt;
}

void EspeakSynthesizer::write(const SpeechUtterance& utterance, std::shared_ptr<SpeechRenderSink> sink)
{
    if (!sink) {
        return;
    }
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->jobs.push_back({ utterance, std::move(sink) });
    }
    m_worker->wake.notify_one();
}

void EspeakSynthesizer::speak(const SpeechUtterance& utterance)
{
    stopSpeaking();
    const QString voice = utterance.voice ? utterance.voice->identifier : utterance.language.toLower();
    m_live->process = std::make_unique<QProcess>();
    // The word is one argument after "--": never an option, never seen by a shell.
    m_live->process->start(QStringLiteral("espeak-ng"),
        { QStringLiteral("-v"), voice, QStringLiteral("-s"), QString::number(wordsPerMinute(utterance.rate)),
            QStringLiteral("--"), utterance.text });
}

void EspeakSynthesizer::stopSpeaking()
{
    if (m_live && m_live->process) {
        if (m_live->process->state() != QProcess::NotRunning) {
            m_live->process->kill();
            m_live->process->waitForFinished(200);
        }
        m_live->process.reset();
    }
}

int EspeakSynthesizer::wordsPerMinute(float rate)
{
    return static_cast<int>(std::lround(espeakRATE_NORMAL * static_cast<double>(rate) / 0.5));
}

} // namespace qelt
