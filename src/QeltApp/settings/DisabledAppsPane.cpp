#include "QeltApp/settings/SettingsPaneFactory.h"

namespace qelt
{

QWidget* buildDisabledAppsPane(const PaneInputs&, QWidget* parent)
{
    return unavailablePane(parent);
}

} // namespace qelt
