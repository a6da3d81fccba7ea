#include "QeltApp/settings/SettingsPaneFactory.h"

namespace qelt
{

QWidget* buildRulesPane(const PaneInputs&, QWidget* parent)
{
    return unavailablePane(parent);
}

} // namespace qelt
