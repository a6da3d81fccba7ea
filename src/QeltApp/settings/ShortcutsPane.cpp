#include "QeltApp/settings/SettingsPaneFactory.h"

namespace qelt
{

QWidget* buildShortcutsPane(const PaneInputs&, QWidget* parent)
{
    return unavailablePane(parent);
}

} // namespace qelt
