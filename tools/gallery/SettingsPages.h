#pragma once

// The settings window as the gallery shows it: two services configured and a
// context filled as a running system fills it, in the page's language. Pages
// of a pane in a particular state build on it.

#include "Gallery.h"

#include "QeltApp/settings/SettingsContext.h"
#include "QeltApp/settings/SettingsPane.h"

#include <functional>
#include <memory>

namespace qelt
{
class SettingsRootView;
}

namespace qelt::gallery
{

SettingsContext filledSettingsContext(const Context& context);

// The window on `pane`; `adjust` changes the context before the window is
// built, `after` acts on the built window (selects a row, …).
std::unique_ptr<QWidget> settingsWindowPage(const Context& context, SettingsPane pane,
    const std::function<void(SettingsContext&)>& adjust = {}, const std::function<void(SettingsRootView*)>& after = {});

} // namespace qelt::gallery
