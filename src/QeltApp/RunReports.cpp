#include "QeltApp/RunReports.h"

#include "QeltApp/SelectionDiagnostics.h"
#include "QeltApp/settings/SwitchSettings.h"
#include "QeltCore/Log.h"
#include "QeltCore/SafeFiles.h"
#include "QeltCore/Strings.h"
#include "QeltCore/UserDefaults.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltStore/SettingsRepository.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>

namespace qelt
{

namespace
{

const QChar kIdeographicSpace(0x3000);
// The history rows still waiting for the database as the program ends.
const QString kKeptHistoryFile = QStringLiteral("history-pending.json");

QString profileTitle(const std::optional<RewriteProfile>& profile)
{
    if (!profile) {
        return QStringLiteral("—");
    }
    return profile->customTitle.value_or(RewriteProfileCatalog::defaultTitle(profile->id));
}

// The instants a record was made at, for a repository that stamps the rows
// it writes: the writer's thread does not read the platform's clock, which
// belongs to the main thread.
class MadeAt final : public Clock
{
public:
    explicit MadeAt(const Clock& clock)
        : m_now(clock.now())
        , m_utc(clock.utcNow())
    {
    }
    TimePoint now() const override
    {
        return m_now;
    }
    QDateTime utcNow() const override
    {
        return m_utc;
    }

private:
    TimePoint m_now;
    QDateTime m_utc;
};

void pruneImages(const HistoryImageStore& images, const std::optional<HistoryRepository>& history,
    const ImageRetention::Limits& limits)
{
    const QStringList removed = images.prune(limits);
    if (!history) {
        return;
    }
    (void)history->clearImageReferences(removed);
    const auto referenced = history->referencedImageNames();
    if (!referenced) {
        return;
    }
    const qint64 orphans = images.removeOrphans(*referenced);
    const QSet<QString> present = images.names();
    QStringList dangling;
    for (const QString& name : *referenced) {
        if (!present.contains(name)) {
            dangling.append(name);
        }
    }
    dangling.sort();
    (void)history->clearImageReferences(dangling);
    if (removed.size() + orphans + dangling.size() >= 1) {
        log::write(QStringLiteral("历史截图收拾：过期/超量 %1 张，无引用文件 %2 个，失效引用 %3 条")
                       .arg(removed.size())
                       .arg(orphans)
                       .arg(dangling.size()));
    }
}

} // namespace

RunReports::RunReports(DeferredOverlay& overlay, UserDefaults& defaults, const QString& supportDirectory,
    const std::optional<HistoryRepository>& history, AlertPresenter showAlert, QObject* parent)
    : QObject(parent)
    , m_overlay(overlay)
    , m_defaults(defaults)
    , m_supportDirectory(supportDirectory)
    , m_history(history)
    , m_showAlert(std::move(showAlert))
{
}

QDateTime RunReports::wallClockNow()
{
    return os::current().clock().utcNow();
}

const HistoryImageStore& RunReports::historyImages()
{
    if (!m_historyImages) {
        m_historyImages.emplace(
            QDir(m_supportDirectory).filePath(QStringLiteral("history-images")), os::current().clock());
    }
    return *m_historyImages;
}

void RunReports::recordAction(const QString& channel, const QString& input, const QString& output,
    const QString& service, const std::optional<QString>& appName, qint64 llmMs,
    const std::optional<QString>& writePath, const QString& detail, const std::optional<QByteArray>& imagePNG)
{
    const QDateTime now = wallClockNow();
    const QString body = DiagnosticsSetting::isEnabled(m_defaults)
        ? QStringLiteral("── 输入 ──\n") + input + QStringLiteral("\n\n── 输出 ──\n") + output
        : QStringLiteral("（内容记录已关闭 —— 设置 → 通用 → 诊断）");
    const QString text = QStringLiteral("时间   : ") + now.toString(Qt::ISODate) + QLatin1Char('\n')
        + QStringLiteral("通道   : ") + channel + QLatin1Char('\n') + detail + QStringLiteral("\n\n") + body;

    std::shared_ptr<HistoryRecorder> recorder;
    std::optional<HistoryImageStore> images;
    HistoryEntry entry;
    if (HistorySetting::isEnabled(m_defaults)) {
        recorder = historyRecorder();
        if (imagePNG && HistoryImageSetting::isEnabled(m_defaults)) {
            images = historyImages();
        }
        entry.ts = now;
        entry.channel = channel;
        entry.input = input;
        entry.output = output;
        entry.service = service;
        entry.appName = appName;
        entry.llmMs = llmMs;
        entry.writePath = writePath;
    }
    afterFrame(this,
        [this, folder = m_supportDirectory, text, recorder, images, png = imagePNG.value_or(QByteArray()),
            entry = std::move(entry)] {
            m_records.post([folder, text, recorder, images, png, entry]() mutable {
                // It holds what the user selected: the folder and the file are
                // the user's alone, and the file is replaced only once all of
                // it is on disk (a full disk keeps the previous one).
                if (auto made = files::makePrivateFolder(folder); !made) {
                    log::write(made.error());
                }
                if (auto written
                    = files::replace(QDir(folder).filePath(QStringLiteral("last-action.txt")), text.toUtf8());
                    !written) {
                    log::write(QStringLiteral("%1，旧文件保持不变").arg(written.error()));
                }
                if (!recorder) {
                    return;
                }
                if (images) {
                    entry.imageName = images->save(png);
                }
                // While another program holds the database the row waits in
                // memory instead of being lost.
                recorder->record(std::move(entry));
            });
        });
}

void RunReports::afterFrame(QObject* context, std::function<void()> step)
{
    const OverlayController* overlay = m_overlay.built();
    m_records.afterFrame(overlay ? overlay->surface().widget() : nullptr, context, std::move(step));
}

void RunReports::storeAppProfile(QObject* context, const QeltDatabasePtr& database, const AppProfile& profile)
{
    afterFrame(context, [this, database, profile] {
        m_records.post([database, profile, madeAt = std::make_shared<const MadeAt>(os::current().clock())] {
            (void)SettingsRepository(database, *madeAt).saveAppProfileOverride(profile);
        });
    });
}

void RunReports::writeFile(const QString& name, const QString& text)
{
    m_records.post([folder = m_supportDirectory, name, text] { SelectionDiagnostics::writeFile(folder, name, text); });
}

void RunReports::recordFeedback(const FeedbackRecorder& feedback, FeedbackEventKind event, const Rule* rule,
    const ContextSnapshot* snapshot, std::optional<qint64> latencyMs)
{
    m_records.post([feedback,
                       row = feedback.makeRecord(event, rule, snapshot, latencyMs, std::nullopt,
                           feedback.clock->utcNow())] { (void)feedback.write(row); });
}

std::shared_ptr<HistoryRecorder> RunReports::historyRecorder()
{
    if (!m_history) {
        return nullptr;
    }
    if (!m_recorder || m_recorderDatabase != m_history->database) {
        m_recorderDatabase = m_history->database;
        // Rows the database still refuses as the program ends are kept for
        // the next launch.
        m_recorder = std::make_shared<HistoryRecorder>(
            m_history->database, HistoryRecorder::Options(), QDir(m_supportDirectory).filePath(kKeptHistoryFile));
        QPointer<RunReports> self(this);
        m_recorder->setOnWaiting([self](bool waiting) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, waiting] {
                    if (self) {
                        Q_EMIT self->historyWaiting(waiting);
                    }
                },
                Qt::QueuedConnection);
        });
        // A row with a screenshot lets the folder be pruned once the row that
        // keeps its picture is written: told on this object's thread, which
        // hands the pruning to the writer.
        m_recorder->setOnWritten([self](const HistoryEntry& written) {
            if (!written.imageName) {
                return;
            }
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self) {
                        Q_EMIT self->historyImageStored();
                    }
                },
                Qt::AutoConnection);
        });
    }
    return m_recorder;
}

void RunReports::pruneHistoryImages(const ImageRetention::Limits& limits)
{
    // Screenshots age on the platform's clock, read here: the writer's thread
    // does not read it.
    auto madeAt = std::make_shared<const MadeAt>(os::current().clock());
    m_records.post([images = HistoryImageStore(historyImages().directory, *madeAt), madeAt, history = m_history,
                       limits] { pruneImages(images, history, limits); });
}

void RunReports::writeKeptHistory()
{
    if (QFileInfo::exists(QDir(m_supportDirectory).filePath(kKeptHistoryFile))) {
        (void)historyRecorder();
    }
}

void RunReports::reportRewrite(const RunOutcome& result, const QString& channel, const QString& app,
    const std::optional<RewriteProfile>& profile, const Presenter& present)
{
    if (!result) {
        const RewriteEngine::EngineError& error = result.error();
        const QString description = error.description();
        log::write(channel + QStringLiteral(" ❌ ") + description);
        if (present) {
            present(OverlayMessage::failure(TrApp::tr("%1失败：%2").arg(channel, description), error.retryable()));
        }
        return;
    }

    const RewriteEngine::Result& r = *result;
    const QString path = r.replacement ? Replacer::rawValue(r.replacement->path) : QStringLiteral("displayOnly");
    log::write(QStringLiteral("%1 ✅ %2 / 取文 %3ms / LLM %4ms / 写回 %5")
                   .arg(channel, r.service)
                   .arg(r.captureMs)
                   .arg(r.llmMs)
                   .arg(path));
    // The note the user reads about the write, kept with the run.
    if (r.replacement && r.replacement->message) {
        log::write(QStringLiteral("写回提示：") + *r.replacement->message);
    }

    if (present) {
        if (!r.replacement) {
            if (r.isDictionary) {
                OverlaySection card;
                card.service = r.service;
                card.output = r.output;
                card.isDictionary = true;
                card.dictionaryEntry = r.dictionaryEntry;
                present(OverlayMessage::comparison({ card }));
            } else {
                present(OverlayMessage::result(r.output));
            }
        } else if (r.replacement->message) {
            present(OverlayMessage::result(*r.replacement->message));
        }
    }

    const QString space(kIdeographicSpace);
    const QString summary = QStringLiteral("app ") + app + space + QStringLiteral("服务 ") + r.service + space
        + QStringLiteral("方案 ") + profileTitle(profile) + space + QStringLiteral("取文 %1ms").arg(r.captureMs) + space
        + QStringLiteral("LLM %1ms").arg(r.llmMs) + space + QStringLiteral("写回 ") + path;
    recordAction(channel, r.input, r.output, r.service, app, r.llmMs, path, summary, std::nullopt);
}

void RunReports::present(const OverlayMessage& message, const FocusAnchor::Located& located)
{
    if (m_overlay) {
        log::write(QStringLiteral("提示浮层锚点 ") + FocusAnchor::rawValue(located.source));
        m_overlay->showMessage(message, located.rect, 8, OverlayMessageTools::standard(false, false), true);
        return;
    }
    if (m_showAlert) {
        m_showAlert(message.text());
        return;
    }
    QMessageBox alert;
    alert.setIcon(QMessageBox::Information);
    alert.setWindowTitle(QStringLiteral("Qelt"));
    alert.setText(QStringLiteral("Qelt"));
    alert.setInformativeText(message.text());
    // Comes to the front over whatever application the user was typing in.
    alert.setWindowFlag(Qt::WindowStaysOnTopHint);
    alert.activateWindow();
    alert.exec();
}

} // namespace qelt
