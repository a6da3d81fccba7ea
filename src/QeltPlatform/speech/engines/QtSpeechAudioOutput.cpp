#include "QeltPlatform/speech/SpeechAudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

#include <algorithm>

namespace qelt
{

namespace
{

QAudioFormat toQt(const SpeechAudioFormat& format)
{
    QAudioFormat qt;
    qt.setSampleRate(static_cast<int>(format.sampleRate));
    qt.setChannelCount(format.channelCount);
    qt.setSampleFormat(format.commonFormat == SpeechSampleFormat::int16 ? QAudioFormat::Int16 : QAudioFormat::Float);
    return qt;
}

} // namespace

QByteArray QtSpeechAudioOutput::interleaved(const SpeechPcmBuffer& buffer)
{
    if (buffer.format.isInterleaved || buffer.buffers.size() <= 1) {
        return buffer.buffers.value(0);
    }
    const qsizetype sampleBytes = buffer.format.bytesPerFrame();
    if (sampleBytes <= 0) {
        return {};
    }
    qsizetype frames = buffer.buffers.front().size() / sampleBytes;
    for (const QByteArray& part : buffer.buffers) {
        frames = std::min(frames, part.size() / sampleBytes);
    }
    if (frames <= 0) {
        return {};
    }
    QByteArray out;
    out.reserve(frames * sampleBytes * buffer.buffers.size());
    for (qsizetype f = 0; f < frames; ++f) {
        for (const QByteArray& part : buffer.buffers) {
            out.append(QByteArrayView(part).sliced(f * sampleBytes, sampleBytes));
        }
    }
    return out;
}

QtSpeechAudioOutput::QtSpeechAudioOutput()
    : m_buffer(std::make_unique<QBuffer>())
{
}

QtSpeechAudioOutput::~QtSpeechAudioOutput()
{
    stop();
}

void QtSpeechAudioOutput::connect(const SpeechAudioFormat& format)
{
    stop();
    m_sink = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), toQt(format));
}

bool QtSpeechAudioOutput::start(const SpeechAudioClip& clip)
{
    if (!m_sink) {
        connect(clip.buffer().format);
    }
    m_sink->stop();
    m_buffer->close();
    m_buffer->setData(interleaved(clip.buffer()));
    if (!m_buffer->open(QIODevice::ReadOnly)) {
        return false;
    }
    m_sink->start(m_buffer.get());
    // Without a device or server the sink stops at once with an open error
    // and reports no state change: ask right away.
    return m_sink->error() == QAudio::NoError && m_sink->state() != QAudio::StoppedState;
}

void QtSpeechAudioOutput::stop()
{
    if (m_sink) {
        m_sink->stop();
    }
    if (m_buffer) {
        m_buffer->close();
    }
}

} // namespace qelt
