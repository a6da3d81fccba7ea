// The trace of a finished model run: the diagnostics file of the last run and
// the history row. Every failure here is ignored: a record must never get in
// the way of the result the user is waiting for.

#include "QeltApp/Coordinator.h"

#include "QeltApp/settings/SwitchSettings.h"

#include <QDateTime>
#include <QDir>
#include <QMetaObject>
#include <QSaveFile>

namespace qelt
{

void Coordinator::recordAction(const QString& channel, const QString& input, const QString& output,
    const QString& service, const std::optional<QString>& appName, qint64 llmMs,
    const std::optional<QString>& writePath, const QString& detail, const std::optional<QByteArray>& imagePNG)
{
    const QDateTime now = wallClockNow();
    const QString body = DiagnosticsSetting::isEnabled(*m_defaults)
        ? QStringLiteral("── 输入 ──\n") + input + QStringLiteral("\n\n── 输出 ──\n") + output
        : QStringLiteral("（内容记录已关闭 —— 设置 → 通用 → 诊断）");
    const QString text = QStringLiteral("时间   : ") + now.toString(Qt::ISODate) + QLatin1Char('\n')
        + QStringLiteral("通道   : ") + channel + QLatin1Char('\n') + detail + QStringLiteral("\n\n") + body;
    QDir().mkpath(m_supportDirectory);
    QSaveFile file(QDir(m_supportDirectory).filePath(QStringLiteral("last-action.txt")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
        (void)file.commit();
    }

    if (!HistorySetting::isEnabled(*m_defaults)) {
        return;
    }
    std::optional<QString> imageName;
    if (imagePNG && HistoryImageSetting::isEnabled(*m_defaults)) {
        imageName = historyImages().save(*imagePNG);
    }
    HistoryEntry entry;
    entry.ts = now;
    entry.channel = channel;
    entry.input = input;
    entry.output = output;
    entry.service = service;
    entry.appName = appName;
    entry.llmMs = llmMs;
    entry.writePath = writePath;
    entry.imageName = imageName;
    // Written after the result is on screen, from the event loop.
    QPointer<Coordinator> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, entry = std::move(entry)] {
            if (!self) {
                return;
            }
            if (self->m_history) {
                (void)self->m_history->record(entry);
            }
            if (entry.imageName) {
                self->pruneHistoryImages();
            }
        },
        Qt::QueuedConnection);
}

} // namespace qelt
