#include "QeltPlatform/speech/SpeechAudioClip.h"

#include <cstring>
#include <limits>
#include <vector>

namespace qelt
{

SpeechAudioClip::SpeechAudioClip(SpeechPcmBuffer buffer)
    : m_buffer(std::move(buffer))
{
}

double SpeechAudioClip::duration() const
{
    if (!(m_buffer.format.sampleRate > 0)) {
        return 0;
    }
    return static_cast<double>(m_buffer.frameLength) / m_buffer.format.sampleRate;
}

bool SpeechAudioClip::sameFormat(const SpeechAudioFormat& lhs, const SpeechAudioFormat& rhs)
{
    return lhs.commonFormat == rhs.commonFormat && lhs.sampleRate == rhs.sampleRate
        && lhs.channelCount == rhs.channelCount && lhs.isInterleaved == rhs.isInterleaved;
}

std::shared_ptr<const SpeechAudioClip> SpeechAudioClip::concatenate(const QList<SpeechPcmBuffer>& buffers)
{
    if (buffers.isEmpty()) {
        return nullptr;
    }
    const SpeechAudioFormat format = buffers.front().format;
    quint64 total = 0;
    for (const SpeechPcmBuffer& buffer : buffers) {
        if (!sameFormat(buffer.format, format)) {
            return nullptr;
        }
        total += buffer.frameLength;
    }
    if (total == 0 || total >= (quint64(1) << 32) || format.channelCount <= 0) {
        return nullptr;
    }
    const quint64 capacity = total * static_cast<quint64>(format.bytesPerFrame());
    if (capacity > static_cast<quint64>(std::numeric_limits<qsizetype>::max() / 2)) {
        return nullptr;
    }

    SpeechPcmBuffer joined;
    joined.format = format;
    joined.frameLength = total;
    const int parts = format.bufferCount();
    for (int k = 0; k < parts; ++k) {
        joined.buffers.append(QByteArray(static_cast<qsizetype>(capacity), Qt::Uninitialized));
    }
    std::vector<qsizetype> offsets(static_cast<std::size_t>(parts), 0);
    for (const SpeechPcmBuffer& buffer : buffers) {
        if (buffer.buffers.size() != parts) {
            return nullptr;
        }
        for (int k = 0; k < parts; ++k) {
            const QByteArray& source = buffer.buffers[k];
            QByteArray& destination = joined.buffers[k];
            const qsizetype size = source.size();
            if (size == 0 || offsets[k] + size > destination.size()) {
                return nullptr;
            }
            std::memcpy(destination.data() + offsets[k], source.constData(), static_cast<std::size_t>(size));
            offsets[k] += size;
        }
    }
    for (int k = 0; k < parts; ++k) {
        joined.buffers[k].truncate(offsets[k]);
    }
    return std::make_shared<const SpeechAudioClip>(std::move(joined));
}

} // namespace qelt
