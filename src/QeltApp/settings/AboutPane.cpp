#include "QeltApp/settings/AboutPane.h"

#include "QeltApp/settings/SettingsPaneFactory.h"
#include "QeltApp/settings/SettingsRow.h"
#include "QeltApp/settings/SettingsStyle.h"
#include "QeltCore/Strings.h"
#include "QeltCore/UserDefaults.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qelt
{

QString AboutPane::materialName(OverlayStyle::Surface surface, bool liquidGlassAvailable)
{
    switch (surface) {
    case OverlayStyle::Surface::card:
        return TrApp::tr("材质卡片");
    case OverlayStyle::Surface::paper:
        return TrApp::tr("纸面");
    case OverlayStyle::Surface::glass:
        return liquidGlassAvailable ? TrApp::tr("液态玻璃") : TrApp::tr("液态玻璃（系统不支持，实际为材质卡片）");
    }
    return TrApp::tr("纸面");
}

namespace
{

QLabel* valueLabel(const QString& text, const QString& name)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

QWidget* buildAboutPane(const PaneInputs& inputs, QWidget* parent)
{
    auto* pane = new QWidget(parent);
    pane->setObjectName(QStringLiteral("aboutPane"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);

    auto* facts = new SettingsStyle::Section(QString(), pane);
    facts->rows()->addWidget(new SettingsRow(
        TrApp::tr("版本"), std::nullopt, valueLabel(inputs.context.version, QStringLiteral("version")), nullptr));
    const OverlayStyle style = OverlayStyleSetting::load(inputs.defaults ? *inputs.defaults : UserDefaults::standard());
    facts->rows()->addWidget(new SettingsRow(TrApp::tr("浮层材质"), std::nullopt,
        valueLabel(
            AboutPane::materialName(style.surface, inputs.context.liquidGlassAvailable), QStringLiteral("material")),
        nullptr));
    QLabel* location = valueLabel(inputs.context.supportDirectory.toLocalFile(), QStringLiteral("dataLocation"));
    location->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    facts->rows()->addWidget(new SettingsRow(TrApp::tr("数据位置"), std::nullopt, location, nullptr));
    column->addWidget(facts);

    auto* purpose = new SettingsStyle::Section(QString(), pane);
    auto* lead = valueLabel(TrApp::tr("Qelt 面向在英文工作环境里的中文母语者：用中文打草稿，发出去的是地道英文。"),
        QStringLiteral("purpose"));
    QFont callout = SettingsStyle::bodyFont();
    callout.setPointSizeF(callout.pointSizeF() * 0.95);
    lead->setFont(callout);
    purpose->rows()->addWidget(lead);
    // The page is named as the sidebar names it, in either language.
    auto* privacy = SettingsStyle::captionLabel(
        TrApp::tr("请求直连你在「%1」页填的地址，不经任何第三方中转。").arg(title(SettingsPane::services)),
        QStringLiteral("secondary"), true, purpose);
    privacy->setObjectName(QStringLiteral("privacy"));
    purpose->rows()->addWidget(privacy);
    column->addWidget(purpose);
    column->addStretch(1);
    return pane;
}

} // namespace qelt
