#include "QeltApp/settings/SettingsPaneFactory.h"
#include "QeltApp/settings/ShortcutsPaneView.h"

#include "QeltCore/UserDefaults.h"

namespace qelt
{

QWidget* buildShortcutsPane(const PaneInputs& inputs, QWidget* parent)
{
    return new ShortcutsPaneView(inputs.context, inputs.defaults ? *inputs.defaults : UserDefaults::standard(), parent);
}

} // namespace qelt
