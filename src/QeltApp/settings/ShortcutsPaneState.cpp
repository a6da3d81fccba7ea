#include "QeltApp/settings/ShortcutsPaneState.h"

#include "QeltApp/settings/ModifierKeySetting.h"
#include "QeltCore/Log.h"
#include "QeltCore/Strings.h"
#include "QeltPlatform/input/ModifierTapMonitor.h"

namespace qelt
{

namespace
{

const QChar kIdeographicSpace(0x3000);

QString mark(bool ok)
{
    return ok ? QStringLiteral("✅") : QStringLiteral("❌");
}

} // namespace

ShortcutsPaneState::ShortcutsPaneState(SettingsContext context, UserDefaults& defaults)
    : m_context(std::move(context))
    , m_defaults(defaults)
    , m_bindings(HotkeySetting::load(defaults))
    , m_holdKey(HoldKeySetting::load(defaults))
    , m_tapKey(TapKeySetting::load(defaults))
{
}

ShortcutsPaneState::~ShortcutsPaneState()
{
    setKeyFilterActive(false);
}

StoredShortcut ShortcutsPaneState::shortcut(HotkeyTarget target) const
{
    return target == HotkeyTarget::rewrite ? m_bindings.rewrite : m_bindings.screenshot;
}

ShortcutsPaneState::HotkeyTarget ShortcutsPaneState::other(HotkeyTarget target)
{
    return target == HotkeyTarget::rewrite ? HotkeyTarget::screenshot : HotkeyTarget::rewrite;
}

void ShortcutsPaneState::begin(HotkeyTarget target)
{
    m_recording = target;
    setStatus(TrApp::tr("按下新的快捷键…"), false);
}

void ShortcutsPaneState::cancel()
{
    m_recording.reset();
    setStatus(std::nullopt, false);
}

void ShortcutsPaneState::capture(const StoredShortcut& shortcut, HotkeyTarget target)
{
    m_recording.reset();
    const StoredShortcut taken = this->shortcut(other(target));
    if (shortcut.keyCode == taken.keyCode && shortcut.modifiers == taken.modifiers) {
        setStatus(TrApp::tr("%1 已经绑给另一个动作了").arg(shortcut.display), true);
        return;
    }
    HotkeyBindings next = m_bindings;
    (target == HotkeyTarget::rewrite ? next.rewrite : next.screenshot) = shortcut;
    apply(next);
}

void ShortcutsPaneState::apply(const HotkeyBindings& bindings)
{
    const HotkeyBindings previous = m_bindings;
    m_bindings = bindings;
    HotkeySetting::save(bindings, m_defaults);
    const auto registered
        = m_context.onHotkeysChanged ? m_context.onHotkeysChanged(bindings) : SettingsContext::HotkeyRegistration {};
    if (registered.rewriteOK && registered.screenshotOK) {
        setStatus(TrApp::tr("已生效"), false);
        return;
    }
    m_bindings = previous;
    HotkeySetting::save(previous, m_defaults);
    const auto restored
        = m_context.onHotkeysChanged ? m_context.onHotkeysChanged(previous) : SettingsContext::HotkeyRegistration {};
    const QString failed = registered.rewriteOK ? TrApp::tr("截图翻译") : TrApp::tr("改写");
    if (restored.rewriteOK && restored.screenshotOK) {
        setStatus(TrApp::tr("「%1」的组合注册失败（可能被其他 App 占用），已还原").arg(failed), true);
        return;
    }
    // The previous pair did not come back either: say so, rather than claim
    // a restore that left a shortcut dead.
    log::write(QStringLiteral("快捷键还原失败：%1 改写 %2%3%4 截图翻译 %5")
                   .arg(previous.rewrite.display, mark(restored.rewriteOK), QString(kIdeographicSpace),
                       previous.screenshot.display, mark(restored.screenshotOK)));
    setStatus(TrApp::tr("「%1」的组合注册失败（可能被其他 App 占用），原来的快捷键也没能恢复").arg(failed), true);
}

bool ShortcutsPaneState::canRestoreDefaults() const
{
    return m_bindings != HotkeyBindings::defaults();
}

void ShortcutsPaneState::restoreDefaults()
{
    apply(HotkeyBindings::defaults());
}

void ShortcutsPaneState::chooseHoldKey(std::optional<ModifierKey> key)
{
    m_holdKey = key;
    HoldKeySetting::save(key, m_defaults);
    if (m_context.onHoldKeyChanged) {
        m_context.onHoldKeyChanged(key);
    }
    refreshGestureNote();
}

void ShortcutsPaneState::chooseTapKey(std::optional<ModifierKey> key)
{
    m_tapKey = key;
    TapKeySetting::save(key, m_defaults);
    if (m_context.onTapKeyChanged) {
        m_context.onTapKeyChanged(key);
    }
    refreshGestureNote();
}

void ShortcutsPaneState::refreshGestureNote()
{
    if (m_tapKey && m_tapKey == m_holdKey) {
        m_gestureNote = TrApp::tr("%1 一个键两用：快按两下改写，按住不放截图翻译").arg(keyName(*m_tapKey));
    } else {
        m_gestureNote.reset();
    }
}

void ShortcutsPaneState::setKeyFilterActive(bool active)
{
    if (active == m_hotkeysReleased) {
        return;
    }
    m_hotkeysReleased = active;
    if (m_context.onShortcutRecording) {
        m_context.onShortcutRecording(active);
    }
}

QList<std::optional<ModifierKey>> ShortcutsPaneState::holdChoices()
{
    QList<std::optional<ModifierKey>> choices { std::nullopt };
    for (ModifierKey key : allModifierKeys) {
        choices << key;
    }
    return choices;
}

QList<std::optional<ModifierKey>> ShortcutsPaneState::tapChoices()
{
    QList<std::optional<ModifierKey>> choices { std::nullopt };
    for (ModifierKey key : ModifierTapMonitor::supportedKeys) {
        choices << key;
    }
    return choices;
}

QString ShortcutsPaneState::choiceLabel(std::optional<ModifierKey> key)
{
    return key ? keyName(*key) : TrApp::tr("关闭");
}

void ShortcutsPaneState::setStatus(std::optional<QString> text, bool error)
{
    m_status = std::move(text);
    m_statusIsError = error;
}

} // namespace qelt
