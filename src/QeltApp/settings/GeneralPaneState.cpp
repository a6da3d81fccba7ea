#include "QeltApp/settings/GeneralPaneState.h"

#include "QeltApp/settings/SettingsKeys.h"
#include "QeltApp/settings/SwitchSettings.h"
#include "QeltCore/Strings.h"

namespace qelt
{

GeneralPaneState::GeneralPaneState(SettingsContext context, UserDefaults& defaults)
    : m_context(std::move(context))
    , m_defaults(defaults)
    , m_dumpText(DiagnosticsSetting::isEnabled(defaults))
    , m_launchAtLogin(LaunchAtLogin::isOn())
    , m_launchState(LaunchAtLogin::state())
    , m_uiLanguage(UILanguageSetting::current(defaults))
    , m_initialUILanguage(UILanguageSetting::launchChoice().value_or(m_uiLanguage))
{
}

void GeneralPaneState::applyLaunchAtLogin(bool wanted)
{
    m_launchAtLogin = wanted;
    const auto done = LaunchAtLogin::set(wanted);
    if (done) {
        m_launchFailure.reset();
    } else {
        m_launchFailure = TrApp::tr("设置开机启动失败：%1").arg(done.error());
    }
    refreshLaunchAtLogin();
}

void GeneralPaneState::refreshLaunchAtLogin()
{
    m_launchState = LaunchAtLogin::state();
    m_launchAtLogin = LaunchAtLogin::isOn();
}

void GeneralPaneState::chooseUILanguage(UILanguageSetting::Choice choice)
{
    if (choice == m_uiLanguage) {
        return;
    }
    m_uiLanguage = choice;
    UILanguageSetting::apply(choice, m_defaults);
}

void GeneralPaneState::setDumpText(bool on)
{
    if (on == m_dumpText) {
        return;
    }
    m_dumpText = on;
    m_defaults.setBool(SettingsKeys::dumpText, on);
}

void GeneralPaneState::relaunch(const Relaunch::Starter& start, const std::function<void()>& quit)
{
    const auto done = Relaunch::relaunch(start, quit);
    if (done) {
        m_relaunchFailure.reset();
    } else {
        m_relaunchFailure = done.error();
    }
}

QString GeneralPaneState::supportFolder() const
{
    return m_context.supportDirectory.toLocalFile();
}

} // namespace qelt
