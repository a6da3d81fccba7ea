#include "QeltApp/settings/SettingsPaneFactory.h"

namespace qelt
{

QWidget* buildActionsPane(const PaneInputs&, QWidget* parent)
{
    return unavailablePane(parent);
}

} // namespace qelt
