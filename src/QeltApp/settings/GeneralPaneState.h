#pragma once

// What the general pane shows and changes, without its widgets: launch at
// login (the XDG autostart entry, re-read after each switch so that the
// switch shows what really holds), the interface language (stored at once,
// shown from the next start, with a restart offered while it differs from the
// language this run shows), whether diagnostics files may hold texts, and the
// restart itself.

#include "QeltApp/Relaunch.h"
#include "QeltApp/settings/SettingsContext.h"
#include "QeltApp/settings/UILanguageSetting.h"
#include "QeltCore/UserDefaults.h"
#include "QeltPlatform/support/LaunchAtLogin.h"

#include <QString>

#include <functional>
#include <optional>

namespace qelt
{

class GeneralPaneState
{
public:
    explicit GeneralPaneState(SettingsContext context, UserDefaults& defaults = UserDefaults::standard());

    const SettingsContext& context() const
    {
        return m_context;
    }
    bool dumpText() const
    {
        return m_dumpText;
    }
    bool launchAtLogin() const
    {
        return m_launchAtLogin;
    }
    LaunchAtLogin::State launchState() const
    {
        return m_launchState;
    }
    const std::optional<QString>& launchFailure() const
    {
        return m_launchFailure;
    }
    UILanguageSetting::Choice uiLanguage() const
    {
        return m_uiLanguage;
    }
    UILanguageSetting::Choice initialUILanguage() const
    {
        return m_initialUILanguage;
    }
    bool showsRestartRow() const
    {
        return m_uiLanguage != m_initialUILanguage;
    }
    const std::optional<QString>& relaunchFailure() const
    {
        return m_relaunchFailure;
    }

    // Registers or removes the autostart entry; the switch then shows what holds.
    void applyLaunchAtLogin(bool wanted);
    // Each time the pane comes on screen: what holds now; a failure text stays.
    void refreshLaunchAtLogin();
    // Stores the choice when it changes.
    void chooseUILanguage(UILanguageSetting::Choice choice);
    // Stores the switch when it changes (false is written, not removed).
    void setDumpText(bool on);

    // Starts a new Qelt and quits this one once it runs; when it cannot start,
    // this one keeps running and relaunchFailure() says so.
    void relaunch(const Relaunch::Starter& start, const std::function<void()>& quit);

    // The support folder, where the diagnostics files and crash reports are.
    QString supportFolder() const;

private:
    SettingsContext m_context;
    UserDefaults& m_defaults;
    bool m_dumpText;
    bool m_launchAtLogin;
    LaunchAtLogin::State m_launchState;
    std::optional<QString> m_launchFailure;
    UILanguageSetting::Choice m_uiLanguage;
    UILanguageSetting::Choice m_initialUILanguage;
    std::optional<QString> m_relaunchFailure;
};

} // namespace qelt
