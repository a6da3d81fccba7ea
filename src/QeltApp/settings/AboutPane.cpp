#include "QeltApp/settings/SettingsPaneFactory.h"

namespace qelt
{

QWidget* buildAboutPane(const PaneInputs&, QWidget* parent)
{
    return unavailablePane(parent);
}

} // namespace qelt
