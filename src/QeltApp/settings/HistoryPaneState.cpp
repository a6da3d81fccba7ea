#include "QeltApp/settings/HistoryPaneState.h"

#include "QeltApp/settings/HistoryExport.h"
#include "QeltApp/settings/HistoryImageLimitSetting.h"
#include "QeltApp/settings/SettingsKeys.h"
#include "QeltApp/settings/SwitchSettings.h"
#include "QeltCore/Log.h"
#include "QeltCore/Strings.h"
#include "QeltCore/text/ByteCount.h"
#include "QeltCore/text/ImageRetention.h"
#include "QeltCore/text/TextReflow.h"

#include <QSet>

#include <algorithm>
#include <array>

namespace qelt
{

namespace
{

const QChar kIdeographicSpace(0x3000);

template <typename T, std::size_t N> std::optional<std::size_t> indexOf(const std::array<T, N>& choices, const T& value)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (choices[i] == value) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace

HistoryPaneState::HistoryPaneState(SettingsContext context, UserDefaults& defaults)
    : m_context(std::move(context))
    , m_defaults(defaults)
    , m_recording(HistorySetting::isEnabled(defaults))
    , m_keepImages(HistoryImageSetting::isEnabled(defaults))
    , m_imageMaxAge(HistoryImageLimitSetting::maxAge(defaults))
    , m_imageMaxBytes(HistoryImageLimitSetting::maxBytes(defaults))
{
}

void HistoryPaneState::reload()
{
    m_rowCount = 0;
    m_listed.clear();
    m_loadError.reset();
    if (!m_context.historyRepository) {
        m_loadError = TrApp::tr("历史数据库没能打开，记录暂时看不到。");
    } else {
        const auto count = m_context.historyRepository->count();
        auto newest = count ? m_context.historyRepository->page(std::nullopt, listLimit)
                            : StoreResult<std::vector<HistoryEntry>>(std::unexpected(count.error()));
        if (count && newest) {
            m_rowCount = *count;
            m_listed = std::move(*newest);
        } else {
            const QString description = (count ? newest.error() : count.error()).description();
            log::write(QStringLiteral("历史记录读取失败：") + description);
            m_loadError = TrApp::tr("读取历史记录失败：%1").arg(description);
        }
    }
    m_imageCount = m_context.historyImages ? m_context.historyImages->count() : 0;
    m_imageBytes = m_context.historyImages ? m_context.historyImages->totalBytes() : 0;
}

QString HistoryPaneState::countLabel() const
{
    if (m_rowCount <= listLimit) {
        return TrApp::tr("共 %n 条", nullptr, int(m_rowCount));
    }
    return TrApp::tr("共 %n 条，列表显示最近 %1 条（导出包含全部）", nullptr, int(m_rowCount)).arg(listLimit);
}

QString HistoryPaneState::imageUsage() const
{
    return TrApp::tr("已存 %n 张，占用 %1", nullptr, int(m_imageCount)).arg(formatByteCount(m_imageBytes));
}

QString HistoryPaneState::emptyText() const
{
    return m_recording ? TrApp::tr("还没有记录 —— 划词翻译或用改写快捷键改写一次就有了。") : TrApp::tr("记录已暂停。");
}

QString HistoryPaneState::clearButtonTitle() const
{
    return TrApp::tr("清空 %n 条记录", nullptr, int(m_rowCount));
}

QString HistoryPaneState::deleteImagesButtonTitle() const
{
    return TrApp::tr("删除 %n 张截图", nullptr, int(m_imageCount));
}

HistoryPaneState::Question HistoryPaneState::clearQuestion() const
{
    return { TrApp::tr("清空全部历史？"), TrApp::tr("清空后无法恢复。要留档先导出。"), clearButtonTitle() };
}

HistoryPaneState::Question HistoryPaneState::deleteImagesQuestion() const
{
    return { TrApp::tr("删除全部已存截图？"), TrApp::tr("只删图，历史的文字记录不受影响。删除后无法恢复。"),
        deleteImagesButtonTitle() };
}

std::optional<std::size_t> HistoryPaneState::ageChoice() const
{
    return indexOf(ImageRetention::ageChoices, m_imageMaxAge);
}

std::optional<std::size_t> HistoryPaneState::byteChoice() const
{
    return indexOf(ImageRetention::byteChoices, m_imageMaxBytes);
}

void HistoryPaneState::setRecording(bool on)
{
    if (on == m_recording) {
        return;
    }
    m_recording = on;
    m_defaults.setBool(SettingsKeys::historyEnabled, on);
}

void HistoryPaneState::setKeepImages(bool on)
{
    if (on == m_keepImages) {
        return;
    }
    m_keepImages = on;
    m_defaults.setBool(SettingsKeys::historyImages, on);
}

bool HistoryPaneState::chooseAge(std::size_t choice, const ConfirmPruning& confirm)
{
    if (choice >= ImageRetention::ageChoices.size() || ageChoice() == choice) {
        return false;
    }
    ImageRetention::Limits next = HistoryImageLimitSetting::limits(m_defaults);
    next.maxAge = ImageRetention::ageChoices[choice];
    return changeLimits(next,
        TrApp::tr("%1改为「%2」？").arg(TrApp::tr("保留时长"), HistoryImageLimitSetting::ageLabel(next.maxAge)),
        confirm);
}

bool HistoryPaneState::chooseBytes(std::size_t choice, const ConfirmPruning& confirm)
{
    if (choice >= ImageRetention::byteChoices.size() || byteChoice() == choice) {
        return false;
    }
    ImageRetention::Limits next = HistoryImageLimitSetting::limits(m_defaults);
    next.maxBytes = ImageRetention::byteChoices[choice];
    return changeLimits(next,
        TrApp::tr("%1改为「%2」？").arg(TrApp::tr("占用上限"), HistoryImageLimitSetting::byteLabel(next.maxBytes)),
        confirm);
}

bool HistoryPaneState::changeLimits(
    const ImageRetention::Limits& next, const QString& title, const ConfirmPruning& confirm)
{
    // The coordinator's pruning by the new limits, run dry over the
    // screenshots kept now. Asked again when, by the time the user agreed,
    // more would go than the question said (one aged past the limit
    // meanwhile): nothing goes that the user was not told of.
    QSet<QString> agreed;
    for (;;) {
        const QStringList going = m_context.historyImages ? m_context.historyImages->evictions(next) : QStringList();
        if (std::all_of(going.begin(), going.end(), [&agreed](const QString& name) { return agreed.contains(name); })) {
            break;
        }
        const auto count = qint64(going.size());
        const PruningQuestion question { count, title,
            TrApp::tr("已存的截图里有 %n 张超出新的限制，会马上删除；历史的文字记录不受影响。删除后无法恢复。", nullptr,
                int(count)),
            TrApp::tr("删除 %n 张截图", nullptr, int(count)) };
        if (!confirm || !confirm(question)) {
            return false;
        }
        agreed = QSet<QString>(going.begin(), going.end());
    }
    if (next.maxAge != m_imageMaxAge) {
        m_imageMaxAge = next.maxAge;
        HistoryImageLimitSetting::setMaxAge(m_imageMaxAge, m_defaults);
    }
    if (next.maxBytes != m_imageMaxBytes) {
        m_imageMaxBytes = next.maxBytes;
        HistoryImageLimitSetting::setMaxBytes(m_imageMaxBytes, m_defaults);
    }
    if (m_context.onHistoryImageLimitsChanged) {
        m_context.onHistoryImageLimitsChanged();
    }
    reload();
    return true;
}

void HistoryPaneState::clearHistory()
{
    if (m_context.onClearHistory) {
        m_context.onClearHistory();
    }
    reload();
}

void HistoryPaneState::deleteImages()
{
    if (m_context.onDeleteHistoryImages) {
        m_context.onDeleteHistoryImages();
    }
    reload();
}

std::expected<void, QString> HistoryPaneState::exportTo(const QString& path) const
{
    if (!m_context.historyRepository) {
        return std::unexpected(TrApp::tr("历史数据库没能打开，记录暂时看不到。"));
    }
    std::vector<HistoryEntry> rows;
    std::optional<qint64> before;
    for (;;) {
        auto page = m_context.historyRepository->page(before, exportPageSize);
        if (!page) {
            log::write(QStringLiteral("历史导出失败：") + page.error().description());
            return std::unexpected(page.error().description());
        }
        if (page->empty()) {
            break;
        }
        // A row without an id cannot come from the table; stop rather than loop.
        before = page->back().id;
        const bool last = qint64(page->size()) < exportPageSize || !before;
        rows.insert(rows.end(), std::make_move_iterator(page->begin()), std::make_move_iterator(page->end()));
        if (last) {
            break;
        }
    }
    return HistoryExport::write(path, rows);
}

QString HistoryPaneState::meta(const HistoryEntry& entry)
{
    QStringList parts { entry.service, QStringLiteral("LLM %1ms").arg(entry.llmMs) };
    if (entry.appName) {
        parts.append(TrApp::tr("来自 %1").arg(*entry.appName));
    }
    if (entry.writePath) {
        parts.append(TrApp::tr("写回 %1").arg(*entry.writePath));
    }
    return parts.join(kIdeographicSpace);
}

namespace
{

// The ideographic punctuation ("。", "，", "「") and the full-width forms: East
// Asian text sets no blank after or before them.
bool isEastAsianPunctuation(QStringView character)
{
    if (character.isEmpty()) {
        return false;
    }
    const char16_t u = character[0].unicode();
    return (u >= 0x3000 && u <= 0x303F) || (u >= 0xFE10 && u <= 0xFE1F) || (u >= 0xFE30 && u <= 0xFE4F)
        || (u >= 0xFF00 && u <= 0xFF65);
}

// The character (one scalar) that ends just before `end`.
QStringView scalarEndingAt(QStringView text, qsizetype end)
{
    const qsizetype width = end >= 2 && text[end - 1].isLowSurrogate() && text[end - 2].isHighSurrogate() ? 2 : 1;
    return text.mid(end - width, width);
}

} // namespace

QString HistoryPaneState::preview(const QString& text)
{
    // Each line break becomes a blank, except where East Asian text runs on
    // across it: between two of its characters, and after or before its
    // punctuation ("。" ends a sentence without a blank after it).
    const QStringView view(text);
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < view.size(); ++i) {
        if (view[i] != u'\n') {
            line.append(view[i]);
            continue;
        }
        qsizetype before = i;
        while (before > 0 && view[before - 1] == u'\n') {
            --before;
        }
        qsizetype after = i + 1;
        while (after < view.size() && view[after] == u'\n') {
            ++after;
        }
        if (before == 0 || after == view.size()) {
            line.append(QLatin1Char(' '));
            continue;
        }
        const QStringView last = scalarEndingAt(view, before);
        // Both tests read the first character of what follows.
        const QStringView next = view.mid(after);
        const bool runsOn = isEastAsianPunctuation(last) || isEastAsianPunctuation(next)
            || (TextReflow::isCJK(last) && TextReflow::isCJK(next));
        if (!runsOn) {
            line.append(QLatin1Char(' '));
        }
    }
    return line;
}

} // namespace qelt
