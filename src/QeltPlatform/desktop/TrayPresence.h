#pragma once

// Tells when the desktop's system tray comes or goes while Qelt runs: on X11
// the tray's selection changing hands, as Qt's xcb platform reports it (Qt
// moves its tray icon on the same report). Where the platform reports no such
// change (offscreen), nothing is ever told. The tray is then looked up with
// QSystemTrayIcon::isSystemTrayAvailable().

#include <QObject>

#include <functional>

namespace qelt
{

class TrayPresence final : public QObject
{
    Q_OBJECT

public:
    // `onChange` runs from the event loop after each change.
    explicit TrayPresence(std::function<void()> onChange, QObject* parent = nullptr);

    // Whether the platform reports the tray's changes at all.
    bool isWatching() const
    {
        return m_watching;
    }

private Q_SLOTS:
    void trayChanged();

private:
    std::function<void()> m_onChange;
    bool m_watching = false;
};

} // namespace qelt
