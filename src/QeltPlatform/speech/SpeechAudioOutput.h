#pragma once

// Where the word speaker's clips sound: an output path that is connected for
// a format, started around one clip and stopped again. The product plays
// through Qt Multimedia; tests use a recording output where no audio device
// exists.

#include "QeltPlatform/speech/SpeechAudioClip.h"

#include <memory>

class QAudioSink;
class QBuffer;

namespace qelt
{

class SpeechAudioOutput
{
public:
    virtual ~SpeechAudioOutput() = default;

    // Prepares the output for clips of this format (called when it changes).
    virtual void connect(const SpeechAudioFormat& format) = 0;
    // Starts sounding the clip from its beginning; false when the output
    // cannot start (no audio device, no server).
    virtual bool start(const SpeechAudioClip& clip) = 0;
    // Silences the output at once; harmless when nothing sounds.
    virtual void stop() = 0;
};

// The system's default audio device through Qt Multimedia.
class QtSpeechAudioOutput final : public SpeechAudioOutput
{
public:
    QtSpeechAudioOutput();
    ~QtSpeechAudioOutput() override;

    void connect(const SpeechAudioFormat& format) override;
    bool start(const SpeechAudioClip& clip) override;
    void stop() override;

    // The bytes the sink plays: Qt's sink takes interleaved frames only, so
    // planar channels are woven frame by frame, as far as the shortest
    // channel reaches.
    static QByteArray interleaved(const SpeechPcmBuffer& buffer);

private:
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<QBuffer> m_buffer;
};

} // namespace qelt
