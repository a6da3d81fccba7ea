#include "QeltApp/settings/SettingsRootView.h"

#include "QeltApp/StatusItemController.h"
#include "QeltApp/settings/DesktopSeams.h"
#include "QeltApp/settings/PaneAccessibility.h"
#include "QeltApp/settings/PaneKit.h"
#include "QeltApp/settings/SettingsModel.h"
#include "QeltApp/settings/SettingsPaneFactory.h"
#include "QeltApp/settings/SettingsStyle.h"
#include "QeltApp/settings/SettingsSymbols.h"
#include "QeltCore/Strings.h"
#include "QeltCore/UserDefaults.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

namespace qelt
{

SettingsRootView::SettingsRootView(
    SettingsModel* model, SettingsContext context, SettingsPane pane, SettingsEnvironment environment, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_context(std::move(context))
    , m_pane(pane)
    , m_environment(std::move(environment))
{
    if (!m_environment.defaults) {
        m_environment.defaults = &UserDefaults::standard();
    }
    if (!m_environment.seams) {
        m_environment.seams = &SystemDesktopSeams::shared();
    }
    keepContextCurrent();
    setMinimumSize(minimumWidth, minimumHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("split"));
    split->setChildrenCollapsible(false);
    split->setHandleWidth(1);
    layout->addWidget(split);

    // The sidebar, and under it the tray menu's commands while there is no tray.
    auto* column = new QWidget(split);
    column->setObjectName(QStringLiteral("sidebarColumn"));
    column->setMaximumWidth(sidebarMaximumWidth);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    buildSidebar();
    columnLayout->addWidget(m_sidebar, 1);
    buildTrayCommands();
    columnLayout->addWidget(m_trayCommands);
    split->addWidget(column);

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

    // Quits as the tray menu's quit does, and with the key it shows for it.
    auto* quit = new QShortcut(StatusItemController::shortcut(StatusItemController::Command::quit), this);
    connect(quit, &QShortcut::activated, this, &SettingsRootView::quit);
}

void SettingsRootView::quit()
{
    if (m_context.onQuit) {
        m_context.onQuit();
    }
}

void SettingsRootView::buildTrayCommands()
{
    using Command = StatusItemController::Command;
    m_trayCommands = new QWidget(this);
    m_trayCommands->setObjectName(QStringLiteral("trayCommands"));
    auto* layout = new QVBoxLayout(m_trayCommands);
    layout->setContentsMargins(8, 0, 8, 10);
    layout->setSpacing(6);
    auto* line = new QFrame(m_trayCommands);
    line->setFrameShape(QFrame::HLine);
    SettingsStyle::tertiaryLine(line);
    layout->addWidget(line);
    layout->addSpacing(2);
    // The menu's own titles; each button is named by its title.
    const auto button = [this, layout](const QString& name, Command command, auto onClicked) {
        auto* made = new SmallButton(StatusItemController::title(command), m_trayCommands);
        made->setObjectName(name);
        made->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        connect(made, &QPushButton::clicked, this, onClicked);
        layout->addWidget(made);
        return made;
    };
    m_translateClipboardImage
        = button(QStringLiteral("translateClipboardImageButton"), Command::translateClipboardImage, [this] {
              // As in the menu: nothing is translated while paused.
              if (!m_context.paused && m_context.onTranslateClipboardImage) {
                  m_context.onTranslateClipboardImage();
              }
          });
    m_togglePause = button(QStringLiteral("togglePauseButton"), Command::togglePause, [this] {
        // The state changes once the system has paused or continued (setTrayState).
        if (m_context.onTogglePause) {
            m_context.onTogglePause(!m_context.paused);
        }
    });
    m_quit = button(QStringLiteral("quitButton"), Command::quit, [this] { quit(); });
    showTrayState();
}

void SettingsRootView::showTrayState()
{
    using Command = StatusItemController::Command;
    m_togglePause->setText(StatusItemController::title(Command::togglePause, m_context.paused));
    m_translateClipboardImage->setEnabled(!m_context.paused);
    m_trayCommands->setVisible(m_context.trayMissing);
}

void SettingsRootView::setTrayState(bool trayMissing, bool paused)
{
    m_context.trayMissing = trayMissing;
    m_context.paused = paused;
    showTrayState();
}

void SettingsRootView::buildSidebar()
{
    m_sidebar = new QListWidget(this);
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    // The group headings are headings, heard as such and never selected.
    PaneKit::setHeadedList(m_sidebar);
    m_sidebar->setAccessibleName(TrApp::tr("设置页面"));
    m_sidebar->setMinimumWidth(sidebarMinimumWidth);
    m_sidebar->setMaximumWidth(sidebarMaximumWidth);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setIconSize(QSize(16, 16));
    m_sidebar->setSpacing(1);

    std::optional<SettingsPaneGroup> currentGroup;
    for (SettingsPane pane : allSettingsPanes) {
        if (group(pane) != currentGroup) {
            currentGroup = group(pane);
            auto* heading = new QListWidgetItem(title(*currentGroup), m_sidebar);
            heading->setFlags(Qt::NoItemFlags);
            heading->setFont(SettingsStyle::caption2Font());
        }
        auto* item = new QListWidgetItem(title(pane), m_sidebar);
        item->setData(Qt::UserRole, rawValue(pane));
        item->setSizeHint(QSize(0, 26));
    }
    SettingsStyle::followPalette(m_sidebar, [this] { shadeSidebar(); });
    // The pane follows its entry however the entry was selected: a click, the
    // arrow keys, or the select action of assistive technology.
    connect(m_sidebar, &QListWidget::currentItemChanged, this, &SettingsRootView::followSidebar);
    connect(m_sidebar, &QListWidget::itemSelectionChanged, this, &SettingsRootView::followSidebar);
}

void SettingsRootView::shadeSidebar()
{
    // The sidebar sits on the window colour; the rest of its colours are the
    // view's (the selection's from the application palette).
    QPalette pal = m_sidebar->palette();
    pal.setColor(QPalette::Base, palette().color(QPalette::Window));
    m_sidebar->setPalette(pal);
    for (int i = 0; i < m_sidebar->count(); ++i) {
        QListWidgetItem* item = m_sidebar->item(i);
        const auto pane = settingsPaneFromRawValue(item->data(Qt::UserRole).toString());
        if (!pane) {
            item->setForeground(SettingsStyle::secondaryColor(this));
            continue;
        }
        QIcon icon = SettingsSymbols::icon(symbolName(*pane), SettingsStyle::accentColor(this));
        const QIcon selected = SettingsSymbols::icon(symbolName(*pane), palette().color(QPalette::HighlightedText));
        for (const QSize size : { QSize(16, 16), QSize(32, 32) }) {
            icon.addPixmap(selected.pixmap(size), QIcon::Selected);
        }
        item->setIcon(icon);
    }
}

void SettingsRootView::followSidebar()
{
    const QList<QListWidgetItem*> selected = m_sidebar->selectedItems();
    QListWidgetItem* item = selected.isEmpty() ? m_sidebar->currentItem() : selected.first();
    if (!item) {
        return;
    }
    if (const auto pane = settingsPaneFromRawValue(item->data(Qt::UserRole).toString()); pane && *pane != m_pane) {
        setPane(*pane);
    }
}

void SettingsRootView::keepContextCurrent()
{
    const QPointer<SettingsRootView> self(this);
    m_context.onActionsChanged = [self, forward = m_context.onActionsChanged](const QList<ActionDefinition>& actions) {
        if (self) {
            self->m_context.actions = actions;
        }
        if (forward) {
            forward(actions);
        }
    };
    m_context.onRewriteProfilesChanged
        = [self, forward = m_context.onRewriteProfilesChanged](const QList<RewriteProfile>& profiles) {
              if (self) {
                  self->m_context.rewriteProfiles = profiles;
              }
              if (forward) {
                  forward(profiles);
              }
          };
    m_context.onRewriteLanguageChanged
        = [self, forward = m_context.onRewriteLanguageChanged](TranslationLanguage language) {
              if (self) {
                  self->m_context.rewriteLanguage = language;
              }
              if (forward) {
                  forward(language);
              }
          };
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
    PaneInputs inputs;
    inputs.model = m_model;
    inputs.context = m_context;
    inputs.defaults = m_environment.defaults;
    inputs.seams = m_environment.seams;
    inputs.presets = m_environment.presets;
    inputs.navigate = [self = QPointer<SettingsRootView>(this)](SettingsPane next) {
        if (self) {
            self->setPane(next);
        }
    };
    m_detail = buildPane(pane, inputs, m_detailArea);
    m_detail->setObjectName(
        m_detail->objectName().isEmpty() ? QStringLiteral("pane.") + rawValue(pane) : m_detail->objectName());
    // The pane is the region its title names.
    if (m_detail->accessibleName().isEmpty()) {
        m_detail->setAccessibleName(title(pane));
    }
    m_detailLayout->addWidget(m_detail, 1);
    PaneKit::quietScrollAreas(m_detail);
    PaneKit::useKitSwitches(m_detail);
    PaneKit::useKitPickers(m_detail);
}

void SettingsRootView::setAccessibilityTrusted(bool trusted)
{
    if (m_context.accessibilityTrusted == trusted) {
        return;
    }
    m_context.accessibilityTrusted = trusted;
    if (m_pane == SettingsPane::general) {
        setPane(m_pane);
    }
}

bool SettingsRootView::focusNextPrevChild(bool next)
{
    return PaneKit::moveFocus(this, next) || QWidget::focusNextPrevChild(next);
}

} // namespace qelt
