#include "QeltPlatform/os/x11/X11Platform.h"

#include "QeltCore/time/SteadyScheduler.h"
#include "QeltPlatform/os/x11/X11Accessibility.h"
#include "QeltPlatform/os/x11/X11BrowserAddress.h"
#include "QeltPlatform/os/x11/X11Clipboard.h"
#include "QeltPlatform/os/x11/X11Input.h"
#include "QeltPlatform/os/x11/X11Keys.h"
#include "QeltPlatform/os/x11/X11ScreenCapture.h"
#include "QeltPlatform/os/x11/X11PrimarySelection.h"
#include "QeltPlatform/os/x11/X11Screens.h"
#include "QeltPlatform/os/x11/X11Workspace.h"
#include "QeltPlatform/support/AccessibilityBusTrust.h"

namespace qelt::os
{

namespace
{

// The Linux desktop has no on-device translator: the system behaves as on a
// system without one, and the translator service is never set up.
class NoTranslation final : public TranslationBackend
{
public:
    bool isAvailable() const override
    {
        return false;
    }
    QString minimalIdentifier(const QString& languageId) const override
    {
        return languageId;
    }
    std::optional<QString> dominantLanguage(const QString&, const QStringList&) const override
    {
        return std::nullopt;
    }
    QCoro::Task<LanguageAvailabilityStatus> status(QString, QString) override
    {
        co_return LanguageAvailabilityStatus::unsupported;
    }
    QCoro::Task<std::expected<QString, QString>> translate(
        QString, std::optional<QString>, QString, CancelToken) override
    {
        co_return std::unexpected(QStringLiteral("on-device translation is not available"));
    }
    QCoro::Task<std::expected<void, QString>> prepare(QString, QString, CancelToken) override
    {
        co_return std::unexpected(QStringLiteral("on-device translation is not available"));
    }
};

class X11Platform final : public Platform
{
public:
    X11Platform()
        : m_keys(m_input)
    {
    }
    Clock& clock() override
    {
        return m_clock;
    }
    Scheduler& scheduler() override
    {
        return m_scheduler;
    }
    Accessibility& accessibility() override
    {
        return m_accessibility;
    }
    AccessibilityTrust& accessibilityTrust() override
    {
        return m_trust;
    }
    Pasteboard& generalPasteboard() override
    {
        return m_clipboard;
    }
    KeySynth& keys() override
    {
        return m_keys;
    }
    InputMonitor& input() override
    {
        return m_input;
    }
    HotkeyService& hotkeys() override
    {
        return m_input;
    }
    Workspace& workspace() override
    {
        return m_workspace;
    }
    TranslationBackend& translation() override
    {
        return m_translation;
    }
    ScreenCapture& screenCapture() override
    {
        return m_capture;
    }
    Screens& screens() override
    {
        return m_screens;
    }
    PrimarySelection& primarySelection() override
    {
        return m_primary;
    }
    BrowserAddressSource& browserAddress() override
    {
        return m_browser;
    }
    void shutDown() override
    {
        m_workspace.shutDown();
        m_accessibility.shutDown();
    }

private:
    SteadyClock m_clock;
    SteadyScheduler m_scheduler;
    x11::X11Accessibility m_accessibility;
    AccessibilityBusTrust m_trust;
    x11::X11Clipboard m_clipboard;
    x11::X11Input m_input;
    x11::X11Keys m_keys;
    x11::X11Workspace m_workspace { m_scheduler };
    NoTranslation m_translation;
    x11::X11ScreenCapture m_capture { m_scheduler };
    x11::X11Screens m_screens;
    x11::X11PrimarySelection m_primary;
    x11::X11BrowserAddress m_browser { [this] { return m_workspace.frontmostApplication(); } };
};

} // namespace

std::shared_ptr<Platform> makeX11Platform()
{
    // Qt applications expose their interfaces only when the accessibility bus
    // was on as they started: switch it on as early as we can.
    x11::X11Accessibility::setBusFlag("IsEnabled", true);
    return std::make_shared<X11Platform>();
}

} // namespace qelt::os
