#include "QeltApp/settings/SettingsPaneFactory.h"

namespace qelt
{

QWidget* buildLanguagePane(const PaneInputs&, QWidget* parent)
{
    return unavailablePane(parent);
}

} // namespace qelt
