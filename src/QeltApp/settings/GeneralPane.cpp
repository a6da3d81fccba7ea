#include "QeltApp/settings/SettingsPaneFactory.h"

namespace qelt
{

QWidget* buildGeneralPane(const PaneInputs&, QWidget* parent)
{
    return unavailablePane(parent);
}

} // namespace qelt
