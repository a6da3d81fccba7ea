#pragma once

// PCM audio as the word speaker handles it: buffers delivered by a synthesizer
// while it renders, and the one contiguous clip they are joined into. A buffer
// holds one byte block per audio buffer: one when the samples are interleaved,
// one per channel when they are not.

#include <QByteArray>
#include <QList>

#include <memory>

namespace qelt
{

enum class SpeechSampleFormat {
    int16,
    float32,
};

struct SpeechAudioFormat {
    SpeechSampleFormat commonFormat = SpeechSampleFormat::int16;
    double sampleRate = 0;
    int channelCount = 1;
    bool isInterleaved = true;

    // Bytes of one frame in one audio buffer.
    int bytesPerFrame() const
    {
        const int sampleBytes = commonFormat == SpeechSampleFormat::int16 ? 2 : 4;
        return isInterleaved ? sampleBytes * channelCount : sampleBytes;
    }
    // How many audio buffers a buffer of this format has.
    int bufferCount() const
    {
        return isInterleaved ? 1 : channelCount;
    }

    bool operator==(const SpeechAudioFormat&) const = default;
};

struct SpeechPcmBuffer {
    SpeechAudioFormat format;
    quint64 frameLength = 0;
    QList<QByteArray> buffers; // one per audio buffer

    bool operator==(const SpeechPcmBuffer&) const = default;
};

class SpeechAudioClip
{
public:
    explicit SpeechAudioClip(SpeechPcmBuffer buffer);

    const SpeechPcmBuffer& buffer() const
    {
        return m_buffer;
    }
    // Seconds: frames over the sample rate, or 0 when the rate is not positive.
    double duration() const;

    // Joins buffers of one format into one clip; nothing when the list is
    // empty, the formats differ, the total is 0 or 2^32 frames or more, or any
    // buffer's bytes do not fit its frames.
    static std::shared_ptr<const SpeechAudioClip> concatenate(const QList<SpeechPcmBuffer>& buffers);
    // Same sample format, rate, channel count and interleaving.
    static bool sameFormat(const SpeechAudioFormat& lhs, const SpeechAudioFormat& rhs);

private:
    SpeechPcmBuffer m_buffer;
};

} // namespace qelt
