#pragma once

// The content of the settings window: a sidebar of the panes in their two
// groups and a detail area that builds the selected pane afresh each time it
// is selected, from the settings model, the context of this presentation and
// the settings stores as they are at that moment. The context stays current
// within the presentation: the action and profile lists and the rewrite
// language that a pane reports are what the next pane built starts from.
//
// Where the desktop has no tray, the window stands in for the tray menu: its
// commands that no pane offers (translating the clipboard's picture, pause
// and continue, quit) sit at the foot of the sidebar. Ctrl+Q quits, as the
// tray menu shows for its quit, with or without a tray.

#include "QeltApp/settings/SettingsContext.h"
#include "QeltApp/settings/SettingsPane.h"
#include "QeltLLM/ProviderPreset.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace qelt
{

class DesktopSeams;
class SettingsModel;
class UserDefaults;

// What the window's panes work on besides the model and the context.
struct SettingsEnvironment {
    UserDefaults* defaults = nullptr; // null: the standard user defaults
    DesktopSeams* seams = nullptr; // null: the desktop's own
    QList<ProviderPreset> presets = ProviderPreset::all();
};

class SettingsRootView : public QWidget
{
public:
    static constexpr int minimumWidth = 700;
    static constexpr int minimumHeight = 480;
    static constexpr int sidebarMinimumWidth = 168;
    static constexpr int sidebarIdealWidth = 176;
    static constexpr int sidebarMaximumWidth = 220;
    static constexpr int detailMinimumWidth = 460;

    SettingsRootView(SettingsModel* model, SettingsContext context, SettingsPane pane,
        SettingsEnvironment environment = {}, QWidget* parent = nullptr);

    SettingsPane pane() const
    {
        return m_pane;
    }
    void setPane(SettingsPane pane);
    // What the running system learned of the accessibility permission since
    // the context was made: the general pane on show says it at once.
    void setAccessibilityTrusted(bool trusted);
    // Whether the desktop has a tray now and whether Qelt is paused: the tray
    // menu's commands at the foot of the sidebar follow at once.
    void setTrayState(bool trayMissing, bool paused);
    const SettingsContext& context() const
    {
        return m_context;
    }
    QWidget* detail() const
    {
        return m_detail;
    }
    QListWidget* sidebar() const
    {
        return m_sidebar;
    }
    // The tray menu's commands the window stands in for, under the sidebar:
    // shown only while the desktop has no tray.
    QWidget* trayCommands() const
    {
        return m_trayCommands;
    }

protected:
    // Tab and Shift+Tab go through the sidebar and the pane in reading order.
    bool focusNextPrevChild(bool next) override;

private:
    void buildSidebar();
    void buildTrayCommands();
    void showTrayState();
    // Ends Qelt as the tray menu's quit does (the window's Ctrl+Q and its button).
    void quit();
    // The sidebar's colours, worked out from the palette (again after a theme change).
    void shadeSidebar();
    void keepContextCurrent();
    void followSidebar();

    QPointer<SettingsModel> m_model;
    SettingsContext m_context;
    SettingsPane m_pane;
    SettingsEnvironment m_environment;
    QListWidget* m_sidebar = nullptr;
    QWidget* m_trayCommands = nullptr;
    QPushButton* m_translateClipboardImage = nullptr;
    QPushButton* m_togglePause = nullptr;
    QPushButton* m_quit = nullptr;
    QWidget* m_detailArea = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_detail = nullptr;
};

} // namespace qelt
