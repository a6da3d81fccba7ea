#include "QeltApp/settings/DesktopSeams.h"
#include "QeltApp/settings/HistoryExport.h"
#include "QeltApp/settings/HistoryImageLimitSetting.h"
#include "QeltApp/settings/HistoryPaneState.h"
#include "QeltApp/settings/PaneKit.h"
#include "QeltApp/settings/SettingsPaneFactory.h"
#include "QeltApp/settings/SettingsRow.h"
#include "QeltApp/settings/SettingsStyle.h"
#include "QeltApp/settings/SettingsSymbols.h"
#include "QeltApp/settings/WheelFocusGuard.h"
#include "QeltCore/Strings.h"
#include "QeltCore/text/ImageRetention.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelt
{

namespace
{

// "Mar 1 8:05 AM" / "3月1日 08:05": month, day, hour and minute in the
// interface's locale and the local time zone, no year, no seconds.
QString rowTime(const QDateTime& ts)
{
    const QLocale locale;
    QString time = locale.timeFormat(QLocale::ShortFormat);
    time.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
    const QString date = locale.language() == QLocale::Chinese ? QStringLiteral("M月d日") : QStringLiteral("MMM d");
    return locale.toString(ts.toLocalTime(), date + QLatin1Char(' ') + time);
}

// The channel on a capsule filled with the secondary colour at 12 %.
class ChannelBadge : public QLabel
{
public:
    ChannelBadge(const QString& channel, QWidget* parent)
        : QLabel(TrApp::tr(channel.toUtf8().constData()), parent)
    {
        QFont font = SettingsStyle::captionFont();
        font.setWeight(QFont::Medium);
        setFont(font);
        setContentsMargins(7, 2, 7, 2);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = SettingsStyle::secondaryColor(this);
        fill.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.end();
        QLabel::paintEvent(event);
    }
};

// A caption above a whole, selectable text.
QWidget* labeledBlock(const QString& title, const QString& text, const QString& name, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* caption = SettingsStyle::captionLabel(title, QStringLiteral("secondary"), false, block);
    QFont font = caption->font();
    font.setWeight(QFont::Medium);
    caption->setFont(font);
    auto* body = new QLabel(text, block);
    body->setObjectName(name);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Heard as itself, labelled by its caption.
    caption->setBuddy(body);
    column->addWidget(caption);
    column->addWidget(body);
    return block;
}

// One history row: a disclosure whose label is always shown and whose content
// is built the first time it opens. The screenshot is read once, the first
// time the content shows with a readable file.
class HistoryRow : public QWidget
{
public:
    HistoryRow(HistoryEntry entry, std::optional<HistoryImageStore> images, DesktopSeams* seams, QWidget* parent)
        : QWidget(parent)
        , m_entry(std::move(entry))
        , m_images(std::move(images))
        , m_seams(seams)
    {
        setObjectName(QStringLiteral("historyRow"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 2, 0, 2);
        column->setSpacing(3);

        m_toggle = new QToolButton(this);
        PaneKit::useKitSwitch(m_toggle);
        m_toggle->setObjectName(QStringLiteral("historyRowToggle"));
        m_toggle->setCheckable(true);
        m_toggle->setAutoRaise(true);
        m_toggle->setIconSize(QSize(10, 10));
        SettingsStyle::followPalette(m_toggle, [this] { updateToggleIcon(); });
        PaneKit::name(m_toggle, TrApp::tr("展开这条记录：%1").arg(HistoryPaneState::preview(m_entry.input).left(60)));
        m_toggle->setToolTip(QString());

        auto* header = new QHBoxLayout;
        header->setSpacing(8);
        header->addWidget(m_toggle, 0, Qt::AlignVCenter);
        header->addWidget(new ChannelBadge(m_entry.channel, this), 0, Qt::AlignVCenter);
        auto* time = SettingsStyle::captionLabel(rowTime(m_entry.ts), QStringLiteral("secondary"), false, this);
        time->setObjectName(QStringLiteral("historyRowTime"));
        header->addWidget(time, 0, Qt::AlignVCenter);
        header->addStretch(1);
        column->addLayout(header);

        m_input = previewLabel(m_entry.input, false);
        m_input->setObjectName(QStringLiteral("historyRowInput"));
        m_output = previewLabel(m_entry.output, true);
        m_output->setObjectName(QStringLiteral("historyRowOutput"));
        column->addWidget(m_input);
        column->addWidget(m_output);

        connect(m_toggle, &QToolButton::clicked, this, [this](bool open) { setOpen(open); });
    }

    bool isOpen() const
    {
        return m_content && m_content->isVisible();
    }
    QToolButton* toggle() const
    {
        return m_toggle;
    }
    QWidget* content() const
    {
        return m_content;
    }
    bool hasThumbnail() const
    {
        return m_thumbnail.has_value();
    }

    void setOpen(bool open)
    {
        m_toggle->setChecked(open);
        updateToggleIcon();
        if (open && !m_content) {
            buildContent();
        }
        if (open) {
            loadThumbnail();
        }
        if (m_content) {
            m_content->setVisible(open);
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        elide(m_input, m_entry.input);
        elide(m_output, m_entry.output);
    }

private:
    QLabel* previewLabel(const QString& text, bool secondary)
    {
        auto* label = new QLabel(HistoryPaneState::preview(text), this);
        label->setTextFormat(Qt::PlainText);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        if (secondary) {
            SettingsStyle::followPalette(
                label, [this, label] { SettingsStyle::setTextColor(label, SettingsStyle::secondaryColor(this)); });
        }
        return label;
    }

    void elide(QLabel* label, const QString& text)
    {
        const QString line = HistoryPaneState::preview(text);
        label->setText(label->fontMetrics().elidedText(line, Qt::ElideRight, std::max(label->width(), 40)));
        label->setAccessibleName(line);
    }

    void updateToggleIcon()
    {
        const bool open = m_toggle->isChecked();
        m_toggle->setIcon(SettingsSymbols::icon(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
            SettingsStyle::secondaryColor(this)));
    }

    void buildContent()
    {
        m_content = new QWidget(this);
        m_content->setObjectName(QStringLiteral("historyRowContent"));
        auto* column = new QVBoxLayout(m_content);
        column->setContentsMargins(18, 4, 0, 4);
        column->setSpacing(10);

        m_thumbnailBlock = new QWidget(m_content);
        auto* thumbColumn = new QVBoxLayout(m_thumbnailBlock);
        thumbColumn->setContentsMargins(0, 0, 0, 0);
        thumbColumn->setSpacing(3);
        auto* caption
            = SettingsStyle::captionLabel(TrApp::tr("原始截图"), QStringLiteral("secondary"), false, m_content);
        QFont font = caption->font();
        font.setWeight(QFont::Medium);
        caption->setFont(font);
        m_thumbnailLabel = new QLabel(m_thumbnailBlock);
        m_thumbnailLabel->setObjectName(QStringLiteral("historyRowThumbnail"));
        m_thumbnailLabel->setAccessibleName(TrApp::tr("原始截图"));
        thumbColumn->addWidget(caption);
        thumbColumn->addWidget(m_thumbnailLabel, 0, Qt::AlignLeft);
        m_thumbnailBlock->hide();
        column->addWidget(m_thumbnailBlock);

        column->addWidget(
            labeledBlock(TrApp::tr("请求"), m_entry.input, QStringLiteral("historyRowRequest"), m_content));
        column->addWidget(
            labeledBlock(TrApp::tr("返回"), m_entry.output, QStringLiteral("historyRowResponse"), m_content));

        auto* footer = new QHBoxLayout;
        auto* meta = SettingsStyle::captionLabel(
            HistoryPaneState::meta(m_entry), QStringLiteral("secondary"), true, m_content);
        meta->setObjectName(QStringLiteral("historyRowMeta"));
        footer->addWidget(meta, 1);
        auto* copy = new SmallButton(TrApp::tr("复制返回内容"), m_content);
        copy->setObjectName(QStringLiteral("historyRowCopy"));
        copy->setFont(SettingsStyle::captionFont());
        footer->addWidget(copy, 0, Qt::AlignVCenter);
        column->addLayout(footer);
        connect(copy, &QPushButton::clicked, this, [this] {
            if (m_seams) {
                m_seams->setClipboardText(m_entry.output);
            }
        });
        layout()->addWidget(m_content);
    }

    void loadThumbnail()
    {
        if (m_thumbnail || !m_entry.imageName || !m_images) {
            return;
        }
        const auto bytes = m_images->data(*m_entry.imageName);
        if (!bytes) {
            return;
        }
        QImage image;
        if (!image.loadFromData(*bytes) || image.isNull()) {
            return;
        }
        m_thumbnail = image;
        const QSize fitted = image.size().scaled(QSize(420, 220), Qt::KeepAspectRatio).boundedTo(image.size());
        const qreal ratio = devicePixelRatioF();
        QPixmap pixmap(fitted * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(fitted)).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.setClipPath(outline);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(fitted)), image);
        painter.setClipping(false);
        QColor separator = palette().color(QPalette::WindowText);
        separator.setAlphaF(0.18);
        painter.setPen(QPen(separator, 1));
        painter.drawPath(outline);
        painter.end();
        m_thumbnailLabel->setPixmap(pixmap);
        m_thumbnailBlock->show();
    }

    HistoryEntry m_entry;
    std::optional<HistoryImageStore> m_images;
    DesktopSeams* m_seams;
    QToolButton* m_toggle;
    QLabel* m_input;
    QLabel* m_output;
    QWidget* m_content = nullptr;
    QWidget* m_thumbnailBlock = nullptr;
    QLabel* m_thumbnailLabel = nullptr;
    std::optional<QImage> m_thumbnail;
};

class HistoryPane : public QScrollArea
{
public:
    HistoryPane(const PaneInputs& inputs, QWidget* parent)
        : QScrollArea(parent)
        , m_state(inputs.context, *inputs.defaults)
        , m_seams(inputs.seams)
    {
        setObjectName(QStringLiteral("historyPane"));
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        auto* form = new QWidget(this);
        auto* column = new QVBoxLayout(form);
        // As every pane's form: the sections bring their own margins.
        column->setContentsMargins(0, 0, 0, 12);
        column->setSpacing(0);
        buildRecordSection(column, form);
        buildImageSection(column, form);
        buildListSection(column, form);
        column->addStretch(1);
        setWidget(form);
        refresh();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QScrollArea::showEvent(event);
        m_state.reload();
        refresh();
    }

private:
    void buildRecordSection(QVBoxLayout* column, QWidget* form)
    {
        auto* section = new SettingsStyle::Section(QString(), form);
        m_recording = new ToggleSwitch(TrApp::tr("记录翻译与改写历史"), section);
        m_recording->setObjectName(QStringLiteral("historyRecording"));
        section->rows()->addWidget(switchRow(TrApp::tr("记录翻译与改写历史"), m_recording, section));

        auto* row = new QHBoxLayout;
        m_count = SettingsStyle::captionLabel(QString(), QStringLiteral("secondary"), true, section);
        m_count->setObjectName(QStringLiteral("historyCount"));
        m_loadWarning = new WarningLine(section);
        m_loadWarning->setObjectName(QStringLiteral("historyLoadWarning"));
        m_export = new SmallButton(TrApp::tr("导出…"), section);
        m_export->setObjectName(QStringLiteral("historyExport"));
        m_clear = new SmallButton(TrApp::tr("清空…"), section);
        m_clear->setObjectName(QStringLiteral("historyClear"));
        row->addWidget(m_count, 1);
        row->addWidget(m_loadWarning, 1);
        row->addWidget(m_export, 0, Qt::AlignVCenter);
        row->addWidget(m_clear, 0, Qt::AlignVCenter);
        section->rows()->addLayout(row);
        m_exportWarning = new WarningLine(section);
        m_exportWarning->setObjectName(QStringLiteral("historyExportWarning"));
        section->rows()->addWidget(m_exportWarning);
        section->setFooter(TrApp::tr(
            "历史保存完整的请求与返回内容，全量保留、只存在本机数据库里，不出设备。导出为 JSON，可直接喂给 AI "
            "分析你的表达习惯或生成术语表。埋点与它无关 —— 埋点从不记录原文。"));
        column->addWidget(section);

        connect(m_recording, &QAbstractButton::clicked, this, [this](bool on) {
            m_state.setRecording(on);
            refresh();
        });
        connect(m_export, &QPushButton::clicked, this, [this] { exportAll(); });
        connect(m_clear, &QPushButton::clicked, this, [this] {
            const HistoryPaneState::Question question = m_state.clearQuestion();
            if (m_seams && m_seams->confirm(this, question.title, question.message, question.button)) {
                m_state.clearHistory();
                refresh();
            }
        });
    }

    void buildImageSection(QVBoxLayout* column, QWidget* form)
    {
        auto* section = new SettingsStyle::Section(TrApp::tr("原图"), form);
        m_keepImages = new ToggleSwitch(TrApp::tr("同时保存截图翻译的原图"), section);
        m_keepImages->setObjectName(QStringLiteral("historyKeepImages"));
        section->rows()->addWidget(switchRow(TrApp::tr("同时保存截图翻译的原图"), m_keepImages, section));

        m_age = new QComboBox(section);
        m_age->setObjectName(QStringLiteral("historyImageAge"));
        for (const auto& choice : ImageRetention::ageChoices) {
            m_age->addItem(HistoryImageLimitSetting::ageLabel(choice));
        }
        section->rows()->addWidget(new SettingsRow(TrApp::tr("保留时长"), std::nullopt, m_age, nullptr, section));
        m_bytes = new QComboBox(section);
        m_bytes->setObjectName(QStringLiteral("historyImageBytes"));
        for (const auto& choice : ImageRetention::byteChoices) {
            m_bytes->addItem(HistoryImageLimitSetting::byteLabel(choice));
        }
        section->rows()->addWidget(new SettingsRow(TrApp::tr("占用上限"), std::nullopt, m_bytes, nullptr, section));

        m_usageRow = new QWidget(section);
        auto* usage = new QHBoxLayout(m_usageRow);
        usage->setContentsMargins(0, 0, 0, 0);
        m_usage = SettingsStyle::captionLabel(QString(), QStringLiteral("secondary"), true, m_usageRow);
        m_usage->setObjectName(QStringLiteral("historyImageUsage"));
        m_deleteImages = new SmallButton(TrApp::tr("删除截图…"), m_usageRow);
        m_deleteImages->setObjectName(QStringLiteral("historyDeleteImages"));
        usage->addWidget(m_usage, 1);
        usage->addWidget(m_deleteImages, 0, Qt::AlignVCenter);
        section->rows()->addWidget(m_usageRow);
        section->setFooter(TrApp::tr(
            "原图存的是未经压缩的原始截图，用来回头核对 OCR 认得对不对。默认开着、不按时间删，只有 2 GB 的容量兜底 —— "
            "超出时先删过期的、再从最旧的删起。⚠️ "
            "这是本机唯一会长期留下屏幕内容的地方；关掉开关只是不再存新的，已存的要在上面手动删。"));
        column->addWidget(section);

        connect(m_keepImages, &QAbstractButton::clicked, this, [this](bool on) {
            m_state.setKeepImages(on);
            refresh();
        });
        // Picked from the list, stepped with the keys or turned by the wheel:
        // each reaches the pane as the drop-down's activation.
        connect(m_age, &QComboBox::activated, this,
            [this](int index) { changeLimit(m_age, &HistoryPaneState::chooseAge, index); });
        connect(m_bytes, &QComboBox::activated, this,
            [this](int index) { changeLimit(m_bytes, &HistoryPaneState::chooseBytes, index); });
        connect(m_deleteImages, &QPushButton::clicked, this, [this] {
            const HistoryPaneState::Question question = m_state.deleteImagesQuestion();
            if (m_seams && m_seams->confirm(this, question.title, question.message, question.button)) {
                m_state.deleteImages();
                refresh();
            }
        });
    }

    void buildListSection(QVBoxLayout* column, QWidget* form)
    {
        auto* section = new SettingsStyle::Section(TrApp::tr("记录"), form);
        m_empty = new QLabel(section);
        m_empty->setObjectName(QStringLiteral("historyEmpty"));
        m_empty->setWordWrap(true);
        SettingsStyle::followPalette(
            m_empty, [this, section] { SettingsStyle::setTextColor(m_empty, SettingsStyle::secondaryColor(section)); });
        section->rows()->addWidget(m_empty);
        m_list = new QWidget(section);
        m_list->setObjectName(QStringLiteral("historyList"));
        m_listLayout = new QVBoxLayout(m_list);
        m_listLayout->setContentsMargins(0, 0, 0, 0);
        m_listLayout->setSpacing(6);
        section->rows()->addWidget(m_list);
        column->addWidget(section);
    }

    static QWidget* switchRow(const QString& text, ToggleSwitch* toggle, QWidget* parent)
    {
        auto* row = new QWidget(parent);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(text, row);
        label->setWordWrap(true);
        line->addWidget(label, 1);
        line->addWidget(toggle, 0, Qt::AlignVCenter);
        PaneKit::tieLabel(label, toggle);
        return row;
    }

    // A change of a limit, asking first when it would delete kept
    // screenshots; the drop-downs then show the limit stored, the new one or,
    // refused, the previous one. A refused change the wheel made is not
    // offered again by the same turns: the wheel scrolls on past `picker`.
    using ChooseLimit = bool (HistoryPaneState::*)(std::size_t, const HistoryPaneState::ConfirmPruning&);
    void changeLimit(QComboBox* picker, ChooseLimit choose, int index)
    {
        // The question is modal; whatever still reaches a drop-down while it
        // is up (a notch or a key already on its way) changes nothing: the
        // answer decides, and the value shown follows it afterwards.
        if (m_asking) {
            return;
        }
        m_asking = true;
        const auto asked = qScopeGuard([this] { m_asking = false; });
        bool refused = false;
        if (index >= 0) {
            (m_state.*choose)(std::size_t(index), [this, &refused](const HistoryPaneState::PruningQuestion& question) {
                refused = !m_seams || !m_seams->confirm(this, question.title, question.message, question.button);
                return !refused;
            });
        }
        refresh();
        if (refused) {
            WheelFocusGuard::refused(picker);
        }
    }

    void exportAll()
    {
        if (!m_seams) {
            return;
        }
        const auto path
            = m_seams->saveJSON(this, TrApp::tr("导出历史"), HistoryExport::fileName(QDateTime::currentDateTimeUtc()));
        if (!path) {
            return;
        }
        const auto written = m_state.exportTo(*path);
        m_exportWarning->setMessage(
            written ? std::nullopt : std::optional(TrApp::tr("导出失败：%1").arg(written.error())));
    }

    void refresh()
    {
        {
            const QSignalBlocker blockRecording(m_recording);
            const QSignalBlocker blockKeep(m_keepImages);
            const QSignalBlocker blockAge(m_age);
            const QSignalBlocker blockBytes(m_bytes);
            m_recording->setChecked(m_state.recording());
            m_keepImages->setChecked(m_state.keepImages());
            const auto age = m_state.ageChoice();
            m_age->setCurrentIndex(age ? int(*age) : -1);
            const auto bytes = m_state.byteChoice();
            m_bytes->setCurrentIndex(bytes ? int(*bytes) : -1);
        }
        const bool unreadable = m_state.loadError().has_value();
        m_count->setText(m_state.countLabel());
        m_count->setVisible(!unreadable);
        m_loadWarning->setMessage(m_state.loadError());
        m_export->setEnabled(m_state.hasRows());
        m_clear->setEnabled(m_state.hasRows());
        m_usageRow->setVisible(m_state.showsImageUsage());
        m_usage->setText(m_state.imageUsage());
        m_empty->setText(m_state.emptyText());
        m_empty->setVisible(!unreadable && m_state.listed().empty());
        rebuildRows();
    }

    void rebuildRows()
    {
        // The rows are built again only when the loaded rows changed.
        std::vector<std::optional<qint64>> ids;
        for (const HistoryEntry& entry : m_state.listed()) {
            ids.push_back(entry.id);
        }
        if (ids == m_shownIds) {
            return;
        }
        m_shownIds = ids;
        while (QLayoutItem* item = m_listLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const HistoryEntry& entry : m_state.listed()) {
            m_listLayout->addWidget(new HistoryRow(entry, m_state.context().historyImages, m_seams, m_list));
        }
        m_list->setVisible(!m_state.listed().empty());
    }

    HistoryPaneState m_state;
    DesktopSeams* m_seams;
    ToggleSwitch* m_recording = nullptr;
    QLabel* m_count = nullptr;
    WarningLine* m_loadWarning = nullptr;
    WarningLine* m_exportWarning = nullptr;
    SmallButton* m_export = nullptr;
    SmallButton* m_clear = nullptr;
    ToggleSwitch* m_keepImages = nullptr;
    QComboBox* m_age = nullptr;
    QComboBox* m_bytes = nullptr;
    QWidget* m_usageRow = nullptr;
    QLabel* m_usage = nullptr;
    SmallButton* m_deleteImages = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    std::vector<std::optional<qint64>> m_shownIds { std::optional<qint64>(-1) };
    // While the question of a limit change is up.
    bool m_asking = false;
};

} // namespace

QWidget* buildHistoryPane(const PaneInputs& inputs, QWidget* parent)
{
    return new HistoryPane(inputs, parent);
}

} // namespace qelt
