#pragma once

// espeak-ng as the speech facility. espeak-ng keeps global state and cannot
// render twice at once, so every render runs, one after another, on one worker
// thread that owns the library. Live speech runs the espeak-ng program, which
// sounds through its own audio path.

#include "QeltPlatform/speech/SpeechSynthesizer.h"

#include <memory>

namespace qelt
{

class EspeakSynthesizer final : public SpeechSynthesizer
{
public:
    EspeakSynthesizer();
    ~EspeakSynthesizer() override;
    EspeakSynthesizer(const EspeakSynthesizer&) = delete;
    EspeakSynthesizer& operator=(const EspeakSynthesizer&) = delete;

    // False when the library could not start (no voice data); renders then fail.
    bool isAvailable() const;

    QList<SpeechVoice> voices() const override;
    std::optional<SpeechVoice> defaultVoice(const QString& language) const override;
    void write(const SpeechUtterance& utterance, std::shared_ptr<SpeechRenderSink> sink) override;
    void speak(const SpeechUtterance& utterance) override;
    void stopSpeaking() override;

    // espeak-ng's words per minute for a rate on the 0…1 scale where 0.5 is normal.
    static int wordsPerMinute(float rate);

private:
    struct Worker;
    std::shared_ptr<Worker> m_worker;
    struct Live;
    std::unique_ptr<Live> m_live;
};

} // namespace qelt
