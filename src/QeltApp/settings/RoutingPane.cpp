#include "QeltApp/settings/RoutingPane.h"

#include "QeltApp/settings/SettingsModel.h"
#include "QeltApp/settings/PaneKit.h"
#include "QeltApp/settings/SettingsPaneFactory.h"
#include "QeltApp/settings/SettingsRow.h"
#include "QeltApp/settings/SettingsStyle.h"
#include "QeltApp/settings/SettingsSymbols.h"
#include "QeltCore/Strings.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace qelt
{

namespace
{

QComboBox* makePicker()
{
    auto* picker = new QComboBox;
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return picker;
}

std::optional<QUuid> pickedID(QComboBox* picker, int index)
{
    const QString text = picker->itemData(index).toString();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return QUuid::fromString(text);
}

} // namespace

RoutingPane::RoutingPane(SettingsModel* model, QString followDefaultLabel, bool onDeviceTranslation, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_onDeviceTranslation(onDeviceTranslation)
    , m_followDefaultLabel(std::move(followDefaultLabel))
{
    m_stack = new QStackedLayout(this);

    m_emptyState = new QWidget(this);
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    auto* empty = new QVBoxLayout(m_emptyState);
    empty->addStretch(1);
    auto* symbol = new QLabel(m_emptyState);
    SettingsStyle::followSymbol(
        symbol, QStringLiteral("arrow.triangle.branch"), 32, [this] { return SettingsStyle::secondaryColor(this); });
    symbol->setAlignment(Qt::AlignHCenter);
    empty->addWidget(symbol);
    auto* title = new QLabel(TrApp::tr("还没有可用的服务"), m_emptyState);
    QFont titleFont = SettingsStyle::bodyFont();
    titleFont.setWeight(QFont::DemiBold);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter);
    empty->addWidget(title);
    auto* description = SettingsStyle::captionLabel(
        TrApp::tr("先到「模型」加一条并填上 API Key，再回来分配"), QStringLiteral("secondary"), true, m_emptyState);
    description->setAlignment(Qt::AlignHCenter);
    empty->addWidget(description);
    empty->addStretch(2);
    m_stack->addWidget(m_emptyState);

    auto* scroll = PaneKit::formScrollArea(this);
    m_form = new QWidget(scroll);
    m_form->setObjectName(QStringLiteral("routingForm"));
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    auto* section = new SettingsStyle::Section(TrApp::tr("每个功能用哪个服务"), m_form);
    section->setFooter(TrApp::tr("改写要的是质量，截图翻译要的是快和便宜 —— 同一个模型很难兼顾，所以可以分开指定。"));

    m_defaultPicker = makePicker();
    m_defaultPicker->setObjectName(QStringLiteral("defaultPicker"));
    connect(m_defaultPicker, &QComboBox::activated, this, [this](int index) {
        if (const auto id = pickedID(m_defaultPicker, index)) {
            m_model->setDefault(*id);
        }
    });
    m_defaultRow = new SettingsRow(TrApp::tr("默认服务"), defaultNote(), m_defaultPicker, nullptr);
    section->rows()->addWidget(m_defaultRow);
    for (ServiceChannel channel : allServiceChannels) {
        QComboBox* picker = makePicker();
        picker->setObjectName(QStringLiteral("picker.") + rawValue(channel));
        connect(picker, &QComboBox::activated, this,
            [this, picker, channel](int index) { m_model->setOverride(channel, pickedID(picker, index)); });
        auto* row = new SettingsRow(displayName(channel), note(channel), picker, nullptr);
        m_channelPickers[channel] = picker;
        m_channelRows[channel] = row;
        section->rows()->addWidget(row);
    }
    column->addWidget(section);
    column->addStretch(1);
    scroll->setWidget(m_form);
    m_stack->addWidget(scroll);

    connect(m_model, &SettingsModel::settingsChanged, this, &RoutingPane::refresh);
    refresh();
}

bool RoutingPane::hasOnDeviceService() const
{
    if (!m_onDeviceTranslation || !m_model) {
        return false;
    }
    for (const ServiceInstance& instance : m_model->settings().instances) {
        if (instance.kind == ProviderKind::appleTranslation) {
            return true;
        }
    }
    return false;
}

QString RoutingPane::defaultNote() const
{
    QString text = TrApp::tr("没有单独指定的功能都用它");
    if (hasOnDeviceService()) {
        text += TrApp::tr("。系统翻译不能当默认 —— 改写会兜底到默认服务，而它只会翻译");
    }
    return text;
}

QString RoutingPane::note(ServiceChannel channel) const
{
    QString text = qelt::note(channel);
    if (channel == ServiceChannel::rewrite && hasOnDeviceService()) {
        text += TrApp::tr("。系统翻译不在列表里：它只会翻译，看不懂改写指令");
    }
    return text;
}

void RoutingPane::fillPicker(QComboBox* picker, bool includeFollowDefault, const std::optional<QUuid>& selection,
    const std::function<bool(ProviderKind)>& accepts)
{
    const QSignalBlocker block(picker);
    picker->clear();
    if (includeFollowDefault) {
        picker->addItem(m_followDefaultLabel, QString());
    }
    for (const ServiceInstance& instance : m_model->settings().instances) {
        if (accepts(instance.kind)) {
            picker->addItem(instance.name, instance.id.toString(QUuid::WithoutBraces).toUpper());
        }
    }
    const QString wanted = selection ? selection->toString(QUuid::WithoutBraces).toUpper() : QString();
    picker->setCurrentIndex(picker->findData(wanted));
}

void RoutingPane::refresh()
{
    if (!m_model) {
        return;
    }
    const ServiceSettings& settings = m_model->settings();
    if (settings.instances.isEmpty()) {
        m_stack->setCurrentWidget(m_emptyState);
        return;
    }
    m_stack->setCurrentIndex(1);
    const auto defaultInstance = settings.defaultInstance();
    fillPicker(m_defaultPicker, false, defaultInstance ? std::optional(defaultInstance->id) : std::nullopt,
        [](ProviderKind kind) { return canBeDefault(kind); });
    const bool onDevice = m_onDeviceTranslation;
    m_defaultRow->setNote(defaultNote());
    for (ServiceChannel channel : allServiceChannels) {
        const auto found = settings.routing.overrides.find(channel);
        const std::optional<QUuid> selection
            = found == settings.routing.overrides.end() ? std::nullopt : std::optional(found->second);
        fillPicker(m_channelPickers[channel], true, selection, [channel, onDevice](ProviderKind kind) {
            return kind != ProviderKind::appleTranslation || (onDevice && channel != ServiceChannel::rewrite);
        });
        m_channelRows[channel]->setNote(note(channel));
    }
}

QWidget* buildRoutingPane(const PaneInputs& inputs, QWidget* parent)
{
    const bool onDevice = std::any_of(inputs.presets.begin(), inputs.presets.end(),
        [](const ProviderPreset& preset) { return preset.config.kind == ProviderKind::appleTranslation; });
    return new RoutingPane(inputs.model, TrApp::tr("跟随默认"), onDevice, parent);
}

} // namespace qelt
