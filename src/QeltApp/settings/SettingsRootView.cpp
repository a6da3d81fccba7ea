#include "QeltApp/settings/SettingsRootView.h"

#include "QeltApp/settings/RoutingPane.h"
#include "QeltApp/settings/ServicesPane.h"
#include "QeltApp/settings/SettingsModel.h"
#include "QeltApp/settings/SettingsStyle.h"
#include "QeltApp/settings/SettingsSymbols.h"
#include "QeltCore/Strings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QVBoxLayout>

namespace qelt
{

namespace
{

// A pane whose page has not been built yet: its title and one line.
QWidget* unavailablePane(QWidget* parent)
{
    auto* pane = new QWidget(parent);
    pane->setObjectName(QStringLiteral("unavailablePane"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(24, 8, 24, 24);
    auto* line
        = SettingsStyle::captionLabel(TrApp::tr("这一页暂时还不可用。"), QStringLiteral("secondary"), true, pane);
    line->setObjectName(QStringLiteral("unavailableNote"));
    column->addWidget(line);
    column->addStretch(1);
    return pane;
}

} // namespace

SettingsRootView::SettingsRootView(
    SettingsModel* model, SettingsContext context, SettingsPane pane, QList<ProviderPreset> presets, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_context(std::move(context))
    , m_pane(pane)
    , m_presets(std::move(presets))
{
    setMinimumSize(minimumWidth, minimumHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->setHandleWidth(1);
    layout->addWidget(split);

    buildSidebar();
    split->addWidget(m_sidebar);

    m_detailArea = new QWidget(split);
    m_detailArea->setMinimumWidth(detailMinimumWidth);
    m_detailLayout = new QVBoxLayout(m_detailArea);
    m_detailLayout->setContentsMargins(0, 12, 0, 0);
    m_detailLayout->setSpacing(8);
    m_title = new QLabel(m_detailArea);
    m_title->setObjectName(QStringLiteral("paneTitle"));
    QFont titleFont = SettingsStyle::bodyFont();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setContentsMargins(20, 0, 20, 0);
    m_detailLayout->addWidget(m_title);
    split->addWidget(m_detailArea);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({ sidebarIdealWidth, 10000 });

    setPane(m_pane);
}

void SettingsRootView::buildSidebar()
{
    m_sidebar = new QListWidget(this);
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    m_sidebar->setMinimumWidth(sidebarMinimumWidth);
    m_sidebar->setMaximumWidth(sidebarMaximumWidth);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setIconSize(QSize(16, 16));
    m_sidebar->setSpacing(1);
    QPalette pal = m_sidebar->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    m_sidebar->setPalette(pal);

    std::optional<SettingsPaneGroup> currentGroup;
    for (SettingsPane pane : allSettingsPanes) {
        if (group(pane) != currentGroup) {
            currentGroup = group(pane);
            auto* heading = new QListWidgetItem(title(*currentGroup), m_sidebar);
            heading->setFlags(Qt::NoItemFlags);
            heading->setFont(SettingsStyle::caption2Font());
            heading->setForeground(SettingsStyle::secondaryColor(this));
        }
        QIcon icon = SettingsSymbols::icon(symbolName(pane), SettingsStyle::accentColor(this));
        const QIcon selected = SettingsSymbols::icon(symbolName(pane), palette().color(QPalette::HighlightedText));
        for (const QSize size : { QSize(16, 16), QSize(32, 32) }) {
            icon.addPixmap(selected.pixmap(size), QIcon::Selected);
        }
        auto* item = new QListWidgetItem(icon, title(pane), m_sidebar);
        item->setData(Qt::UserRole, rawValue(pane));
        item->setSizeHint(QSize(0, 26));
    }
    connect(m_sidebar, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (!item) {
            return;
        }
        if (const auto pane = settingsPaneFromRawValue(item->data(Qt::UserRole).toString()); pane && *pane != m_pane) {
            setPane(*pane);
        }
    });
}

void SettingsRootView::setPane(SettingsPane pane)
{
    m_pane = pane;
    {
        const QSignalBlocker block(m_sidebar);
        for (int i = 0; i < m_sidebar->count(); ++i) {
            if (m_sidebar->item(i)->data(Qt::UserRole).toString() == rawValue(pane)) {
                m_sidebar->setCurrentRow(i);
            }
        }
    }
    m_title->setText(title(pane));
    if (m_detail) {
        m_detail->hide();
        m_detail->deleteLater();
    }
    m_detail = makePane(pane);
    m_detail->setObjectName(
        m_detail->objectName().isEmpty() ? QStringLiteral("pane.") + rawValue(pane) : m_detail->objectName());
    m_detailLayout->addWidget(m_detail, 1);
}

QWidget* SettingsRootView::makePane(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::services:
        return new ServicesPane(m_model, m_presets, m_detailArea);
    case SettingsPane::routing:
        return new RoutingPane(m_model, TrApp::tr("跟随默认"), m_detailArea);
    default:
        return unavailablePane(m_detailArea);
    }
}

} // namespace qelt
