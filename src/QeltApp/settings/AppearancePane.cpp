#include "QeltApp/settings/SettingsPaneFactory.h"

namespace qelt
{

QWidget* buildAppearancePane(const PaneInputs&, QWidget* parent)
{
    return unavailablePane(parent);
}

} // namespace qelt
