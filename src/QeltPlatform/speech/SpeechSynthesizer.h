#pragma once

// The speech facility behind the word speaker: the installed voices, rendering
// an utterance into PCM buffers without sounding it, and live speech. Rendering
// runs on threads of the synthesizer's choosing; it hands every buffer and its
// end to a render sink, which must be safe to call from any thread.

#include "QeltPlatform/speech/SpeechAudioClip.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace qelt
{

struct SpeechVoice {
    QString identifier;
    QString language; // BCP 47 with an upper-case region, for example "en-GB"
    int quality = 0; // higher is better

    bool operator==(const SpeechVoice&) const = default;
};

struct SpeechUtterance {
    QString text;
    std::optional<SpeechVoice> voice; // none: the synthesizer's default for the language
    QString language;
    float rate = 0.45f; // 0.5 is the normal speaking rate

    bool operator==(const SpeechUtterance&) const = default;
};

// Receives one render's audio. deliver() is called for each buffer as it is
// made, finish() once at the end (true: finished, false: cancelled or failed).
class SpeechRenderSink
{
public:
    virtual ~SpeechRenderSink() = default;
    virtual void deliver(const SpeechPcmBuffer& buffer) = 0;
    virtual void finish(bool succeeded) = 0;
};

class SpeechSynthesizer
{
public:
    virtual ~SpeechSynthesizer() = default;

    virtual QList<SpeechVoice> voices() const = 0;
    // The system's voice for a language when no installed voice matches it exactly.
    virtual std::optional<SpeechVoice> defaultVoice(const QString& language) const = 0;

    // Renders without sounding; returns at once.
    virtual void write(const SpeechUtterance& utterance, std::shared_ptr<SpeechRenderSink> sink) = 0;

    // Live speech, and silencing it at once. Main thread.
    virtual void speak(const SpeechUtterance& utterance) = 0;
    virtual void stopSpeaking() = 0;
};

} // namespace qelt
