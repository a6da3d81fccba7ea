#pragma once

// Owns the settings window for the life of the process. Every request to show
// it hands in a fresh context, which replaces the window's content; a window
// that was closed (only hidden) reopens on the services pane with no service
// selected.

#include "QeltApp/settings/SettingsContext.h"
#include "QeltApp/settings/SettingsRootView.h"
#include "QeltPlatform/overlay/OverlayBeside.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace qelt
{

class SettingsModel;

class SettingsWindowController : public QObject
{
public:
    static constexpr int contentWidth = 760;
    static constexpr int contentHeight = 600;

    // The window is built but not shown.
    SettingsWindowController(
        SettingsModel* model, SettingsContext context, SettingsEnvironment environment = {}, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    void present(SettingsContext context);
    // The permission as the running system now knows it, for the content on show.
    void setAccessibilityTrusted(bool trusted);
    // Whether the desktop has a tray now and whether Qelt is paused, for the content on show.
    void setTrayState(bool trayMissing, bool paused);
    // The user pressed a mouse button or a key, or turned the wheel, in the
    // window or a window opened over it.
    void setInputHandler(std::function<void()> handler);
    // The window with the frame the window manager puts round it, and the
    // tray menu's commands at its foot, in the desktop code's global space:
    // what a message those commands bring up keeps clear of.
    OverlayBeside beside() const;

    QWidget* window() const
    {
        return m_window.get();
    }
    SettingsRootView* rootView() const
    {
        return m_root;
    }

private:
    void setRoot(SettingsContext context);

    QPointer<SettingsModel> m_model;
    SettingsEnvironment m_environment;
    std::unique_ptr<QWidget> m_window;
    SettingsRootView* m_root = nullptr;
    std::function<void()> m_inputHandler;
};

} // namespace qelt
