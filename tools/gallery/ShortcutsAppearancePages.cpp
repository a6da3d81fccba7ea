// Gallery pages of the shortcuts pane while a key cap records and after a
// refused combination, and of the appearance pane with the pointer over the
// capsule's first button, and of its result text section, scrolled to.

#include "SettingsPages.h"

#include "QeltApp/settings/OverlayPreviewHost.h"
#include "QeltApp/settings/SettingsRootView.h"
#include "QeltApp/settings/ShortcutRecorder.h"
#include "QeltCore/actions/OverlayAction.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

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

// The result text's rows (font, size, line spacing) below the others.
const Registrar appearanceText(QStringLiteral("settings-appearance-text"), [](const Context& context) {
    return settingsWindowPage(context, SettingsPane::appearance, {}, [](SettingsRootView* root) {
        auto* section = root->findChild<QWidget*>(QStringLiteral("section.text"));
        for (QWidget* at = section; at; at = at->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(at)) {
                // The form is laid out only once the page shows: as far as
                // it scrolls towards the section whenever its length changes.
                QScrollBar* bar = scroll->verticalScrollBar();
                QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar, scroll, section](int, int maximum) {
                    // The range follows the form's new size before its rows are placed.
                    scroll->widget()->layout()->activate();
                    bar->setValue(std::min(maximum, section->mapTo(scroll->widget(), QPoint(0, 0)).y()));
                });
                break;
            }
        }
    });
});

} // namespace

} // namespace qelt::gallery
