// Gallery pages of the history, disabled-apps and general panes in the
// settings window: the history empty, with rows and with one row opened, the
// questions put before a shorter keep of the screenshots, clearing the
// history and deleting the screenshots, the disabled applications empty and
// filled, and the general pane with a permission missing.

#include "Gallery.h"
#include "SettingsPages.h"

#include "QeltApp/settings/DesktopSeams.h"
#include "QeltApp/settings/HistoryPaneState.h"
#include "QeltApp/settings/SettingsRootView.h"
#include "QeltCore/UserDefaults.h"
#include "QeltCore/rules/DisabledAppsSetting.h"
#include "QeltStore/HistoryImageStore.h"
#include "QeltStore/HistoryRepository.h"
#include "QeltStore/QeltDatabase.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace qelt::gallery
{

namespace
{

QByteArray screenshot(const Context& context)
{
    QImage image(480, 160, QImage::Format_ARGB32);
    image.fill(QColor(0xf4, 0xf4, 0xf2));
    QPainter painter(&image);
    painter.setPen(QColor(0x22, 0x22, 0x22));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(22);
    painter.setFont(font);
    painter.drawText(QRect(20, 20, 440, 120), Qt::AlignLeft | Qt::TextWordWrap,
        context.pick(
            QStringLiteral("Quarterly revenue grew 12% year over year."), QStringLiteral("季度收入同比增长 12%。")));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The window on a pane, with a history database and settings of its own.
class PanePage : public QWidget
{
public:
    PanePage(const Context& context, SettingsPane pane, bool withRows, bool openFirstRow,
        std::vector<DisabledApp> disabledApps, bool accessibilityTrusted = true)
        : m_openFirstRow(openFirstRow)
    {
        SettingsContext filled = filledSettingsContext(context);
        filled.accessibilityTrusted = accessibilityTrusted;
        filled.screenRecordingGranted = true;
        if (auto db = QeltDatabase::open(m_folder.filePath(QStringLiteral("qelt.db")))) {
            HistoryRepository history(*db);
            HistoryImageStore images(m_folder.filePath(QStringLiteral("history-images")));
            if (withRows) {
                record(history, images, context);
            }
            filled.historyRepository = history;
            filled.historyImages = images;
        }
        DisabledAppsSetting::save(disabledApps, m_defaults);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* root = new SettingsRootView(
            nullptr, std::move(filled), pane, SettingsEnvironment { &m_defaults, nullptr, {} }, this);
        layout->addWidget(root);
        resize(760, 600);
    }

protected:
    // The pane reads its rows when it shows (before this page's own show
    // event): only then is there a row to open.
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (std::exchange(m_openFirstRow, false)) {
            if (auto* toggle = findChild<QToolButton*>(QStringLiteral("historyRowToggle"))) {
                toggle->click();
            }
        }
    }

private:
    static void record(const HistoryRepository& history, const HistoryImageStore& images, const Context& context)
    {
        struct Row {
            const char* channel;
            QString input;
            QString output;
            const char* service;
            std::optional<QString> app;
            std::optional<QString> path;
            bool screenshot;
        };
        const Row rows[] = {
            { "改写",
                context.pick(
                    QStringLiteral("麻烦周五前把报告发我，谢谢"), QStringLiteral("pls send the report by fri")),
                context.pick(QStringLiteral("Could you send me the report by Friday? Thanks."),
                    QStringLiteral("Could you please send me the report by Friday?")),
                "OpenAI · gpt-4o-mini", QStringLiteral("Mousepad"), QStringLiteral("ax"), false },
            { "截图翻译",
                context.pick(QStringLiteral("Quarterly revenue grew 12% year over year."),
                    QStringLiteral("季度收入同比增长 12%。")),
                context.pick(QStringLiteral("季度收入同比增长 12%。"),
                    QStringLiteral("Quarterly revenue grew 12% year over year.")),
                "DeepSeek · deepseek-chat", std::nullopt, std::nullopt, true },
            { "划选翻译",
                context.pick(QStringLiteral("The meeting is moved to Thursday.\nPlease update the invite."),
                    QStringLiteral("会议改到周四。\n请更新邀请。")),
                context.pick(QStringLiteral("会议改到周四。请更新邀请。"),
                    QStringLiteral("The meeting moved to Thursday. Please update the invite.")),
                "DeepSeek · deepseek-chat", QStringLiteral("Firefox"), std::nullopt, false },
        };
        int minute = 0;
        for (const Row& row : rows) {
            HistoryEntry entry;
            entry.ts = QDateTime(QDate(2026, 3, 9), QTime(9, 12 + minute++), QTimeZone::systemTimeZone());
            entry.channel = QString::fromUtf8(row.channel);
            entry.input = row.input;
            entry.output = row.output;
            entry.service = QString::fromUtf8(row.service);
            entry.appName = row.app;
            entry.writePath = row.path;
            entry.llmMs = 640 + 110 * minute;
            if (row.screenshot) {
                entry.imageName = images.save(screenshot(context));
            }
            (void)history.record(entry);
        }
    }

    QTemporaryDir m_folder;
    UserDefaults m_defaults;
    bool m_openFirstRow;
};

const Registrar historyEmpty(QStringLiteral("settings-history-empty"), [](const Context& context) {
    return std::make_unique<PanePage>(context, SettingsPane::history, false, false, std::vector<DisabledApp> {});
});
const Registrar historyRows(QStringLiteral("settings-history-rows"), [](const Context& context) {
    return std::make_unique<PanePage>(context, SettingsPane::history, true, false, std::vector<DisabledApp> {});
});
const Registrar historyOpen(QStringLiteral("settings-history-open"), [](const Context& context) {
    return std::make_unique<PanePage>(context, SettingsPane::history, true, true, std::vector<DisabledApp> {});
});
// The questions the pane puts before it deletes, over a history of twelve
// entries, five of them with a screenshot kept a month ago, as the pane words
// them: when 7 days would delete those five, before clearing the history and
// before deleting the screenshots.
enum class Deleting {
    shorterKeep,
    history,
    screenshots,
};

std::unique_ptr<QWidget> deletingQuestion(const Context& context, Deleting deleting)
{
    QTemporaryDir folder;
    SettingsContext settings = filledSettingsContext(context);
    HistoryImageStore images(folder.filePath(QStringLiteral("history-images")));
    if (auto db = QeltDatabase::open(folder.filePath(QStringLiteral("qelt.db")))) {
        HistoryRepository history(*db);
        for (int i = 0; i < 12; ++i) {
            HistoryEntry entry;
            entry.ts = QDateTime::currentDateTimeUtc().addDays(-30).addSecs(i * 60);
            entry.channel = QStringLiteral("截图翻译");
            entry.input = QStringLiteral("Quarterly revenue grew 12% year over year.");
            entry.output = QStringLiteral("季度收入同比增长 12%。");
            entry.service = QStringLiteral("DeepSeek · deepseek-chat");
            if (i < 5) {
                entry.imageName = images.save(screenshot(context));
                QFile file(*images.url(*entry.imageName));
                if (file.open(QIODevice::ReadWrite)) {
                    (void)file.setFileTime(entry.ts, QFileDevice::FileModificationTime);
                }
            }
            (void)history.record(entry);
        }
        settings.historyRepository = history;
    }
    settings.historyImages = images;
    UserDefaults defaults;
    HistoryPaneState state(settings, defaults);
    state.reload();
    HistoryPaneState::Question asked;
    switch (deleting) {
    case Deleting::shorterKeep:
        (void)state.chooseAge(1, [&asked](const HistoryPaneState::PruningQuestion& question) {
            asked = { question.title, question.message, question.button };
            return false;
        });
        break;
    case Deleting::history:
        asked = state.clearQuestion();
        break;
    case Deleting::screenshots:
        asked = state.deleteImagesQuestion();
        break;
    }
    return std::unique_ptr<QWidget>(
        SystemDesktopSeams::confirmation(nullptr, asked.title, asked.message, asked.button));
}

const Registrar limitQuestion(QStringLiteral("settings-history-limit-question"),
    [](const Context& context) { return deletingQuestion(context, Deleting::shorterKeep); });
const Registrar clearQuestion(QStringLiteral("settings-history-clear-question"),
    [](const Context& context) { return deletingQuestion(context, Deleting::history); });
const Registrar deleteImagesQuestion(QStringLiteral("settings-history-delete-images-question"),
    [](const Context& context) { return deletingQuestion(context, Deleting::screenshots); });
const Registrar disabledEmpty(QStringLiteral("settings-disabledApps-empty"), [](const Context& context) {
    return std::make_unique<PanePage>(context, SettingsPane::disabledApps, false, false, std::vector<DisabledApp> {});
});
const Registrar disabledFilled(QStringLiteral("settings-disabledApps-filled"), [](const Context& context) {
    return std::make_unique<PanePage>(context, SettingsPane::disabledApps, false, false,
        std::vector<DisabledApp> { { QStringLiteral("org.xfce.mousepad"), QStringLiteral("Mousepad") },
            { QStringLiteral("debian-xterm"), QStringLiteral("XTerm") },
            { QStringLiteral("org.example.Gone"),
                context.pick(QStringLiteral("已卸载的应用"), QStringLiteral("Removed app")) } });
});
const Registrar generalMissing(QStringLiteral("settings-general-untrusted"), [](const Context& context) {
    return std::make_unique<PanePage>(context, SettingsPane::general, false, false, std::vector<DisabledApp> {}, false);
});

} // namespace

} // namespace qelt::gallery
