#include "QeltApp/settings/ServicesPane.h"

#include "QeltApp/settings/SettingsModel.h"
#include "QeltApp/settings/SettingsRow.h"
#include "QeltApp/settings/SettingsStyle.h"
#include "QeltApp/settings/PaneKit.h"
#include "QeltApp/settings/SettingsPaneFactory.h"
#include "QeltApp/settings/SettingsSymbols.h"
#include "QeltCore/Strings.h"
#include "QeltPlatform/icons/ProviderIcon.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelt
{

namespace
{

const QString exampleBaseURL = QStringLiteral("https://api.example.com/v1");

QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

// What the key mark of a row says.
enum class KeyMark { unknown, present, missing };

// One row of the service list: mark, name over model, default badge, key mark
// (none while the keyring has not told whether there is a key).
QWidget* serviceRow(const ServiceInstance& instance, bool isDefault, KeyMark keyMark, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("serviceRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 2, 8, 2);
    layout->setSpacing(8);

    auto* mark = new QLabel(row);
    mark->setObjectName(QStringLiteral("mark"));
    mark->setFixedSize(ProviderIcon::listSize, ProviderIcon::listSize);
    mark->setToolTip(ServicesPane::markHelp(instance));
    layout->addWidget(mark);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = new QLabel(instance.name, row);
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("name"));
    texts->addWidget(name);
    auto* model = SettingsStyle::captionLabel(instance.model, QStringLiteral("secondary"), false, row);
    model->setObjectName(QStringLiteral("model"));
    texts->addWidget(model);
    layout->addLayout(texts);
    layout->addStretch(1);

    QLabel* badge = nullptr;
    if (isDefault) {
        badge = new QLabel(TrApp::tr("默认"), row);
        badge->setObjectName(QStringLiteral("defaultBadge"));
        badge->setFont(SettingsStyle::caption2Font());
        badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(badge, 0, Qt::AlignVCenter);
    }
    QLabel* key = nullptr;
    const bool hasKey = keyMark == KeyMark::present;
    const QString symbol = hasKey ? QStringLiteral("key.fill") : QStringLiteral("key");
    if (instance.kind != ProviderKind::appleTranslation && keyMark != KeyMark::unknown) {
        key = new QLabel(row);
        key->setObjectName(QStringLiteral("keyMark"));
        key->setProperty("symbol", symbol);
        key->setToolTip(hasKey ? TrApp::tr("已配 key") : TrApp::tr("还没配 key"));
        layout->addWidget(key);
    }
    // The colours of the row's parts, from the palette (again after a theme change).
    SettingsStyle::followPalette(
        row, [row, mark, badge, key, hasKey, symbol, presetID = instance.presetID, instanceName = instance.name] {
            const qreal dpr = row->devicePixelRatioF();
            mark->setPixmap(
                ProviderIcon::tinted(ProviderIcon::image(presetID, instanceName, ProviderIcon::listSize, dpr),
                    ProviderIcon::tint(presetID, row->palette())));
            const QColor secondary = SettingsStyle::secondaryColor(row);
            if (badge) {
                badge->setStyleSheet(
                    QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,38); border-radius: 7px;"
                                   " padding: 2px 6px; }")
                        .arg(secondary.name())
                        .arg(secondary.red())
                        .arg(secondary.green())
                        .arg(secondary.blue()));
            }
            if (key) {
                // The list's own highlight is a light tint; the mark takes the real accent.
                const QColor colour = hasKey ? SettingsStyle::accentColor(nullptr) : secondary;
                key->setPixmap(SettingsSymbols::icon(symbol, colour, 16).pixmap(QSize(16, 16), dpr));
            }
        });
    return row;
}

} // namespace

ServicesPane::ServicesPane(SettingsModel* model, QList<ProviderPreset> presets, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_presets(std::move(presets))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildList();
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    // One plain line in the tertiary colour: a sunken one draws its light
    // edge as a bright line across a dark window.
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);
    SettingsStyle::tertiaryLine(divider);
    buildEditor();
    connect(m_model, &SettingsModel::changed, this, &ServicesPane::refresh);
    refresh();
}

QString ServicesPane::markHelp(const ServiceInstance& instance)
{
    if (instance.kind == ProviderKind::appleTranslation) {
        return TrApp::tr("本地服务，无需 key");
    }
    if (instance.presetID) {
        if (const auto preset = ProviderPreset::preset(*instance.presetID)) {
            return preset->config.displayName;
        }
    }
    return TrApp::tr("自定义服务");
}

void ServicesPane::buildList()
{
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("instanceList"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_list = new QListWidget(block);
    m_list->setObjectName(QStringLiteral("serviceList"));
    m_list->setAccessibleName(TrApp::tr("服务"));
    m_list->setFixedHeight(152);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    PaneKit::tintSelection(m_list);
    column->addWidget(m_list);
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (!m_model || !item) {
            return;
        }
        m_model->setSelection(QUuid::fromString(item->data(Qt::UserRole).toString()));
    });

    m_emptyState = new QWidget(m_list->viewport());
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setSpacing(4);
    auto* symbol = new QLabel(m_emptyState);
    SettingsStyle::followSymbol(
        symbol, QStringLiteral("cube"), 28, [this] { return SettingsStyle::secondaryColor(this); });
    symbol->setAlignment(Qt::AlignHCenter);
    empty->addWidget(symbol);
    auto* title = new QLabel(TrApp::tr("还没有服务"), m_emptyState);
    QFont titleFont = SettingsStyle::bodyFont();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter);
    empty->addWidget(title);
    auto* description = SettingsStyle::captionLabel(
        TrApp::tr("按 ＋ 从预设新建一条，填上 API Key 即可用"), "secondary", true, m_emptyState);
    description->setAlignment(Qt::AlignHCenter);
    empty->addWidget(description);

    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(10, 5, 10, 5);
    tools->setSpacing(4);
    m_addButton = SymbolButton::plus(TrApp::tr("从预设新建一条服务"), block);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setFixedWidth(24);
    m_addMenu = new QMenu(m_addButton);
    m_addMenu->setObjectName(QStringLiteral("addMenu"));
    m_addButton->setInstantMenu(m_addMenu);
    tools->addWidget(m_addButton);
    m_removeButton = SymbolButton::minus(TrApp::tr("删除选中的服务（连同它的 API Key）"), block);
    m_removeButton->setObjectName(QStringLiteral("removeButton"));
    connect(m_removeButton, &QToolButton::clicked, this, [this] {
        if (m_model) {
            m_model->removeSelected();
        }
    });
    tools->addWidget(m_removeButton);
    tools->addStretch(1);
    tools->addWidget(
        SettingsStyle::captionLabel(TrApp::tr("同一家可以配多条，各自独立的 key"), "tertiary", false, block));
    column->addLayout(tools);
    block->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout()->addWidget(block);
}

void ServicesPane::buildEditor()
{
    auto* scroll = PaneKit::formScrollArea(this);
    auto* form = new QWidget(scroll);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);

    m_configSection = new SettingsStyle::Section(TrApp::tr("配置"), form);
    m_configSection->setObjectName(QStringLiteral("configSection"));
    QVBoxLayout* rows = m_configSection->rows();

    m_nameField = new QLineEdit;
    m_nameField->setObjectName(QStringLiteral("nameField"));
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model->update(false, [&](ServiceInstance& instance) { instance.name = text; });
    });
    rows->addWidget(new SettingsRow(TrApp::tr("名称"), std::nullopt, m_nameField, nullptr));

    m_kindPicker = new QComboBox;
    m_kindPicker->setObjectName(QStringLiteral("kindPicker"));
    for (ProviderKind kind : allProviderKinds) {
        m_kindPicker->addItem(displayName(kind), static_cast<int>(kind));
    }
    connect(m_kindPicker, &QComboBox::activated, this, [this](int index) {
        const auto kind = static_cast<ProviderKind>(m_kindPicker->itemData(index).toInt());
        m_model->update(false, [&](ServiceInstance& instance) { instance.kind = kind; });
    });
    m_protocolRow = new SettingsRow(TrApp::tr("协议"), QString(), m_kindPicker, nullptr);
    m_protocolRow->setObjectName(QStringLiteral("protocolRow"));
    rows->addWidget(m_protocolRow);

    m_baseURLField = new QLineEdit;
    PaneKit::readablePlaceholder(m_baseURLField);
    m_baseURLField->setObjectName(QStringLiteral("baseURLField"));
    m_baseURLField->setFont(SettingsStyle::monospacedFont());
    // As high as the other fields, whose face may be the taller Chinese one.
    m_baseURLField->setFixedHeight(QLineEdit().sizeHint().height());
    m_baseURLField->setPlaceholderText(exampleBaseURL);
    connect(m_baseURLField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model->setBaseURLText(text);
        m_model->commitBaseURL();
    });
    connect(m_baseURLField, &QLineEdit::returnPressed, this, [this] { m_model->commitBaseURL(); });
    m_baseURLRow = new SettingsRow(QStringLiteral("Base URL"), std::nullopt, m_baseURLField, nullptr);
    m_baseURLRow->setObjectName(QStringLiteral("baseURLRow"));
    rows->addWidget(m_baseURLRow);

    auto* hint = new QLabel(TrApp::tr("要带协议和主机名，例如 ") + exampleBaseURL);
    hint->setFont(SettingsStyle::captionFont());
    hint->setWordWrap(true);
    SettingsStyle::setTextColor(hint, SettingsStyle::errorColor(this));
    m_baseURLHintRow = new SettingsRow(QString(), std::nullopt, hint, nullptr);
    m_baseURLHintRow->setObjectName(QStringLiteral("baseURLHintRow"));
    rows->addWidget(m_baseURLHintRow);

    m_localNoteRow = new SettingsRow(QString(), std::nullopt,
        SettingsStyle::captionLabel(TrApp::tr("Linux 上没有系统本地翻译：分给它的通道不会出结果，请改选一个模型服务。"
                                              "只做翻译 —— 分配给「改写」不会生效。"),
            "secondary", true),
        nullptr);
    m_localNoteRow->setObjectName(QStringLiteral("localNoteRow"));
    rows->addWidget(m_localNoteRow);

    m_modelField = new QLineEdit;
    m_modelField->setObjectName(QStringLiteral("modelField"));
    m_modelField->setFont(SettingsStyle::monospacedFont());
    // As high as the other fields, whose face may be the taller Chinese one.
    m_modelField->setFixedHeight(QLineEdit().sizeHint().height());
    connect(m_modelField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model->update(true, [&](ServiceInstance& instance) { instance.model = text; });
    });
    auto* modelAccessory = new QWidget;
    auto* modelTools = new QHBoxLayout(modelAccessory);
    modelTools->setContentsMargins(0, 0, 0, 0);
    modelTools->setSpacing(6);
    m_modelMenuButton
        = new SymbolButton(QStringLiteral("chevron.up.chevron.down"), TrApp::tr("选择模型"), modelAccessory);
    m_modelMenuButton->setObjectName(QStringLiteral("modelMenuButton"));
    m_modelMenuButton->setFixedWidth(22);
    m_modelMenu = new QMenu(m_modelMenuButton);
    m_modelMenu->setObjectName(QStringLiteral("modelMenu"));
    m_modelMenuButton->setInstantMenu(m_modelMenu);
    modelTools->addWidget(m_modelMenuButton);
    m_fetchButton = new SmallButton(TrApp::tr("拉取"), modelAccessory);
    m_fetchButton->setObjectName(QStringLiteral("fetchButton"));
    m_fetchButton->setToolTip(TrApp::tr("用当前 Base URL 与 key 从服务端取真实可用的模型列表"));
    connect(m_fetchButton, &QPushButton::clicked, this, [this] { m_model->fetchModels(); });
    modelTools->addWidget(m_fetchButton);
    modelTools->addStretch(1);
    m_modelRow
        = new SettingsRow(TrApp::tr("模型", "the field of a service"), std::nullopt, m_modelField, modelAccessory);
    m_modelRow->setObjectName(QStringLiteral("modelRow"));
    rows->addWidget(m_modelRow);

    m_keyField = new QLineEdit;
    PaneKit::readablePlaceholder(m_keyField);
    m_keyField->setObjectName(QStringLiteral("keyField"));
    m_keyField->setMinimumWidth(0);
    m_keyField->setEchoMode(QLineEdit::Password);
    connect(m_keyField, &QLineEdit::textEdited, this, [this](const QString& text) { m_model->setKey(text); });
    auto* keyAccessory = new QWidget;
    auto* keyTools = new QHBoxLayout(keyAccessory);
    keyTools->setContentsMargins(0, 0, 0, 0);
    keyTools->setSpacing(6);
    m_revealButton = new SymbolButton(QStringLiteral("eye"), TrApp::tr("显示 / 隐藏 API Key"), keyAccessory);
    m_revealButton->setObjectName(QStringLiteral("revealButton"));
    connect(m_revealButton, &QToolButton::clicked, this, [this] { m_model->setRevealKey(!m_model->revealKey()); });
    keyTools->addWidget(m_revealButton);
    m_keyCount = SettingsStyle::captionLabel(QString(), "secondary", false, keyAccessory);
    m_keyCount->setObjectName(QStringLiteral("keyCount"));
    QFont countFont = m_keyCount->font();
    countFont.setStyleHint(QFont::Monospace);
    countFont.setFamily(SettingsStyle::monospacedFont().family());
    m_keyCount->setFont(countFont);
    keyTools->addWidget(m_keyCount);
    keyTools->addStretch(1);
    m_keyRow = new SettingsRow(TrApp::tr("API Key"), std::nullopt, m_keyField, keyAccessory);
    m_keyRow->setObjectName(QStringLiteral("keyRow"));
    rows->addWidget(m_keyRow);

    auto* test = new QWidget;
    auto* testColumn = new QVBoxLayout(test);
    testColumn->setContentsMargins(0, 0, 0, 0);
    testColumn->setSpacing(6);
    auto* testLine = new QHBoxLayout;
    testLine->setSpacing(8);
    m_testButton = new QPushButton(TrApp::tr("测试连接"), test);
    m_testButton->setObjectName(QStringLiteral("testButton"));
    connect(m_testButton, &QPushButton::clicked, this, [this] { m_model->testConnection(); });
    testLine->addWidget(m_testButton);
    m_busyIndicator = new QProgressBar(test);
    m_busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    m_busyIndicator->setRange(0, 0);
    m_busyIndicator->setTextVisible(false);
    m_busyIndicator->setFixedSize(48, 8);
    testLine->addWidget(m_busyIndicator);
    testLine->addStretch(1);
    testColumn->addLayout(testLine);
    m_statusLine = new QWidget(test);
    auto* statusLayout = new QHBoxLayout(m_statusLine);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(6);
    m_statusLabel = new QLabel(m_statusLine);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setFont(SettingsStyle::captionFont());
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A long status takes the whole line and wraps there; a short one is held
    // to its text (refresh()) so that the copy button stays right after it.
    statusLayout->addWidget(m_statusLabel, 1, Qt::AlignTop);
    m_copyButton = new SymbolButton(QStringLiteral("doc.on.doc"), TrApp::tr("复制完整错误信息"), m_statusLine);
    m_copyButton->setObjectName(QStringLiteral("copyButton"));
    connect(m_copyButton, &QToolButton::clicked, this, &ServicesPane::copyStatus);
    statusLayout->addWidget(m_copyButton, 0, Qt::AlignTop);
    // Takes only what the status, held to its text, leaves.
    statusLayout->addStretch(0);
    testColumn->addWidget(m_statusLine);
    rows->addWidget(new SettingsRow(QString(), std::nullopt, test, nullptr));
    column->addWidget(m_configSection);

    auto* privacy = new SettingsStyle::Section(QString(), form);
    privacy->setObjectName(QStringLiteral("privacySection"));
    auto* privacyLine = new QHBoxLayout;
    privacyLine->setSpacing(6);
    auto* lock = new QLabel;
    SettingsStyle::followSymbol(
        lock, QStringLiteral("lock"), 12, [this] { return SettingsStyle::secondaryColor(this); });
    privacyLine->addWidget(lock, 0, Qt::AlignTop);
    privacyLine->addWidget(
        SettingsStyle::captionLabel(
            TrApp::tr("内容只发往你填的地址；API Key 存在本机密钥环，不进配置文件、不进数据库。"), "secondary", true),
        1);
    privacy->rows()->addLayout(privacyLine);
    column->addWidget(privacy);
    column->addStretch(1);

    scroll->setWidget(form);
    static_cast<QVBoxLayout*>(layout())->addWidget(scroll, 1);
}

void ServicesPane::refresh()
{
    if (!m_model) {
        return;
    }
    refreshList();
    refreshAddMenu();
    refreshEditor();
}

void ServicesPane::refreshList()
{
    const ServiceSettings& settings = m_model->settings();
    // Rebuild the rows only when what they show changed.
    QString signature;
    for (const ServiceInstance& instance : settings.instances) {
        signature += idText(instance.id) + instance.name + QChar(1) + instance.model + QChar(1)
            + rawValue(instance.kind) + (settings.routing.defaultID == instance.id ? "D" : "")
            + (m_model->keyedIDs().contains(instance.id) ? "K" : "")
            + (m_model->unknownKeyIDs().contains(instance.id) ? "?" : "") + QChar(2);
    }
    if (signature != m_listSignature) {
        m_listSignature = signature;
        const QSignalBlocker block(m_list);
        m_list->clear();
        for (const ServiceInstance& instance : settings.instances) {
            auto* item = new QListWidgetItem(m_list);
            item->setData(Qt::UserRole, idText(instance.id));
            // Heard as the row reads: its name, then its model.
            item->setData(Qt::AccessibleTextRole,
                instance.model.isEmpty() ? instance.name : instance.name + QStringLiteral(" · ") + instance.model);
            KeyMark keyMark = m_model->keyedIDs().contains(instance.id) ? KeyMark::present : KeyMark::missing;
            if (m_model->unknownKeyIDs().contains(instance.id)) {
                keyMark = KeyMark::unknown;
            }
            QWidget* row = serviceRow(instance, settings.routing.defaultID == instance.id, keyMark, m_list);
            item->setSizeHint(QSize(0, row->sizeHint().height() + 4));
            m_list->setItemWidget(item, row);
        }
    }
    {
        const QSignalBlocker block(m_list);
        QListWidgetItem* current = nullptr;
        if (const auto selection = m_model->selection()) {
            for (int i = 0; i < m_list->count(); ++i) {
                if (m_list->item(i)->data(Qt::UserRole).toString() == idText(*selection)) {
                    current = m_list->item(i);
                }
            }
        }
        m_list->setCurrentItem(current);
        if (!current) {
            m_list->clearSelection();
        }
    }
    m_emptyState->setVisible(settings.instances.isEmpty());
    m_emptyState->setGeometry(m_list->viewport()->rect());
    m_removeButton->setEnabled(m_model->selection().has_value());
}

void ServicesPane::refreshAddMenu()
{
    bool hasOnDevice = false;
    for (const ServiceInstance& instance : m_model->settings().instances) {
        hasOnDevice = hasOnDevice || instance.kind == ProviderKind::appleTranslation;
    }
    if (m_addMenu->actions().isEmpty()) {
        for (const ProviderPreset& preset : m_presets) {
            const QIcon icon(ProviderIcon::tinted(ProviderIcon::image(preset.id(), preset.config.displayName,
                                                      ProviderIcon::listSize, devicePixelRatioF()),
                palette().color(QPalette::WindowText)));
            QAction* action = m_addMenu->addAction(icon, preset.config.displayName);
            action->setData(preset.id());
            connect(action, &QAction::triggered, this, [this, preset] { m_model->addInstance(preset); });
        }
    }
    for (int i = 0; i < m_presets.size(); ++i) {
        if (m_presets[i].config.kind == ProviderKind::appleTranslation) {
            m_addMenu->actions()[i]->setEnabled(!hasOnDevice);
        }
    }
}

void ServicesPane::refreshEditor()
{
    const auto instance = m_model->selectedInstance();
    m_configSection->setVisible(instance.has_value());
    if (!instance) {
        return;
    }
    const bool allowsCustomEndpoint = instance->allowsCustomEndpoint();
    const bool isLocal = instance->kind == ProviderKind::appleTranslation;

    if (m_nameField->text() != instance->name) {
        m_nameField->setText(instance->name);
    }
    m_kindPicker->setCurrentIndex(m_kindPicker->findData(static_cast<int>(instance->kind)));
    m_kindPicker->setEnabled(allowsCustomEndpoint);
    QString note = detail(instance->kind);
    if (!allowsCustomEndpoint) {
        note.replace(QStringLiteral("{base}"), instance->baseURL.toString(QUrl::FullyEncoded));
    }
    m_protocolRow->setNote(note);

    m_baseURLRow->setVisible(allowsCustomEndpoint);
    if (m_baseURLField->text() != m_model->baseURLText()) {
        m_baseURLField->setText(m_model->baseURLText());
    }
    m_baseURLHintRow->setVisible(allowsCustomEndpoint && m_model->baseURLInvalid());
    m_localNoteRow->setVisible(isLocal);

    m_modelRow->setVisible(!isLocal);
    m_keyRow->setVisible(!isLocal);
    if (m_modelField->text() != instance->model) {
        m_modelField->setText(instance->model);
    }
    QStringList choices = m_model->fetchedModels();
    if (choices.isEmpty() && instance->presetID) {
        if (const auto preset = ProviderPreset::preset(*instance->presetID)) {
            choices = preset->models;
        }
    }
    if (choices != m_shownModelChoices) {
        m_shownModelChoices = choices;
        m_modelMenu->clear();
        for (const QString& name : choices) {
            m_modelMenu->addAction(name, this,
                [this, name] { m_model->update(true, [&](ServiceInstance& edited) { edited.model = name; }); });
        }
    }
    m_modelMenuButton->setVisible(!choices.isEmpty());
    m_fetchButton->setEnabled(!m_model->isBusy());

    m_keyField->setEchoMode(m_model->revealKey() ? QLineEdit::Normal : QLineEdit::Password);
    m_keyField->setFont(m_model->revealKey() ? SettingsStyle::monospacedFont() : SettingsStyle::bodyFont());
    if (m_keyField->text() != m_model->apiKey()) {
        m_keyField->setText(m_model->apiKey());
    }
    // Until the keyring answers the field says so, and takes no typing that
    // the answer would overwrite.
    m_keyField->setReadOnly(m_model->isReadingKey());
    m_keyField->setPlaceholderText(m_model->isReadingKey() ? TrApp::tr("正在读取密钥环…") : QString());
    static_cast<SymbolButton*>(m_revealButton)
        ->setSymbol(m_model->revealKey() ? QStringLiteral("eye.slash") : QStringLiteral("eye"));
    m_keyCount->setText(
        m_model->apiKey().isEmpty() ? QString() : TrApp::tr("%n 字符", nullptr, int(graphemeCount(m_model->apiKey()))));

    m_testButton->setEnabled(!m_model->isBusy());
    m_busyIndicator->setVisible(m_model->isBusy());
    const auto& status = m_model->status();
    m_statusLine->setVisible(status.has_value());
    if (status) {
        m_statusLabel->setText(status->text);
        // A short status keeps the copy button right after it; a long one wraps
        // in all the room the line has.
        const int textWidth = m_statusLabel->fontMetrics().horizontalAdvance(status->text) + 4;
        // Capped so that the form fits the narrowest window.
        m_statusLabel->setMinimumWidth(qMin(textWidth, 240));
        m_statusLabel->setMaximumWidth(textWidth);
        SettingsStyle::setTextColor(
            m_statusLabel, status->isError ? SettingsStyle::errorColor(this) : SettingsStyle::secondaryColor(this));
        m_statusLabel->setProperty("isError", status->isError);
        m_copyButton->setVisible(status->isError);
    }
}

void ServicesPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_emptyState->setGeometry(m_list->viewport()->rect());
}

void ServicesPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_emptyState->setGeometry(m_list->viewport()->rect());
}

void ServicesPane::copyStatus()
{
    if (!m_model || !m_model->status()) {
        return;
    }
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    auto* mime = new QMimeData;
    mime->setText(m_model->status()->text);
    clipboard->setMimeData(mime);
}

QWidget* buildServicesPane(const PaneInputs& inputs, QWidget* parent)
{
    return new ServicesPane(inputs.model, inputs.presets, parent);
}

} // namespace qelt
