// Gallery pages of the shortcuts pane while a key cap records and after a
// refused combination, and of the appearance pane with the pointer over the
// capsule's first button.

#include "SettingsPages.h"

#include "QeltApp/settings/OverlayPreviewHost.h"
#include "QeltApp/settings/SettingsRootView.h"
#include "QeltApp/settings/ShortcutRecorder.h"
#include "QeltCore/actions/OverlayAction.h"

#include <QApplication>
#include <QKeyEvent>

namespace qelt::gallery
{

namespace
{

ShortcutRecorder* rewriteCap(SettingsRootView* root)
{
    return root->findChild<ShortcutRecorder*>(QStringLiteral("rewriteShortcut"));
}

const Registrar shortcutsRecording(QStringLiteral("settings-shortcuts-recording"), [](const Context& context) {
    return settingsWindowPage(context, SettingsPane::shortcuts, {}, [](SettingsRootView* root) {
        if (ShortcutRecorder* cap = rewriteCap(root)) {
            cap->click();
        }
    });
});

// Alt+T on the rewrite row: the other shortcut holds it.
const Registrar shortcutsRefused(QStringLiteral("settings-shortcuts-refused"), [](const Context& context) {
    return settingsWindowPage(context, SettingsPane::shortcuts, {}, [](SettingsRootView* root) {
        if (ShortcutRecorder* cap = rewriteCap(root)) {
            cap->click();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_T, Qt::AltModifier);
            QApplication::sendEvent(cap, &press);
        }
    });
});

// The pointer over the capsule's first button, as the preview shows it.
const Registrar appearanceHover(QStringLiteral("settings-appearance-hover"), [](const Context& context) {
    return settingsWindowPage(context, SettingsPane::appearance, {}, [](SettingsRootView* root) {
        if (auto* preview = root->findChild<OverlayPreviewHost*>(QStringLiteral("overlayPreview"));
            preview && preview->surface()) {
            preview->surface()->setHighlight(OverlayAction::translateID);
        }
    });
});

} // namespace

} // namespace qelt::gallery
